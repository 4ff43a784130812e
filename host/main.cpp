// Host program for Linux: starts the engine on the application library in
// the data folder beside this program, shows the engine's view as the main
// window and runs the event loop. The Windows host (host/win32) does the same
// with a window of its own.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>
#include <string>
#include <vector>

#include "main/window_placement.h"
#include "ztk_engine.h"

namespace {
// The folder of this program, never the current directory.
QString programDir(const char* argv0) {
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  if (self.exists()) return QFileInfo(self.symLinkTarget()).absolutePath();
  return QFileInfo(QFile::decodeName(argv0)).absolutePath();
}
}  // namespace

int main(int argc, char** argv) {
  const QDir data(programDir(argv[0]) + QStringLiteral("/data"));
  const std::string assets =
      QFile::encodeName(data.filePath(QStringLiteral("engine_assets"))).toStdString();
  const std::string icuData =
      QFile::encodeName(data.filePath(QStringLiteral("icudtl.dat"))).toStdString();
  const std::string appLibrary =
      QFile::encodeName(data.filePath(QStringLiteral("app.so"))).toStdString();
  std::vector<const char*> arguments(argv + 1, argv + argc);

  ZtkEngineProject project{};
  project.struct_size = sizeof(project);
  project.assets_path = assets.c_str();
  project.icu_data_path = icuData.c_str();
  project.app_library_path = appLibrary.c_str();
  project.entry_argc = static_cast<int>(arguments.size());
  project.entry_argv = arguments.data();

  ZtkViewController* controller = ztk_view_controller_create(1280, 800, &project);
  ZtkView* view = ztk_view_controller_view(controller);
  if (!ztk_view_controller_engine(controller) || !view) {
    std::fputs("Failed to create view controller.\n", stderr);
    ztk_view_controller_release(controller);
    return 1;
  }
  QWidget* window = QWidget::find(reinterpret_cast<WId>(ztk_view_native_window(view)));
  window->setWindowTitle(QStringLiteral("Zentika POS"));
  // Maximised, also where no window manager maximises it (plain X11).
  showMaximisedWithin(window);
  const int code = QApplication::exec();
  ztk_view_controller_release(controller);
  return code;
}
