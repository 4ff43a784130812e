#pragma once

#include <QDateTime>
#include <functional>

// The one source of "now" for the application, so tests can fix the time.
namespace Clock {
QDateTime now();  // local time
QDateTime nowUtc();

// Tests: every later call of now()/nowUtc() answers from `source`; an empty
// function restores the system clock.
void setSourceForTests(std::function<QDateTime()> source);
}  // namespace Clock
