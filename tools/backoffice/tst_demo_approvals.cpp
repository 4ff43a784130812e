// Approval requests and branch stock of the demo back office: the desk's
// rules on a ledger of its own, then a request raised by a cashier's till and
// decided on a manager's, through the till's own server client.
#include <QtTest>

#include "api/api_client.h"
#include "demo_approvals.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/boot.h"
#include "models/sales.h"
#include "support/api_wait.h"

namespace {
using Response = FakeBackOffice::Response;

// Covers the approval desk at two levels. Most slots call an ApprovalDesk directly, over a small
// ledger and a clock the test sets, and compare status codes and JSON bodies; the last two start a
// DemoServer and go through signed-in ApiClients. A request is raised, then listed, decided,
// withdrawn or left to expire, and the requester reads the result back. Ids run from 1 in the
// order of the requests, so tests name requests by number. Each slot builds its own desk or
// server, so no state passes between slots.
const QDateTime kStart(QDate(2026, 3, 5), QTime(7, 0), Qt::UTC);

DemoAccount account(qint64 id, const QString& name, const QStringList& permissions,
                    const QString& pin = {}) {
  DemoAccount a;
  a.id = id;
  a.name = name;
  a.permissions = permissions;
  a.pin = pin;
  return a;
}

// "*" lets this account decide refunds and voids alike, while kRefunder may decide refunds only
// and kCashier neither. The two PINs must differ, because one test offers kRefunder's PIN under
// this account and expects 403.
const DemoAccount kManager = account(1, "Wanjiru Kamau", {"*"}, "2468");
const DemoAccount kCashier = account(2, "Brian Otieno", {"sell"});
const DemoAccount kRefunder = account(3, "Akinyi Odhiambo", {"refund"}, "1357");

// The id also forms the sale number, without padding: sale(1) is "WL-1". The total is the one the
// first test expects back as saleTotal.
Json sale(qint64 id) {
  return {{"sale",
           {{"id", id},
            {"sale_no", "WL-" + std::to_string(id)},
            {"total", 4350},
            {"status", "completed"}}},
          {"items", Json::array()}};
}

// Fields are copied in after sale_id, so an entry of that name would replace the saleId argument.
// The client id stays outside the payload.
Json ask(const char* action, const char* clientId, qint64 saleId, Json fields = Json::object()) {
  Json payload{{"sale_id", saleId}};
  for (auto it = fields.begin(); it != fields.end(); ++it) payload[it.key()] = it.value();
  return {{"action", action}, {"client_id", clientId}, {"payload", payload}};
}

// PIN and note go through untouched, so blanks in either reach the desk as typed.
Json decision(const char* decision, const char* pin, const char* note = "") {
  return {{"decision", decision}, {"pin", pin}, {"note", note}};
}

Json body(const Response& r) {
  return Json::parse(r.body.toStdString());
}

// The request's own status from the body, not the HTTP status in r.status.
QString statusOf(const Response& r) {
  return json::textForm(body(r)["request"]["status"]);
}

// A desk over a ledger of two sales with a clock the test moves.
struct Desk {
  DemoLedger ledger;
  QDateTime now = kStart;
  // Must stay below ledger and now, as members are initialised in order of declaration. The lambda
  // holds this, so a Desk must not be copied or moved; a new value in now counts from the next
  // call on.
  ApprovalDesk desk{ledger, "Westlands", [this] { return now; }};
  // The sales arrive after the desk is built, which works because the desk reads this ledger and
  // not a copy of it.
  Desk() { ledger.sales = {sale(1), sale(2)}; }
  // d->request() goes to the desk, while d.ledger and d.now reach the state beneath it.
  ApprovalDesk* operator->() { return &desk; }
};
}  // namespace

// A slot ending in _data fills a table, and Qt Test runs the slot it is named after once for each
// row.
class TestDemoApprovals : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void requestIsCreatedOnceForAnOpenAction() {
    Desk d;
    Response r = d->request(kCashier, ask("refund", "c-1", 1,
                                          {{"amount", 1200},
                                           {"method", "mpesa_manual"},
                                           {"reference", "SAB12"},
                                           {"reason", " Damaged "}}));
    QCOMPARE(r.status, 200);
    Json b = body(r);
    QCOMPARE(b["status"], Json("created"));
    const ApprovalRequest req = ApprovalRequest::fromJson(b["request"]);
    QCOMPARE(req.id, 1);
    QCOMPARE(req.actionLabel, QStringLiteral("Refund"));
    QCOMPARE(req.saleNo, QStringLiteral("WL-1"));
    QCOMPARE(req.saleTotal, 4350);
    QCOMPARE(req.location, QStringLiteral("Westlands"));
    QCOMPARE(req.requester, QStringLiteral("Brian Otieno"));
    // The amount gets a currency and a thousands separator, the method becomes words and the
    // reason loses its outer blanks. The reference "SAB12" is left out.
    QCOMPARE(req.detail, QStringLiteral("KES 1,200 by M-Pesa \u00B7 Damaged"));
    QCOMPARE(req.status, QStringLiteral("pending"));
    QVERIFY(!req.approver);
    QCOMPARE(req.createdAt, QStringLiteral("2026-03-05T07:00:00Z"));
    // kStart plus the time a request stays open: 07:00 and 15 minutes.
    QCOMPARE(req.expiresAt, QStringLiteral("2026-03-05T07:15:00Z"));
    QCOMPARE(req.payload["amount"], Json(1200));

    // The same action on that sale while it is open, or the same client id:
    // "duplicate" with the open request.
    r = d->request(kCashier, ask("refund", "c-2", 1, {{"amount", 50}}));
    QCOMPARE(body(r)["status"], Json("duplicate"));
    QCOMPARE(body(r)["request"]["id"], Json(1));
    r = d->request(kCashier, ask("void", "c-1", 2));
    QCOMPARE(body(r)["status"], Json("duplicate"));
    QCOMPARE(d.ledger.approvals.size(), 1);
    // Another action, or the same one on another sale, is a new request.
    QCOMPARE(
        body(d->request(kCashier, ask("void", "c-3", 1, {{"reason", "Wrong shade"}})))["status"],
        Json("created"));
    r = d->request(kCashier, ask("return", "c-4", 2,
                                 {{"items", Json::array({{{"sale_item_id", 5}, {"qty", 2}}})},
                                  {"reason", "Allergy"}}));
    // Counts pieces, not lines: the single line above has a qty of 2.
    QCOMPARE(json::textForm(body(r)["request"]["detail"]),
             QStringLiteral("2 items \u00B7 Allergy"));
    QCOMPARE(d.ledger.approvals.size(), 3);

    // Once it is withdrawn, the action can be asked for again.
    QCOMPARE(d->cancel(kCashier, 1).status, 200);
    // A withdrawn request is no longer open, so withdrawing it again conflicts instead of
    // succeeding quietly.
    QCOMPARE(d->cancel(kCashier, 1).status, 409);
    QCOMPARE(body(d->request(kCashier, ask("refund", "c-5", 1)))["status"], Json("created"));
  }

  // A malformed request gets 422; a well-formed one for a sale the ledger does not hold gets 404.
  // Sales 1 and 2 exist, so 99 is unknown.
  void requestsThatCannotBeTaken_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown action")
        << R"({"action": "discount", "client_id": "a", "payload": {"sale_id": 1}})" << 422;
    QTest::newRow("no client id") << R"({"action": "void", "payload": {"sale_id": 1}})" << 422;
    QTest::newRow("payload not an object")
        << R"({"action": "void", "client_id": "a", "payload": [1]})" << 422;
    QTest::newRow("unknown sale")
        << R"({"action": "void", "client_id": "a", "payload": {"sale_id": 99}})" << 404;
  }
  void requestsThatCannotBeTaken() {
    QFETCH(QString, json);
    QFETCH(int, status);
    Desk d;
    // The fetched variable json does not hide the namespace: a name before :: is looked up among
    // namespaces and types only.
    QCOMPARE(d->request(kCashier, json::parse(json)).status, status);
    QVERIFY(d.ledger.approvals.isEmpty());
  }

  void decidingChecksTheManagersOwnPin() {
    Desk d;
    d->request(kCashier, ask("refund", "c-1", 1, {{"amount", 100}}));
    d->request(kCashier, ask("void", "c-2", 2));

    QCOMPARE(d->decide(kCashier, 1, decision("approve", "")).status, 403);       // may not approve
    QCOMPARE(d->decide(kRefunder, 2, decision("approve", "1357")).status, 403);  // voids: no
    QCOMPARE(d->decide(kManager, 1, decision("approve", "1357")).status, 403);   // not hers
    QCOMPARE(d->decide(kManager, 1, decision("approve", " 2468")).status, 403);  // as typed
    // The PIN is right here, so the 422 comes from the unknown decision word alone.
    QCOMPARE(d->decide(kManager, 1, decision("maybe", "2468")).status, 422);
    // The refused attempts must leave the request open, or the approval below would meet a 409.
    QCOMPARE(json::textForm(d.ledger.approvals[0]["status"]), QStringLiteral("pending"));

    // Moves the clock so that decidedAt, 07:02, can be told from createdAt, 07:00.
    d.now = kStart.addSecs(120);
    Response r = d->decide(kRefunder, 1, decision("approve", "1357", "  ok, receipt seen "));
    QCOMPARE(r.status, 200);
    const ApprovalRequest approved = ApprovalRequest::fromJson(body(r)["request"]);
    QCOMPARE(approved.status, QStringLiteral("approved"));
    QCOMPARE(approved.approver, QStringLiteral("Akinyi Odhiambo"));
    QCOMPARE(approved.approverNote, QStringLiteral("ok, receipt seen"));
    QCOMPARE(approved.decidedAt, QStringLiteral("2026-03-05T07:02:00Z"));
    // A decision is final: even an account that may decide everything cannot overturn it.
    QCOMPARE(d->decide(kManager, 1, decision("decline", "2468")).status, 409);

    r = d->decide(kManager, 2, decision("decline", "2468", "   "));
    QCOMPARE(statusOf(r), QStringLiteral("declined"));
    // A note of blanks only is trimmed to nothing and kept as null, not as an empty text.
    QVERIFY(body(r)["request"]["approver_note"].is_null());

    // What the requesting till polls.
    QCOMPARE(statusOf(d->get(kCashier, 1)), QStringLiteral("approved"));
    // This account neither raised the request nor may approve it, so it cannot read it.
    QCOMPARE(d->get(account(9, "Someone", {"sell"}), 1).status, 403);
    QCOMPARE(d->get(kCashier, 7).status, 404);
  }

  void waitingRequestsExpire() {
    Desk d;
    d->request(kCashier, ask("void", "c-1", 1));
    // Exactly the expiry time, not a second later: the limit itself already counts as expired.
    d.now = kStart.addSecs(ApprovalDesk::kOpenMinutes * 60);
    // Deciding comes before any read, which shows that expiry does not depend on a till polling
    // first.
    QCOMPARE(d->decide(kManager, 1, decision("approve", "2468")).status, 409);
    QCOMPARE(statusOf(d->get(kCashier, 1)), QStringLiteral("expired"));
    QCOMPARE(d->cancel(kCashier, 1).status, 409);
    // An expired request no longer blocks a new one.
    QCOMPARE(body(d->request(kCashier, ask("void", "c-2", 1)))["status"], Json("created"));
  }

  void listsByStatusNewestFirst_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("pending") << "pending" << 50 << QList<int>{6, 5};
    // A limit of 0 does not mean an empty list: both pending requests still come back.
    QTest::newRow("no status: pending") << "" << 0 << QList<int>{6, 5};
    QTest::newRow("approved, also carried out") << "approved" << 200 << QList<int>{2, 1};
    QTest::newRow("declined") << "declined" << 200 << QList<int>{3};
    QTest::newRow("expired") << "expired" << 200 << QList<int>{};
    // The withdrawn request, 4, shows up only in the "all" rows.
    QTest::newRow("all") << "all" << 200 << QList<int>{6, 5, 4, 3, 2, 1};
    QTest::newRow("all, limited") << "all" << 2 << QList<int>{6, 5};
  }
  void listsByStatusNewestFirst() {
    QFETCH(QString, status);
    QFETCH(int, limit);
    QFETCH(QList<int>, ids);
    Desk d;
    for (int i = 1; i <= 6; ++i) {
      // Each void needs a sale of its own, since a second one on the same sale would be a
      // duplicate. The desk starts with sales 1 and 2, so request 1 gets sale 3 and request 6 gets
      // sale 8.
      d.ledger.sales.append(sale(i + 2));
      d->request(kCashier, ask("void", qPrintable(QString("c-%1").arg(i)), i + 2));
    }
    d->decide(kManager, 1, decision("approve", "2468"));
    d->decide(kManager, 2, decision("approve", "2468"));
    d->setOutcome(*d->find(2), true);  // carried out by the till that asked
    d->decide(kManager, 3, decision("decline", "2468"));
    d->cancel(kCashier, 4);

    const Response r = d->list(kManager, status, limit);
    QCOMPARE(r.status, 200);
    const Json reply = body(r);
    QList<int> got;
    for (const Json& item : reply["items"]) got << item["id"].get<int>();
    QCOMPARE(got, ids);
    QCOMPARE(d->list(kCashier, status, limit).status, 403);
  }

  void aRequestFromOneTillIsDecidedOnAnother() {
    DemoServer server;
    QVERIFY(server.listen(0));
    // A sale the cashier's till has taken, as the sales sync would record it.
    auto& ledger = const_cast<DemoLedger&>(server.ledger());
    ledger.sales.append(sale(ledger.sales.size() + 1));
    // Equals the id just given: with 10 sales before, the new one has id 11 and the size is now
    // 11.
    const qint64 saleId = ledger.sales.size();

    ApiClient cashier(server.origin());
    QVERIFY(signInDemoCashier(cashier));
    ApiClient manager(server.origin());
    QVERIFY(signInDemoManager(manager));

    ApiOutcome asked =
        awaitCall(cashier.requestApproval("void", "4b7c2d2e-0f55-4a43-9a4e-6a1b2c3d4e5f",
                                          {{"sale_id", saleId}, {"reason", "Wrong"}}));
    QVERIFY(asked.reply);
    const ApprovalRequest request = ApprovalRequest::fromJson((*asked.reply)["request"]);
    QCOMPARE(request.status, QStringLiteral("pending"));

    QCOMPARE(awaitCall(cashier.approvals(50, "pending")).status(), 403);
    ApiOutcome waiting = awaitCall(manager.approvals(50, "pending"));
    QVERIFY(waiting.reply);
    QCOMPARE((*waiting.reply)["items"].size(), 1u);
    // The note comes before the PIN here, the other way round from decision() above. The wrong PIN
    // leaves the request open for the next call.
    QCOMPARE(awaitCall(manager.decideApproval(request.id, "approve", "", "0000")).status(), 403);
    QVERIFY(awaitCall(manager.decideApproval(request.id, "approve", "Fine", "2468")).reply);

    ApiOutcome polled = awaitCall(cashier.approval(request.id));
    QVERIFY(polled.reply);
    const ApprovalRequest now = ApprovalRequest::fromJson((*polled.reply)["request"]);
    QCOMPARE(now.status, QStringLiteral("approved"));
    QCOMPARE(now.approver, QStringLiteral("Wanjiru Kamau"));
    QCOMPARE(now.approverNote, QStringLiteral("Fine"));
    QVERIFY(!(*polled.reply)["request"].contains("_created"));
    QCOMPARE(awaitCall(cashier.cancelApproval(request.id)).status(), 409);
    QCOMPARE(awaitCall(manager.approvals(200, "approved")).reply->at("items").size(), 1u);
  }

  void stockListsEveryTrackedLine() {
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    QCOMPARE(awaitCall(api.stock()).status(), 401);
    QVERIFY(signInDemoCashier(api));
    ApiOutcome out = awaitCall(api.stock());
    QVERIFY(out.reply);
    const QList<StockItem> items =
        json::readList<StockItem>(*out.reply, "items", StockItem::fromJson);

    const BootData boot =
        BootData::fromJson(*awaitCall(api.bootstrap()).reply);  // the catalogue the till holds
    // One stock line for a tracked product without shades, otherwise one per shade: a tracked
    // product with three shades adds 3, an untracked one 0.
    int expected = 0;
    for (const Product& p : boot.products)
      if (p.trackStock) expected += p.shades.isEmpty() ? 1 : int(p.shades.size());
    // With equal counts, the loop below need only check that each line matches the catalogue.
    QCOMPARE(items.size(), expected);
    for (const StockItem& item : items) {
      auto product = std::find_if(boot.products.begin(), boot.products.end(),
                                  [&](const Product& p) { return p.id == item.productId; });
      QVERIFY(product != boot.products.end());
      // Shade id 0 marks the line of a product without shades, whose quantity is the product's
      // own.
      if (item.shadeId == 0) {
        QVERIFY(product->shades.isEmpty());
        QCOMPARE(item.qty, product->stock);
      } else {
        auto shade = std::find_if(product->shades.begin(), product->shades.end(),
                                  [&](const Shade& s) { return s.id == item.shadeId; });
        QVERIFY(shade != product->shades.end());
        QCOMPARE(item.qty, shade->stock);
      }
      QVERIFY(QDateTime::fromString(item.updatedAt, Qt::ISODate).isValid());
    }
  }
};

QTEST_MAIN(TestDemoApprovals)
#include "tst_demo_approvals.moc"
