#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

// A periodic timer behind an interface, so that tests fire its ticks by hand
// instead of waiting for real seconds. Screens own theirs and stop it when
// they close.
class Ticker {
 public:
  using OnTick = std::function<void()>;

  virtual ~Ticker() = default;
  // Starts (or restarts) ticking every `interval`; each tick runs `onTick`.
  virtual void start(std::chrono::milliseconds interval, OnTick onTick) = 0;
  virtual void stop() = 0;
  virtual bool active() const = 0;
  virtual std::chrono::milliseconds interval() const = 0;

  // The real one, on a QTimer of the event loop.
  static std::unique_ptr<Ticker> make();
};

// A ticker that ticks only when told (tests and the gallery).
class ManualTicker : public Ticker {
 public:
  void start(std::chrono::milliseconds interval, OnTick onTick) override;
  void stop() override;
  bool active() const override { return active_; }
  std::chrono::milliseconds interval() const override { return interval_; }

  // One tick, as the timer would give it; nothing while stopped.
  void fire();

 private:
  bool active_ = false;
  std::chrono::milliseconds interval_{0};
  OnTick onTick_;
};
