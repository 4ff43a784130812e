// A stand-in application for the engine's tests: its entry points fill the
// engine's view, refuse to start or ask to quit, and count their runs on the
// application object.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
QPointer<QObject> g_engine;

int countRun(const char* name) {
  const int runs = qApp->property(name).toInt() + 1;
  qApp->setProperty(name, runs);
  return runs;
}

QWidget* engineView() {
  g_engine = qApp->property("ztkEngine").value<QObject*>();
  return qobject_cast<QWidget*>(qApp->property("ztkEngineView").value<QObject*>());
}
}  // namespace

STAND_IN_EXPORT int ztk_main() {
  countRun("mainRuns");
  QWidget* view = engineView();
  if (!view) return 2;
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(new QLabel(QStringLiteral("Application"), view));
  return 0;
}

// A page that paints all of the view, as the till's screens do: the view
// itself then gets no paint of its own.
STAND_IN_EXPORT int opaque_main() {
  QWidget* view = engineView();
  if (!view) return 2;
  auto* page = new QWidget(view);
  page->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  return 0;
}

STAND_IN_EXPORT int second_main() {
  countRun("secondRuns");
  return 0;
}

STAND_IN_EXPORT int refusing_main() {
  return 3;
}

// Asks to quit while it starts, before the host can listen.
STAND_IN_EXPORT int quitting_main() {
  engineView();
  return QMetaObject::invokeMethod(g_engine, "requestQuit", Q_ARG(int, 7)) ? 0 : 4;
}

// The application asks the engine that started it to end the program.
STAND_IN_EXPORT bool stand_in_request_quit(int exitCode) {
  return g_engine && QMetaObject::invokeMethod(g_engine, "requestQuit", Q_ARG(int, exitCode));
}
