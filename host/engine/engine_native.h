#pragma once

// The engine's few native pieces, one implementation per windowing system:
// the DPI the display is set to, the hidden window a view waits in until a
// host takes it in, and where the keyboard goes when one of the
// application's windows closes. Everything else the engine does goes
// through Qt.
#include <QtGui/qwindowdefs.h>

#include <memory>

class QWindow;

namespace engine_native {
// The DPI of `monitor` as the system or display sets it, without Qt's forced
// DPI; callable before any Qt application exists. 96 when unknown.
unsigned monitorDpi(void* monitor);
// A hidden native window of the engine's own for views to wait in; 0 where
// the running Qt platform has no native child windows.
WId createParking();
void destroyParking(WId parking);
// Puts the view's native window inside `parking`, before the view is shown.
// Returns the window that stands for the parking window in Qt when Qt must
// hold it as the view's parent (the caller owns it), or nullptr where only
// the system's parent changes and the view stays a top-level window for Qt,
// so that the application's dialogs can name it as their transient parent.
QWindow* parkView(QWindow* view, WId parking);
// Whether `window` can be seen: it and every window above it are shown, at
// the size Qt knows it by (a window just resized is drawn again first).
// Where Qt draws without native windows, an exposed window counts as seen.
bool isOnScreen(QWindow* window);
// Returns once the system has carried out what Qt asked of it so far (its
// drawing among it).
void syncWithScreen();
// `window`, one of the application's own top-level windows (a dialog, a
// message box, a menu), is about to be shown: it becomes a window of the
// host's top-level window that holds `view`, never of the view inside it, so
// that the system keeps it above the till and gives it the keyboard. Left
// alone while the view still waits in `parking`. `host` keeps the
// platform's handle on the host's window from one call to the next.
void belongToHost(QWindow* window, QWindow* view, WId parking, std::unique_ptr<QWindow>& host);
// One of the application's windows that may have held the keyboard has just
// closed, or Qt has let go of every window. Where the system then leaves the
// keyboard with no window at all (X11 without a window manager), it goes
// back to the view, as Windows gives it back to the owner of a closed
// window; where the keyboard is in the view, Qt takes the view as active.
void keyboardBackToView(QWindow* view);
}  // namespace engine_native
