// Outbox figures for a till with a short queue (10 sales) and for one that
// was offline for days (10,000 sales of five lines each, one in a hundred
// refused), measured in the same run: queuing one more sale, reading the
// outbox and held sales, the counts the register and the sync status screen
// show, the register's rebuild (offscreen), and a flush of the whole queue
// against the fake back office on loopback with its longest stall of the
// event loop. The back office runs on a thread of its own so that its work
// does not count as the till's.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "api/api_client.h"
#include "bench_support.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/register_connection.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "sync_service/outbox_flush.h"
#include "theme/theme.h"
#include "util/ticker.h"

// The register's rebuild, called as its timers and the store's changes call
// it; its connection is closed first so that it never talks to a server.
struct PosScreenProbe {
  PosScreen* pos;
  void quiet() { pos->connection_->close(); }
  void rebuild() { pos->_rebuild(); }
};

namespace {
constexpr int kAdds = 15;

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

// Writes `n` queued sales straight into a new store file, as a till that
// queued them one by one would have left it. Returns the sealed bytes.
qint64 seed(const QString& db, const QString& key, int n) {
  SqliteKeyValueStore file(db);
  KeyFileDataProtector protector(key);
  QHash<QString, QVariant> values;
  QString error;
  if (!protector.ready(&error) || !file.load(values, &error)) qFatal("seed: %s", qPrintable(error));
  QList<StoreChange> rows;
  qint64 bytes = 0;
  for (int i = 0; i < n; ++i) {
    OutboxOp op;
    op.clientId = QStringLiteral("seed-%1").arg(i);
    op.payload = salePayload(i);
    op.createdAt = QStringLiteral("2026-03-05T08:00:00.000Z");
    if (i % 100 == 0) {
      op.status = QStringLiteral("conflict");
      op.error = QStringLiteral("Price changed on the server");
    }
    const auto sealed = protector.protect(QByteArray::fromStdString(op.toJson().dump()));
    if (!sealed) qFatal("seed: cannot seal");
    rows.append(StoreChange::addRow(i + 1, QString::fromLatin1(sealed->toBase64())));
    bytes += rows.last().sealed.size();
  }
  if (!file.commit(rows)) qFatal("seed: cannot write");
  return bytes;
}

BootData bootData() {
  BootData b;
  b.staff.id = 7;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.staff.role = QStringLiteral("manager");
  b.permissions = {QStringLiteral("*")};
  b.location = Json{{"id", 3}, {"name", "Westlands"}};
  b.catalogVersion = QStringLiteral("v1");
  for (int i = 0; i < 50; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product %1").arg(i);
    p.price = 500 + i;
    b.products.append(p);
  }
  return b;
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

template <typename Work>
std::vector<double> timesMs(int runs, Work work) {
  std::vector<double> out;
  QElapsedTimer t;
  for (int i = 0; i < runs; ++i) {
    t.start();
    work(i);
    out.push_back(t.nsecsElapsed() / 1e6);
  }
  return out;
}

struct Figures {
  double addMedian = 0, addMax = 0;
};

// The size of the last request the back office received.
std::atomic<qint64> lastRequestBytes{0};

Figures run(int queued, const QString& origin, const ServerThread& server,
            const Figures* shortQueue) {
  QTemporaryDir dir;
  const QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
  const qint64 sealed = seed(db, key, queued);
  QElapsedTimer t;
  t.start();
  PosStore store(std::make_unique<SqliteKeyValueStore>(db),
                 std::make_unique<KeyFileDataProtector>(key));
  QString error;
  if (!store.init(&error)) qFatal("init: %s", qPrintable(error));
  const double opened = t.nsecsElapsed() / 1e6;
  if (!store.setToken(QStringLiteral("bench-token")) || !store.setBoot(bootData()))
    qFatal("session");
  for (int i = 0; i < 3; ++i) {
    ParkedSale s;
    s.id = QStringLiteral("held-%1").arg(i);
    if (!store.parkSale(s)) qFatal("held");
  }
  std::printf("== %d queued sales (%.1f MB sealed; store opened in %.1f ms)\n", queued,
              sealed / 1e6, opened);

  // Queuing one more sale, then taking the extra ones out again.
  Figures f;
  const std::vector<double> adds = timesMs(kAdds, [&](int i) {
    if (!store.addOperation(salePayload(i), QStringLiteral("extra-%1").arg(i)))
      qFatal("add failed");
  });
  f.addMedian = median(adds);
  f.addMax = *std::max_element(adds.begin(), adds.end());
  QList<OutboxVerdict> drop;
  for (int i = 0; i < kAdds; ++i) drop.append({QStringLiteral("extra-%1").arg(i), true, {}});
  if (!store.applyVerdicts(drop)) qFatal("remove failed");
  std::printf("  add one sale:          %8.2f ms median, %.2f ms max", f.addMedian, f.addMax);
  if (shortQueue)
    std::printf(" (%.1fx the cost with the short queue; targets 16 ms and 3x)",
                f.addMedian / shortQueue->addMedian);
  std::printf("\n");

  volatile qsizetype sink = 0;
  const std::vector<double> reads = timesMs(2000, [&](int) {
    const QList<OutboxOp> ops = store.outbox();
    const QList<ParkedSale> held = store.parkedSales();
    sink = sink + ops.size() + held.size();
  });
  std::printf("  read outbox and held:  %8.4f ms median, %.4f ms max\n", median(reads),
              *std::max_element(reads.begin(), reads.end()));
  const std::vector<double> counts = timesMs(2000, [&](int) {
    sink = sink + store.outboxCount() + store.pendingCount() + store.conflictCount() +
           store.parkedCount();
  });
  std::printf("  the four counts:       %8.4f ms median, %.4f ms max\n", median(counts),
              *std::max_element(counts.begin(), counts.end()));

  {
    PosScreen pos(store, [] {});
    PosScreenProbe probe{&pos};
    probe.quiet();
    pos.setAttribute(Qt::WA_DontShowOnScreen);
    pos.resize(1366, 768);
    pos.show();
    QCoreApplication::processEvents();
    const std::vector<double> rebuilds = timesMs(200, [&](int) { probe.rebuild(); });
    std::printf("  register rebuild:      %8.3f ms median, %.3f ms max (target 2 ms)\n",
                median(rebuilds), *std::max_element(rebuilds.begin(), rebuilds.end()));
  }

  ApiClient client(origin);
  client.setToken(QStringLiteral("bench-token"));
  QObject context;
  std::optional<SyncOutcome> outcome;
  QEventLoop loop;
  const qsizetype pending = store.pendingCount();
  const int before = server.requests();
  double longest = 0;
  {
    StallMeter stalls;
    QCoreApplication::processEvents();
    t.restart();
    flushOutbox(store, client, &context, [&](const SyncOutcome& o) {
      outcome = o;
      loop.quit();
    });
    loop.exec();
    longest = stalls.longest();
  }
  const double flushMs = t.nsecsElapsed() / 1e6;
  if (!outcome || outcome->error)
    qFatal("flush failed: %s", qPrintable(outcome ? outcome->error.value_or("") : "none"));
  if (outcome->synced != pending || store.pendingCount() != 0 || server.requests() != before + 1)
    qFatal("the flush did not take everything in one request");
  std::printf(
      "  flush everything:      %8.1f ms, longest stall %.1f ms (target 50 ms; %lld sales in "
      "one request of %.1f MB)\n",
      flushMs, longest, static_cast<long long>(outcome->synced), lastRequestBytes / 1e6);
  return f;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installZtkTheme();
  ServerThread server([](const FakeBackOffice::Request& r) {
    lastRequestBytes = r.body.size();
    return takeAll(r);
  });
  // Nothing here may reach the server this build was made for.
  ApiClient::setOriginForTests(QStringLiteral("http://127.0.0.1:1"));
  RegisterConnection::setTickerFactoryForTests([] { return std::make_unique<ManualTicker>(); });
  const Figures shortQueue = run(10, server.origin(), server, nullptr);
  run(10000, server.origin(), server, &shortQueue);
  return 0;
}
