// Server client figures: 200 calls in flight at once on one client against
// the fake back office on loopback, every one of them answered.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "api/api_client.h"
#include "support/fake_backoffice.h"

namespace {
Json stockReply() {
  Json items = Json::array();
  for (int i = 0; i < 20; ++i)
    items.push_back({{"product_id", i}, {"shade_id", nullptr}, {"quantity", i * 3}});
  return {{"items", items}};
}

// Starts `n` calls at once and runs the event loop until all have answered.
// Returns the milliseconds taken, or -1 when any call failed.
double round(ApiClient& client, int n) {
  QObject context;
  int answered = 0;
  int failed = 0;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) {
    client.stock()->then(
        &context, [&](const Json&) { ++answered; },
        [&](const ApiException&) {
          ++answered;
          ++failed;
        });
  }
  while (answered < n) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double ms = t.nsecsElapsed() / 1e6;
  return failed ? -1 : ms;
}

void run(const char* label, int headDelayMs) {
  FakeBackOffice server;
  FakeBackOffice::Response r = FakeBackOffice::Response::json(200, stockReply());
  r.headDelayMs = headDelayMs;
  server.on("GET", "/api/v1/pos/stock", r);
  ApiClient client(server.origin());
  client.setToken(QStringLiteral("bench-token"));
  round(client, 20);  // warm up the connections
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) times.push_back(round(client, 200));
  if (std::find(times.begin(), times.end(), -1.0) != times.end()) {
    std::printf("%s: some calls failed\n", label);
    return;
  }
  std::sort(times.begin(), times.end());
  std::printf("%s: median %7.1f ms, best %7.1f ms (5 rounds)\n", label, times[2], times[0]);
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  run("200 calls in flight, immediate replies  ", 0);
  run("200 calls in flight, 10 ms before a head", 10);
  return 0;
}
