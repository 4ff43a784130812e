#pragma once

#include <QPointer>
#include <QScrollArea>

// The content frame of every dialog: its child is at least 320 and at most
// `maxWidth` wide and at most `maxHeightFactor` of the window's height tall;
// a taller child scrolls vertically inside that height. The limit follows
// the window: the body gets shorter when the window does.
class DialogBody : public QScrollArea {
  Q_OBJECT
 public:
  DialogBody(QWidget* child, qreal maxHeightFactor = 0.75, int maxWidth = 420,
             QWidget* parent = nullptr);

  qreal maxHeightFactor() const { return factor_; }
  int maxWidth() const { return maxWidth_; }
  // The largest height allowed now.
  int maxContentHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  // The window whose height sets the limit: for a dialog, the window it
  // was opened over.
  QWidget* hostWindow() const;
  void track();
  void refresh();

  qreal factor_;
  int maxWidth_;
  QPointer<QWidget> tracked_;
};
