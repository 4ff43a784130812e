#include "support/full_disk.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>

namespace {
sqlite3_vfs* systemVfs() {
  static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
  return vfs;
}

// The system's own VFS, telling a full disk where the size limit refused.
sqlite3_vfs* fullDiskVfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs copy = *systemVfs();
    copy.zName = "ztk-full-disk";
    copy.xGetLastError = [](sqlite3_vfs*, int, char*) { return errno == EFBIG ? ENOSPC : errno; };
    return copy;
  }();
  return &vfs;
}
}  // namespace

FullDisk::FullDisk(rlim_t bytes) {
  systemVfs();
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) std::abort();
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved_;
  small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) std::abort();
  sqlite3_vfs_register(fullDiskVfs(), 1);
}

FullDisk::~FullDisk() {
  sqlite3_vfs_register(systemVfs(), 1);
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}
