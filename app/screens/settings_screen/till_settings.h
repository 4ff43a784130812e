#pragma once

#include <QWidget>
#include <functional>

class PosStore;
class ZtkButton;
class ZtkTextField;

// The till section of the settings: the till's name (saved with its button),
// who is signed in, the server, the last sync, the device id and version,
// and the keyboard shortcuts.
class TillSettings : public QWidget {
  Q_OBJECT
 public:
  // `onSaved` runs after the till name was stored.
  explicit TillSettings(PosStore& store, std::function<void()> onSaved = {},
                        QWidget* parent = nullptr);

  bool saved() const { return saved_; }
  // Stores the field's text as the till name (blank stores "ZTK POS").
  void save();

 private:
  QWidget* tillCard();
  QWidget* shortcutsCard();
  QWidget* _info(const QString& label, const QString& value);
  void refresh();

  PosStore& store_;
  std::function<void()> onSaved_;
  ZtkTextField* _name = nullptr;
  ZtkButton* saveButton_ = nullptr;
  bool saved_ = false;
};
