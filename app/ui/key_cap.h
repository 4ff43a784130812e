#pragma once

#include <QWidget>

// A keyboard-key badge ("F12", "Enter", "Esc") beside a command or in a hint;
// `onDark` for dark or brand-coloured surfaces.
class KeyCap : public QWidget {
  Q_OBJECT
 public:
  explicit KeyCap(const QString& label, bool onDark = false, QWidget* parent = nullptr);

  QString label() const { return label_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
  bool onDark_;
};
