// The engine's native pieces on X11. Qt's own connection serves the windows;
// the DPI is read before Qt runs, from a short connection of its own.
#include <QByteArray>
#include <QGuiApplication>
#include <QtMath>
#include <cstdlib>

#include "engine_native.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {
// Qt reaches the X server unless another platform was chosen for it.
bool qtWillUseX11() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM").trimmed();
  if (platform.isEmpty()) return true;
  const qsizetype end = platform.indexOf(':');
  return platform.left(end < 0 ? platform.size() : end) == "xcb";
}

bool runningOnX11() {
  return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

// The Xft.dpi entry of the display's resource database, read the way Qt
// reads it (one "Xft.dpi:<tab>value" line, the last one counting), so that
// the answer before the application matches what Qt draws with after.
int xftDpi(const char* resources) {
  if (!resources) return 0;
  constexpr char kKey[] = "Xft.dpi:\t";
  int dpi = 0;
  const QByteArray all(resources);
  for (const QByteArray& line : all.split('\n')) {
    if (!line.startsWith(kKey)) continue;
    bool ok = false;
    const double value = line.mid(sizeof(kKey) - 1).trimmed().toDouble(&ok);
    if (ok && qRound(value) > 0) dpi = qRound(value);
  }
  return dpi;
}

xcb_connection_t* qtConnection() {
  if (!runningOnX11()) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The root window of Qt's default screen.
xcb_window_t qtRoot(xcb_connection_t* connection) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (Display* display = x11 ? x11->display() : nullptr) return DefaultRootWindow(display);
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  return screens.rem > 0 ? screens.data->root : 0;
}
}  // namespace

namespace engine_native {

unsigned monitorDpi(void*) {
  if (!(qGuiApp ? runningOnX11() : qtWillUseX11())) return 96;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 96;
  const int dpi = xftDpi(XResourceManagerString(display));
  XCloseDisplay(display);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

WId createParking() {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return 0;
  const xcb_window_t root = qtRoot(connection);
  if (!root) return 0;
  const xcb_window_t parking = xcb_generate_id(connection);
  // Never mapped, and left alone by the window manager.
  const uint32_t overrideRedirect = 1;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, parking, root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  xcb_flush(connection);
  return parking;
}

void destroyParking(WId parking) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || !parking) return;
  xcb_destroy_window(connection, static_cast<xcb_window_t>(parking));
  xcb_flush(connection);
}

bool isOnScreen(WId window) {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return true;
  // Mapped in a window that is not shown, the view is not viewable: what Qt
  // paints there is never seen.
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), &error);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  std::free(error);  // a window already gone is simply not seen
  return viewable;
}

}  // namespace engine_native
