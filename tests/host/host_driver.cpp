// Runs the Linux host (x11_host.cpp) with the real engine in a process of
// its own, one display setting and one Qt application per run, and prints
// what the host saw, line by line, for the host's tests to check:
//
//   host_driver close-after-frame APP_LIBRARY
//       checks the embedded view on the first frame, has one more frame
//       drawn, then closes the window just as the host lets its loop wait;
//   host_driver resize-before-frame APP_LIBRARY
//       as close-after-frame, with the host's window resized as it is shown,
//       before the first frame;
//   host_driver scribble-before-frame APP_LIBRARY
//       as close-after-frame, with the view drawn over on the screen after
//       each of Qt's paints before the first frame (what a screen shows of
//       a window nobody drew yet);
//   host_driver watch APP_LIBRARY [ENTRY_POINT]
//       runs until the host ends and says what happens on the way: the
//       windows, the first frame, where the named widgets are, which window
//       Qt takes as active (a dialog with its X window); the test drives the
//       display with real input. A line "sync" on the standard input is
//       answered "synced" once the host has handled every message it had.
//
// Every run ends with "frames N", "application-after N" (whether the Qt
// application outlived the host, i.e. whether the engine was released) and
// "exit N"; the exit code is the host's.
#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>

#include "x11_host.h"

#include <xcb/xcb.h>

namespace {
// On the driver's own connection to the display (defined below, after Xlib).
unsigned long parentOf(unsigned long window);
bool viewable(unsigned long window);
bool sameSize(unsigned long a, unsigned long b);
QSize sizeOf(unsigned long window);
std::string normalPlacement(unsigned long window);
void closeWindow(unsigned long window);
void resizeWindow(unsigned long window, int width, int height);
void scribble(unsigned long window);
QImage onScreen(unsigned long window, const QSize& most);

// A first frame later than this is taken as one that never comes; the test
// waits for it a little longer, then says so.
constexpr int kFirstFrameMs = 120000;

void say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stdout, format, arguments);
  va_end(arguments);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Calls `step` every 20 ms until it returns true or 20 s have passed; then
// `done` learns which.
void poll(std::function<bool()> step, std::function<void(bool)> done) {
  auto* timer = new QTimer(qApp);
  const QDeadlineTimer deadline(20000);
  QObject::connect(timer, &QTimer::timeout, [=] {
    const bool reached = step();
    if (!reached && !deadline.hasExpired()) return;
    timer->deleteLater();
    done(reached);
  });
  timer->start(20);
}

// Counts the repaints Qt makes of the view.
class RepaintCounter : public QObject {
 public:
  using QObject::QObject;
  int repaints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++repaints;
    return false;
  }
};

struct Run {
  std::string mode;
  unsigned long window = 0;
  ZtkViewController* controller = nullptr;
  int frames = 0;
  bool closeWhenWaiting = false;
  bool resizeWhenWaiting = false;
  bool syncWhenWaiting = false;
};

QWidget* viewWidget(const Run& run) {
  ZtkView* view = ztk_view_controller_view(run.controller);
  return QWidget::find(reinterpret_cast<WId>(ztk_view_native_window(view)));
}

// Draws over the view on the screen after each sign of Qt's drawing until
// the first frame: the engine must draw the view once more before it
// reports it, not count on an earlier paint.
class Scribbler : public QObject {
 public:
  Scribbler(const Run& run, QWidget* view) : QObject(view), run_(run), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool drawing =
        (watched == view_->windowHandle() && (type == QEvent::Expose || type == QEvent::Paint)) ||
        (watched == view_ && type == QEvent::UpdateRequest);
    // Queued before the engine's own look, which the same sign sends.
    if (drawing && firstFrameToCome())
      QTimer::singleShot(0, view_, [this] {
        if (firstFrameToCome()) scribble(view_->winId());
      });
    return false;
  }

 private:
  bool firstFrameToCome() const;
  const Run& run_;
  QWidget* view_;
};

bool Scribbler::firstFrameToCome() const {
  return run_.frames == 0;
}

// Whether what the display shows of the view is the frame Qt draws: most
// of a grid of points match (a blinking cursor may differ). Only where both
// overlap on the screen: the window manager may resize the window at any
// moment, and the old frame stays in the corner.
bool showsItsFrame(QWidget* view) {
  const QImage drawn = view->grab().toImage();
  const QImage screen = onScreen(view->winId(), drawn.size());
  if (screen.isNull() || drawn.isNull()) return false;
  int same = 0, points = 0;
  for (int i = 1; i < 20; ++i) {
    for (int j = 1; j < 20; ++j) {
      const QPoint at(screen.width() * i / 20, screen.height() * j / 20);
      const QColor a = screen.pixelColor(at), b = drawn.pixelColor(at);
      ++points;
      if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24)
        ++same;
    }
  }
  return same * 10 >= points * 9;
}

// Where the view stands when the host is told of its first frame: inside
// the host's window on screen, filling it at the size Qt knows it by, and
// what the screen shows of it is what Qt draws there now.
void checkFirstFrameAtOnce(const Run& run) {
  QWidget* view = viewWidget(run);
  const unsigned long id = view->winId();
  // In device pixels, give or take Qt's rounding to whole logical pixels.
  const qreal ratio = view->devicePixelRatio();
  const QSizeF known = QSizeF(view->size()) * ratio;
  const QSize shown = sizeOf(id);
  const bool knownSize = qAbs(known.width() - shown.width()) <= ratio &&
                         qAbs(known.height() - shown.height()) <= ratio;
  const bool inHost =
      parentOf(id) == run.window && viewable(id) && sameSize(id, run.window) && knownSize;
  say("first-frame-in-host %d", inHost ? 1 : 0);
  say("first-frame-painted %d", knownSize && showsItsFrame(view) ? 1 : 0);
}

void checkFirstFrame(Run& run) {
  say("dpi-after %u", ztk_monitor_dpi(nullptr));
  const QScreen* screen = QGuiApplication::primaryScreen();
  say("qt-dpi %d", qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
  QWidget* view = viewWidget(run);
  const unsigned long viewWindow = view->winId();
  say("view-visible %d", view->isVisible() ? 1 : 0);
  say("view-parent-is-host %d", parentOf(viewWindow) == run.window ? 1 : 0);
  say("normal %s", normalPlacement(run.window).c_str());
  // Shown again and activated: the keyboard goes to the view, which fills
  // the window.
  poll(
      [=, &run] {
        return sameSize(viewWindow, run.window) &&
               QGuiApplication::focusWindow() == view->windowHandle();
      },
      [=, &run](bool reached) {
        say("view-fills-and-has-keyboard %d", reached ? 1 : 0);
        // One more frame: the first-frame callback must not run again.
        auto* counter = new RepaintCounter(view);
        view->installEventFilter(counter);
        ztk_view_controller_force_redraw(run.controller);
        poll([counter] { return counter->repaints > 0; },
             [&run](bool redrawn) {
               say("redrawn %d", redrawn ? 1 : 0);
               // After the events of that frame, the user closes the window,
               // the request reaching the host's connection as the host goes
               // to wait with nothing else to do (timing that a busy machine
               // makes likely).
               QTimer::singleShot(0, [&run] { run.closeWhenWaiting = true; });
             });
      });
}

// The widget's place on the screen, by its name, for a test to click.
void sayWhereNamedWidgetsAre(QWidget* view) {
  for (QWidget* widget : view->findChildren<QWidget*>()) {
    if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
    const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    say("at %s %d %d %d %d", qPrintable(widget->objectName()), rect.x(), rect.y(), rect.width(),
        rect.height());
  }
}

// The nearest named widget that holds the keyboard, or "none".
QString keyboardHolder() {
  for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    if (!widget->objectName().isEmpty()) return widget->objectName();
  }
  return QStringLiteral("none");
}

// The focus events Qt's connection receives, as they come: the story of a
// keyboard that went astray.
class FocusEventLog : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
      const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
      say("x-focus-%s %u detail=%u mode=%u", kind == XCB_FOCUS_IN ? "in" : "out", focus->event,
          focus->detail, focus->mode);
    }
    return false;
  }
};

// Which window Qt takes as active: the view, a dialog, another, or none.
void watchActiveWindow(const Run& run) {
  QWidget* view = viewWidget(run);
  // Said for as long as the view lives.
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, view, [view](QWindow* window) {
    const char* which = "none";
    if (window && window == view->windowHandle())
      which = "view";
    else if (window && window->type() == Qt::Dialog) {
      say("focus dialog %lu", static_cast<unsigned long>(window->winId()));
      return;
    } else if (window)
      which = "other";
    say("focus %s", which);
  });
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr, "usage: %s close-after-frame|resize-before-frame|watch APP_LIBRARY [ENTRY_POINT]\n",
        argv[0]);
    return 2;
  }
  Run run;
  run.mode = argv[1];
  HostProject project;
  project.assetsPath = "/nonexistent/engine_assets";
  project.icuDataPath = "/nonexistent/icudtl.dat";
  project.appLibraryPath = argv[2];
  if (argc > 3) project.entryPoint = argv[3];

  HostObserver observer;
  observer.dpiAnswered = [](unsigned dpi) {
    say("dpi-before %u application=%d", dpi, QCoreApplication::instance() ? 1 : 0);
  };
  observer.embedded = [&run](unsigned long window, ZtkViewController* controller) {
    run.window = window;
    run.controller = controller;
    say("host %lu", window);
    say("view %lu", static_cast<unsigned long>(viewWidget(run)->winId()));
    if (run.mode == "watch") {
      watchActiveWindow(run);
      static FocusEventLog focusEvents;
      qApp->installNativeEventFilter(&focusEvents);
      // The test asks, on the standard input, to hear when the host has
      // caught up with the display.
      auto* input = new QSocketNotifier(0, QSocketNotifier::Read, viewWidget(run));
      QObject::connect(input, &QSocketNotifier::activated, [&run, input] {
        char line[64];
        if (read(0, line, sizeof(line)) > 0)
          run.syncWhenWaiting = true;
        else
          input->setEnabled(false);
      });
    }
    if (run.mode == "scribble-before-frame") {
      QWidget* view = viewWidget(run);
      qApp->installEventFilter(new Scribbler(run, view));
    }
    // Nothing lingers when the first frame never comes.
    QTimer::singleShot(kFirstFrameMs + 30000, [&run] {
      if (run.frames > 0) return;
      say("no-first-frame");
      std::_Exit(3);
    });
  };
  observer.firstFrame = [&run] {
    if (++run.frames > 1) return;
    checkFirstFrameAtOnce(run);
    say("first-frame");
    if (run.mode != "watch") checkFirstFrame(run);
    if (run.mode == "watch") {
      // After the events the host's showing raised.
      QWidget* view = viewWidget(run);
      QTimer::singleShot(0, view, [view] {
        sayWhereNamedWidgetsAre(view);
        say("keyboard-in %s", qPrintable(keyboardHolder()));
      });
    }
  };
  run.resizeWhenWaiting = run.mode == "resize-before-frame";
  observer.waiting = [&run] {
    if (run.syncWhenWaiting) {
      run.syncWhenWaiting = false;
      say("synced");
    }
    // Shown, and no frame yet: the window gets another size, as a window
    // manager or a person may give it at any moment.
    if (run.resizeWhenWaiting && run.window && viewable(run.window) && run.frames == 0) {
      run.resizeWhenWaiting = false;
      const QSize now = sizeOf(run.window);
      resizeWindow(run.window, now.width() * 2 / 3, now.height() * 3 / 4);
      say("resized %dx%d", now.width() * 2 / 3, now.height() * 3 / 4);
    }
    if (!run.closeWhenWaiting) return;
    run.closeWhenWaiting = false;
    closeWindow(run.window);
  };
  const int exitCode = runX11Host(project, observer);
  say("frames %d", run.frames);
  say("application-after %d", QCoreApplication::instance() ? 1 : 0);
  say("exit %d", exitCode);
  return exitCode;
}

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
Display* display() {
  static Display* connection = XOpenDisplay(nullptr);
  return connection;
}

unsigned long parentOf(unsigned long window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display(), window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent;
}

bool viewable(unsigned long window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display(), window, &attributes) && attributes.map_state == IsViewable;
}

bool sameSize(unsigned long a, unsigned long b) {
  XWindowAttributes first{}, second{};
  return XGetWindowAttributes(display(), a, &first) &&
         XGetWindowAttributes(display(), b, &second) && first.width == second.width &&
         first.height == second.height;
}

QSize sizeOf(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display(), window, &attributes)) return {};
  return QSize(attributes.width, attributes.height);
}

void scribble(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display(), window, &attributes)) return;
  GC gc = XCreateGC(display(), window, 0, nullptr);
  XSetForeground(display(), gc, 0xff00ff);
  XFillRectangle(display(), window, gc, 0, 0, attributes.width, attributes.height);
  XFreeGC(display(), gc);
  XSync(display(), False);
}

void resizeWindow(unsigned long window, int width, int height) {
  XResizeWindow(display(), window, width, height);
  XSync(display(), False);
}

std::string normalPlacement(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display(), window, &hints, &supplied)) return "none";
  return std::to_string(hints.x) + "," + std::to_string(hints.y) + " " +
         std::to_string(hints.width) + "x" + std::to_string(hints.height);
}

// What a window manager sends when the user closes the window; the server
// has passed it on when this returns.
void closeWindow(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), window, False, NoEventMask, &event);
  XSync(display(), False);
}

// What the screen shows of the window, from its top left corner and at most
// `most` in size, as far as it lies on the screen (24 or 32 bits a pixel).
QImage onScreen(unsigned long window, const QSize& most) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display(), window, &attributes)) return {};
  const Window root = DefaultRootWindow(display());
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display(), window, root, 0, 0, &x, &y, &child);
  const Screen* screen = DefaultScreenOfDisplay(display());
  const QRect shown =
      QRect(x, y, qMin(attributes.width, most.width()), qMin(attributes.height, most.height()))
          .intersected(QRect(0, 0, WidthOfScreen(screen), HeightOfScreen(screen)));
  if (shown.isEmpty() || shown.topLeft() != QPoint(x, y)) return {};
  XImage* image = XGetImage(display(), root, shown.x(), shown.y(), shown.width(), shown.height(),
                            AllPlanes, ZPixmap);
  if (!image) return {};
  QImage copy;
  if (image->bits_per_pixel == 32) {
    copy = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height,
                  image->bytes_per_line, QImage::Format_RGB32)
               .copy();
  }
  XDestroyImage(image);
  return copy;
}
}  // namespace
