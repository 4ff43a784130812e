#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class PosStore;
class PageScaffold;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ZtkSegmented;
class SettingsNavItem;

// The till's settings page, kept on this till only: the printer, the
// receipt wording and this till. Opened by the register (Ctrl+P, the printer
// line of its status bar, its Settings entries) and the manager console,
// always at the printer section. From 900 px of width the sections are listed
// at the left; narrower, a segmented button chooses them. A section's body is
// made when it is chosen and dropped when another is, so unsaved printer
// entries go with it. Back and Esc close the page.
class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  SettingsScreen(PosStore& store, const QString& section = QStringLiteral("printer"),
                 QWidget* parent = nullptr);

  static constexpr int kWideFrom = 900;

  // The id of the section chosen (possibly one without a section of its own).
  QString _section() const { return section_; }
  void select(const QString& id);
  bool isWide() const { return wide_; }
  // The body of the section shown now.
  QWidget* sectionBody() const { return body_; }
  PageScaffold* scaffold() const { return scaffold_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showSection();
  void applyWidth(int width);

  PosStore& store_;
  QString section_;
  PageScaffold* scaffold_ = nullptr;
  QWidget* frame_ = nullptr;
  QWidget* nav_ = nullptr;
  QList<SettingsNavItem*> navItems_;
  ZtkSegmented* tabs_ = nullptr;
  QWidget* tabsGap_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* description_ = nullptr;
  QVBoxLayout* bodySlot_ = nullptr;
  QWidget* body_ = nullptr;
  bool wide_ = true;
};
