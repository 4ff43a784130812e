/*
 * Runs a step function again and again from a zero-interval, single-shot timer that slice()
 * re-arms until the step reports completion. start() arms the first slice; cancel() and completion
 * both set over_, after which start() does nothing.
 */
#include "util/sliced_work.h"

#include <QDeadlineTimer>

namespace {
bool& oneStepPerSlice() {
  static bool on = false;
  return on;
}
}  // namespace

SlicedWork::SlicedWork(Step step, std::function<void()> done, QObject* parent)
    : QObject(parent), step_(std::move(step)), done_(std::move(done)) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &SlicedWork::slice);
}

void SlicedWork::setOneStepPerSliceForTests(bool on) {
  oneStepPerSlice() = on;
}

void SlicedWork::start() {
  if (over_) return;
  started_ = true;
  timer_.start();
}

void SlicedWork::cancel() {
  timer_.stop();
  over_ = true;
  done_ = {};
}

void SlicedWork::slice() {
  if (over_) return;
  const QDeadlineTimer deadline(kSlice);
  endSlice_ = false;
  bool finished = false;
  do {
    finished = step_();
  } while (!finished && !over_ && !endSlice_ && !oneStepPerSlice() && !deadline.hasExpired());
  // A step that called cancel() has set over_, so the timer is not re-armed and done_ does not
  // run, even if that step returned true.
  if (over_) return;
  if (!finished) {
    timer_.start();
    return;
  }
  over_ = true;
  // `done` may delete this object: nothing of it is used afterwards.
  auto done = std::move(done_);
  done_ = {};
  if (done) done();
}
