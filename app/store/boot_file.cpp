/*
 * Reads, replaces and removes one text file. A write fills a temporary file beside the target,
 * pushes its bytes to the disk, renames it over the target and then syncs the folder that holds
 * the name. The order matters: renaming before the bytes are on the disk could leave the real name
 * leading to missing content after a power cut.
 */
#include "store/boot_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "store/private_files.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace {
// Guards the hook below, which a test may set on one thread while a write reads it on another.
QMutex hookMutex;
std::function<void()>& beforeReplace() {
  static std::function<void()> hook;
  return hook;
}

// The file's bytes on the disk, not only in the system's cache.
bool durable(QFile& file) {
  // QFile's own buffer has to reach the system first, since the sync below covers only what the
  // system has been given.
  if (!file.flush()) return false;
#ifdef Q_OS_WIN
  return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
#else
  // A signal can interrupt the sync, which is then tried again.
  int rc;
  do {
    rc = ::fsync(file.handle());
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
#endif
}

// The folder's entries (a rename, a removal) on the disk too.
bool folderDurable(const QString& path) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
  return true;  // MOVEFILE_WRITE_THROUGH / DeleteFile see to it
#else
  const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(dir.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  ::close(fd);
  return rc == 0;
#endif
}

bool replace(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
  return MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                     reinterpret_cast<const wchar_t*>(to.utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  // rename() replaces the target in one step.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
}  // namespace

BootFile::BootFile(QString path) : path_(std::move(path)) {}

void BootFile::setBeforeReplaceForTests(std::function<void()> hook) {
  QMutexLocker lock(&hookMutex);
  beforeReplace() = std::move(hook);
}

bool BootFile::read(std::optional<QString>& text, QString* error) const {
  text.reset();
  QFile file(path_);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path_, file.errorString());
    return false;
  }
  const QByteArray bytes = file.readAll();
  // readAll() returns what it got even on an error, so error() tells a cut-off read from a
  // complete one.
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path_, file.errorString());
    return false;
  }
  text = QString::fromUtf8(bytes);
  return true;
}

bool BootFile::write(const std::optional<QString>& text) const {
  if (!text) {
    // Clears a temporary file that an interrupted write may have left; its absence is no failure.
    QFile::remove(path_ + QStringLiteral(".new"));
    if (QFile::exists(path_) && !QFile::remove(path_)) return false;
    return folderDurable(path_);
  }
  const QString fresh = path_ + QStringLiteral(".new");
  {
    // The scope closes the file before the rename, since Windows would refuse to move it while it
    // is open here.
    QFile file(fresh);
    // For the user alone, as the rest of the store.
    makePrivateFile(fresh, true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = text->toUtf8();
    if (file.write(bytes) != bytes.size() || !durable(file)) {
      file.close();
      QFile::remove(fresh);
      return false;
    }
  }
  std::function<void()> hook;
  {
    QMutexLocker lock(&hookMutex);
    // Copied under the lock but called outside it, so a hook that holds up the write does not also
    // block setBeforeReplaceForTests().
    hook = beforeReplace();
  }
  if (hook) hook();
  if (!replace(fresh, path_)) {
    QFile::remove(fresh);
    return false;
  }
  return folderDurable(path_);
}
