// Outbox figures for a till that was offline for a day: 2,000 queued sales of
// five lines each. Times queuing one more sale and flushing them all against
// the fake back office on loopback (target: under 2 s).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>

#include "api/api_client.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "sync_service/outbox_flush.h"

namespace {
constexpr int kQueued = 2000;

Json salePayload(int n) {
  Json items = Json::array();
  for (int i = 0; i < 5; ++i) {
    CartLine line;
    line.product.id = 1000 + (n * 7 + i) % 900;
    line.product.name = QStringLiteral("Velvet Matte Lipstick %1").arg(line.product.id);
    Shade shade;
    shade.id = 40 + i;
    shade.name = QStringLiteral("Ruby Red %1").arg(i);
    line.shade = shade;
    line.qty = 1 + i % 3;
    line.unitPrice = 850 + 125 * i;
    line.discount = i == 2 ? 50 : 0;
    line.barcode = QStringLiteral("6001%1").arg(line.product.id * 10 + i, 9, 10, QChar('0'));
    items.push_back(line.toJson());
  }
  Json p = Json::object();
  p["items"] = std::move(items);
  p["tenders"] = Json::array(
      {Json{{"method", "cash"}, {"amount", 4000}, {"reference", ""}},
       Json{{"method", "mpesa_manual"}, {"amount", 3100}, {"reference", "SLK4H7QX2P"}}});
  p["discount"] = 100;
  p["customer_name"] = "Wanjiru Kamau";
  p["customer_phone"] = "0712345678";
  p["note"] = "Gift wrap, collect Friday";
  p["offline"] = true;
  p["discount_approver_id"] = 17;
  p["discount_approval"] = "appr_9f3c2e7a51b84d0c";
  return p;
}

// The back office taking every sale, as a real one would answer.
FakeBackOffice::Response takeAll(const FakeBackOffice::Request& r) {
  const Json body = r.json();
  Json results = Json::array();
  int n = 0;
  for (const Json& op : body.at("operations"))
    results.push_back(
        Json{{"client_id", op.at("client_id")},
             {"status", "applied"},
             {"error", nullptr},
             {"result", Json{{"sale_no", "S-" + std::to_string(++n)}, {"change", 0}}}});
  return FakeBackOffice::Response::json(200, Json{{"results", results}});
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  PosStore store(std::make_unique<SqliteKeyValueStore>(dir.filePath("store.sqlite")),
                 std::make_unique<KeyFileDataProtector>(dir.filePath("store.key")));
  QString error;
  if (!store.init(&error)) qFatal("init: %s", qPrintable(error));

  // Seed the day's queue in one write; queuing them one by one is measured
  // below at the full size.
  Json list = Json::array();
  for (int i = 0; i < kQueued - 1; ++i) {
    OutboxOp op;
    op.clientId = QStringLiteral("seed-%1").arg(i);
    op.payload = salePayload(i);
    op.createdAt = QStringLiteral("2026-03-05T08:00:00.000Z");
    list.push_back(op.toJson());
  }
  if (!store.writeStoredList(PosStore::StoredList::Outbox, list)) qFatal("seeding failed");
  (void)store.outbox();  // as the register would have read it

  QElapsedTimer t;
  t.start();
  if (!store.addOperation(salePayload(kQueued), QStringLiteral("the-2000th"))) qFatal("add failed");
  const double firstAdd = t.nsecsElapsed() / 1e6;
  std::printf("outbox size:                       %8.1f MB stored (%d sales)\n",
              store.text("outbox")->size() / 1e6, kQueued);
  std::printf("add one sale (2,000 queued):       %8.1f ms\n", firstAdd);

  // A few more adds for a steadier figure, then remove them again.
  const int extra = 10;
  t.restart();
  for (int i = 0; i < extra; ++i)
    if (!store.addOperation(salePayload(i), QStringLiteral("extra-%1").arg(i)))
      qFatal("add failed");
  std::printf("add one sale, mean of %d more:     %8.1f ms\n", extra,
              t.nsecsElapsed() / 1e6 / extra);
  QList<OutboxVerdict> drop;
  for (int i = 0; i < extra; ++i) drop.append({QStringLiteral("extra-%1").arg(i), true, {}});
  if (!store.applyVerdicts(drop)) qFatal("remove failed");

  FakeBackOffice server;
  server.setHandler(takeAll);
  ApiClient client(server.origin());
  client.setToken(QStringLiteral("bench-token"));
  QObject context;
  std::optional<SyncOutcome> outcome;
  QEventLoop loop;
  t.restart();
  flushOutbox(store, client, &context, [&](const SyncOutcome& o) {
    outcome = o;
    loop.quit();
  });
  loop.exec();
  const double flushMs = t.nsecsElapsed() / 1e6;
  if (!outcome || outcome->error)
    qFatal("flush failed: %s", qPrintable(outcome->error.value_or("")));
  std::printf(
      "flush 2,000 sales (loopback):      %8.1f ms (%lld synced, %lld left; target 2000 ms)\n",
      flushMs, static_cast<long long>(outcome->synced),
      static_cast<long long>(store.outbox().size()));
  std::printf("request body:                      %8.1f MB\n",
              server.requests().value(0).body.size() / 1e6);
  return store.outbox().isEmpty() ? 0 : 1;
}
