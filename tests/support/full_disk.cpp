/*
 * Lowers the process's file size limit and puts a wrapper round SQLite's default VFS, so that a
 * write refused by the limit looks to SQLite like one refused by a full disk. The constructor sets
 * the limit and makes the wrapper the default; files opened from then on forward their calls to
 * the real file. The destructor puts back the earlier default, limit and signal handler, but the
 * wrapper stays registered and its tables are static, so connections opened through it can outlive
 * the object.
 */
#include "support/full_disk.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>

namespace {
sqlite3_vfs* systemVfs() {
  // Keeps the VFS found by the first call. Looked up again once the wrapper is the default, it
  // would be the wrapper itself, forwarding to itself without end.
  static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
  return vfs;
}

// A file of the system's VFS whose writes the size limit refused read as
// the system's VFS reads a write refused for want of room (SQLITE_FULL).
struct ShimFile {
  // Must stay the first member: SQLite passes a sqlite3_file pointer, which real() casts back to
  // the ShimFile.
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

const sqlite3_io_methods* shimMethods() {
  static const sqlite3_io_methods methods = {
      3,
      [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
      [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), b, n, at);
      },
      [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
        const int rc = real(f)->pMethods->xWrite(real(f), b, n, at);
        // Only a write error with EFBIG becomes a full disk; other results pass unchanged.
        return rc == SQLITE_IOERR_WRITE && errno == EFBIG ? SQLITE_FULL : rc;
      },
      [](sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
      },
      [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
      },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
      [](sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
      },
      [](sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
      },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** at) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, at);
      },
      [](sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
      },
      [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
      [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
        return real(f)->pMethods->xFetch(real(f), at, n, p);
      },
      [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return real(f)->pMethods->xUnfetch(real(f), at, p);
      },
  };
  return &methods;
}

// The system's own VFS, telling a full disk where the size limit refused.
sqlite3_vfs* fullDiskVfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs copy = *systemVfs();
    copy.zName = "ztk-full-disk";
    // SQLite allocates this many bytes per file. With a 16-byte ShimFile and a real file of 120,
    // it allocates 136 and the real file starts at byte 16.
    copy.szOsFile = int(sizeof(ShimFile)) + systemVfs()->szOsFile;
    copy.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                    int* outFlags) {
      auto* shim = reinterpret_cast<ShimFile*>(file);
      shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
      const int rc = systemVfs()->xOpen(systemVfs(), name, shim->real, flags, outFlags);
      // SQLite calls xClose after a failed open too if the methods are set, so a real file without
      // methods must leave the wrapper without them.
      shim->base.pMethods = shim->real->pMethods ? shimMethods() : nullptr;
      return rc;
    };
    copy.xGetLastError = [](sqlite3_vfs*, int, char*) { return errno == EFBIG ? ENOSPC : errno; };
    return copy;
  }();
  return &vfs;
}
}  // namespace

FullDisk::FullDisk(rlim_t bytes) {
  systemVfs();
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) std::abort();
  // By default this signal ends the process; ignored, the write fails with EFBIG instead.
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved_;
  // Changes the soft limit only, so the destructor can raise it again without privileges.
  if (bytes != kRoom) small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) std::abort();
  sqlite3_vfs_register(fullDiskVfs(), 1);
}

FullDisk::~FullDisk() {
  sqlite3_vfs_register(systemVfs(), 1);
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}
