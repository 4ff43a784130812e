#pragma once

// Pieces the benchmarks share: the event loop's stalls, a fake back office
// on a thread of its own (so that its work does not count as the till's),
// and small figures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "support/fake_backoffice.h"

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the event loop until `done` holds or `limitMs` have passed; whether
// it holds.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// The gaps between turns of the event loop while it runs: each is a stall
// that nothing on screen could answer in.
class StallMeter : public QObject {
 public:
  StallMeter() {
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) gaps_.push_back((now - last_) / 1e6);
      last_ = now;
    });
    clock_.start();
    timer_.start(0);
  }
  // The longest stall so far, the gap up to now included.
  double longest() const {
    double most = last_ >= 0 ? (clock_.nsecsElapsed() - last_) / 1e6 : 0;
    for (double gap : gaps_) most = std::max(most, gap);
    return most;
  }
  // The `n` longest stalls, longest first.
  std::vector<double> longest(size_t n) const {
    std::vector<double> g = gaps_;
    std::sort(g.begin(), g.end(), std::greater<>());
    g.resize(std::min(n, g.size()));
    return g;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1;
  std::vector<double> gaps_;
};

// The fake back office on a thread of its own, answering with `handler`
// (called on that thread).
class ServerThread {
 public:
  explicit ServerThread(FakeBackOffice::Handler handler) {
    anchor_.moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        &anchor_,
        [this, handler = std::move(handler)] {
          server_ = new FakeBackOffice;
          server_->setHandler([this, handler](const FakeBackOffice::Request& r) {
            ++requests_;
            return handler(r);
          });
          origin_ = server_->origin();
        },
        Qt::BlockingQueuedConnection);
  }
  ~ServerThread() {
    QMetaObject::invokeMethod(
        &anchor_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;
  QString origin() const { return origin_; }
  int requests() const { return requests_; }

 private:
  QThread thread_;
  QObject anchor_;  // lives on the thread; work for the server is queued on it
  FakeBackOffice* server_ = nullptr;
  QString origin_;
  std::atomic<int> requests_{0};
};
