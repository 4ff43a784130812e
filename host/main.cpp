// Host program: creates the Qt application, loads the application library
// from the data folder beside this program and runs its entry point and the
// event loop. Kept deliberately small so a platform host can replace it.
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {
using EntryPoint = int (*)();
constexpr const char* kEntryName = "ztk_main";


// The folder of this program, without needing a Qt application yet.
QString programDir(const char* argv0) {
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  if (self.exists()) return QFileInfo(self.symLinkTarget()).absolutePath();
  return QFileInfo(QFile::decodeName(argv0)).absolutePath();
}
}  // namespace

int main(int argc, char** argv) {
  // Load the application before starting Qt so a broken install says one
  // clear line and nothing else.
  const QString libPath = QDir(programDir(argv[0])).filePath(QStringLiteral("data/app.so"));
  void* handle = dlopen(QFile::encodeName(libPath).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "zentika_pos: cannot load %s: %s\n", qPrintable(libPath), dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, kEntryName));
  if (!entry) {
    std::fprintf(stderr, "zentika_pos: %s has no entry point %s\n", qPrintable(libPath),
                 kEntryName);
    return 1;
  }
  QApplication app(argc, argv);
  const int started = entry();
  if (started != 0) return started;
  return QApplication::exec();
}
