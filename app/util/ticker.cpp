/*
 * Gives the periodic tick two forms: one driven by a QTimer on the event loop, the other ticking
 * only through fire(). Both keep the callback handed to start() and skip the tick when it is
 * empty.
 */
#include "util/ticker.h"

#include <QTimer>

namespace {
class QtTicker : public Ticker {
 public:
  QtTicker() {
    // The lambda holds a bare `this`; timer_ is a member, so the connection ends together with the
    // object.
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }

  void start(std::chrono::milliseconds interval, OnTick onTick) override {
    onTick_ = std::move(onTick);
    timer_.start(interval);
  }
  void stop() override { timer_.stop(); }
  bool active() const override { return timer_.isActive(); }
  std::chrono::milliseconds interval() const override { return timer_.intervalAsDuration(); }

 private:
  void tick() {
    if (onTick_) onTick_();
  }
  QTimer timer_;
  OnTick onTick_;
};
}  // namespace

std::unique_ptr<Ticker> Ticker::make() {
  return std::make_unique<QtTicker>();
}

void ManualTicker::start(std::chrono::milliseconds interval, OnTick onTick) {
  interval_ = interval;
  onTick_ = std::move(onTick);
  active_ = true;
}

void ManualTicker::stop() {
  active_ = false;
}

void ManualTicker::fire() {
  // A copy: the tick may stop or restart the ticker.
  if (!active_ || !onTick_) return;
  OnTick tick = onTick_;
  tick();
}
