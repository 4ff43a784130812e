// The sync status screen against a scripted back office: the opening sync
// and its messages, conflicts and retries, an expired session, a missing
// connection, the queue export and stored data that could not be read; the
// painted operation cards driven with the mouse and the keyboard.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/status_screen/operation_list_model.h"
#include "screens/status_screen/operation_list_view.h"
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
  OperationListView* list() const { return screen->operationList(); }
  // The operation cards on the page: what each one reads ("Sale · Conflict ·
  // Stock changed"), in order.
  QStringList cards() const {
    QCoreApplication::processEvents();
    QStringList out;
    if (!list()->isVisibleTo(screen)) return out;
    QAbstractItemModel* model = list()->model();
    for (int i = 0; i < model->rowCount(); ++i)
      out << model->index(i, 0).data(Qt::AccessibleTextRole).toString();
    return out;
  }
  QStringList cardIds() const {
    QStringList out;
    QAbstractItemModel* model = list()->model();
    for (int i = 0; i < model->rowCount(); ++i)
      out << model->index(i, 0).data(OperationListModel::ClientIdRole).toString();
    return out;
  }
  // A click on a card's "Retry", where it is painted.
  void clickRetry(int row) {
    const QRect retry = list()->retryRect(row);
    QVERIFY(!retry.isEmpty());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, retry.center());
  }
  bool active() {
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
  }
  // Whether a card is wholly in view in the page's scrolling area.
  bool inView(int row) const {
    auto* area = screen->findChild<QScrollArea*>("pageScroll");
    const QRect card = list()->cardRect(row);
    const QRect shown(list()->viewport()->mapTo(area->viewport(), card.topLeft()), card.size());
    return area->viewport()->rect().contains(shown);
  }
  // A key to whatever has the keyboard focus.
  void key(Qt::Key k) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, k);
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

    QCOMPARE(p.cards(), QStringList{"Sale · Conflict · Stock changed on the server"});
    QVERIFY(!p.list()->retryRect(0).isEmpty());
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
    p.clickRetry(0);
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
    QVERIFY(p.list()->isEnabled());
    QVERIFY(!p.list()->retryRect(0).isEmpty());
    QVERIFY(p.settled());
    QCOMPARE(summary(t->outbox()), QStringLiteral("x:conflict y:conflict"));

    int n = 0;
    Uuid::setSourceForTests([&n] { return QStringLiteral("r%1").arg(++n); });
    Response taken = verdicts(Json::array());
    taken.headDelayMs = 300;  // the retried sales show pending before it answers
    server_.on("POST", "/api/v1/pos/sync", taken);
    server_.clearRequests();
    const int writes = t.writes();
    QTest::mouseClick(p.find<ZtkButton>("retryAll"), Qt::LeftButton);
    // They are sealed away from the UI thread; the screen waits meanwhile.
    QVERIFY(p.state().syncing());
    QVERIFY(!p.find<ZtkButton>("retryAll")->isEnabled());
    QTRY_COMPARE(summary(t->outbox()), QStringLiteral("r1:pending r2:pending"));
    QCOMPARE(t.writes() - writes, 1);  // every conflict in one transaction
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
    QCOMPARE(p.cards().size(), references.size());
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
    p.clickRetry(0);
    QVERIFY(p.settled());
    QCOMPARE(std::get<QString>(p.state().opsExport().rows[0][2]), QStringLiteral("new"));
  }

  // A retry redraws the list after a click on a card's Retry; Esc still
  // closes the page afterwards.
  void escClosesThePageAfterARetry_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("tilesAfter");
    QTest::newRow("taken") << "applied" << 0;
    QTest::newRow("refused again") << "rejected" << 1;
  }
  void escClosesThePageAfterARetry() {
    QFETCH(QString, answer);
    QFETCH(int, tilesAfter);
    TempStore t;
    QVERIFY(t->addOperation(sale(1000), "old"));
    QVERIFY(t->updateOperation("old", QStringLiteral("Stock changed on the server")));
    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array()));
    Page p(t.store(), server_.origin());
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QVERIFY(p.settled());
    Uuid::setSourceForTests([] { return QStringLiteral("new"); });
    server_.on("POST", "/api/v1/pos/sync",
               verdicts(Json::array(
                   {verdict("new", answer.toLatin1().constData(), "Stock changed again")})));
    p.clickRetry(0);
    QVERIFY(p.settled());
    QTRY_COMPARE(p.snack().isEmpty(), false);
    QCOMPARE(p.cards().size(), tilesAfter);
    QTest::keyClick(p.window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(p.nav->depth(), 1);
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

  // The chips narrow the cards; each keeps its outbox place, and only
  // conflicts carry "Retry".
  void chipsFilterTheCards_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("all") << "all" << QStringList{"p1", "x", "p2", "y"};
    QTest::newRow("waiting") << "pending" << QStringList{"p1", "p2"};
    QTest::newRow("conflicts") << "conflict" << QStringList{"x", "y"};
  }
  void chipsFilterTheCards() {
    QFETCH(QString, filter);
    QFETCH(QStringList, ids);
    TempStore t;
    for (const char* id : {"p1", "x", "p2", "y"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    QVERIFY(t->updateOperation("y", QStringLiteral("Price changed")));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QTest::mouseClick(p.find<ZtkChip>(qPrintable("chip_" + filter)), Qt::LeftButton);
    QCOMPARE(p.cards().size(), ids.size());
    QCOMPARE(p.cardIds(), ids);
    for (int i = 0; i < ids.size(); ++i) {
      const bool conflict = ids[i] == "x" || ids[i] == "y";
      QCOMPARE(!p.list()->retryRect(i).isEmpty(), conflict);
      QCOMPARE(p.cards()[i].contains(" · Conflict · "), conflict);
    }
  }

  // A redraw that finds the outbox as it was leaves the cards alone; one
  // that finds it changed brings them up to date.
  void unchangedOutboxKeepsTheCards() {
    TempStore t;
    for (const char* id : {"x", "p"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    Page p(t.store(), server_.origin());  // the server answers nothing for "p"
    QVERIFY(p.settled());
    QSignalSpy resets(p.list()->model(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy redraws(&p.state(), &StatusScreenState::changed);
    QTest::mouseClick(p.find<ZtkButton>("headerSync"), Qt::LeftButton);
    QVERIFY(p.settled());
    QVERIFY(redraws.count() >= 2);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(p.cardIds(), (QStringList{"x", "p"}));

    server_.on("POST", "/api/v1/pos/sync", verdicts(Json::array({verdict("p", "applied")})));
    QTest::mouseClick(p.find<ZtkButton>("headerSync"), Qt::LeftButton);
    QVERIFY(p.settled());
    QVERIFY(resets.count() >= 1);
    QCOMPARE(p.cardIds(), QStringList{"x"});
  }

  // "Retry" acts as a button: only a press and a release both on it retry.
  void retryIsPressedAndReleasedOnIt_data() {
    QTest::addColumn<bool>("pressOnRetry");
    QTest::addColumn<bool>("releaseOnRetry");
    QTest::newRow("on it") << true << true;
    QTest::newRow("let go beside it") << true << false;
    QTest::newRow("pressed beside it") << false << true;
  }
  void retryIsPressedAndReleasedOnIt() {
    QFETCH(bool, pressOnRetry);
    QFETCH(bool, releaseOnRetry);
    TempStore t;
    QVERIFY(t->addOperation(sale(1000), "x"));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    Uuid::setSourceForTests([] { return QStringLiteral("x2"); });
    QWidget* viewport = p.list()->viewport();
    const QPoint retry = p.list()->retryRect(0).center();
    const QRect card = p.list()->cardRect(0);
    const QPoint text(card.left() + 140, card.center().y());
    QVERIFY(!p.list()->retryRect(0).contains(text));
    QTest::mousePress(viewport, Qt::LeftButton, {}, pressOnRetry ? retry : text);
    QTest::mouseMove(viewport, releaseOnRetry ? retry : text);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, releaseOnRetry ? retry : text);
    const bool retried = pressOnRetry && releaseOnRetry;
    QCOMPARE(summary(t->outbox()), retried ? QStringLiteral("x2:pending") : "x:conflict");
    QCOMPARE(p.state().syncing(), retried);
    if (retried) QVERIFY(p.settled());
  }

  // A row's "Retry" works while a sync runs: the operation is queued again
  // at once under its new client id.
  void retryWhileASyncRuns() {
    TempStore t;
    for (const char* id : {"x", "p"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    Response slow = verdicts(Json::array());
    slow.headDelayMs = 300;
    server_.on("POST", "/api/v1/pos/sync", slow);
    Page p(t.store(), server_.origin());
    QTRY_VERIFY(p.state().syncing());
    Uuid::setSourceForTests([] { return QStringLiteral("x2"); });
    p.clickRetry(0);
    QCOMPARE(summary(t->outbox()), QStringLiteral("x2:pending p:pending"));
    QCOMPARE(p.cards()[0], QStringLiteral("Sale · Pending · Created 5 Mar 2026 · 10:24"));
    QVERIFY(p.list()->retryRect(0).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!p.state().syncing() && !flushRunning(t.store()), 10000);
  }

  // A Retry made while the screen's own sync waits for the server goes with
  // one more sync right after it; the screen shows that it syncs until that
  // one has ended too, and each sync says how it went.
  void syncingLastsUntilTheRetriedSaleIsSent() {
    FakeBackOffice server;
    int requests = 0;
    server.setHandler([&requests](const FakeBackOffice::Request& r) {
      return FakeBackOffice::takeEverySale(r, ++requests == 1 ? 1000 : 300);
    });
    TempStore t;
    for (const char* id : {"x", "p"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    // Also when a check fails: no flush outlives this store and server.
    struct Settle {
      PosStore& store;
      ~Settle() { (void)QTest::qWaitFor([this] { return !flushRunning(store); }, 10000); }
    } settle{t.store()};
    Page p(t.store(), server.origin());
    QStringList messages;
    QObject::connect(&p.state(), &StatusScreenState::message,
                     [&](const QString& text) { messages << text; });
    QTRY_VERIFY(p.state().syncing());
    QVERIFY(server.waitForRequests(1, 10000));
    Uuid::setSourceForTests([] { return QStringLiteral("x2"); });
    p.clickRetry(0);
    QCOMPARE(messages, QStringList{});  // made while the opening sync runs

    // The opening sync ends ("p" taken): the retried sale is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{"Synced 1 sale(s)."}, 10000);
    QCoreApplication::processEvents();
    QVERIFY(p.state().syncing());
    QVERIFY(!p.find<ZtkButton>("headerSync")->isEnabled());
    QCOMPARE(p.find<ZtkButton>("syncNow")->text(), QStringLiteral("Syncing…"));
    QCOMPARE(summary(t->outbox()), QStringLiteral("x2:pending"));

    QTRY_VERIFY_WITH_TIMEOUT(!p.state().syncing(), 10000);
    QCOMPARE(messages, (QStringList{"Synced 1 sale(s).", "Synced 1 sale(s)."}));
    QVERIFY(t->outbox().isEmpty());
    QStringList sent;
    for (const FakeBackOffice::Request& r : server.requests())
      sent << FakeBackOffice::sentClientIds(r).join('+');
    QCOMPARE(sent, (QStringList{"p", "x2"}));
    QCOMPARE(p.calls, (QStringList{"synced", "synced"}));
  }

  // The keyboard reaches the cards with Tab, moves with the arrows and
  // retries a conflict with Enter or Space; after the retry it is still on
  // the page (on the cards, or on the page itself when they went), so Esc
  // still closes it.
  void keyboardRetries_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("key");
    QTest::newRow("all, Enter") << "all" << int(Qt::Key_Return);
    QTest::newRow("all, Space") << "all" << int(Qt::Key_Space);
    QTest::newRow("conflicts, Enter") << "conflict" << int(Qt::Key_Enter);
  }
  void keyboardRetries() {
    QFETCH(QString, filter);
    QFETCH(int, key);
    TempStore t;
    for (const char* id : {"p", "x"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("x", QStringLiteral("No stock")));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QVERIFY(p.active());
    auto* chip = p.find<ZtkChip>(qPrintable("chip_" + filter));
    QTest::mouseClick(chip, Qt::LeftButton);
    p.find<ZtkChip>("chip_conflict")->setFocus(Qt::TabFocusReason);
    p.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), p.list());
    if (filter == "all") {
      QCOMPARE(p.list()->currentIndex().row(), 0);
      p.key(Qt::Key(key));  // a waiting sale: nothing to retry
      QCOMPARE(summary(t->outbox()), QStringLiteral("p:pending x:conflict"));
      p.key(Qt::Key_Down);
    }
    QCOMPARE(p.list()->currentIndex().data(OperationListModel::ClientIdRole).toString(),
             QStringLiteral("x"));
    Uuid::setSourceForTests([] { return QStringLiteral("x2"); });
    p.key(Qt::Key(key));
    QCOMPARE(summary(t->outbox()), QStringLiteral("p:pending x2:pending"));
    QVERIFY(p.settled());
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY(p.screen->isAncestorOf(focus));
    if (filter == "all") {
      QCOMPARE(focus, p.list());
      QCOMPARE(p.list()->currentIndex().row(), 1);  // where it was
    }
    p.key(Qt::Key_Escape);
    QCOMPARE(p.nav->depth(), 1);
  }

  // Through a long queue the page follows the keyboard.
  void pageFollowsTheKeyboard() {
    TempStore t;
    for (int i = 0; i < 60; ++i)
      QVERIFY(t->addOperation(sale(1000), QStringLiteral("op-%1").arg(i)));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QVERIFY(p.active());
    auto* bar = p.screen->findChild<QScrollArea*>("pageScroll")->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(p.list()->verticalScrollBar()->maximum(), 0);  // only the page scrolls
    // A click on the card cut by the bottom edge moves nothing under the
    // pointer.
    int cut = 0;
    while (p.inView(cut)) ++cut;
    const QRect card = p.list()->cardRect(cut);
    QTest::mouseClick(p.list()->viewport(), Qt::LeftButton, {}, card.topLeft() + QPoint(60, 4));
    QCOMPARE(QApplication::focusWidget(), p.list());
    QCOMPARE(p.list()->currentIndex().row(), cut);
    QCOMPARE(bar->value(), 0);

    p.key(Qt::Key_End);
    QCOMPARE(p.list()->currentIndex().row(), 59);
    QVERIFY(p.inView(59));
    p.key(Qt::Key_PageUp);
    const int up = p.list()->currentIndex().row();
    QVERIFY2(up < 58 && up > 30, qPrintable(QString::number(up)));  // about a screenful
    QVERIFY(p.inView(up));
    p.key(Qt::Key_Up);
    QCOMPARE(p.list()->currentIndex().row(), up - 1);
    QVERIFY(p.inView(up - 1));
    p.key(Qt::Key_Home);
    QCOMPARE(p.list()->currentIndex().row(), 0);
    QVERIFY(p.inView(0));
  }

  // A reason too long for one line wraps and its card grows with it; the
  // list is as tall as its cards, so nothing is cut off.
  void longReasonsWrap() {
    TempStore t;
    const QString reason = QStringLiteral("Price changed on the server: ") +
                           QString("Hydrating Face Mist, ").repeated(20);
    for (const char* id : {"a", "b"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("a", QStringLiteral("No stock")));
    QVERIFY(t->updateOperation("b", reason));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    auto heights = [&] {
      return std::pair(p.list()->cardRect(0).height(), p.list()->cardRect(1).height());
    };
    auto [oneLine, wide] = heights();
    QVERIFY(wide > oneLine);
    QCOMPARE(p.list()->height(), oneLine + OperationRowDelegate::kGap + wide);
    QCOMPARE(p.cards()[1], "Sale · Conflict · " + reason);

    p.window.resize(760, 800);
    QTRY_VERIFY(heights().second > wide);
    QCOMPARE(heights().first, oneLine);
    QTRY_COMPARE(p.list()->height(), oneLine + OperationRowDelegate::kGap + heights().second);
    QCOMPARE(p.list()->verticalScrollBar()->maximum(), 0);
  }

  // The server's reason is drawn as text: control characters (drawn as
  // boxes) and the marks that turn the text after them around (U+202E
  // shows "RTL" as "LTR") are left out, and its line breaks stay. A card
  // with such a reason looks just like one with the clean reason.
  void reasonsAreDrawnAsPlainText() {
    TempStore t;
    const QString raw = QString("Refused\a by\x1b[0m ") + QChar(0x202e) + "RTL" + QChar(0x202c) +
                        "\r\nCall the office";
    const QString clean = "Refused  by [0m RTL\nCall the office";
    for (const char* id : {"a", "b"}) QVERIFY(t->addOperation(sale(1000), id));
    QVERIFY(t->updateOperation("a", raw));
    QVERIFY(t->updateOperation("b", clean));
    Page p(t.store(), server_.origin());
    QVERIFY(p.settled());
    QCOMPARE(p.cards(), QStringList({"Sale · Conflict · " + clean, "Sale · Conflict · " + clean}));
    const QRect first = p.list()->cardRect(0);
    const QRect second = p.list()->cardRect(1);
    QCOMPARE(first.size(), second.size());
    QCOMPARE(p.list()->viewport()->grab(first).toImage(),
             p.list()->viewport()->grab(second).toImage());
    // What is stored stays the server's own text (the export shows it).
    QCOMPARE(t->outbox()[0].error, std::optional<QString>(raw));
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
    server.setHandler(
        [](const FakeBackOffice::Request& r) { return FakeBackOffice::takeEverySale(r, 200); });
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
    for (const FakeBackOffice::Request& r : server.requests())
      sent << FakeBackOffice::sentClientIds(r).join('+');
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
