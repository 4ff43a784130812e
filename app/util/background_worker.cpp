#include "util/background_worker.h"

#include <QMetaObject>

BackgroundWorker::BackgroundWorker(QObject* parent) : QObject(parent), anchor_(new QObject) {
  thread_.setObjectName(QStringLiteral("ztk-worker"));
  anchor_->moveToThread(&thread_);
  thread_.start();
}

BackgroundWorker::~BackgroundWorker() {
  // Queued after every job: the thread ends once all of them have run.
  QThread* thread = &thread_;
  QMetaObject::invokeMethod(
      anchor_, [thread] { thread->quit(); }, Qt::QueuedConnection);
  thread_.wait();
  delete anchor_;  // its thread has ended: nothing of it runs any more
}

void BackgroundWorker::hand(std::function<void()> job, std::function<void()> done) {
  {
    QMutexLocker lock(&mutex_);
    ++running_;
  }
  ++busy_;
  QMetaObject::invokeMethod(
      anchor_,
      [this, job = std::move(job), done = std::move(done)]() mutable {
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
        QMutexLocker lock(&mutex_);
        if (--running_ == 0) idle_.wakeAll();
      },
      Qt::QueuedConnection);
}

void BackgroundWorker::wait() {
  QMutexLocker lock(&mutex_);
  while (running_ > 0) idle_.wait(&mutex_);
}
