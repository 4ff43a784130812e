/*
 * Caps a scrolling child's height at a share of the host window's height. Every route ends in
 * refresh(): the constructor, the body's own parent, show and layout events, and resizes of the
 * host seen through an event filter. It finds the host again before it computes the limit, as
 * reparenting can change the window.
 */
#include "ui/dialog_body.h"

#include <QDialog>
#include <QEvent>
#include <QScrollBar>

namespace {
constexpr int kMinWidth = 320;
}

DialogBody::DialogBody(QWidget* child, qreal maxHeightFactor, int maxWidth, QWidget* parent)
    : QScrollArea(parent), factor_(maxHeightFactor), maxWidth_(qMax(kMinWidth, maxWidth)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  if (child) {
    setWidget(child);
    // setWidget turns the fill on; the dialog's white shows through instead.
    child->setAutoFillBackground(false);
  }
  setMinimumWidth(kMinWidth);
  setMaximumWidth(maxWidth_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  refresh();
}

QWidget* DialogBody::hostWindow() const {
  // A dialog that is a window of its own would be measured against itself, so the climb goes on to
  // the window beneath it.
  QWidget* w = window();
  while (w && qobject_cast<QDialog*>(w) && w->parentWidget()) w = w->parentWidget()->window();
  return w;
}

int DialogBody::maxContentHeight() const {
  const QWidget* host = hostWindow();
  const int h = host && host != this ? host->height() : 0;
  // Until the body has a parent it is its own window, so no limit applies yet. Later, a factor of
  // 0.75 in a window 800 high gives 600.
  if (h <= 0) return QWIDGETSIZE_MAX;
  return qMax(0, int(factor_ * h));
}

QSize DialogBody::sizeHint() const {
  const QWidget* child = widget();
  if (!child) return QSize(kMinWidth, 0);
  const QSize hint = child->sizeHint().expandedTo(child->minimumSize()).expandedTo(QSize(0, 0));
  const int w = qBound(kMinWidth, hint.width(), maxWidth_);
  // Wrapped text grows taller as it narrows, so the height is taken at the bounded width: a hint
  // 500 wide is measured at 420 when that is the maximum.
  const int inner =
      child->hasHeightForWidth() ? qMax(child->heightForWidth(w), hint.height()) : hint.height();
  return QSize(w, qMin(inner, maxContentHeight()));
}

QSize DialogBody::minimumSizeHint() const {
  return QSize(kMinWidth, qMin(sizeHint().height(), 48));
}

void DialogBody::track() {
  QWidget* host = hostWindow();
  if (host == tracked_) return;
  if (tracked_) tracked_->removeEventFilter(this);
  tracked_ = host;
  if (host && host != this) host->installEventFilter(this);
}

void DialogBody::refresh() {
  track();
  setMaximumHeight(maxContentHeight());
  updateGeometry();
}

bool DialogBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tracked_ && event->type() == QEvent::Resize) refresh();
  return QScrollArea::eventFilter(watched, event);
}

bool DialogBody::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::LayoutRequest:
      refresh();
      break;
    default:
      break;
  }
  return QScrollArea::event(e);
}
