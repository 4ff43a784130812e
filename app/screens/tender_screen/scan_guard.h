#pragma once

// Tells a barcode scanner from a person at the keyboard. A scanner types the
// digits of a code a few milliseconds apart and ends with Enter; nobody types
// that fast. A run of kMinDigits or more digit presses, each within kGapMs of
// the one before, ended by Enter within kGapMs of the last digit, is a scan.
// Key events carry no timestamp to rely on (synthesised ones carry none), so
// the guard times the keys itself on a monotonic clock.
#include <QtGlobal>
#include <functional>

class ScanGuard {
 public:
  static constexpr int kMinDigits = 6;
  static constexpr qint64 kGapMs = 30;

  // A digit pressed (never an auto-repeat). True when it starts a new run:
  // the caller keeps what the run may have to give back.
  bool digit();
  // Any other key, or a held key's repeat: the run ends.
  void other() { run_ = 0; }
  // Enter pressed (never an auto-repeat): true when it ends a scan. The run
  // ends either way.
  bool enter();

  // Milliseconds on a clock that never goes back. Tests set their own; an
  // empty function restores the real one.
  using MonotonicClock = std::function<qint64()>;
  static void setClockForTests(MonotonicClock clock);

 private:
  static qint64 now();

  int run_ = 0;
  qint64 last_ = 0;
};
