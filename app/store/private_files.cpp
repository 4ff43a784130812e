/*
 * On Unix, folders and files get their owner-only rights in the very call that creates them, so no
 * wider rights exist even briefly; on Windows the file step does nothing.
 */
#include "store/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

bool makePrivateFolder(const QString& path, QString* error) {
  const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  auto fail = [&] {
    if (error) *error = QStringLiteral("cannot create the folder %1").arg(folder);
    return false;
  };
#ifdef Q_OS_WIN
  return QDir().mkpath(folder) || fail();
#else
  // The missing folders, from the top down.
  QStringList missing;
  // With only /a present, /a/b/c gives /a/b, then /a/b/c, since mkdir needs the parent first.
  for (QString at = folder; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
    missing.prepend(at);
    if (QFileInfo(at).path() == at) break;
  }
  for (const QString& f : missing) {
    // EEXIST passes because another process may have made it meanwhile; the isDir check below
    // still rejects a plain file.
    if (::mkdir(QFile::encodeName(f).constData(), S_IRWXU) != 0 && errno != EEXIST) return fail();
  }
  return QFileInfo(folder).isDir() || fail();
#endif
}

void makePrivateFile(const QString& path, bool create) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
  Q_UNUSED(create);
#else
  const QByteArray name = QFile::encodeName(path);
  if (::chmod(name.constData(), S_IRUSR | S_IWUSR) == 0 || errno != ENOENT || !create) return;
  // Without O_TRUNC, a file that appeared since the chmod keeps its contents.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) ::close(fd);
#endif
}
