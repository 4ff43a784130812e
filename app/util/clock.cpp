/*
 * Answers the time from one replaceable function held in a function-local static, and falls back
 * to the system clock while that function is empty.
 */
#include "util/clock.h"

namespace {
std::function<QDateTime()>& source() {
  static std::function<QDateTime()> s;
  return s;
}
}  // namespace

namespace Clock {
QDateTime now() {
  if (source()) return source()().toLocalTime();
  return QDateTime::currentDateTime();
}

QDateTime nowUtc() {
  if (source()) return source()().toUTC();
  return QDateTime::currentDateTimeUtc();
}

void setSourceForTests(std::function<QDateTime()> s) { source() = std::move(s); }
}  // namespace Clock
