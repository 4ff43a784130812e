#pragma once

// The painted pieces of the payment screen: the step heading of a card, the
// method buttons, the totals bar, a payment row, the complete button and
// the dashed rule of the sale summary. They show what they are given and
// report taps; the screen keeps the state.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class IconView;
class KeyCap;
class QLabel;
class QTimer;
class ZtkButton;

// A card's hint at the right of its heading: muted, right-aligned, taking
// the room beside the title and going on to a second line rather than
// losing its end where that room is short.
QLabel* headingHint(const QString& text = {});

// A card's heading: a numbered step, the title and a hint at the right.
class StepHeading : public QWidget {
  Q_OBJECT
 public:
  StepHeading(const QString& step, const QString& title, const QString& hint,
              QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setHint(const QString& hint);
  QLabel* titleLabel() const { return title_; }
  QLabel* hintLabel() const { return hint_; }

 private:
  QLabel* title_;
  QLabel* hint_;
};

// One payment method: icon, label and, at the right, its shortcut key or a
// check mark while the selected line is of this method.
class MethodButton : public QAbstractButton {
  Q_OBJECT
 public:
  MethodButton(const QString& method, const QString& label, const QString& icon, const QString& key,
               QWidget* parent = nullptr);
  QString method() const { return method_; }
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool on);
  QSize sizeHint() const override { return {150, 48}; }
  QSize minimumSizeHint() const override { return {104, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString method_;
  QString icon_;
  KeyCap* key_;
  bool highlighted_ = false;
};

// One segment of the totals bar: a small heading and an amount, on a fill
// when it has one.
class TotalsSegment : public QWidget {
  Q_OBJECT
 public:
  explicit TotalsSegment(QWidget* parent = nullptr);
  void set(const QString& heading, const QString& amount, const QColor& color,
           const QColor& fill = QColor());
  QString heading() const;
  QString amount() const;
  QColor color() const { return color_; }
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* heading_;
  QLabel* amount_;
  QColor color_;
  QColor fill_;
};

// One payment line: the method's icon and label, what it still needs (or
// its reference), the amount and a remove button. A tap selects it.
class PaymentRow : public QAbstractButton {
  Q_OBJECT
 public:
  explicit PaymentRow(QWidget* parent = nullptr);
  void set(const QString& icon, const QString& label, const QString& detail,
           const QColor& detailColor, const QString& amount, bool selected, bool removable);
  QString detail() const;
  bool selected() const { return selected_; }
  ZtkButton* removeButton() const { return remove_; }
  QSize sizeHint() const override;
  // As tall as its lines at its width: the wrapping detail's own guess of
  // two lines would make the list scroll while its rows fit.
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 Q_SIGNALS:
  void removeAsked();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  IconView* icon_;
  QLabel* label_;
  QLabel* detail_;
  QLabel* amount_;
  ZtkButton* remove_;
  bool selected_ = false;
};

// A quick cash amount: compact, so four of them fit beside their heading.
class QuickCashButton : public QAbstractButton {
  Q_OBJECT
 public:
  QuickCashButton(const QString& text, qint64 amount, QWidget* parent = nullptr);
  qint64 amount() const { return amount_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qint64 amount_;
};

// The big button at the bottom: "Complete sale", what is still to pay, or
// "Back to order" after a refusal; a progress circle while completing.
class CompleteButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CompleteButton(QWidget* parent = nullptr);
  // `icon` before the text; the "Enter" key cap after it while active and
  // `showKey`.
  void set(const QString& text, const QString& icon, bool active, bool busy, bool showKey);
  bool busy() const { return busy_; }
  bool showsKey() const { return showKey_ && isEnabled() && !busy_; }
  QSize sizeHint() const override { return {320, 56}; }
  QSize minimumSizeHint() const override { return {200, 56}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Geometry {
    QString label;
    qreal iconX = 0;
    qreal textX = 0;
    qreal textW = 0;
    qreal capX = 0;
  };
  Geometry geometry() const;
  void placeCap();

  KeyCap* cap_;
  QString icon_;
  bool busy_ = false;
  bool showKey_ = false;
  int phase_ = 0;
  QTimer* spin_;
};

// The dashed rule of the sale summary: dashes 4 wide and 1 high with gaps of
// 3, as many as fit whole.
class Dashes : public QWidget {
  Q_OBJECT
 public:
  explicit Dashes(QWidget* parent = nullptr);
  int dashCount() const { return width() / 7; }
  QSize sizeHint() const override { return {100, 1}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};
