#include "util/background_worker.h"

#include <QMetaObject>

BackgroundWorker::BackgroundWorker(QObject* parent)
    : QObject(parent), thread_([this] { work(); }) {}

BackgroundWorker::~BackgroundWorker() {
  {
    std::lock_guard lock(mutex_);
    going_ = true;
  }
  wake_.notify_all();
  // The thread runs every job still queued before it ends.
  thread_.join();
}

void BackgroundWorker::hand(std::function<void()> job, std::function<void()> done) {
  ++busy_;
  {
    std::lock_guard lock(mutex_);
    ++running_;
    jobs_.push_back([this, job = std::move(job), done = std::move(done)]() mutable {
      if (job) job();
      // Back on the event loop. Posted to this object, so it is dropped
      // with it: the destructor waits for this thread first, and the
      // object's posted events go when it does.
      QMetaObject::invokeMethod(
          this,
          [this, done = std::move(done)] {
            --busy_;
            if (done) done();
          },
          Qt::QueuedConnection);
    });
  }
  wake_.notify_one();
}

void BackgroundWorker::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return going_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // going, and nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
    if (--running_ == 0) idle_.notify_all();
  }
}

void BackgroundWorker::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}
