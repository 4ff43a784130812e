// A stand-in application for the engine's tests: its entry points fill the
// engine's view or refuse to start, and count their runs on the application
// object.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {
int countRun(const char* name) {
  const int runs = qApp->property(name).toInt() + 1;
  qApp->setProperty(name, runs);
  return runs;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int ztk_main() {
  countRun("mainRuns");
  auto* view = qobject_cast<QWidget*>(qApp->property("ztkEngineView").value<QObject*>());
  if (!view) return 2;
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(new QLabel(QStringLiteral("Application"), view));
  return 0;
}

extern "C" __attribute__((visibility("default"))) int second_main() {
  countRun("secondRuns");
  return 0;
}

extern "C" __attribute__((visibility("default"))) int refusing_main() {
  return 3;
}
