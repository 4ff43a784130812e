#pragma once

// The one place where work of the till leaves the UI thread. Everything else
// runs on the event loop; a job handed over here runs on a thread of its own
// and hands its result back to the event loop, where `done` runs. A job must
// touch nothing the event loop changes meanwhile: it works on what it was
// given (copies, or implicitly shared data that nobody writes to) and on
// objects that only jobs of this worker use.
//
//   worker.run<BootData>([text] { return BootData::fromJsonText(text); },
//                        [this](BootData boot) { use(std::move(boot)); });
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BackgroundWorker : public QObject {
 public:
  explicit BackgroundWorker(QObject* parent = nullptr);
  // Lets every job handed over finish (a job once handed over is never
  // dropped: a write in it may be what keeps the till's data whole), then
  // ends the thread. The `done`s still to come do not run. The thread is a
  // plain one with a queue of its own, not an event loop: a worker may go
  // as the program ends, after the application object, when nothing would
  // deliver an event to it any more.
  ~BackgroundWorker() override;
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Runs `job` on the worker's thread, after every job handed over before
  // it; then `done` with its result on this object's thread, on a later turn
  // of its event loop (never while this object is being destroyed).
  template <class R>
  void run(std::function<R()> job, std::function<void(R)> done) {
    auto result = std::make_shared<R>();
    hand([job = std::move(job), result] { *result = job(); },
         [done = std::move(done), result] {
           if (done) done(std::move(*result));
         });
  }
  void run(std::function<void()> job, std::function<void()> done = {}) {
    hand(std::move(job), std::move(done));
  }

  // Blocks until every job handed over so far has ended on the worker's
  // thread (their `done`s run later, on the event loop).
  void wait();
  // Jobs handed over whose `done` has not run yet.
  int busy() const { return busy_; }

 private:
  void hand(std::function<void()> job, std::function<void()> done);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;  // a job queued, or the worker going
  std::condition_variable idle_;  // every job handed over has ended
  std::deque<std::function<void()>> jobs_;
  int running_ = 0;  // handed over, not yet ended on the worker's thread
  bool going_ = false;
  int busy_ = 0;        // handed over, `done` not yet run (event loop only)
  std::thread thread_;  // last: it starts once the rest is in place
};
