// The engine's native pieces on X11. Qt's own connection serves the windows;
// the DPI is read before Qt runs, from a short connection of its own.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>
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
// The window that `on` names in _NET_SUPPORTING_WM_CHECK; 0 when none, or
// when `on` is gone.
xcb_window_t supportingWindow(xcb_connection_t* connection, xcb_window_t on, xcb_atom_t check) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, on, check, XCB_ATOM_WINDOW, 0, 1), &error);
  std::free(error);
  xcb_window_t named = 0;
  if (property && property->type == XCB_ATOM_WINDOW &&
      xcb_get_property_value_length(property) >= 4) {
    named = *static_cast<xcb_window_t*>(xcb_get_property_value(property));
  }
  std::free(property);
  return named;
}

// Whether a window manager runs: the root window names its window, and that
// window exists and names itself (EWMH). A window manager that ended leaves
// the root's property naming a window that is gone.
bool windowManagerRuns(xcb_connection_t* connection) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
      connection, 1, sizeof("_NET_SUPPORTING_WM_CHECK") - 1, "_NET_SUPPORTING_WM_CHECK");
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!atom) return false;
  const xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_NONE) return false;
  const xcb_window_t named = supportingWindow(connection, qtRoot(connection), check);
  return named != 0 && supportingWindow(connection, named, check) == named;
}

// The time of the latest event that Qt's connection brought with one: the
// keyboard is passed on as of the person's last action, so that a program
// given the keyboard after it keeps it (ICCCM: never CurrentTime).
class LatestEventTime : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE:
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE:
      case XCB_MOTION_NOTIFY:
      case XCB_ENTER_NOTIFY:
      case XCB_LEAVE_NOTIFY:
        // The same layout for all of these: the time follows the detail.
        take(static_cast<const xcb_key_press_event_t*>(message)->time);
        break;
      case XCB_PROPERTY_NOTIFY:
        take(static_cast<const xcb_property_notify_event_t*>(message)->time);
        break;
      default:
        break;
    }
    return false;
  }
  xcb_timestamp_t latest = XCB_CURRENT_TIME;

 private:
  // X time wraps around after 49 days: later means less than half the
  // range ahead.
  void take(xcb_timestamp_t time) {
    if (latest == XCB_CURRENT_TIME || static_cast<int32_t>(time - latest) > 0) latest = time;
  }
};

LatestEventTime& latestEventTime() {
  static LatestEventTime filter;
  return filter;
}

xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window) {
  xcb_generic_error_t* error = nullptr;
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), &error);
  std::free(error);
  const xcb_window_t parent = tree ? tree->parent : 0;
  std::free(tree);
  return parent;
}
// XEMBED's "focus in" for `window`, with the focus where it was.
void tellFocusIn(xcb_connection_t* connection, xcb_window_t window) {
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 7, "_XEMBED"), nullptr);
  if (!atom) return;
  constexpr uint32_t kFocusIn = 4;       // XEMBED_FOCUS_IN
  constexpr uint32_t kFocusCurrent = 0;  // XEMBED_FOCUS_CURRENT
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom->atom;
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = kFocusIn;
  message.data.data32[2] = kFocusCurrent;
  std::free(atom);
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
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
  // From here on, the time of each event that Qt reads.
  static const bool watching = [] {
    qGuiApp->installNativeEventFilter(&latestEventTime());
    return true;
  }();
  Q_UNUSED(watching);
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

QWindow* parkView(QWindow* view, WId parking) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || !view || !parking) return nullptr;
  // Only the X parent changes: Qt keeps the view as a top-level window of its
  // own, which its dialogs, menus and tool tips can name as their transient
  // parent. Its place on screen reaches Qt as a top-level window's does, in
  // the configure notices of whoever frames it (the host).
  xcb_reparent_window(connection, static_cast<xcb_window_t>(view->winId()),
                      static_cast<xcb_window_t>(parking), 0, 0);
  xcb_flush(connection);
  return nullptr;
}

void belongToHost(QWindow* window, QWindow* view, WId parking, std::unique_ptr<QWindow>& host) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || !window || !view || window == view) return;
  // Qt names the window's transient parent in WM_TRANSIENT_FOR as it maps
  // it (ICCCM), and that must be a window the window manager manages: the
  // host's, not the view inside it. A window that belongs to another of the
  // application's windows (a dialog's own message box) stays with it.
  QWindow* named = window->transientParent();
  if (named && named != view && named != host.get()) return;
  const xcb_window_t holder = parentOf(connection, static_cast<xcb_window_t>(view->winId()));
  if (!holder || holder == parking || holder == qtRoot(connection)) return;
  if (!host || host->winId() != holder) {
    host.reset(QWindow::fromWinId(holder));
    // The host's window stands between the window and the view, so that Qt
    // still takes the view as blocked by the application's window-modal
    // dialogs (their transient parents lead to it).
    host->setTransientParent(view);
  }
  window->setTransientParent(host.get());
}

bool isOnScreen(QWindow* window) {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return true;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Mapped in a window that is not shown, the view is not viewable: what Qt
  // paints there is never seen.
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, id), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);  // a window already gone is simply not seen
  if (!viewable) return false;
  // Resized by its host, the window shows Qt's last frame at the old size
  // until Qt has heard of the new one and drawn again.
  xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
  if (!geometry) return false;
  // In device pixels, give or take Qt's rounding to whole logical pixels.
  const qreal ratio = window->devicePixelRatio();
  const QSizeF known = window->size() * ratio;
  const bool same = qAbs(known.width() - geometry->width) <= ratio &&
                    qAbs(known.height() - geometry->height) <= ratio;
  std::free(geometry);
  return same;
}

void syncWithScreen() {
  xcb_connection_t* connection = qtConnection();
  if (!connection) return;
  // A request with a reply is answered after every request before it.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void keyboardBackToView(QWindow* view) {
  xcb_connection_t* connection = qtConnection();
  if (!connection || !view) return;
  const auto target = static_cast<xcb_window_t>(view->winId());
  if (!isOnScreen(view)) return;
  xcb_get_input_focus_reply_t* focus =
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
  if (!focus) return;
  const xcb_window_t holder = focus->focus;
  std::free(focus);
  if (holder == target) {
    // The keyboard is in the view, yet Qt takes no window as active: a
    // dialog that Qt took as active at once (it does so on its own request
    // to the window manager) closed before the window manager gave it the
    // keyboard, so no focus change came to tell Qt otherwise. Told the way
    // an embedder tells the window it embeds (XEMBED), Qt takes the view as
    // active again.
    if (!QGuiApplication::focusWindow()) tellFocusIn(connection, target);
    return;
  }
  // A window manager gives the keyboard to another window itself (for the
  // host's, the host passes it on to the view): taking it as well would race
  // with it. Without one, a closed window's keyboard falls back to the
  // screen's root, where it reaches no window; the keyboard of another
  // program is left where it is.
  if (windowManagerRuns(connection)) return;
  const bool nowhere =
      holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == qtRoot(connection);
  if (!nowhere) return;
  // As of the person's last action: a program that took the keyboard since
  // keeps it (the server ignores an older request).
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, target, latestEventTime().latest);
  xcb_flush(connection);
}

}  // namespace engine_native
