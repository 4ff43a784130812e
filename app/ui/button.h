#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QTimer>

// The till's buttons, painted by themselves:
// - Filled: brand fill, white label (danger fill when destructive); the main action.
// - Outlined: ink label on white with a line border; secondary actions.
// - Text: brand label without fill; quiet actions ("Cancel", "Review").
// - Tonal: brand label on the soft brand fill; actions between the two
//   ("Retry").
// - Icon: a 40 x 40 icon with a tooltip; top bars and rows.
// Enter or Space presses a focused button. Keyboard focus shows an overlay.
class ZtkButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Kind { Filled, Outlined, Text, Icon, Tonal };

  ZtkButton(Kind kind, const QString& text, QWidget* parent = nullptr);
  // An icon button: the icon `iconName` at `iconSize`; `tooltip` is also its
  // accessible name.
  static ZtkButton* icon(const QString& iconName, const QString& tooltip, int iconSize = 20,
                         QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  // An icon before the label (or the icon of an icon button).
  void setIconName(const QString& name, int size = 18);
  QString iconName() const { return iconName_; }
  // Filled buttons turn danger red; outlined buttons get a red label and
  // border, text buttons a red label.
  void setDestructive(bool on);
  bool destructive() const { return destructive_; }
  // Overrides the icon colour of an icon button (e.g. white on a dark bar).
  void setIconColor(const QColor& color);
  // A short form for a tight row: once given, the button shows this text
  // beside its icon (the icon alone when the text is empty) whenever it is
  // given less width than its whole label needs, and its minimum size is
  // that of the short form. Keep the whole label in the tooltip.
  void setShortLabel(const QString& text);
  // The label as drawn at the current width.
  QString shownLabel() const;
  // A small spinner in place of the icon while some work runs.
  void setBusy(bool on);
  bool busy() const { return busy_; }

  // The colours in the current state (for screens that match them and for tests).
  QColor fillColor() const;
  QColor labelColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  QColor overlayColor() const;
  QColor borderColor() const;
  qreal radius() const;
  QFont labelFont() const;
  int padding() const;
  QSize minimum() const;
  bool shortNow() const;

  Kind kind_;
  QString iconName_;
  int iconSize_ = 18;
  bool destructive_ = false;
  QColor iconColor_;
  bool busy_ = false;
  bool hasShortLabel_ = false;
  QString shortLabel_;
  bool keyboardFocus_ = false;
  int phase_ = 0;
  QTimer busyTimer_;
};
