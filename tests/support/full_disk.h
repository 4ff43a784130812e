#pragma once

#include <sys/resource.h>

#include <csignal>

// While it lives, this process cannot make any file larger than `bytes` (as
// on a disk with that much room left): the system refuses the write
// (RLIMIT_FSIZE), and SQLite is told the reason a full disk gives (ENOSPC)
// instead of the limit's own (EFBIG). Only SQLite connections opened
// meanwhile hear that reason; others hear the limit's own, an I/O error that
// is not a full disk. kRoom keeps the limit as it is (a disk with room, for
// connections that are to hear a full disk later).
class FullDisk {
 public:
  static constexpr rlim_t kRoom = RLIM_INFINITY;
  explicit FullDisk(rlim_t bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = nullptr;
};
