#include "x11_host.h"

#include <fcntl.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The host follows the Windows host's sequence step by step where the step
// exists on X11. Left out or changed, each with its reason where it would be:
// - the console (attach or open one) and COM: a Linux program writes to the
//   streams it was started with and has no apartments;
// - the window class, its registration and the frame's DPI scaling, the
//   light or dark frame: X11 has no window classes, and the window manager
//   draws the frame in its own theme;
// - the DPI of the monitor nearest the origin: X11 has one DPI setting for
//   the whole display (see Create);
// - the client area: see Create;
// - the native plug-ins: see Create;
// - the top-level message hook: only the close request is offered (see
//   RequestClose);
// - the font reload: X11 sends a window no message when fonts are added or
//   removed, so there is nothing to pass on (Qt reads fontconfig's fonts as
//   it starts, as the engine does on Windows);
// - the DPI-changed message: one DPI for the whole display does not change
//   with the window's place.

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

// For a question whose error is an answer (a window that may be gone).
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// Protocol errors on the host's connection are reported, never fatal.
int ReportXError(Display* display, XErrorEvent* error) {
  char text[256] = "";
  XGetErrorText(display, error->error_code, text, sizeof(text));
  std::fprintf(stderr, "zentika_pos: X error: %s (request %d)\n", text, error->request_code);
  return 0;
}

// A connection to the display that broke (the X server ended, or another
// program cut the connection off). Xlib's own handler exits the process from
// inside the event pump; this one only says so, and each connection's exit
// handler decides what follows (LoseDisplay for the host's).
int ReportLostDisplay(Display* display) {
  std::fprintf(stderr, "zentika_pos: the connection to the X display %s was lost\n",
               DisplayString(display));
  std::fflush(stderr);
  return 0;
}

// Both handlers are the process's, shared with Qt's connection, and Qt puts
// its own in place when it connects: they are set again once the engine runs.
void InstallXHandlers() {
  XSetErrorHandler(ReportXError);
  XSetIOErrorHandler(ReportLostDisplay);
}

// SIGTERM (a session ending), SIGHUP (its terminal gone) and SIGINT (Ctrl+C
// in a terminal) end the till as closing its window does. The handler only writes to a pipe; the loop
// reads it and does the rest outside the signal handler.
int g_signalPipe[2] = {-1, -1};

void NoteSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

class SignalWatch {
 public:
  SignalWatch() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      g_signalPipe[0] = g_signalPipe[1] = -1;
      return;
    }
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
  }
  ~SignalWatch() {
    // From here on a signal ends the program at once, as it does by default.
    Stop();
    if (g_signalPipe[0] >= 0) close(g_signalPipe[0]);
    if (g_signalPipe[1] >= 0) close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  void Stop() {
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
  }
  int fd() const { return g_signalPipe[0]; }
  // Empties the pipe; true when a signal had come.
  bool Take() {
    char bytes[16];
    bool any = false;
    while (read(g_signalPipe[0], bytes, sizeof(bytes)) > 0) any = true;
    return any;
  }

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
};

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
  // The user (WM_DELETE_WINDOW) or the session (SIGTERM) asks the window to
  // close. The application may keep it open only when the user asked.
  void RequestClose(bool mayRefuse);
  // The host's connection to the display broke.
  void LoseDisplay();

  bool finished() const { return finished_; }
  bool displayLost() const { return displayLost_; }
  int exitCode() const { return exitCode_; }

 private:
  static void ShowOnFirstFrame(void* window);
  static void QuitOnRequest(int exitCode, void* window);
  void Show();
  void FocusView();
  void EmbedChildView(Window content);
  void TellViewItsPlace();
  Window SupportingWindow(Window on);
  bool WindowManagerRuns();
  Time ServerTime();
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
  bool displayLost_ = false;
  int exitCode_ = 0;
};

bool HostWindow::Create() {
  // The DPI first: the window is made at its size before the engine exists.
  // X11 has one DPI setting for the whole display (Xft.dpi), so the monitor
  // at the origin is not asked for one of its own.
  const unsigned dpi = ztk_monitor_dpi(nullptr);
  if (observer_.dpiAnswered) observer_.dpiAnswered(dpi);
  const double scale = dpi / 96.0;
  width_ = Scale(kWidth, scale);
  height_ = Scale(kHeight, scale);
  const int x = Scale(kOriginX, scale);
  const int y = Scale(kOriginY, scale);

  XSetWindowAttributes attributes{};
  // Property changes too: they bring the server's time (ServerTime).
  attributes.event_mask = StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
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

  // The engine's view is as big as the window: an X11 window is all client
  // area, its frame being the window manager's own window around it.
  ZtkEngineProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = project_.assetsPath.c_str();
  project.icu_data_path = project_.icuDataPath.c_str();
  project.app_library_path = project_.appLibraryPath.c_str();
  project.entry_point = project_.entryPoint.c_str();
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
  // No native plug-ins are registered: on Linux the application saves its
  // files and reaches its printers itself, through Qt, and calls no plug-in.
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
  // The window joins the engine's window group (ICCCM), so that window
  // managers take the application's dialogs for this window's own: shown
  // over it and given the keyboard, never held back as another program's
  // window stealing the focus.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  if (XWMHints* engines = XGetWMHints(display_, content)) {
    if (engines->flags & WindowGroupHint) {
      hints.flags |= WindowGroupHint;
      hints.window_group = engines->window_group;
    }
    XFree(engines);
  }
  XSetWMHints(display_, window_, &hints);
  // The keyboard follows once the window is on screen (FocusView).
  XFlush(display_);
}

// The view is a top-level window for Qt, though inside this one: like a
// window manager does for the windows it frames, the host tells it where on
// the screen it is whenever this window moves (a synthetic configure notice
// in root coordinates), so that Qt places menus and pop-ups beside it.
void HostWindow::TellViewItsPlace() {
  if (!child_content_) return;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y,
                             &child)) {
    return;
  }
  XEvent notice{};
  notice.xconfigure.type = ConfigureNotify;
  notice.xconfigure.display = display_;
  notice.xconfigure.event = child_content_;
  notice.xconfigure.window = child_content_;
  notice.xconfigure.x = x;
  notice.xconfigure.y = y;
  notice.xconfigure.width = width_;
  notice.xconfigure.height = height_;
  notice.xconfigure.above = None;
  notice.xconfigure.override_redirect = False;
  XSendEvent(display_, child_content_, False, StructureNotifyMask, &notice);
  XFlush(display_);
}

// The window that `on` names in _NET_SUPPORTING_WM_CHECK; 0 when none, or
// when `on` is gone (asked without the error being reported).
Window HostWindow::SupportingWindow(Window on) {
  XSync(display_, False);
  const XErrorHandler reporting = XSetErrorHandler(IgnoreXError);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (XGetWindowProperty(display_, on, Intern("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                         &type, &format, &items, &remaining, &data) == Success &&
      type == XA_WINDOW && format == 32 && items == 1 && data) {
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  XSync(display_, False);
  XSetErrorHandler(reporting);
  return named;
}

// The root window names the window manager's window, and that window exists
// and names itself (EWMH): a window manager that ended leaves the root's
// property naming a window that is gone, and nobody would maximise the
// window or give it the keyboard.
bool HostWindow::WindowManagerRuns() {
  const Window named = SupportingWindow(DefaultRootWindow(display_));
  return named && SupportingWindow(named) == named;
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

// The server's time now: a property change of the window's own comes back
// with it (ICCCM 2.1). CurrentTime when the answer cannot be had.
Time HostWindow::ServerTime() {
  const Atom stamp = Intern("_ZTK_TIMESTAMP");
  XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  // The change's notice is queued before the answer to this round trip.
  XSync(display_, False);
  struct Wanted {
    Window window;
    Atom atom;
  } wanted{window_, stamp};
  auto matches = [](Display*, XEvent* event, XPointer wanted) {
    const auto* what = reinterpret_cast<const Wanted*>(wanted);
    return static_cast<Bool>(event->type == PropertyNotify &&
                             event->xproperty.window == what->window &&
                             event->xproperty.atom == what->atom);
  };
  XEvent event{};
  if (displayLost_ ||
      !XCheckIfEvent(display_, &event, matches, reinterpret_cast<XPointer>(&wanted)))
    return CurrentTime;
  return event.xproperty.time;
}

void HostWindow::FocusView() {
  if (!child_content_ || displayLost_) return;
  XWindowAttributes attributes{};
  // The keyboard can go only to a window on screen.
  if (!XGetWindowAttributes(display_, child_content_, &attributes) ||
      attributes.map_state != IsViewable) {
    return;
  }
  // The time is taken before the keyboard's holder is asked: should another
  // window take the keyboard after that, the server ignores this request.
  const Time now = ServerTime();
  Window holder = 0;
  int revert = 0;
  XGetInputFocus(display_, &holder, &revert);
  // Passed on only while this window holds the keyboard: a notice read late
  // (the till busy) must not take it back from a window given it since.
  // Without a window manager nobody gives it to the window, so the host
  // takes it while it is nowhere (a screen's root holds no window's keys).
  const bool nowhere =
      holder == None || holder == PointerRoot || holder == DefaultRootWindow(display_);
  if (holder == window_ || (nowhere && !WindowManagerRuns())) {
    XSetInputFocus(display_, child_content_, RevertToParent, now);
  }
  XFlush(display_);
}

void HostWindow::ShowOnFirstFrame(void* window) {
  auto* self = static_cast<HostWindow*>(window);
  if (self->displayLost_) return;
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

void HostWindow::RequestClose(bool mayRefuse) {
  if (finished_) return;
  // Offered to the engine first, as every message of the Windows host's
  // window is. The application keeps the window open, or asks to end with a
  // code of its own (a start-up message ends the till with 1).
  intptr_t result = 0;
  const bool answered = controller_ && ztk_view_controller_handle_top_level_message(
                                           controller_, reinterpret_cast<ZtkNativeWindow>(window_),
                                           ZTK_MESSAGE_CLOSE, 0, 0, &result);
  if (finished_ || (answered && mayRefuse)) return;
  Finish(0);  // closed
}

void HostWindow::LoseDisplay() {
  if (displayLost_) return;
  displayLost_ = true;
  // Nothing can be shown or asked any more; every write of the till is
  // already on disk. The window went with the connection.
  window_ = 0;
  child_content_ = 0;
  Finish(1);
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
      TellViewItsPlace();
      break;
    case ReparentNotify:  // framed by the window manager
      TellViewItsPlace();
      break;
    case MapNotify:
      TellViewItsPlace();
      FocusView();
      break;
    case FocusIn:
      // The window was activated, whoever gave it the keyboard (the window
      // manager, a click on its frame, another program): the keyboard goes on
      // to the view, as the Windows host's does on activation, and Qt takes
      // the view's window as active. Not when the keyboard is already inside
      // the view (the virtual details), when only the pointer brought it, or
      // while another window holds the keyboard grabbed.
      if (event.xfocus.mode != NotifyGrab &&
          (event.xfocus.detail == NotifyAncestor || event.xfocus.detail == NotifyInferior ||
           event.xfocus.detail == NotifyNonlinear)) {
        FocusView();
      }
      break;
    case ClientMessage:
      if (event.xclient.message_type == Intern("WM_PROTOCOLS") &&
          static_cast<Atom>(event.xclient.data.l[0]) == Intern("WM_DELETE_WINDOW")) {
        RequestClose(true);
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

// Where a lost connection's end is decided: the host's loop ends with 1
// instead of Xlib's exit() inside it.
void OnDisplayLost(Display*, void* window) {
  static_cast<HostWindow*>(window)->LoseDisplay();
}
}  // namespace

int runX11Host(const HostProject& project, const HostObserver& observer) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("zentika_pos: cannot open the X display\n", stderr);
    return 1;
  }
  InstallXHandlers();
  // The engine's view must be an X11 window on the same display.
  qputenv("QT_QPA_PLATFORM", "xcb");

  int exitCode = 1;
  {
    SignalWatch signalWatch;
    HostWindow window(display, project, observer);
    XSetIOErrorExitHandler(display, OnDisplayLost, &window);
    if (window.Create()) {
      InstallXHandlers();
      window.ShowMaximised();
      // The host's own messages come on its connection to the display; Qt's
      // event dispatcher waits for them with its own, like a message loop.
      // XPending sends the requests made so far before it looks. Once it has
      // found nothing, the connection is not read again before the loop
      // waits: a message read then (XFlush reads too) would sit in Xlib's
      // queue while the loop sleeps on a quiet socket, a close never seen.
      auto pump = [&] {
        while (!window.displayLost() && XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          window.HandleEvent(event);
        }
        if (observer.waiting) observer.waiting();
      };
      {
        QSocketNotifier messages(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(&messages, &QSocketNotifier::activated, pump);
        // Messages already read into Xlib's queue raise no notice.
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &messages, pump);
        std::unique_ptr<QSocketNotifier> ending;
        if (signalWatch.fd() >= 0) {
          ending = std::make_unique<QSocketNotifier>(signalWatch.fd(), QSocketNotifier::Read);
          QObject::connect(ending.get(), &QSocketNotifier::activated, [&] {
            if (signalWatch.Take()) window.RequestClose(false);
          });
        }
        pump();
        while (!window.finished()) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (window.displayLost()) messages.setEnabled(false);
      }
      signalWatch.Stop();
      exitCode = window.exitCode();
    }
    window.Destroy();
  }
  XCloseDisplay(display);
  return exitCode;
}
