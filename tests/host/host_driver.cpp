// Runs the Linux host (x11_host.cpp) with the real engine in a process of
// its own, one display setting and one Qt application per run, and prints
// what the host saw, line by line, for tst_host to check:
//
//   host_driver close-after-frame APP_LIBRARY   checks the embedded view on
//       the first frame, has one more frame drawn, then closes the window;
//   host_driver answer-message-box APP_LIBRARY  clicks the button of the
//       message box the application shows, and lets it end the program.
//
// The exit code is the host's.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

#include "x11_host.h"

namespace {
// On the driver's own connection to the display (defined below, after Xlib).
unsigned long parentOf(unsigned long window);
bool sameSize(unsigned long a, unsigned long b);
std::string normalPlacement(unsigned long window);
void closeWindow(unsigned long window);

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
};

QWidget* viewWidget(const Run& run) {
  ZtkView* view = ztk_view_controller_view(run.controller);
  return QWidget::find(reinterpret_cast<WId>(ztk_view_native_window(view)));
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
               // After the events of that frame, the user closes the window.
               QTimer::singleShot(0, [&run] { closeWindow(run.window); });
             });
      });
}

void answerMessageBox() {
  poll(
      [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          auto* box = qobject_cast<QMessageBox*>(widget);
          if (!box || !box->isVisible() || box->buttons().isEmpty()) continue;
          say("box %s", qPrintable(box->text().section('\n', 0, 0)));
          QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
          return true;
        }
        return false;
      },
      [](bool answered) { say("box-answered %d", answered ? 1 : 0); });
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s close-after-frame|answer-message-box APP_LIBRARY\n", argv[0]);
    return 2;
  }
  Run run;
  run.mode = argv[1];
  HostProject project;
  project.assetsPath = "/nonexistent/engine_assets";
  project.icuDataPath = "/nonexistent/icudtl.dat";
  project.appLibraryPath = argv[2];

  HostObserver observer;
  observer.dpiAnswered = [](unsigned dpi) {
    say("dpi-before %u application=%d", dpi, QCoreApplication::instance() ? 1 : 0);
  };
  observer.embedded = [&run](unsigned long window, ZtkViewController* controller) {
    run.window = window;
    run.controller = controller;
    if (run.mode == "answer-message-box") answerMessageBox();
  };
  observer.firstFrame = [&run] {
    if (++run.frames == 1 && run.mode == "close-after-frame") checkFirstFrame(run);
  };
  const int exitCode = runX11Host(project, observer);
  say("frames %d", run.frames);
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

bool sameSize(unsigned long a, unsigned long b) {
  XWindowAttributes first{}, second{};
  return XGetWindowAttributes(display(), a, &first) &&
         XGetWindowAttributes(display(), b, &second) && first.width == second.width &&
         first.height == second.height;
}

std::string normalPlacement(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display(), window, &hints, &supplied)) return "none";
  return std::to_string(hints.x) + "," + std::to_string(hints.y) + " " +
         std::to_string(hints.width) + "x" + std::to_string(hints.height);
}

// What a window manager sends when the user closes the window.
void closeWindow(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), window, False, NoEventMask, &event);
  XFlush(display());
}
}  // namespace
