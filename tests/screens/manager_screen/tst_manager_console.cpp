// The manager console's loads against a scripted back office: the full load
// and its join, failures, the quiet 10 s reload and its skip rules (on a
// hand-driven ticker), the history loads and the follow-up of a decision.
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "manager_fixtures.h"
#include "screens/manager_screen/manager_console.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "util/clock.h"
#include "util/ticker.h"

using namespace managerfix;
using Response = FakeBackOffice::Response;

namespace {
const QByteArray kReport = "/api/v1/pos/reports";
const QByteArray kStock = "/api/v1/pos/stock";
const QByteArray kPending = "/api/v1/pos/approvals?status=pending&limit=50";

Json reportJson(qint64 sales = 5000) {
  return {{"sales_today", {{"value", sales}, {"count", 3}}}, {"oversold_lines", 1}};
}

Json stockJson() {
  return {{"items", Json::array({{{"product_id", 1}, {"shade_id", 11}, {"qty", 0}},
                                 {{"product_id", 2}, {"qty", 3}},
                                 {{"product_id", 3}, {"qty", 40}}})}};
}

int countOf(const FakeBackOffice& server, const QByteArray& target) {
  int n = 0;
  for (const auto& r : server.requests()) n += r.target == target;
  return n;
}

// A console on a scripted back office with a ticker the test fires.
struct Console {
  FakeBackOffice server;
  TempStore store;
  ApiClient api{server.origin()};
  ManualTicker* ticker = nullptr;
  std::unique_ptr<ManagerConsole> console;

  explicit Console(bool canApprove = true, const QStringList& permissions = {"*"}) {
    server.on("GET", kReport, Response::json(200, reportJson()));
    server.on("GET", kStock, Response::json(200, stockJson()));
    server.on("GET", kPending, Response::json(200, requestsJson(2)));
    auto t = std::make_unique<ManualTicker>();
    ticker = t.get();
    console = std::make_unique<ManagerConsole>(&api, store.store(),
                                               std::make_shared<const BootData>(boot(permissions)),
                                               true, canApprove, std::move(t));
  }
  ManagerConsole* operator->() const { return console.get(); }
  bool loaded() {
    return QTest::qWaitFor([&] { return !console->_loading; }, 5000);
  }
};
}  // namespace

class TestManagerConsole : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  }
  void cleanup() { Clock::setSourceForTests({}); }

  void fullLoadJoinsItsThreeCalls() {
    Console c;
    Response slow = Response::json(200, stockJson());
    slow.headDelayMs = 300;
    c.server.on("GET", kStock, slow);
    int loadingChanges = 0;
    connect(c.console.get(), &ManagerConsole::loadingChanged, [&] { ++loadingChanges; });
    c->open();
    QVERIFY(c->_loading);
    QCOMPARE(c.ticker->interval(), std::chrono::milliseconds(10000));
    QVERIFY(c.ticker->active());
    // Report and pending list arrive first; the load ends only with the stock.
    QTRY_VERIFY(c->_report.has_value() && c->_approvals.size() == 2);
    QVERIFY(c->_loading);
    QVERIFY(!c->_updatedAt);
    QVERIFY(c.loaded());
    QCOMPARE(c->_updatedAt, Clock::now());
    QCOMPARE(loadingChanges, 2);
    QCOMPARE(c->_stock.size(), 3);
    QCOMPARE(c->_outCount(), 1);
    QCOMPARE(c->_lowCount(), 1);
    QCOMPARE(c->stockLines().at(0).name, QStringLiteral("Velvet Lipstick"));
    QCOMPARE(countOf(c.server, kPending), 1);
    QVERIFY(!c->_reportError && !c->_stockError && !c->_approvalsError);
  }

  void withoutApprovingNothingAboutApprovalsIsAsked() {
    Console c(false, {"reports"});
    c->open();
    QVERIFY(c.loaded());
    QVERIFY(c->_report);
    for (int i = 0; i < 3; ++i) c.ticker->fire();
    QTest::qWait(50);
    QCOMPARE(countOf(c.server, kPending), 0);
    QVERIFY(c->_approvals.isEmpty());
  }

  void failuresKeepThePreviousFigures() {
    Console c;
    c->open();
    QVERIFY(c.loaded());
    c.server.on("GET", kReport, Response::json(503, {{"error", "Reports are being rebuilt."}}));
    c.server.on("GET", kStock, Response::json(200, Json{{"items", "not a list"}}));
    c.server.on("GET", kPending, Response::json(403, {{"error", "Not allowed here."}}));
    c->_load();
    QVERIFY(c->_loading);
    QVERIFY(c.loaded());
    QCOMPARE(c->_reportError, QStringLiteral("Reports are being rebuilt."));
    QCOMPARE(c->_report->salesToday["value"], Json(5000));
    // A reply that cannot be read still ends the load.
    QCOMPARE(c->_stockError, ManagerConsole::unreadableMessage());
    QCOMPARE(c->_stock.size(), 3);
    QCOMPARE(c->_approvalsError, QStringLiteral("Not allowed here."));
    QCOMPARE(c->_approvals.size(), 2);

    // The next good load clears the errors.
    c.server.on("GET", kReport, Response::json(200, reportJson(7000)));
    c.server.on("GET", kStock, Response::json(200, stockJson()));
    c.server.on("GET", kPending, Response::json(200, requestsJson(1)));
    c->_load();
    QVERIFY(c.loaded());
    QVERIFY(!c->_reportError && !c->_stockError && !c->_approvalsError);
    QCOMPARE(c->_approvals.size(), 1);
  }

  void noConnectionGivesTheConsolesOwnSentences() {
    TempStore store;
    ApiClient api(QStringLiteral("http://127.0.0.1:1"));  // nothing listens there
    ManagerConsole c(&api, store.store(), std::make_shared<const BootData>(boot()), true, true,
                     std::make_unique<ManualTicker>());
    c.open();
    QTRY_VERIFY(!c._loading);
    QCOMPARE(c._reportError, QStringLiteral("Reconnect to load today\u2019s figures."));
    QCOMPARE(c._stockError, QStringLiteral("Reconnect to load branch stock."));
    QCOMPARE(c._approvalsError, QStringLiteral("Reconnect to load approval requests."));
    c._approvalStatus = QStringLiteral("expired");
    c._loadHistory();
    QTRY_VERIFY(!c._historyLoading());
    QCOMPARE(c._approvalsError, QStringLiteral("Reconnect to load approval history."));
  }

  void quietReloadSkipRules() {
    Console c;
    Response slow = Response::json(200, reportJson());
    slow.headDelayMs = 300;
    c.server.on("GET", kReport, slow);
    c->open();
    // During the full load ticks are skipped.
    QVERIFY(c->_loading);
    c.ticker->fire();
    QVERIFY(c.loaded());
    QCOMPARE(countOf(c.server, kPending), 1);

    // A tick after the load: one quiet reload, and ticks do not wait for one
    // another.
    c.server.on("GET", kPending, Response::json(200, requestsJson(3)));
    c.ticker->fire();
    c.ticker->fire();
    QTRY_COMPARE(countOf(c.server, kPending), 3);
    QTRY_COMPARE(c->_approvals.size(), 3);

    // A quiet reload that fails keeps the list and shows no error.
    c.server.on("GET", kPending, Response::json(500, {{"error", "Server trouble"}}));
    c.ticker->fire();
    QTRY_COMPARE(countOf(c.server, kPending), 4);
    QTest::qWait(50);
    QCOMPARE(c->_approvals.size(), 3);
    QVERIFY(!c->_approvalsError);

    // Offline: the timer stays idle.
    QVERIFY(c.store->setOffline(true));
    c.ticker->fire();
    QTest::qWait(50);
    QCOMPARE(countOf(c.server, kPending), 4);
    QVERIFY(c.store->setOffline(false));

    // After closing: the ticker stops and a tick asks nothing.
    c->close();
    QVERIFY(!c.ticker->active());
    c->_tick();
    QTest::qWait(50);
    QCOMPARE(countOf(c.server, kPending), 4);
  }

  void quietReloadClearsAnErrorWhenItSucceeds() {
    Console c;
    c.server.on("GET", kPending, Response::json(500, {{"error", "Server trouble"}}));
    c->open();
    QVERIFY(c.loaded());
    QCOMPARE(c->_approvalsError, QStringLiteral("Server trouble"));
    c.server.on("GET", kPending, Response::json(200, requestsJson(1)));
    c.ticker->fire();
    QTRY_VERIFY(!c->_approvalsError);
    QCOMPARE(c->_approvals.size(), 1);
  }

  void historyAsksWithTheChosenStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::newRow("all") << "all";
    QTest::newRow("approved") << "approved";
    QTest::newRow("expired") << "expired";
  }
  void historyAsksWithTheChosenStatus() {
    QFETCH(QString, status);
    Console c;
    const QByteArray target = "/api/v1/pos/approvals?status=" + status.toLatin1() + "&limit=200";
    // "All" lists whatever comes back, pending requests included.
    Json items = requestsJson(2, "approved");
    items["items"].push_back(requestJson(9, "refund", "pending"));
    c.server.on("GET", target, Response::json(200, items));
    c->open();
    QVERIFY(c.loaded());
    c.server.clearRequests();
    c->setApprovalStatus(status);
    QVERIFY(c->_historyLoading());
    QTRY_VERIFY(!c->_historyLoading());
    QCOMPARE(countOf(c.server, target), 1);
    QCOMPARE(c->_history().size(), 3);
    QCOMPARE(c->_approvalsShown().size(), 3);
    // Choosing the same chip again loads again; "Waiting" loads nothing.
    c->setApprovalStatus(status);
    QTRY_COMPARE(countOf(c.server, target), 2);
    c->setApprovalStatus("pending");
    QTest::qWait(50);
    QCOMPARE(c.server.requests().size(), 2);
    QCOMPARE(c->_approvalsShown().size(), 2);  // the waiting list at once
    QCOMPARE(c->_history().size(), 3);         // the history stays
  }

  void outOfOrderHistoryRepliesDoNotMixStatuses() {
    Console c;
    Response slowApproved = Response::json(200, requestsJson(4, "approved", 10));
    slowApproved.headDelayMs = 400;
    c.server.on("GET", "/api/v1/pos/approvals?status=approved&limit=200", slowApproved);
    c.server.on("GET", "/api/v1/pos/approvals?status=declined&limit=200",
                Response::json(200, requestsJson(1, "declined", 20)));
    c->open();
    QVERIFY(c.loaded());
    c->setApprovalStatus("approved");
    c->setApprovalStatus("declined");
    // The later chip's reply arrives first and fills the list.
    QTRY_VERIFY(!c->_historyLoading());
    QCOMPARE(c->_history().size(), 1);
    QCOMPARE(c->_history()[0].status, QStringLiteral("declined"));
    // The slow reply of the earlier chip changes nothing when it lands.
    QTRY_COMPARE(c.server.requests().size(), 5);
    QTest::qWait(600);
    QCOMPARE(c->_history().size(), 1);
    QCOMPARE(c->_history()[0].status, QStringLiteral("declined"));
    QVERIFY(!c->_historyLoading());
    QCOMPARE(c->_approvalsExport().filters, QStringList{"Status: declined"});
  }

  void aDecisionReloadsTheWaitingListThenTheHistory() {
    Console c;
    const QByteArray history = "/api/v1/pos/approvals?status=approved&limit=200";
    c.server.on("GET", history, Response::json(200, requestsJson(1, "approved")));
    c->open();
    QVERIFY(c.loaded());
    c->setApprovalStatus("approved");
    QTRY_VERIFY(!c->_historyLoading());
    c.server.clearRequests();
    c.server.on("GET", kPending, Response::json(200, requestsJson(1)));
    c.server.on("GET", history, Response::json(200, requestsJson(2, "approved")));
    c->decisionSent();
    QTRY_COMPARE(c->_history().size(), 2);
    QCOMPARE(c.server.requests().size(), 2);
    QCOMPARE(c.server.requests()[0].target, kPending);
    QCOMPARE(c.server.requests()[1].target, history);
    QCOMPARE(c->_approvals.size(), 1);
  }

  // A quiet reload that started before a decision answers after the
  // decision's own reload: its older list must not put the decided request
  // back with "Decide". The step it carried still runs.
  void aStaleReloadNeverPutsBackADecidedRequest() {
    Console c;
    Json waiting = requestsJson(1);
    waiting["items"].push_back(requestJson(41, "refund"));
    c.server.on("GET", kPending, Response::json(200, waiting));
    c->open();
    QVERIFY(c.loaded());
    QCOMPARE(c->_approvals.size(), 2);

    Response stale = Response::json(200, waiting);
    stale.headDelayMs = 400;
    c.server.on("GET", kPending, stale);
    c.server.clearRequests();
    bool staleEnded = false;
    c->_loadApprovals(true, [&] { staleEnded = true; });  // what a tick runs
    QVERIFY(c.server.waitForRequests(1));
    // Request 41 is decided; the list loaded after it no longer holds it.
    c.server.on("GET", kPending, Response::json(200, requestsJson(1)));
    c->decisionSent();
    QTRY_COMPARE(c->_approvals.size(), 1);
    QVERIFY(!staleEnded);
    QTRY_VERIFY(staleEnded);
    QCOMPARE(c->_approvals.size(), 1);
    QCOMPARE(c->_approvals[0].id, 1);
    QCOMPARE(c->_approvalsShown().size(), 1);
  }

  // A reply that came too late to count still ends what it carried: the
  // full load ends (Refresh and the timer keep working), and a decision's
  // reload still reloads the history.
  void anOvertakenLoadStillEndsItsStep_data() {
    QTest::addColumn<bool>("fullLoad");
    QTest::newRow("the full load's pending list") << true;
    QTest::newRow("a decision's reload") << false;
  }
  void anOvertakenLoadStillEndsItsStep() {
    QFETCH(bool, fullLoad);
    Console c;
    const QByteArray history = "/api/v1/pos/approvals?status=approved&limit=200";
    c.server.on("GET", history, Response::json(200, requestsJson(1, "approved")));
    Response slow = Response::json(200, requestsJson(3));
    slow.headDelayMs = 400;
    if (!fullLoad) {
      c->open();
      QVERIFY(c.loaded());
      c->setApprovalStatus("approved");
      QTRY_VERIFY(!c->_historyLoading());
    }
    c.server.on("GET", kPending, slow);
    c.server.clearRequests();
    if (fullLoad)
      c->open();
    else
      c->decisionSent();
    QTRY_COMPARE(countOf(c.server, kPending), 1);
    // A later load answers first.
    c.server.on("GET", kPending, Response::json(200, requestsJson(1)));
    if (fullLoad)
      c->decisionSent();
    else
      c.ticker->fire();
    QTRY_COMPARE(c->_approvals.size(), 1);
    if (fullLoad) {
      QVERIFY(c.loaded());
      QVERIFY(c->_updatedAt);
      // Ticks run again once the load has ended.
      c.ticker->fire();
      QTRY_COMPARE(countOf(c.server, kPending), 3);
    } else {
      QTRY_COMPARE(countOf(c.server, history), 1);
    }
    QTest::qWait(500);  // the overtaken reply has landed
    QCOMPARE(c->_approvals.size(), 1);
    QVERIFY(!c->_loading);
  }

  void repliesAfterClosingChangeNothing() {
    Console c;
    Response slow = Response::json(200, reportJson());
    slow.headDelayMs = 200;
    c.server.on("GET", kReport, slow);
    c.server.on("GET", kStock, slow);
    c.server.on("GET", kPending, slow);
    c->open();
    c->close();
    QTest::qWait(400);
    QVERIFY(!c->_report);
    QVERIFY(c->_loading);  // nothing after closing, not even the end of the load
    c->_load();
    c->_loadApprovals();
    QCOMPARE(c.server.requests().size(), 3);
  }
};

QTEST_MAIN(TestManagerConsole)
#include "tst_manager_console.moc"
