// The sync status screen against a scripted back office: the opening sync
// and its messages, conflicts and retries, an expired session, a missing
// connection, the queue export and stored data that could not be read.
#include <QLabel>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/status_screen/status_screen.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "sync_service/outbox_flush.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/empty_state.h"
#include "ui/inline_alert.h"
#include "ui/metric_card.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/snack.h"
#include "util/clock.h"
#include "util/uuid.h"

using Response = FakeBackOffice::Response;

namespace {
const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 24));

Json sale(qint64 total) {
  return Json{{"total", total}, {"items", Json::array()}};
}

Response verdicts(const Json& results) {
  return Response::json(200, {{"results", results}});
}

Json verdict(const char* id, const char* status, const char* error = nullptr) {
  Json v{{"client_id", id}, {"status", status}};
  if (error) v["error"] = error;
  return v;
}

// "id:status" of every operation, in outbox order.
QString summary(const QList<OutboxOp>& ops) {
  QStringList parts;
  for (const OutboxOp& op : ops) parts << op.clientId + ":" + op.status;
  return parts.join(' ');
}

// The screen pushed over a home page, as the register pushes it, with the
// callbacks it was handed counted.
struct Page {
  QWidget window;
  Navigator* nav;
  ApiClient api;
  QPointer<StatusScreen> screen;
  QStringList calls;  // "synced", "expired" in the order they ran
  QString snackAtSynced = QStringLiteral("-");

  Page(PosStore& store, const QString& origin, bool online = true) : api(origin) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    nav->setHome(new QWidget);
    api.setToken(QStringLiteral("tok"));
    screen = new StatusScreen(
        store, &api,
        [this](std::function<void()> done) {
          calls << "synced";
          ZtkSnack* s = ZtkSnack::current(&window);
          snackAtSynced = s && s->isVisible() ? s->text() : QString();
          done();
        },
        online,
        [this](std::function<void()> done) {
          calls << "expired";
          done();
        });
    nav->push(screen);
    QObject::connect(&screen->state(), &StatusScreenState::changed, &window, [this] {
      if (screen->state().syncing()) started = true;
    });
    window.resize(1280, 800);
    window.show();
  }
  StatusScreenState& state() { return screen->state(); }
  // Waits for a sync to start (the opening one comes after the first frame)
  // and end.
  bool settled() {
    const bool ok = QTest::qWaitFor([&] { return started && !state().syncing(); }, 5000);
    started = false;
    return ok;
  }
  bool started = false;
  template <typename T>
  T* find(const char* name) const {
    return screen->findChild<T*>(QString::fromLatin1(name));
  }
  QString snack() const {
    ZtkSnack* s = ZtkSnack::current(const_cast<QWidget*>(&window));
    return s && s->isVisible() ? s->text() : QString();
  }
  QString text(const char* name) const { return find<QLabel>(name)->text(); }
  QList<QWidget*> tiles() const {
    QCoreApplication::processEvents();  // new tiles show on the next turn
    QList<QWidget*> out;
    for (QWidget* w : screen->findChildren<QWidget*>("operationTile"))
      if (w->isVisibleTo(screen)) out << w;
    return out;
  }
  QString emptyTitle() const {
    QCoreApplication::processEvents();
    auto* e = find<EmptyState>("emptyState");
    return e && e->isVisibleTo(screen) ? e->titleLabel()->text() : QString();
  }
};
}  // namespace

// Opens the register's sync status page as its menu entries do.
struct PosScreenProbe {
  PosScreen* pos;
  void openStatus() { pos->_openStatus(); }
};

class TestStatusScreen : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }
  void init() {
    server_.clearRequests();
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array()));
    Clock::setSourceForTests([] { return kNow; });
  }
  void cleanup() {
    Clock::setSourceForTests({});
    Uuid::setSourceForTests({});
  }

  void emptyOutboxStillSyncs() {
    TempStore t;
    QVERIFY(!t->lastSync());
    Page p(t.store(), server_.origin());
    QVERIFY(!p.state().syncing());  // only after the first frame
    QVERIFY(p.settled());
    QVERIFY(t->lastSync());
    QCOMPARE(server_.requests().size(), 0);  // nothing to send, nothing asked
    QCOMPARE(p.snack(), QStringLiteral("Everything is already synced."));
    QCOMPARE(p.emptyTitle(), QStringLiteral("Everything is synced"));
    QCOMPARE(p.calls, QStringList{"synced"});
    QCOMPARE(p.text("connectionLabel"), QStringLiteral("CONNECTED"));
    QCOMPARE(p.text("lastSync"), QStringLiteral("Last sync: 5 Mar 2026 · 10:24"));
    QCOMPARE(p.find<MetricCard>("waitingCard")->value(), QStringLiteral("0"));
    QVERIFY(!p.find<ZtkButton>("syncNow")->isEnabled());
    QVERIFY(p.find<ZtkButton>("headerSync")->isEnabled());
    QVERIFY(!p.find<QWidget>("exportButton")->isEnabled());
  }

  void twoTakenOneRefused() {
    TempStore t;
    for (const char* id : {"a", "b", "c"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->parkSale(ParkedSale{}));
    server_.on("POST", "/api/v1/pos/sync",
               verdicts(Json::array({verdict("a", "applied"), verdict("b", "duplicate"),
                                     verdict("c", "rejected", "Stock changed on the server")})));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QCOMPARE(server_.requests().size(), 1);
    QCOMPARE(p.snack(), QStringLiteral("Synced 2 sale(s) · 1 need review below."));
    // The register's refresh ran before the message showed.
    QCOMPARE(p.calls, QStringList{"synced"});
    QCOMPARE(p.snackAtSynced, QString());
    QCOMPARE(summary(t->outbox()), QStringLiteral("c:conflict"));

    const QList<QWidget*> tiles = p.tiles();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->findChild<QLabel*>("operationDetail")->text(),
             QStringLiteral("Stock changed on the server"));
    QVERIFY(tiles[0]->findChild<ZtkButton*>("retry"));
    QCOMPARE(p.find<MetricCard>("conflictsCard")->value(), QStringLiteral("1"));
    QCOMPARE(p.find<MetricCard>("heldCard")->value(), QStringLiteral("1"));
    QCOMPARE(p.find<ZtkChip>("chip_all")->text(), QStringLiteral("All · 1"));
    QCOMPARE(p.find<ZtkChip>("chip_conflict")->text(), QStringLiteral("Conflicts · 1"));

    // Only conflicts left: nothing for "Sync now", but "Retry all" and the
    // header icon work.
    QVERIFY(!p.find<ZtkButton>("syncNow")->isEnabled());
    QVERIFY(p.find<ZtkButton>("retryAll")->isVisibleTo(p.screen));
    QVERIFY(p.find<ZtkButton>("retryAll")->isEnabled());
    QVERIFY(p.find<ZtkButton>("headerSync")->isEnabled());

    // Retry puts it back under a new client id and sends it at once.
    Uuid::setSourceForTests([] { return QStringLiteral("c2"); });
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array({verdict("c2", "applied")})));
    server_.clearRequests();
    QTest::mouseClick(tiles[0]->findChild<ZtkButton*>("retry"), Qt::LeftButton);
    QVERIFY(p.state().syncing());
    QVERIFY(p.settled());
    QCOMPARE(server_.requests().size(), 1);
    QCOMPARE(server_.requests()[0].json()["operations"][0]["client_id"], Json("c2"));
    QVERIFY(t->outbox().isEmpty());
    QCOMPARE(p.snack(), QStringLiteral("Synced 1 sale(s)."));
    QCOMPARE(p.emptyTitle(), QStringLiteral("Everything is synced"));
    QVERIFY(!p.find<ZtkButton>("retryAll")->isVisibleTo(p.screen));
  }

  void retryAllSendsEveryConflictOnce() {
    TempStore t;
    for (const char* id : {"x", "p", "y"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    QVERIFY(t->updateOperation("y", std::nullopt));
    // The opening sync sends "p" only; the server is slow to answer.
    Response slow = verdicts(Json::array({verdict("p", "applied")}));
    slow.headDelayMs = 300;
    server_.on("POST", "/api/v1/pos/sync", slow);
    Page p(t.store(), server_.origin());
    QTRY_VERIFY(p.state().syncing());
    // While it runs, "Sync now", "Retry all" and the header icon wait...
    QVERIFY(!p.find<ZtkButton>("syncNow")->isEnabled());
    QCOMPARE(p.find<ZtkButton>("syncNow")->text(), QStringLiteral("Syncing…"));
    QVERIFY(!p.find<ZtkButton>("retryAll")->isEnabled());
    QVERIFY(!p.find<ZtkButton>("headerSync")->isEnabled());
    // ...but a row's Retry does not.
    QVERIFY(p.tiles()[0]->findChild<ZtkButton*>("retry")->isEnabled());
    QVERIFY(p.settled());
    QCOMPARE(summary(t->outbox()), QStringLiteral("x:conflict y:conflict"));

    int n = 0;
    Uuid::setSourceForTests([&n] { return QStringLiteral("r%1").arg(++n); });
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array()));
    server_.clearRequests();
    QTest::mouseClick(p.find<ZtkButton>("retryAll"), Qt::LeftButton);
    QVERIFY(p.settled());
    QCOMPARE(server_.requests().size(), 1);
    const Json sent = server_.requests()[0].json()["operations"];
    QCOMPARE(sent.size(), 2u);
    QCOMPARE(sent[0]["client_id"], Json("r1"));
    QCOMPARE(sent[1]["client_id"], Json("r2"));
    QCOMPARE(summary(t->outbox()), QStringLiteral("r1:pending r2:pending"));
    QCOMPARE(p.find<MetricCard>("waitingCard")->value(), QStringLiteral("2"));
    QVERIFY(p.find<ZtkButton>("syncNow")->isEnabled());
  }

  void expiredSessionHandsOver() {
    TempStore t;
    QVERIFY(t->addOperation(sale(1000), "a"));
    server_.on("POST", "/api/v1/pos/sync", Response::json(401, {{"error", "Expired"}}));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QCOMPARE(p.calls, QStringList{"expired"});
    QCOMPARE(p.snack(), QString());
    QCOMPARE(p.text("connectionLabel"), QStringLiteral("SESSION EXPIRED"));
    QCOMPARE(p.text("connectionHeadline"), QStringLiteral("Sign in again to send queued sales"));
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:pending"));

    // The next sync that is not refused clears it.
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array()));
    QTest::mouseClick(p.find<ZtkButton>("headerSync"), Qt::LeftButton);
    QVERIFY(p.settled());
    QCOMPARE(p.text("connectionLabel"), QStringLiteral("CONNECTED"));
    QCOMPARE(p.calls, (QStringList{"expired", "synced"}));
  }

  // The card follows what a sync here found out about the server; the
  // offline switch keeps its own state whatever happens.
  void connectionCardFollowsTheSync_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("offlineMode");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("cloud");
    QTest::newRow("opened online, no reply")
        << true << false << false << true << "NO CONNECTION" << false;
    QTest::newRow("opened offline, a reply")
        << false << true << false << true << "CONNECTED" << true;
    QTest::newRow("opened offline, nothing sent")
        << false << true << false << false << "NO CONNECTION" << false;
    QTest::newRow("offline switch, a reply")
        << true << true << true << true << "WORKING OFFLINE" << false;
  }
  void connectionCardFollowsTheSync() {
    QFETCH(bool, online);
    QFETCH(bool, reachable);
    QFETCH(bool, offlineMode);
    QFETCH(bool, queued);
    QFETCH(QString, label);
    QFETCH(bool, cloud);
    TempStore t;
    QVERIFY(t->setOffline(offlineMode));
    if (queued) QVERIFY(t->addOperation(sale(1000), "a"));
    QTcpServer closed;  // a port where nobody answers
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    Page p(t.store(), reachable ? server_.origin() : nowhere, online);
    QVERIFY(p.settled());
    QCOMPARE(p.text("connectionLabel"), label);
    QCOMPARE(p.state().read().cloud, cloud);
    QCOMPARE(server_.requests().size(), reachable && queued ? 1 : 0);  // offline mode syncs too
    if (!reachable) {
      const QString message =
          QStringLiteral("No connection to the server — 1 sale(s) are still queued on this till.");
      QCOMPARE(p.snack(), message);
      QCOMPARE(p.find<InlineAlert>("lastSyncError")->message(), message);
      QVERIFY(p.find<InlineAlert>("lastSyncError")->isVisibleTo(p.screen));
      QCOMPARE(p.find<MetricCard>("waitingCard")->value(), QStringLiteral("1"));
    }
  }

  void queueExport_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("references");
    QTest::newRow("all") << "all"
                         << "All operations" << QStringList{"S-1", "cid-9", "q"};
    QTest::newRow("waiting") << "pending"
                             << "Pending" << QStringList{"S-1", "q"};
    QTest::newRow("conflicts") << "conflict"
                               << "Conflict" << QStringList{"cid-9"};
  }
  void queueExport() {
    QFETCH(QString, filter);
    QFETCH(QString, line);
    QFETCH(QStringList, references);
    TempStore t;
    QVERIFY(
        t->addOperation(Json{{"sale_no", "S-1"}, {"client_id", "cid-1"}, {"total", 2500}}, "p"));
    QVERIFY(t->addOperation(Json{{"client_id", "cid-9"}, {"total", "1500"}}, "x"));
    QVERIFY(t->updateOperation("x", QStringLiteral("Refused")));
    QVERIFY(t->addOperation(Json{{"total", 12.5}, {"sale_no", nullptr}}, "q"));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QTest::mouseClick(p.find<ZtkChip>(qPrintable("chip_" + filter)), Qt::LeftButton);
    QCOMPARE(p.state().filter(), filter);

    const ExportTable table = p.state().opsExport();
    QCOMPARE(table.title, QStringLiteral("Sync queue"));
    QCOMPARE(table.slug, QStringLiteral("sync-queue"));
    QVERIFY(!table.totals);
    QCOMPARE(table.filters, QStringList{line});
    QStringList labels;
    for (const ExportColumn& c : table.columns) labels << c.label;
    QCOMPARE(labels,
             (QStringList{"Created", "Type", "Reference", "Total (KES)", "Status", "Error"}));
    QVERIFY(table.columns[3].money);
    QCOMPARE(table.columns[5].width, 48.0);
    QStringList refs;
    for (const auto& row : table.rows) refs << std::get<QString>(row[2]);
    QCOMPARE(refs, references);
    QCOMPARE(p.tiles().size(), references.size());
    for (const auto& row : table.rows) {
      QCOMPARE(std::get<QString>(row[0]), QStringLiteral("5 Mar 2026 · 10:24"));
      QCOMPARE(std::get<QString>(row[1]), QStringLiteral("Sale"));
      const QString ref = std::get<QString>(row[2]);
      if (ref == "S-1") QCOMPARE(row[3], ExportValue(qint64(2500)));
      if (ref == "cid-9") {
        QCOMPARE(row[3], ExportValue(qint64(1500)));  // a number written as text
        QCOMPARE(std::get<QString>(row[4]), QStringLiteral("Conflict"));
        QCOMPARE(std::get<QString>(row[5]), QStringLiteral("Refused"));
      }
      if (ref == "q") {
        QVERIFY(std::holds_alternative<std::monostate>(row[3]));  // not a whole number
        QCOMPARE(std::get<QString>(row[5]), QString());
      }
    }
  }

  // A payload without a reference of its own is exported under the
  // operation's client id, also after a retry gave it a new one.
  void exportReferenceFollowsARetry() {
    TempStore t;
    QVERIFY(t->addOperation(Json::object(), "old"));
    QVERIFY(t->updateOperation("old", QStringLiteral("Refused")));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QCOMPARE(std::get<QString>(p.state().opsExport().rows[0][2]), QStringLiteral("old"));
    QVERIFY(std::holds_alternative<std::monostate>(p.state().opsExport().rows[0][3]));
    Uuid::setSourceForTests([] { return QStringLiteral("new"); });
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("retry"), Qt::LeftButton);
    QVERIFY(p.settled());
    QCOMPARE(std::get<QString>(p.state().opsExport().rows[0][2]), QStringLiteral("new"));
  }

  // While queued or held sales could not be read, nothing on the screen
  // says all is clear, and nothing removes that data.
  void unreadableDataIsNeverAllClear_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("what");
    QTest::newRow("outbox") << "outbox"
                            << "queued sales";
    QTest::newRow("held sales") << "parked_sales"
                                << "held sales";
  }
  void unreadableDataIsNeverAllClear() {
    QFETCH(QString, key);
    QFETCH(QString, what);
    TempStore t;
    t.putBehindTheStore(key, "@@@ damaged");  // found at start-up
    const QStringList keysBefore = t->keptUnreadableKeys(
        key == "outbox" ? PosStore::StoredList::Outbox : PosStore::StoredList::ParkedSales);
    QCOMPARE(keysBefore.size(), 1);
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());

    const QStringList allClear = {"Everything is already synced.", "Everything is synced",
                                  "Queue is clear"};
    const QString since = what + QStringLiteral(" (since 5 Mar 2026 · 10:24)");
    QVERIFY(!allClear.contains(p.snack()));
    QVERIFY2(p.snack().contains(since), qPrintable(p.snack()));
    QVERIFY(!allClear.contains(p.emptyTitle()));
    QVERIFY(!p.emptyTitle().isEmpty());
    for (QLabel* label : p.screen->findChildren<QLabel*>())
      if (label->isVisibleTo(p.screen))
        QVERIFY2(!allClear.contains(label->text()), qPrintable(label->text()));
    auto* alert = p.find<InlineAlert>("unreadableAlert");
    QVERIFY(alert->isVisibleTo(p.screen));
    QVERIFY(alert->message().contains(since));
    QVERIFY(alert->message().contains("kept on this till"));
    QVERIFY(alert->message().contains("Do not clear or reinstall this till"));

    // Another sync, and the data is still where it was.
    QTest::mouseClick(p.find<ZtkButton>("headerSync"), Qt::LeftButton);
    QVERIFY(p.settled());
    QCOMPARE(t->text(key), std::optional<QString>("@@@ damaged"));
    QCOMPARE(t->text(keysBefore[0]), std::optional<QString>("@@@ damaged"));
  }

  // Readable data: no warning.
  void noWarningWhileEverythingReads() {
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QVERIFY(!p.find<InlineAlert>("unreadableAlert")->isVisibleTo(p.screen));
    QCOMPARE(p.find<MetricCard>("waitingCard")->findChildren<QLabel*>().last()->text(),
             QStringLiteral("Queue is clear"));
  }

  // The register's page: a 401 here is the register's forced sign-out, which
  // keeps the queue.
  void registerSignsOutOnExpiry() {
    ApiClient::setOriginForTests(server_.origin());
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->addOperation(sale(1000), "a"));
    server_.on("POST", "/api/v1/pos/sync", Response::json(401, {{"error", "Expired"}}));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    int sessionChanges = 0;
    auto* pos = new PosScreen(t.store(), [&] { ++sessionChanges; });
    nav->setHome(pos);
    // Opened over the register before it is first shown, so that only this
    // page syncs (the register's rail entry and its first refresh would
    // meet the 401 themselves).
    PosScreenProbe{pos}.openStatus();
    QCOMPARE(nav->top()->objectName(), QStringLiteral("statusScreen"));
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(sessionChanges, 1);
    QVERIFY(!t->token());
    QCOMPARE(summary(t->outbox()), QStringLiteral("a:pending"));
    ApiClient::setOriginForTests({});
  }

  // A Retry (or "Retry all") while the register's sync waits for the server:
  // the retried sales go with one more sync right after the register's, the
  // screen stays syncing until that one ends, and its message tells about
  // the sync that carried them.
  void retriedDuringARegisterSyncIsSent_data() {
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("sentAfter");
    QTest::newRow("Retry") << false << "c2";
    QTest::newRow("Retry all") << true << "c2+d2";
  }
  void retriedDuringARegisterSyncIsSent() {
    QFETCH(bool, all);
    QFETCH(QString, sentAfter);
    FakeBackOffice server;
    server.setHandler([](const FakeBackOffice::Request& r) {
      const Json body = r.json();
      Json results = Json::array();
      for (const Json& op : body.at("operations"))
        results.push_back(verdict(op.at("client_id").get<std::string>().c_str(), "applied"));
      Response slow = verdicts(results);
      slow.headDelayMs = 200;
      return slow;
    });
    TempStore t;
    for (const char* id : {"a", "c", "d"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("c", QStringLiteral("No stock")));
    QVERIFY(t->updateOperation("d", QStringLiteral("No stock")));

    // The register's sync, under way.
    ApiClient registerApi(server.origin());
    QObject registerScreen;
    std::optional<SyncOutcome> registers;
    flushOutbox(t.store(), registerApi, &registerScreen,
                [&](const SyncOutcome& o) { registers = o; });
    QVERIFY(server.waitForRequests(1, 10000));

    ApiClient api(server.origin());
    int synced = 0;
    StatusScreenState state(
        t.store(), &api,
        [&](std::function<void()> done) {
          ++synced;
          done();
        },
        true, [](std::function<void()> done) { done(); });
    QStringList messages;
    QObject::connect(&state, &StatusScreenState::message,
                     [&](const QString& text) { messages << text; });
    QStringList newIds = {"c2", "d2"};
    Uuid::setSourceForTests([&newIds] { return newIds.takeFirst(); });
    if (all)
      state.retryAllConflicts();
    else
      state.retry("c");
    QVERIFY(state.syncing());

    QTRY_VERIFY_WITH_TIMEOUT(registers.has_value(), 10000);
    QCOMPARE(registers->synced, 1);  // "a", all it carried
    QCoreApplication::processEvents();
    QVERIFY(state.syncing());  // still: its sales have not gone yet
    QCOMPARE(messages, QStringList{});
    QCOMPARE(synced, 0);

    QTRY_VERIFY_WITH_TIMEOUT(!state.syncing(), 10000);
    QCOMPARE(messages, QStringList{QStringLiteral("Synced %1 sale(s).").arg(all ? 2 : 1)});
    QCOMPARE(synced, 1);
    QCOMPARE(summary(t->outbox()), all ? QString() : QStringLiteral("d:conflict"));
    QStringList sent;
    for (const FakeBackOffice::Request& r : server.requests()) {
      const Json body = r.json();
      QStringList ids;
      for (const Json& op : body.at("operations")) ids << json::readText(op, "client_id");
      sent << ids.join('+');
    }
    QCOMPARE(sent, (QStringList{"a", sentAfter}));
  }

  // A reply that arrives after the page has closed changes and shows nothing.
  void closingStopsEverything() {
    TempStore t;
    QVERIFY(t->addOperation(sale(1000), "a"));
    Response slow = verdicts(Json::array({verdict("a", "applied")}));
    slow.headDelayMs = 200;
    server_.on("POST", "/api/v1/pos/sync", slow);
    Page p(t.store(), server_.origin());
    QTRY_VERIFY(p.state().syncing());
    QTest::keyClick(p.screen->scaffold(), Qt::Key_Escape);
    QCOMPARE(p.nav->depth(), 1);
    QTRY_VERIFY(t->outbox().isEmpty());  // the flush itself ends
    QTest::qWait(50);
    QCOMPARE(p.calls, QStringList{});
    QCOMPARE(p.snack(), QString());
  }
};

QTEST_MAIN(TestStatusScreen)
#include "tst_status_screen.moc"
