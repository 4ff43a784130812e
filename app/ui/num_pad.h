#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

// One key of the keypad.
class NumPadKey : public QAbstractButton {
  Q_OBJECT
 public:
  NumPadKey(const QString& key, int height, QWidget* parent = nullptr);
  QString key() const { return key_; }
  void setKeyHeight(int height);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString key_;
};

// The on-screen numeric keypad: "1" to "9", then "00", "0" and a back key.
// A tap calls `onKey` with the key's label ("back" for the back key); the
// keypad keeps no value. Keys never take the keyboard focus.
class NumPad : public QWidget {
  Q_OBJECT
 public:
  NumPad(std::function<void(const QString&)> onKey, int keyHeight = 56, QWidget* parent = nullptr);

  void setKeyHeight(int height);
  // The key with `label`, or nullptr.
  NumPadKey* key(const QString& label) const;

 Q_SIGNALS:
  void keyPressed(const QString& key);

 private:
  std::function<void(const QString&)> onKey_;
  QList<NumPadKey*> keys_;
};
