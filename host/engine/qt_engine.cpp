// The engine over Qt. Its view is a widget that the application fills: the
// engine publishes it on the application object as "ztkEngineView", and
// itself as "ztkEngine" (whose requestQuit(int) ends the program through the
// host), while it runs the application's entry point. The application
// library is loaded by its full path, and everything runs on Qt's event loop,
// driven by the host's own.
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_native.h"
#include "ztk_engine.h"

struct ZtkRegistrar {
  std::string pluginName;
};

namespace {
constexpr const char kDefaultEntry[] = "ztk_main";
constexpr const char kViewProperty[] = "ztkEngineView";
constexpr const char kEngineProperty[] = "ztkEngine";
// A DPI outside this range is a mistaken setting (an Xft.dpi of 960000
// would ask for a window of gigabytes): the nearer bound holds instead.
constexpr unsigned kLowestDpi = 48;
constexpr unsigned kHighestDpi = 480;

// The DPI forced for the engine (QT_FONT_DPI), or else the system's, as set.
unsigned settingDpi(void* monitor) {
  bool forced = false;
  const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI", &forced);
  if (forced && dpi > 0) return static_cast<unsigned>(dpi);
  return engine_native::monitorDpi(monitor);
}

unsigned saneDpi(unsigned dpi) {
  return std::clamp(dpi, kLowestDpi, kHighestDpi);
}

// Reports the first frame drawn on screen after a callback was set, once
// it is there. Any sign of drawing (the view's window exposed or repainted,
// the view asked to update) sends it to look, after Qt has handled that
// sign: only a view that is on screen by then is drawn once more and
// reported, so the host never shows a window whose view is not in it yet or
// not painted. Every way onto the screen brings one of these signs.
class FrameWatcher : public QObject {
 public:
  explicit FrameWatcher(QWidget* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    view->windowHandle()->installEventFilter(this);
  }
  ZtkFrameCallback callback = nullptr;
  void* userData = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool drawing =
        (watched == view_->windowHandle() && (type == QEvent::Expose || type == QEvent::Paint)) ||
        (watched == view_ && type == QEvent::UpdateRequest);
    if (drawing && callback && !pending_) {
      pending_ = true;
      QTimer::singleShot(0, this, [this] { reportIfOnScreen(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void reportIfOnScreen() {
    pending_ = false;
    QWindow* window = view_->windowHandle();
    if (!callback || !window->isExposed() || !engine_native::isOnScreen(window)) return;
    // Drawn where it is now, and that drawing reached the screen.
    view_->repaint();
    engine_native::syncWithScreen();
    ZtkFrameCallback run = callback;
    void* data = userData;
    callback = nullptr;
    run(data);
  }

  QWidget* view_;
  bool pending_ = false;
};

// The Qt application, made by the first controller when the host has none,
// with the entry point's arguments (so Qt's own options work), and ended
// with the last controller.
struct ApplicationOwner {
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  int argc = 0;
  std::unique_ptr<QApplication> application;
  int controllers = 0;

  // A program that ends while views still run has been ended from inside the
  // event loop (Qt ends it with exit(1) when its display is gone). The
  // application is then left to the system, as a Qt program's own is:
  // taking it down under live views crashed the end.
  ~ApplicationOwner() {
    if (controllers > 0) (void)application.release();
  }

  void ensure(const ZtkEngineProject& project) {
    if (QCoreApplication::instance()) return;
    // Qt draws with the same DPI the host sized its window for.
    const unsigned dpi = settingDpi(nullptr);
    if (saneDpi(dpi) != dpi) qputenv("QT_FONT_DPI", QByteArray::number(saneDpi(dpi)));
    arguments.assign(1, "zentika_pos");
    for (int i = 0; i < project.entry_argc; ++i) arguments.emplace_back(project.entry_argv[i]);
    argv.clear();
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    application = std::make_unique<QApplication>(argc, argv.data());
  }
};

ApplicationOwner& owner() {
  static ApplicationOwner instance;
  return instance;
}

void fail(const QString& reason) {
  std::fprintf(stderr, "engine: %s\n", qPrintable(reason));
  std::fflush(stderr);
}
}  // namespace

// What the application reaches the engine through. A host that runs its own
// event loop never sees QCoreApplication::exit(), so the request to end goes
// to the host's quit callback instead.
class EngineLink : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE void requestQuit(int exitCode) {
    pending_ = exitCode;
    deliverLater();
  }

  // A request made while the host waits on the engine (its close request)
  // reaches the host before the host goes on.
  bool deliverNow() {
    if (!pending_ || !callback_) return false;
    deliver();
    return true;
  }

  void setCallback(ZtkQuitCallback callback, void* userData) {
    callback_ = callback;
    userData_ = userData;
    if (pending_) deliverLater();
  }

 private:
  // From the event loop, so the host never runs inside the application's
  // own code.
  void deliverLater() {
    QMetaObject::invokeMethod(
        this, [this] { deliverNow(); }, Qt::QueuedConnection);
  }

  void deliver() {
    const int exitCode = *pending_;
    pending_.reset();
    callback_(exitCode, userData_);
  }

  ZtkQuitCallback callback_ = nullptr;
  void* userData_ = nullptr;
  std::optional<int> pending_;
};

namespace {
// When one of the application's own windows closes, the keyboard returns to
// the view where the system would leave it with no window, and Qt takes the
// view as active whenever the keyboard is in it.
class KeyboardKeeper : public QObject {
 public:
  explicit KeyboardKeeper(QWidget* view) : QObject(view), view_(view) {
    qApp->installEventFilter(this);
    // Also whenever Qt lets go of every window: it may have lost track of a
    // keyboard that is still in the view.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
      if (!window) checkLater();
      if (window && window == view_->windowHandle()) toModalLater();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWindowType() && heldKeyboard(watched))
      checkLater();
    return QObject::eventFilter(watched, event);
  }

 private:
  // Once the system has taken the window down, and Qt has heard of it.
  void checkLater() {
    QTimer::singleShot(0, this, [this] {
      if (QWindow* view = view_->windowHandle()) engine_native::keyboardBackToView(view);
    });
  }

  // The keyboard reached the view while one of the application's modal
  // windows blocks it (the till clicked, or given the keyboard by another
  // program): it goes on to that window, as Windows activates the window
  // that a disabled owner's click stands for, instead of a view that takes
  // no key.
  void toModalLater() {
    QTimer::singleShot(0, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == view_ || !modal->isVisible() ||
          QGuiApplication::focusWindow() != view_->windowHandle())
        return;
      modal->raise();
      modal->activateWindow();
    });
  }

  // A window that may have had the keyboard: not the view, and not tool tips
  // or pop-ups, which never take it.
  bool heldKeyboard(QObject* watched) const {
    auto* window = static_cast<QWindow*>(watched);
    if (window == view_->windowHandle() || !window->isTopLevel()) return false;
    switch (window->type()) {
      case Qt::Window:
      case Qt::Dialog:
      case Qt::Sheet:
      case Qt::Tool:
        return true;
      default:
        return false;
    }
  }

  QWidget* view_;
};
}  // namespace

namespace {
// The application's own windows (dialogs, message boxes, save dialogs,
// menus) belong to the host's top-level window that holds the view, never
// to the view inside it, which no window manager manages: so they stay
// above the till and get the keyboard. Decided as each is shown, before the
// system hears of it.
class HostOwnedWindows : public QObject {
 public:
  HostOwnedWindows(QWidget* view, WId parking) : QObject(view), view_(view), parking_(parking) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWindowType()) {
      auto* window = static_cast<QWindow*>(watched);
      QWindow* view = view_->windowHandle();
      if (view && window != view && window != host_.get() && window->isTopLevel())
        engine_native::belongToHost(window, view, parking_, host_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* view_;
  WId parking_;
  std::unique_ptr<QWindow> host_;
};
}  // namespace

struct ZtkView {
  // Where the view waits until a host takes it in, and Qt's handle on it
  // where Qt needs one.
  WId parking = 0;
  std::unique_ptr<QWindow> parkingWindow;
  std::unique_ptr<QWidget> widget;

  ~ZtkView() {
    widget.reset();  // with everything the application put in it
    parkingWindow.reset();
    engine_native::destroyParking(parking);
  }
};

struct ZtkEngine {
  QLibrary library;
  std::map<std::string, std::unique_ptr<ZtkRegistrar>> registrars;
  QPointer<FrameWatcher> frames;
  EngineLink link;
};

struct ZtkViewController {
  std::unique_ptr<ZtkEngine> engine;
  std::unique_ptr<ZtkView> view;
};

namespace {
// The view: a widget with a native window of its own, made a visible child
// of the parking window where the platform has native child windows, so
// that it draws as soon as a host makes it a child of a window on screen.
std::unique_ptr<ZtkView> makeView(int width, int height) {
  auto view = std::make_unique<ZtkView>();
  view->widget = std::make_unique<QWidget>();
  // The size is given in physical pixels.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
  view->widget->resize(qRound(width / ratio), qRound(height / ratio));
  view->widget->winId();
  view->parking = engine_native::createParking();
  if (view->parking) {
    view->parkingWindow.reset(engine_native::parkView(view->widget->windowHandle(), view->parking));
  }
  new KeyboardKeeper(view->widget.get());
  if (view->parking) new HostOwnedWindows(view->widget.get(), view->parking);
  return view;
}
}  // namespace

extern "C" {

ZtkViewController* ztk_view_controller_create(int width, int height,
                                              const ZtkEngineProject* project) {
  auto* controller = new ZtkViewController;
  ++owner().controllers;
  if (!project || !project->app_library_path) {
    fail(QStringLiteral("no application library given"));
    return controller;
  }
  // The application first: a broken install says so before any window.
  auto engine = std::make_unique<ZtkEngine>();
  const QString path = QString::fromUtf8(project->app_library_path);
  engine->library.setFileName(path);
  engine->library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!engine->library.load()) {
    fail(QStringLiteral("cannot load %1: %2").arg(path, engine->library.errorString()));
    return controller;
  }
  const QByteArray entryName = project->entry_point && *project->entry_point
                                   ? QByteArray(project->entry_point)
                                   : QByteArray(kDefaultEntry);
  using Entry = int (*)();
  auto entry = reinterpret_cast<Entry>(engine->library.resolve(entryName.constData()));
  if (!entry) {
    fail(QStringLiteral("%1 has no entry point %2").arg(path, QString::fromLatin1(entryName)));
    return controller;
  }

  owner().ensure(*project);
  std::unique_ptr<ZtkView> view = makeView(width, height);
  engine->frames = new FrameWatcher(view->widget.get());

  qApp->setProperty(kViewProperty, QVariant::fromValue<QObject*>(view->widget.get()));
  qApp->setProperty(kEngineProperty, QVariant::fromValue<QObject*>(&engine->link));
  const int started = entry();
  qApp->setProperty(kViewProperty, QVariant());
  qApp->setProperty(kEngineProperty, QVariant());
  if (started != 0) {
    fail(QStringLiteral("the application did not start (%1)").arg(started));
    return controller;
  }
  // Shown inside the parking window, which is never on screen; elsewhere the
  // host shows the view itself.
  if (view->parking) view->widget->show();
  controller->engine = std::move(engine);
  controller->view = std::move(view);
  return controller;
}

void ztk_view_controller_release(ZtkViewController* controller) {
  if (!controller) return;
  // The view goes with everything the application put in it, before the
  // engine. The library stays loaded: its objects may outlive this call.
  delete controller;
  ApplicationOwner& app = owner();
  if (--app.controllers == 0) app.application.reset();
}

ZtkEngine* ztk_view_controller_engine(ZtkViewController* controller) {
  return controller ? controller->engine.get() : nullptr;
}

ZtkView* ztk_view_controller_view(ZtkViewController* controller) {
  return controller ? controller->view.get() : nullptr;
}

void ztk_view_controller_force_redraw(ZtkViewController* controller) {
  if (controller && controller->view) controller->view->widget->update();
}

int ztk_view_controller_handle_top_level_message(ZtkViewController* controller, ZtkNativeWindow,
                                                 uint32_t message, uintptr_t, intptr_t,
                                                 intptr_t* result) {
  // Qt's windows take their messages from the system themselves; of the
  // host's window's, only its close request concerns the application: the
  // view is asked, as a window of its own would be.
  if (message != ZTK_MESSAGE_CLOSE || !controller || !controller->engine || !controller->view)
    return 0;
  QCloseEvent close;
  QCoreApplication::sendEvent(controller->view->widget.get(), &close);
  const bool quitting = controller->engine->link.deliverNow();
  if (close.isAccepted() && !quitting) return 0;
  if (result) *result = 0;
  return 1;
}

ZtkNativeWindow ztk_view_native_window(ZtkView* view) {
  return view ? reinterpret_cast<ZtkNativeWindow>(view->widget->winId()) : nullptr;
}

ZtkRegistrar* ztk_engine_registrar(ZtkEngine* engine, const char* plugin_name) {
  if (!engine || !plugin_name) return nullptr;
  std::unique_ptr<ZtkRegistrar>& registrar = engine->registrars[plugin_name];
  if (!registrar) registrar = std::make_unique<ZtkRegistrar>(ZtkRegistrar{plugin_name});
  return registrar.get();
}

void ztk_engine_set_next_frame_callback(ZtkEngine* engine, ZtkFrameCallback callback,
                                        void* user_data) {
  if (!engine || !engine->frames) return;
  engine->frames->callback = callback;
  engine->frames->userData = user_data;
}

void ztk_engine_set_quit_callback(ZtkEngine* engine, ZtkQuitCallback callback, void* user_data) {
  if (engine) engine->link.setCallback(callback, user_data);
}

void ztk_engine_reload_system_fonts(ZtkEngine* engine) {
  if (!engine || !qApp) return;
  // Every widget lays its text out again with the fonts the system has now.
  for (QWidget* widget : QApplication::allWidgets()) {
    QCoreApplication::postEvent(widget, new QEvent(QEvent::ApplicationFontChange));
  }
}

unsigned ztk_monitor_dpi(ZtkNativeMonitor monitor) {
  // Qt's forced DPI holds for every screen it draws on; without it, the
  // system's (or the display's) own setting. No Qt application is needed.
  return saneDpi(settingDpi(monitor));
}

void ztk_resync_output_streams(void) {
  // Qt writes its messages through the C streams the host has just
  // reopened; the C++ streams follow them again.
  std::ios::sync_with_stdio(true);
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // extern "C"

#include "qt_engine.moc"
