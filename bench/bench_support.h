#pragma once

// Pieces the benchmarks share: the event loop's stalls, a fake back office
// on a thread of its own (so that its work does not count as the till's),
// and small figures.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "models/boot.h"
#include "support/fake_backoffice.h"

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A branch catalogue as the benchmarks measure it: 20,000 products by
// default, each with 3 shades of 2 barcodes (about 17 MB of JSON). A price
// shift changes every price, as a catalogue update from the back office may.
inline BootData branchBoot(int products = 20000, const QString& version = QStringLiteral("v1"),
                           qint64 priceShift = 0) {
  BootData b;
  b.staff.id = 7;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.staff.role = QStringLiteral("manager");
  b.permissions = {QStringLiteral("*")};
  b.location = Json{{"id", 3}, {"name", "Westlands"}};
  b.catalogVersion = version;
  b.products.reserve(products);
  for (int i = 0; i < products; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product number %1 with a longer descriptive name").arg(i);
    p.slug = QStringLiteral("product-number-%1").arg(i);
    p.price = 100 + i % 5000 + priceShift;
    p.comparePrice = p.price + 50;
    p.trackStock = i % 3 == 0;
    p.image = QStringLiteral("https://cdn.example.com/images/products/%1/main-photo.jpg").arg(i);
    p.stock = i % 40;
    p.category = QStringLiteral("Category %1").arg(i % 30);
    p.brand = QStringLiteral("Brand %1").arg(i % 50);
    for (int s = 0; s < 3; ++s) {
      Shade sh;
      sh.id = i * 10 + s;
      sh.name = QStringLiteral("Shade %1 %2").arg(i).arg(s);
      sh.hex = "#a0b0c0";
      sh.price = p.price + s;
      sh.stock = s * 2;
      sh.barcodes = {Barcode{QStringLiteral("6001%1%2").arg(i, 7, 10, QChar('0')).arg(s), "ean13"},
                     Barcode{QStringLiteral("INT-%1-%2").arg(i).arg(s), "internal"}};
      p.shades.append(sh);
    }
    p.barcodes = {Barcode{QStringLiteral("P%1").arg(i), "internal"}};
    b.products.append(p);
  }
  return b;
}

// ---- the floor F and figures against their targets --------------------------
//
// Machines differ by two or three times, so every figure is also given as a
// ratio to the floor F, measured in the same run on the same machine: a first
// simdjson parse of the branch catalogue (20,000 products, about 17 MB) in a
// fresh process. A target holds when it is met in milliseconds or as its
// ratio to F.

// F for the JSON text `json`: the median of `runs` fresh processes of
// bench_floor (built beside the benchmarks when simdjson is there); 0 when it
// cannot be measured.
inline double floorF(const QByteArray& json, int runs = 3) {
  const QString floor = QDir(QCoreApplication::applicationDirPath()).filePath("bench_floor");
  if (!QFileInfo(floor).isExecutable()) return 0;
  QTemporaryFile file;
  if (!file.open() || file.write(json) != json.size() || !file.flush()) return 0;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QProcess p;
    p.start(floor, {file.fileName()});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return 0;
    times.push_back(p.readAllStandardOutput().trimmed().toDouble());
  }
  return median(times);
}

// min / median / max of a figure's runs.
struct Spread {
  double min = 0, median = 0, max = 0;
  static Spread of(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
  }
};

// A figure's target: at most `ms` milliseconds, or at most `ratio` times F
// (0: that form is not given).
struct Target {
  double ms = 0;
  double ratio = 0;
};

inline void printFloor(double F) {
  if (F > 0)
    std::printf("%-44s %8.1f ms (a first simdjson parse of the catalogue, fresh process)\n",
                "floor F:", F);
  else
    std::printf("%-44s not measured (bench_floor missing)\n", "floor F:");
}

// One line: the figure (min / median / max when it has several runs), its
// target, its median as a ratio to F, and whether the target is met (by the
// median; also by the worst run when that fails it, so a noisy run shows).
inline void printFigure(const char* label, const Spread& f, const Target& target, double F) {
  std::string line;
  char buf[256];
  if (f.min == f.max)
    std::snprintf(buf, sizeof buf, "%-44s %8.1f ms", label, f.median);
  else
    std::snprintf(buf, sizeof buf, "%-44s %8.1f / %.1f / %.1f ms", label, f.min, f.median, f.max);
  line += buf;
  std::string want;
  if (target.ms > 0) {
    std::snprintf(buf, sizeof buf, "%.0f ms", target.ms);
    want += buf;
  }
  if (target.ratio > 0) {
    std::snprintf(buf, sizeof buf, "%s%.2g F", want.empty() ? "" : " or ", target.ratio);
    want += buf;
  }
  if (!want.empty()) line += "  target " + want;
  if (F > 0) {
    std::snprintf(buf, sizeof buf, "  = %.2f F", f.median / F);
    line += buf;
  }
  if (!want.empty()) {
    auto meets = [&](double v) {
      return (target.ms > 0 && v <= target.ms) ||
             (target.ratio > 0 && F > 0 && v <= target.ratio * F);
    };
    line +=
        meets(f.median) ? (meets(f.max) ? "  met" : "  met (not by its worst run)") : "  NOT met";
  }
  std::printf("%s\n", line.c_str());
}
inline void printFigure(const char* label, double ms, const Target& target, double F) {
  printFigure(label, Spread{ms, ms, ms}, target, F);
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
