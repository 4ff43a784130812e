#pragma once

#include <QAbstractButton>

// A filter chip: a stadium-shaped toggle. Off: white with a line border and
// an ink-soft label; on: ink fill with a white check and label. An optional
// icon stands before the label (the check takes its place when on).
class ZtkChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ZtkChip(const QString& label, bool selected = false, QWidget* parent = nullptr);

  void setIconName(const QString& name);
  QString iconName() const { return icon_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  bool keyboardFocus_ = false;
  QString icon_;
};
