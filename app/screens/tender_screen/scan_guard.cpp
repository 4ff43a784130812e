#include "screens/tender_screen/scan_guard.h"

#include <chrono>

namespace {
ScanGuard::MonotonicClock& testClock() {
  static ScanGuard::MonotonicClock clock;
  return clock;
}
}  // namespace

void ScanGuard::setClockForTests(MonotonicClock clock) {
  testClock() = std::move(clock);
}

qint64 ScanGuard::now() {
  if (const MonotonicClock& clock = testClock()) return clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ScanGuard::digit() {
  const qint64 t = now();
  const bool continues = run_ > 0 && t - last_ <= kGapMs;
  run_ = continues ? run_ + 1 : 1;
  last_ = t;
  return !continues;
}

bool ScanGuard::enter() {
  const bool scan = run_ >= kMinDigits && now() - last_ <= kGapMs;
  run_ = 0;
  return scan;
}
