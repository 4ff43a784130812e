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

// Lays fixed-width items out in rows that wrap: as many across as fit, with
// `hSpacing` between them and `vSpacing` between rows.
class FlowLayout : public QLayout {
 public:
  FlowLayout(QWidget* parent, int hSpacing, int vSpacing);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int hSpacing_;
  int vSpacing_;
};
