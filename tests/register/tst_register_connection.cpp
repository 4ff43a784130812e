// The register's connection without any widget, against a scripted back
// office and a ticker fired by hand: the 20 s check, refreshes with their
// catalogue step, syncs and their notices, a session the server no longer
// takes, the busy guard and the offline switch.
#include <QtTest>

#include "api/api_client.h"
#include "screens/pos_screen/register_connection.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "sync_service/outbox_flush.h"
#include "util/sliced_work.h"

using Response = FakeBackOffice::Response;
Q_DECLARE_METATYPE(FakeBackOffice::Response)
Q_DECLARE_METATYPE(Json)

namespace {
Product product(qint64 id, const QString& name, qint64 price) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  return p;
}

BootData bootData(const QStringList& permissions = {}, bool requireManager = false) {
  BootData b;
  b.staff.id = 4;
  b.staff.name = "Amina";
  b.permissions = permissions;
  b.location = Json{{"id", 3}, {"name", "Westlands"}};
  b.guardrails.offlineRequireManager = requireManager;
  b.guardrails.maxDiscountPct = 15;
  b.receipt.businessName = "Glow Beauty";
  b.catalogVersion = "v1";
  b.products = {product(1, "Serum", 500), product(2, "Mist", 300)};
  return b;
}

Json sale(qint64 total) {
  return Json{{"total", total}};
}

Json verdict(const char* id, const char* status, const char* error = nullptr) {
  Json v{{"client_id", id}, {"status", status}};
  if (error) v["error"] = error;
  return v;
}

Response verdicts(const Json& results) {
  return Response::json(200, {{"results", results}});
}

Response productsReply(const char* version, const Json& products) {
  return Response::json(200, {{"catalog_version", version}, {"products", products}});
}

Json productJson(qint64 id, const char* name, qint64 price) {
  return Json{{"id", id}, {"name", name}, {"price", price}};
}

// One till: a store with a session, the client of the scripted server and
// the connection with a ticker fired by hand. Records what it emits (the
// notice that comes with a sessionExpired among the others); a
// sessionExpired signs out as the register does (the session goes, queued
// and held sales stay).
struct Till {
  TempStore store;
  ApiClient api;
  std::shared_ptr<const BootData> boot;
  ManualTicker* ticker = nullptr;
  RegisterConnection connection;
  QStringList notices;
  int changes = 0;
  int expired = 0;
  QList<std::shared_ptr<const BootData>> replaced;

  // Runs when the connection asks for the register's boot data.
  std::function<void()> onBootAsked;

  explicit Till(const QString& origin, std::optional<BootData> b = bootData())
      : api(origin),
        connection(
            store.store(), &api,
            [this] {
              if (onBootAsked) onBootAsked();
              return boot;
            },
            manualTicker()) {
    if (!store->setToken(QStringLiteral("tok"))) qFatal("store");
    if (b) {
      if (!store->setBoot(*b)) qFatal("store");
      boot = store->boot();
    }
    api.setToken(store->token());
    QObject::connect(&connection, &RegisterConnection::notice,
                     [this](const QString& text) { notices << text; });
    QObject::connect(&connection, &RegisterConnection::changed, [this] { ++changes; });
    QObject::connect(&connection, &RegisterConnection::catalogueReplaced,
                     [this](std::shared_ptr<const BootData> fresh) {
                       replaced << fresh;
                       boot = fresh;
                     });
    QObject::connect(&connection, &RegisterConnection::sessionExpired, [this](const QString& why) {
      ++expired;
      if (!why.isEmpty()) notices << why;
      store->clearSession();
    });
    connection.start();
  }
  std::unique_ptr<Ticker> manualTicker() {
    auto t = std::make_unique<ManualTicker>();
    ticker = t.get();
    return t;
  }
  PosStore* operator->() { return &store.store(); }

  // Runs `work` with a done callback and waits until it has run.
  template <typename Work>
  bool finish(Work work) {
    bool ended = false;
    work([&ended] { ended = true; });
    return QTest::qWaitFor([&] { return ended; }, 5000);
  }
  bool ping() {
    return finish([this](RegisterConnection::Done d) { connection.ping(d); });
  }
  bool refresh(bool silent = false) {
    return finish([&](RegisterConnection::Done d) { connection.refresh(silent, d); });
  }
  bool sync(bool silent = false) {
    return finish([&](RegisterConnection::Done d) { connection.syncOutbox(silent, d); });
  }
  QString label() const { return RegisterConnection::label(connection.state()); }
};

QStringList paths(const FakeBackOffice& server) {
  QStringList out;
  for (const FakeBackOffice::Request& r : server.requests())
    out << QString::fromLatin1(r.method + ' ' + r.target);
  return out;
}

QString summary(const QList<OutboxOp>& ops) {
  QStringList parts;
  for (const OutboxOp& op : ops) parts << op.clientId + ':' + op.status;
  return parts.join(',');
}
}  // namespace

class TestRegisterConnection : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  void init() {
    server_.clearRequests();
    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    server_.on("GET", "/api/v1/pos/catalog", Response::json(200, {{"unchanged", true}}));
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array()));
  }
  void cleanup() { RegisterConnection::setTickerFactoryForTests({}); }

  void theCheckRunsEveryTwentySeconds() {
    Till till(server_.origin());
    QVERIFY(till.ticker->active());
    QCOMPARE(till.ticker->interval(), std::chrono::milliseconds(20000));
    till.ticker->fire();
    QVERIFY(server_.waitForRequests(1));
    QCOMPARE(paths(server_), QStringList{"GET /api/v1/health"});
    till.connection.close();
    QVERIFY(!till.ticker->active());
  }

  // The first check that reaches the server after one that did not says so,
  // once, even with nothing queued; it sends nothing when nothing is queued.
  void backOnlineIsSaidOnce() {
    Till till(server_.origin());
    server_.on("GET", "/api/v1/health", Response::lost());
    QVERIFY(till.ping());
    QVERIFY(!till.connection._online);
    QCOMPARE(till.label(), QStringLiteral("No connection"));
    QVERIFY(till.connection.offlineNow());
    QCOMPARE(till.notices, QStringList{});

    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    QVERIFY(till.ping());
    QCOMPARE(till.label(), QStringLiteral("Online"));
    QCOMPARE(till.notices, QStringList{"Back online — syncing queued sales."});
    QVERIFY(till.ping());
    QCOMPARE(till.notices.size(), 1);
    for (const FakeBackOffice::Request& r : server_.requests())
      QCOMPARE(r.path(), QByteArray("/api/v1/health"));
  }

  // With the offline switch on and the server reachable, a queued sale
  // leaves within one check; the catalogue is not asked for.
  void offlineModeStillSendsWithinOneCheck() {
    Till till(server_.origin());
    QVERIFY(till->setOffline(true));
    QVERIFY(till->addOperation(sale(1200), "a"));
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array({verdict("a", "applied")})));
    till.ticker->fire();
    QTRY_VERIFY(till->outbox().isEmpty());
    QCOMPARE(paths(server_), (QStringList{"GET /api/v1/health", "POST /api/v1/pos/sync"}));
    QCOMPARE(till.label(), QStringLiteral("Offline mode"));
    QVERIFY(till.connection.offlineNow());
    QCOMPARE(till.notices, QStringList{});  // silent
  }

  // The check offers pending sales also when the server could not be
  // reached, only records why the sync failed, and skips conflicts.
  void theCheckSyncsQuietlyWhateverTheHealth() {
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(1200), "a"));
    server_.on("GET", "/api/v1/health", Response::json(503, {{"error", "Down"}}));
    server_.on("POST", "/api/v1/pos/sync", Response::lost());
    QVERIFY(till.ping());
    QCOMPARE(paths(server_), (QStringList{"GET /api/v1/health", "POST /api/v1/pos/sync"}));
    QCOMPARE(till.notices, QStringList{});
    QCOMPARE(till->lastSyncError(),
             QStringLiteral("No connection to the server — 1 sale(s) are still queued on this "
                            "till."));
    QCOMPARE(summary(till->outbox()), QStringLiteral("a:pending"));

    // Only conflicts: nothing to send.
    QVERIFY(till->updateOperation("a", QStringLiteral("No")));
    server_.clearRequests();
    QVERIFY(till.ping());
    QCOMPARE(paths(server_), QStringList{"GET /api/v1/health"});
  }

  // Any failed check means unreachable; a refresh that the server answers
  // with an error status still counts as reaching it. Status 0 is
  // unreachable for both.
  void healthStatusPingAgainstRefresh_data() {
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("afterPing");
    QTest::addColumn<QString>("afterRefresh");
    QTest::newRow("503") << false << "No connection"
                         << "Online";
    QTest::newRow("no answer") << true << "No connection"
                               << "No connection";
  }
  void healthStatusPingAgainstRefresh() {
    QFETCH(bool, lost);
    QFETCH(QString, afterPing);
    QFETCH(QString, afterRefresh);
    server_.on("GET", "/api/v1/health",
               lost ? Response::lost() : Response::json(503, {{"error", "Down"}}));
    Till till(server_.origin());
    QVERIFY(till.ping());
    QCOMPARE(till.label(), afterPing);
    QVERIFY(till.refresh());
    QCOMPARE(till.label(), afterRefresh);
    // The catalogue is asked only after a health check that succeeded; the
    // sync runs either way (nothing pending: no request, "up to date").
    QCOMPARE(paths(server_), (QStringList{"GET /api/v1/health", "GET /api/v1/health"}));
    QCOMPARE(till.notices, QStringList{"Already up to date."});
    QVERIFY(!till.connection._busy);
  }

  // A refresh a person starts shows that it runs and ends with the sync's
  // notice; a quiet one shows neither.
  void refreshNotices_data() {
    QTest::addColumn<Json>("results");
    QTest::addColumn<int>("queued");
    QTest::addColumn<QString>("notice");
    QTest::newRow("two taken, one refused")
        << Json::array({verdict("a", "applied"), verdict("b", "duplicate"),
                        verdict("c", "rejected", "Stock changed")})
        << 3 << "Synced 2 sale(s) · 1 need review (see Sync status).";
    QTest::newRow("all taken") << Json::array({verdict("a", "applied"), verdict("b", "applied")})
                               << 2 << "Synced 2 sale(s).";
    QTest::newRow("nothing queued") << Json::array() << 0 << "Already up to date.";
  }
  void refreshNotices() {
    QFETCH(Json, results);
    QFETCH(int, queued);
    QFETCH(QString, notice);
    server_.on("POST", "/api/v1/pos/sync", verdicts(results));
    for (bool silent : {false, true}) {
      Till till(server_.origin());
      for (int i = 0; i < queued; ++i)
        QVERIFY(till->addOperation(sale(100), QString(QChar('a' + i))));
      bool busySeen = false;
      QObject::connect(&till.connection, &RegisterConnection::changed,
                       [&] { busySeen |= till.connection._busy; });
      QVERIFY(till.refresh(silent));
      QCOMPARE(busySeen, !silent);
      QVERIFY(!till.connection._busy);
      QCOMPARE(till.notices, silent ? QStringList{} : QStringList{notice});
      if (queued == 3) QCOMPARE(summary(till->outbox()), QStringLiteral("c:conflict"));
    }
  }

  void syncFailureNotices_data() {
    QTest::addColumn<Response>("reply");
    QTest::addColumn<QString>("notice");
    QTest::newRow("no connection")
        << Response::lost()
        << "No connection to the server — 1 sale(s) are still queued on this till.";
    QTest::newRow("503") << Response::json(503, {{"error", "Down"}})
                         << "The server could not be reached (error 503) — 1 sale(s) are still "
                            "queued on this till.";
  }
  void syncFailureNotices() {
    QFETCH(Response, reply);
    QFETCH(QString, notice);
    server_.on("POST", "/api/v1/pos/sync", reply);
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    QVERIFY(till.sync());
    QCOMPARE(till.notices, QStringList{notice});
    QCOMPARE(till.expired, 0);
    QVERIFY(till.sync(true));
    QCOMPARE(till.notices.size(), 1);
  }

  // While queued or held sales cannot be read, nothing is "up to date".
  void unreadableDataIsNeverUpToDate() {
    TempStore store;
    store.putBehindTheStore(QStringLiteral("parked_sales"), QStringLiteral("[{\"id\":"));
    ApiClient api(server_.origin());
    RegisterConnection connection(
        store.store(), &api, [] { return nullptr; }, std::make_unique<ManualTicker>());
    QStringList notices;
    QObject::connect(&connection, &RegisterConnection::notice,
                     [&](const QString& text) { notices << text; });
    bool ended = false;
    connection.syncOutbox(false, [&] { ended = true; });
    QTRY_VERIFY(ended);
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].startsWith(QStringLiteral("Unreadable held sales")),
             qPrintable(notices[0]));
  }

  // The catalogue step: what each reply does to the saved catalogue.
  void catalogueReplies_data() {
    QTest::addColumn<Response>("reply");
    QTest::addColumn<QStringList>("names");  // the catalogue afterwards
    QTest::addColumn<QString>("version");    // its version afterwards
    QTest::addColumn<bool>("online");        // the state afterwards
    QTest::addColumn<bool>("replaced");
    const QStringList kept{"Serum", "Mist"};
    QTest::newRow("unchanged") << Response::json(200, {{"unchanged", true}}) << kept << "v1" << true
                               << false;
    QTest::newRow("new list") << productsReply("v2", Json::array({productJson(7, "Balm", 900)}))
                              << QStringList{"Balm"} << "v2" << true << true;
    QTest::newRow("number version")
        << Response::json(200, {{"catalog_version", 12}, {"products", Json::array()}})
        << QStringList{} << "12" << true << true;
    QTest::newRow("no version") << Response::json(
                                       200,
                                       {{"products", Json::array({productJson(7, "Balm", 900)})}})
                                << QStringList{"Balm"} << "" << true << true;
    QTest::newRow("explicit empty list")
        << productsReply("v3", Json::array()) << QStringList{} << "v3" << true << true;
    // Neither "unchanged" true nor a product list: the till keeps selling
    // from what it has.
    QTest::newRow("neither") << Response::json(200, {{"catalog_version", "v9"}}) << kept << "v1"
                             << false << false;
    QTest::newRow("unchanged not true")
        << Response::json(200, {{"unchanged", "yes"}, {"catalog_version", "v9"}}) << kept << "v1"
        << false << false;
    QTest::newRow("products null")
        << Response::json(200, {{"catalog_version", "v9"}, {"products", nullptr}}) << kept << "v1"
        << false << false;
    QTest::newRow("unreadable product")
        << productsReply("v9", Json::array({Json{{"id", 1}, {"shades", "none"}}})) << kept << "v1"
        << false << false;
    QTest::newRow("products an object")
        << Response::json(200, {{"catalog_version", "v9"}, {"products", {{"id", 1}}}}) << kept
        << "v1" << false << false;
    QTest::newRow("server error") << Response::json(500, {{"error", "Oops"}}) << kept << "v1"
                                  << true << false;
    // Not a JSON object: the unexpected reply, ignored like a server error.
    QTest::newRow("not JSON") << Response::raw(200, "text/html", "<p>Maintenance</p>") << kept
                              << "v1" << true << false;
    QTest::newRow("a list") << Response::json(200, Json::array({productJson(7, "Balm", 900)}))
                            << kept << "v1" << true << false;
    QTest::newRow("cut short") << Response::raw(200, "application/json", R"({"products":[{"id":)")
                               << kept << "v1" << true << false;
  }
  void catalogueReplies() {
    QFETCH(Response, reply);
    QFETCH(QStringList, names);
    QFETCH(QString, version);
    QFETCH(bool, online);
    QFETCH(bool, replaced);
    server_.on("GET", "/api/v1/pos/catalog", reply);
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array({verdict("a", "applied")})));
    QVERIFY(till.refresh());
    QCOMPARE(paths(server_), (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1",
                                          "POST /api/v1/pos/sync"}));
    QCOMPARE(till.connection._online, online);
    QCOMPARE(till.replaced.size(), replaced ? 1 : 0);
    // Stored, also for the next start.
    till.store.reopen();
    auto stored = till->boot();
    QVERIFY(stored);
    QStringList storedNames;
    for (const Product& p : stored->products) storedNames << p.name;
    QCOMPARE(storedNames, names);
    QCOMPARE(stored->catalogVersion, version);
    // Everything but the catalogue stays.
    const BootData before = bootData();
    QCOMPARE(stored->staff, before.staff);
    QCOMPARE(stored->permissions, before.permissions);
    QCOMPARE(stored->location, before.location);
    QCOMPARE(stored->guardrails, before.guardrails);
    QCOMPARE(stored->receipt, before.receipt);
    if (replaced) QCOMPARE(*till.replaced[0], *stored);
    // The sync ran in every case.
    QVERIFY(till->outbox().isEmpty());
  }

  // The next refresh asks for changes since the version now saved.
  void theNextRefreshAsksSinceTheNewVersion() {
    server_.on("GET", "/api/v1/pos/catalog",
               productsReply("v 2&x", Json::array({productJson(7, "Balm", 900)})));
    Till till(server_.origin());
    QVERIFY(till.refresh(true));
    server_.on("GET", "/api/v1/pos/catalog", Response::json(200, {{"unchanged", true}}));
    QVERIFY(till.refresh(true));
    QCOMPARE(server_.requests()[3].target, QByteArray("/api/v1/pos/catalog?since=v%202%26x"));
    QCOMPARE(till.replaced.size(), 1);
  }

  // Offline mode or no boot data: no catalogue request; the sync runs.
  void noCatalogueStep_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("withBoot");
    QTest::newRow("offline mode") << true << true;
    QTest::newRow("no boot data") << false << false;
  }
  void noCatalogueStep() {
    QFETCH(bool, offline);
    QFETCH(bool, withBoot);
    Till till(server_.origin(), withBoot ? std::optional<BootData>(bootData()) : std::nullopt);
    QVERIFY(till->setOffline(offline));
    QVERIFY(till->addOperation(sale(100), "a"));
    QVERIFY(till.refresh());
    QCOMPARE(paths(server_), (QStringList{"GET /api/v1/health", "POST /api/v1/pos/sync"}));
    QCOMPARE(till.connection._online, true);
  }

  // 401 from the health check or the catalogue: the notice, the sign-out,
  // and no sync; queued sales stay.
  void expiredDuringARefresh_data() {
    QTest::addColumn<QByteArray>("where");
    QTest::addColumn<bool>("silent");
    QTest::newRow("health") << QByteArray("/api/v1/health") << false;
    QTest::newRow("catalogue") << QByteArray("/api/v1/pos/catalog") << false;
    QTest::newRow("catalogue, quiet refresh") << QByteArray("/api/v1/pos/catalog") << true;
  }
  void expiredDuringARefresh() {
    QFETCH(QByteArray, where);
    QFETCH(bool, silent);
    server_.on("GET", where, Response::json(401, {{"error", "Expired"}}));
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    QVERIFY(till.refresh(silent));
    QCOMPARE(till.expired, 1);
    QCOMPARE(till.notices, QStringList{"Your POS session has expired. Please sign in again."});
    for (const FakeBackOffice::Request& r : server_.requests())
      QVERIFY(r.path() != QByteArray("/api/v1/pos/sync"));
    QCOMPARE(summary(till->outbox()), QStringLiteral("a:pending"));
    QVERIFY(till.connection.closed());
    QVERIFY(!till.ticker->active());
    // Closed: nothing more goes out.
    server_.clearRequests();
    till.connection.refresh(false);
    till.connection.ping();
    QTest::qWait(50);
    QCOMPARE(server_.requests().size(), 0);
  }

  void expiredDuringASync_data() {
    QTest::addColumn<int>("how");  // 0 sync by hand, 1 quiet sync, 2 the 20 s check
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("by hand") << 0
                             << QStringList{
                                    "Your POS session has expired. Sign in again — your "
                                    "queued sales are safe."};
    QTest::newRow("quiet") << 1 << QStringList{};
    QTest::newRow("check") << 2 << QStringList{};
  }
  void expiredDuringASync() {
    QFETCH(int, how);
    QFETCH(QStringList, notices);
    server_.on("POST", "/api/v1/pos/sync", Response::json(401, {{"error", "Expired"}}));
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    bool opened = false;
    if (how == 0) till.connection.syncByHand([&] { opened = true; });
    if (how == 1) till.connection.syncOutbox(true);
    if (how == 2) till.ticker->fire();
    QTRY_COMPARE(till.expired, 1);
    QTest::qWait(20);
    QCOMPARE(till.notices, notices);
    QVERIFY(!opened);
    QCOMPARE(summary(till->outbox()), QStringLiteral("a:pending"));
    QVERIFY(!till->token());
  }

  // A refresh or sync a person starts never overlaps another; quiet ones may.
  void peopleStartOneAtATime() {
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 150;
    server_.on("GET", "/api/v1/health", slow);
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array({verdict("a", "applied")})));
    int ended = 0;
    till.connection.refresh(false, [&] { ++ended; });
    QVERIFY(till.connection._busy);
    // Ctrl+S, the sync button, "Sync now", going back online: not now.
    till.connection.refresh(false, [&] { ++ended; });
    QCOMPARE(ended, 1);  // over at once, nothing sent
    bool opened = false;
    till.connection.syncByHand([&] { opened = true; });
    // The check does not sync meanwhile either.
    till.ticker->fire();
    // A quiet refresh runs beside it.
    till.connection.refresh(true, [&] { ++ended; });
    QTRY_COMPARE(ended, 3);
    QVERIFY(!opened);
    QVERIFY(!till.connection._busy);
    int health = 0, syncs = 0;
    for (const FakeBackOffice::Request& r : server_.requests()) {
      health += r.path() == QByteArray("/api/v1/health");
      syncs += r.path() == QByteArray("/api/v1/pos/sync");
    }
    QCOMPARE(health, 3);  // two refreshes and the check
    QCOMPARE(syncs, 1);   // both refreshes' flushes went out as one
    QCOMPARE(till.notices, QStringList{"Synced 1 sale(s)."});

    // Once it is over, a person may start the next one.
    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    till.connection.syncByHand([&] { opened = true; });
    QVERIFY(till.connection._busy);
    QTRY_VERIFY(opened);
    QVERIFY(!till.connection._busy);
    QCOMPARE(till.notices.last(), QStringLiteral("Already up to date."));
  }

  // A sale left unsent while a sync of the register runs (completed
  // meanwhile, its own send failed) does not wait for a later check: the
  // check or the sale's refresh that asks while the sync runs gets one more
  // sync right after it, which sends that sale alone. The running sync's
  // notice tells about what it carried.
  void anUnsentSaleGoesRightAfterARunningSync_data() {
    QTest::addColumn<bool>("byHand");   // the running sync: a person's, else a quiet refresh
    QTest::addColumn<QString>("asks");  // what asks meanwhile: "check" or "refresh"
    QTest::newRow("quiet refresh running, the 20 s check") << false << "check";
    QTest::newRow("quiet refresh running, the sale's refresh") << false << "refresh";
    QTest::newRow("sync by hand running, the sale's refresh") << true << "refresh";
  }
  void anUnsentSaleGoesRightAfterARunningSync() {
    QFETCH(bool, byHand);
    QFETCH(QString, asks);
    FakeBackOffice server;
    server.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    server.on("GET", "/api/v1/pos/catalog", Response::json(200, {{"unchanged", true}}));
    server.setHandler(
        [](const FakeBackOffice::Request& r) { return FakeBackOffice::takeEverySale(r, 150); });
    Till till(server.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    bool firstEnded = false;
    if (byHand)
      till.connection.syncByHand([&] { firstEnded = true; });
    else
      till.connection.refresh(true, [&] { firstEnded = true; });
    QTRY_VERIFY(flushRunning(till.store.store()));

    QVERIFY(till->addOperation(sale(200), "b"));  // the next sale, not sent by the till
    bool secondEnded = false;
    if (asks == "check")
      till.connection.ping([&] { secondEnded = true; });
    else
      till.connection.refresh(true, [&] { secondEnded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(firstEnded && secondEnded, 10000);
    QVERIFY(till->outbox().isEmpty());

    QStringList sent;
    for (const FakeBackOffice::Request& r : server.requests())
      if (r.path() == QByteArray("/api/v1/pos/sync"))
        sent << FakeBackOffice::sentClientIds(r).join('+');
    QCOMPARE(sent, (QStringList{"a", "b"}));
    QCOMPARE(till.notices, byHand ? QStringList{"Synced 1 sale(s)."} : QStringList{});
  }

  // A reply arriving after the register closed changes and sends nothing.
  void closingStopsARefresh() {
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 100;
    server_.on("GET", "/api/v1/health", slow);
    Till till(server_.origin());
    till.boot = nullptr;  // would make the state visible if touched
    QVERIFY(till->addOperation(sale(100), "a"));
    bool ended = false;
    till.connection.refresh(false, [&] { ended = true; });
    QVERIFY(server_.waitForRequests(1));
    till.connection.close();
    const int changes = till.changes;
    QTRY_VERIFY(ended);
    QTest::qWait(50);
    QCOMPARE(server_.requests().size(), 1);
    QCOMPARE(till.changes, changes);
    QCOMPARE(till.notices, QStringList{});
    QVERIFY(!till->lastSync());
  }

  // A sign-out while a catalogue reply is being applied: nothing is stored
  // and nothing more is sent; the refresh still ends.
  void closingDuringACatalogueUpdate() {
    Json products = Json::array();
    for (int i = 0; i < 300; ++i) products.push_back(productJson(i + 1, "Balm", 900));
    server_.on("GET", "/api/v1/pos/catalog", productsReply("v2", products));
    SlicedWork::setOneStepPerSliceForTests(true);
    Till till(server_.origin());
    QVERIFY(till->addOperation(sale(100), "a"));
    // Asked once for the version, then by the update once it has read the
    // reply: the register closes right there.
    int asked = 0;
    till.onBootAsked = [&] {
      if (++asked == 2) till.connection.close();
    };
    bool ended = false;
    till.connection.refresh(false, [&] { ended = true; });
    QTRY_VERIFY(ended);
    QTest::qWait(50);
    SlicedWork::setOneStepPerSliceForTests(false);
    QCOMPARE(asked, 2);
    QCOMPARE(till->boot()->catalogVersion, QStringLiteral("v1"));
    QCOMPARE(till->boot()->products.size(), 2);
    QCOMPARE(till.replaced.size(), 0);
    QCOMPARE(paths(server_),
             (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1"}));
    QCOMPARE(till->outbox().size(), 1);
  }

  // Two refreshes whose catalogue replies overlap: the second reply arrives
  // while the first is still being applied, and wins; both refreshes end.
  void overlappingCatalogueUpdates() {
    Json first = Json::array();
    for (int i = 0; i < 300; ++i) first.push_back(productJson(i + 1, "Balm", 900));
    server_.on("GET", "/api/v1/pos/catalog", productsReply("v2", first));
    Till till(server_.origin());
    int ended = 0;
    // Once the first reply has been read, before its text is written, a
    // second refresh asks again, and its reply is applied meanwhile.
    int asked = 0;
    bool secondApplied = false;
    till.onBootAsked = [&] {
      if (++asked != 2) return;
      server_.on("GET", "/api/v1/pos/catalog",
                 productsReply("v3", Json::array({productJson(7, "Toner", 650)})));
      till.connection.refresh(true, [&] { ++ended; });
      secondApplied = QTest::qWaitFor([&] { return till.replaced.size() == 1; }, 10000);
    };
    till.connection.refresh(true, [&] { ++ended; });
    QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 20000);
    QVERIFY(secondApplied);
    QTest::qWait(50);
    QCOMPARE(ended, 2);
    // The first was dropped before it stored.
    QCOMPARE(till.replaced.size(), 1);
    QCOMPARE(till->boot()->catalogVersion, QStringLiteral("v3"));
    QCOMPARE(till->boot()->products.size(), 1);
    QCOMPARE(till.boot->catalogVersion, QStringLiteral("v3"));
    till.store.reopen();
    QCOMPARE(till->boot()->catalogVersion, QStringLiteral("v3"));
  }

  // Who may switch offline mode on with a confirmation, and who needs a
  // manager.
  void goingOffline_data() {
    QTest::addColumn<bool>("withBoot");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("requireManager");
    QTest::addColumn<bool>("manager");
    QTest::newRow("permission") << true << QStringList{"offline"} << false << false;
    QTest::newRow("permission, branch asks a manager")
        << true << QStringList{"offline"} << true << false;
    QTest::newRow("everything") << true << QStringList{"*"} << true << false;
    QTest::newRow("no permission") << true << QStringList{"void"} << false << false;
    QTest::newRow("no permission, branch asks a manager")
        << true << QStringList{"void"} << true << true;
    QTest::newRow("no boot data") << false << QStringList{} << false << true;
  }
  void goingOffline() {
    QFETCH(bool, withBoot);
    QFETCH(QStringList, permissions);
    QFETCH(bool, requireManager);
    QFETCH(bool, manager);
    Till till(server_.origin(), withBoot
                                    ? std::optional<BootData>(bootData(permissions, requireManager))
                                    : std::nullopt);
    QCOMPARE(till.connection.goingOffline() == RegisterConnection::GoingOffline::managerApproval,
             manager);
  }

  // Switching on stores the switch and its moment; going back online stores
  // it off and runs a full refresh at once, catalogue included.
  void theOfflineSwitch() {
    Till till(server_.origin());
    till.connection.setOfflineMode(true);
    QVERIFY(till->offline());
    QVERIFY(till->text(QStringLiteral("offline_since")));
    QCOMPARE(till.label(), QStringLiteral("Offline mode"));
    QCOMPARE(server_.requests().size(), 0);

    server_.on("GET", "/api/v1/pos/catalog",
               productsReply("v2", Json::array({productJson(7, "Balm", 900)})));
    till.connection.setOfflineMode(false);
    QVERIFY(!till->offline());
    QVERIFY(!till->text(QStringLiteral("offline_since")));
    QVERIFY(till.connection._busy);
    QTRY_VERIFY(!till.connection._busy);
    QCOMPARE(paths(server_),
             (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1"}));
    QCOMPARE(till->boot()->catalogVersion, QStringLiteral("v2"));
    QCOMPARE(till.notices, QStringList{"Already up to date."});
  }

  // Registers take their timer from the tests' factory while it is set.
  void tickerFactory() {
    ManualTicker* made = nullptr;
    RegisterConnection::setTickerFactoryForTests([&] {
      auto t = std::make_unique<ManualTicker>();
      made = t.get();
      return t;
    });
    TempStore store;
    ApiClient api(server_.origin());
    RegisterConnection connection(store.store(), &api, [] { return nullptr; });
    QVERIFY(made);
    QCOMPARE(&connection.ticker(), static_cast<Ticker*>(made));
  }
};

QTEST_GUILESS_MAIN(TestRegisterConnection)
#include "tst_register_connection.moc"
