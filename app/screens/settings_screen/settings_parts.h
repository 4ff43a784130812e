#pragma once

#include <QAbstractButton>
#include <QLayout>
#include <QList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

// An on/off switch: a track with a round knob, brand-coloured when on. A
// click or Space flips it (`toggled` follows); disabled it is greyed out.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 26}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  bool keyboardFocus_ = false;
};

// The outlined field for text of several lines (newlines allowed), three
// lines high, with a floating label, a hint while empty and a helper text
// below, in the look of ZtkTextField.
class MultiLineField : public QWidget {
  Q_OBJECT
 public:
  explicit MultiLineField(const QString& label, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return edit_; }
  QString text() const;
  void setText(const QString& text);
  void setHint(const QString& hint);
  void setHelperText(const QString& text);

 Q_SIGNALS:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Box;
  void refresh();

  QString label_;
  QString hint_;
  Box* box_;
  QPlainTextEdit* edit_;
  QLabel* helper_;
};

