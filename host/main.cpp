// Host program for Linux: starts the engine on the application library in
// the data folder beside this program and embeds its view in a window of its
// own (x11_host.cpp), as the Windows host (host/win32) does.
#include <QDir>
#include <QFileInfo>
#include <string>

#include "x11_host.h"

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
  HostProject project;
  project.assetsPath =
      QFile::encodeName(data.filePath(QStringLiteral("engine_assets"))).toStdString();
  project.icuDataPath =
      QFile::encodeName(data.filePath(QStringLiteral("icudtl.dat"))).toStdString();
  project.appLibraryPath = QFile::encodeName(data.filePath(QStringLiteral("app.so"))).toStdString();
  project.arguments.assign(argv + 1, argv + argc);
  return runX11Host(project);
}
