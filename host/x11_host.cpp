#include "x11_host.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
constexpr char kTitle[] = "Zentika POS";
// The window's normal placement in logical pixels (96 DPI).
constexpr int kOriginX = 10;
constexpr int kOriginY = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

int Scale(int value, double scale) {
  return static_cast<int>(value * scale);
}

// X errors on the host's connection are reported, never fatal.
int ReportXError(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof(text));
  std::fprintf(stderr, "zentika_pos: X error: %s (request %d)\n", text, error->request_code);
  return 0;
}

class HostWindow {
 public:
  HostWindow(Display* display, const HostProject& project, const HostObserver& observer)
      : display_(display), project_(project), observer_(observer) {}
  ~HostWindow() { Destroy(); }

  // Creates the window hidden, starts the engine for its size and embeds the
  // view; false when the window or the engine cannot be had.
  bool Create();
  // Shown maximised at once, before the engine has drawn.
  void ShowMaximised();
  // Releases the engine first, then the window.
  void Destroy();
  void HandleEvent(const XEvent& event);

  bool finished() const { return finished_; }
  int exitCode() const { return exitCode_; }

 private:
  static void ShowOnFirstFrame(void* window);
  static void QuitOnRequest(int exitCode, void* window);
  void Show();
  void FocusView();
  void EmbedChildView(Window content);
  bool WindowManagerRuns();
  void Finish(int exitCode);
  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  Display* display_;
  const HostProject& project_;
  const HostObserver& observer_;
  Window window_ = 0;
  Window child_content_ = 0;
  int width_ = 0;
  int height_ = 0;
  ZtkViewController* controller_ = nullptr;
  bool finished_ = false;
  int exitCode_ = 0;
};

bool HostWindow::Create() {
  // The DPI first: the window is made at its size before the engine exists.
  const unsigned dpi = ztk_monitor_dpi(nullptr);
  if (observer_.dpiAnswered) observer_.dpiAnswered(dpi);
  const double scale = dpi / 96.0;
  width_ = Scale(kWidth, scale);
  height_ = Scale(kHeight, scale);
  const int x = Scale(kOriginX, scale);
  const int y = Scale(kOriginY, scale);

  XSetWindowAttributes attributes{};
  attributes.event_mask = StructureNotifyMask | FocusChangeMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, width_, height_, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
  if (!window_) return false;
  XStoreName(display_, window_, kTitle);
  XChangeProperty(display_, window_, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(kTitle),
                  sizeof(kTitle) - 1);
  XClassHint classHint{const_cast<char*>("zentika_pos"), const_cast<char*>(kTitle)};
  XSetClassHint(display_, window_, &classHint);
  Atom closing = Intern("WM_DELETE_WINDOW");
  XSetWMProtocols(display_, window_, &closing, 1);
  // Where the window goes when the user restores it.
  XSizeHints normal{};
  normal.flags = USPosition | USSize;
  normal.x = x;
  normal.y = y;
  normal.width = width_;
  normal.height = height_;
  XSetWMNormalHints(display_, window_, &normal);

  ZtkEngineProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = project_.assetsPath.c_str();
  project.icu_data_path = project_.icuDataPath.c_str();
  project.app_library_path = project_.appLibraryPath.c_str();
  std::vector<const char*> arguments;
  for (const std::string& argument : project_.arguments) arguments.push_back(argument.c_str());
  project.entry_argc = static_cast<int>(arguments.size());
  project.entry_argv = arguments.empty() ? nullptr : arguments.data();
  controller_ = ztk_view_controller_create(width_, height_, &project);
  ZtkEngine* engine = ztk_view_controller_engine(controller_);
  ZtkView* view = ztk_view_controller_view(controller_);
  if (!engine || !view) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    return false;
  }
  EmbedChildView(reinterpret_cast<Window>(ztk_view_native_window(view)));
  if (observer_.embedded) observer_.embedded(window_, controller_);
  ztk_engine_set_next_frame_callback(engine, &HostWindow::ShowOnFirstFrame, this);
  ztk_engine_set_quit_callback(engine, &HostWindow::QuitOnRequest, this);
  // A frame must be pending, so the window is shown even when the
  // application draws nothing new.
  ztk_view_controller_force_redraw(controller_);
  return true;
}

void HostWindow::EmbedChildView(Window content) {
  child_content_ = content;
  XReparentWindow(display_, content, window_, 0, 0);
  XMoveResizeWindow(display_, content, 0, 0, width_, height_);
  // The keyboard follows once the window is on screen (FocusView).
  XFlush(display_);
}

bool HostWindow::WindowManagerRuns() {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_),
                                        Intern("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                                        &type, &format, &items, &remaining, &data) == Success &&
                     type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return found;
}

void HostWindow::ShowMaximised() {
  if (WindowManagerRuns()) {
    Atom state[] = {Intern("_NET_WM_STATE_MAXIMIZED_VERT"), Intern("_NET_WM_STATE_MAXIMIZED_HORZ")};
    XChangeProperty(display_, window_, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(state), 2);
  } else {
    // Nothing maximises windows here: the window fills the screen itself.
    const int screen = DefaultScreen(display_);
    XMoveResizeWindow(display_, window_, 0, 0, DisplayWidth(display_, screen),
                      DisplayHeight(display_, screen));
  }
  XMapWindow(display_, window_);
  XFlush(display_);
}

void HostWindow::Show() {
  // Shown again, in its current size and state, and active.
  XMapRaised(display_, window_);
  FocusView();
}

void HostWindow::FocusView() {
  if (!child_content_) return;
  XWindowAttributes attributes{};
  // The keyboard can go only to a window on screen.
  if (XGetWindowAttributes(display_, child_content_, &attributes) &&
      attributes.map_state == IsViewable) {
    XSetInputFocus(display_, child_content_, RevertToParent, CurrentTime);
  }
  XFlush(display_);
}

void HostWindow::ShowOnFirstFrame(void* window) {
  auto* self = static_cast<HostWindow*>(window);
  self->Show();
  if (self->observer_.firstFrame) self->observer_.firstFrame();
}

void HostWindow::QuitOnRequest(int exitCode, void* window) {
  // The loop ends; the engine is released after it, never inside its call.
  static_cast<HostWindow*>(window)->Finish(exitCode);
}

void HostWindow::Finish(int exitCode) {
  if (finished_) return;
  exitCode_ = exitCode;
  finished_ = true;
  // Also when this runs just before the loop would wait for more events.
  if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance()) loop->wakeUp();
}

void HostWindow::HandleEvent(const XEvent& event) {
  if (event.xany.window != window_ || !window_) return;
  switch (event.type) {
    case ConfigureNotify:
      // The view fills the window.
      if (event.xconfigure.width != width_ || event.xconfigure.height != height_) {
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
        if (child_content_) XMoveResizeWindow(display_, child_content_, 0, 0, width_, height_);
      }
      break;
    case MapNotify:
      FocusView();
      break;
    case FocusIn:
      // The window was activated: the keyboard goes on to the view.
      if (event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer)
        FocusView();
      break;
    case ClientMessage:
      if (event.xclient.message_type == Intern("WM_PROTOCOLS") &&
          static_cast<Atom>(event.xclient.data.l[0]) == Intern("WM_DELETE_WINDOW")) {
        Finish(0);  // closed
      }
      break;
    case DestroyNotify:
      Finish(0);
      break;
  }
}

void HostWindow::Destroy() {
  if (controller_) {
    // Cleared first, so that nothing reaches an engine that is going.
    ZtkViewController* released = controller_;
    controller_ = nullptr;
    child_content_ = 0;
    ztk_view_controller_release(released);
  }
  if (window_) {
    XDestroyWindow(display_, window_);
    window_ = 0;
    XFlush(display_);
  }
}
}  // namespace

int runX11Host(const HostProject& project, const HostObserver& observer) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("zentika_pos: cannot open the X display\n", stderr);
    return 1;
  }
  XSetErrorHandler(ReportXError);
  // The engine's view must be an X11 window on the same display.
  qputenv("QT_QPA_PLATFORM", "xcb");

  int exitCode = 1;
  {
    HostWindow window(display, project, observer);
    if (window.Create()) {
      window.ShowMaximised();
      // The host's own messages come on its connection to the display; Qt's
      // event dispatcher waits for them with its own, like a message loop.
      auto pump = [&] {
        while (XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          window.HandleEvent(event);
        }
        XFlush(display);
      };
      {
        QSocketNotifier messages(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(&messages, &QSocketNotifier::activated, pump);
        // Messages already read into Xlib's queue raise no notice.
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &messages, pump);
        pump();
        while (!window.finished()) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
      }
      exitCode = window.exitCode();
    }
    window.Destroy();
  }
  XCloseDisplay(display);
  return exitCode;
}
