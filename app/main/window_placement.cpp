#include "main/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
const QSize kNormalSize(1280, 800);
constexpr int kNormalOffset = 10;

// Waits for the window's first exposure; if the platform left it where it
// was placed instead of maximising it (no window manager), fills the
// available area and makes it the active window.
class MaximiseFallback : public QObject {
 public:
  MaximiseFallback(QWidget* window, const QRect& placed)
      : QObject(window), window_(window), placed_(placed) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_ && window_->windowHandle() == watched &&
        window_->windowHandle()->isExposed()) {
      if (window_->isMaximized() && window_->geometry() == placed_ && window_->screen())
        window_->setGeometry(window_->screen()->availableGeometry());
      // Nor does anything there give it the keyboard: the register's
      // shortcuts act only in the active window, so take it.
      if (!window_->isActiveWindow()) window_->activateWindow();
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QRect placed_;
};
}  // namespace

QRect normalPlacement(const QRect& available) {
  const QSize size = kNormalSize.boundedTo(available.size());
  const QPoint offset(qMin(kNormalOffset, available.width() - size.width()),
                      qMin(kNormalOffset, available.height() - size.height()));
  return QRect(available.topLeft() + offset, size);
}

void showMaximisedWithin(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kNormalSize);
  const QRect placed = normalPlacement(available);
  window->setGeometry(placed);
  window->winId();  // the native window, to watch its first exposure
  if (QWindow* handle = window->windowHandle())
    handle->installEventFilter(new MaximiseFallback(window, placed));
  window->showMaximized();
}
