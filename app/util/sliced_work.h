#pragma once

// Work too big for one turn of the event loop, done a slice at a time: each
// slice runs `step` until the work is done or the slice's time is up; then
// the loop has a turn (keys, painting, replies) before the next slice. All of
// it runs on the one event loop, no threads.
//
//   auto* work = new SlicedWork([this] { return reader.read(64); },
//                               [this] { readingDone(); }, this);
//   work->start();
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class SlicedWork : public QObject {
  Q_OBJECT
 public:
  // Does a small piece of the work (well under a millisecond); true once all
  // of it is done.
  using Step = std::function<bool()>;

  // How long one slice may run.
  static constexpr std::chrono::milliseconds kSlice{10};

  SlicedWork(Step step, std::function<void()> done, QObject* parent = nullptr);

  // The first slice runs on the next turn of the event loop.
  void start();
  // No more slices (also when called from `step`); `done` does not run.
  void cancel();
  // Called from `step`: the slice ends after this step, whatever its time
  // (the next step is a big one and gets a turn of its own).
  void endSlice() { endSlice_ = true; }
  // Started, and neither done nor cancelled.
  bool running() const { return started_ && !over_; }

  // Tests: slices of one step each, so that a test sees every turn between
  // two steps; false restores timed slices.
  static void setOneStepPerSliceForTests(bool on);

 private:
  void slice();

  Step step_;
  std::function<void()> done_;
  QTimer timer_;
  bool started_ = false;
  bool endSlice_ = false;
  bool over_ = false;  // done or cancelled
};
