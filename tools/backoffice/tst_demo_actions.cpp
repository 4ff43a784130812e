// The demo back office's voids, returns and refunds, asked through the
// till's own server client: the manager's check, what each action changes
// on the sale, what it refuses, and a client id carried out only once.
#include <QLocale>
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/sales.h"
#include "support/api_wait.h"

namespace {
const char* const kManager = "manager@demo.test";
const char* const kPin = "2468";

// Puts the client id beside the payload and the manager's e-mail and PIN inside it. The action's
// own fields go in last, so one named like a fixed key, say "sale_id", would replace it.
Json body(const char* clientId, qint64 saleId, Json fields, const char* email = kManager,
          const char* pin = kPin) {
  Json payload{{"sale_id", saleId}, {"approver_email", email}, {"approver_pin", pin}};
  for (auto& [k, v] : fields.items()) payload[k] = v;
  return {{"client_id", clientId}, {"payload", payload}};
}
}  // namespace

// The tests act through the till's client but read the outcome from the server's ledger, so they
// check what was stored and not only what was replied. Seeded sales are picked by their
// properties, not by fixed ids, so the tests do not hang on the order of the history.
class TestDemoActions : public QObject {
  Q_OBJECT

  DemoServer* server = nullptr;
  // Signed in as the cashier. init() replaces it together with the server, so a test that needs
  // the manager's session opens a client of its own.
  ApiClient* api = nullptr;

  // The first sale that `fits`; its id.
  qint64 find(const std::function<bool(const SaleDetail&)>& fits) const {
    // A sale's id is its place in the ledger plus one: index 0 is sale 1. That leaves 0 free to
    // mean that nothing fits, and it must not be handed to sale(), which would then read index -1.
    const QList<Json>& sales = server->ledger().sales;
    for (int i = 0; i < sales.size(); ++i)
      if (fits(SaleDetail::fromJson(sales[i]))) return i + 1;
    return 0;
  }
  // Parses the ledger anew on each call, so a SaleDetail taken before an action keeps the old
  // state and can be compared with one taken after it. `id` must lie between 1 and the number of
  // sales.
  SaleDetail sale(qint64 id) const {
    return SaleDetail::fromJson(server->ledger().sales[int(id - 1)]);
  }
  // What the shop may still pay back on a sale, as the till reckons it: what
  // it kept (the confirmed payments less the change, never more than the
  // total) less the refunds.
  qint64 limit(qint64 id) const { return sale(id).refundable(); }
  // A sale taken from the till: `total` paid with `cash`, so with change.
  qint64 sellForCash(const char* clientId, qint64 total, qint64 cash) {
    // The tender is sent as handed over, not cut down to the total: 7,000 on a total of 6,650 goes
    // in as 7,000, with 350 change.
    return sell(clientId, total,
                Json::array({{{"method", "cash"}, {"amount", cash}, {"reference", ""}}}));
  }
  // A sale taken from the till: `total` paid with `tenders`.
  qint64 sell(const char* clientId, qint64 total, const Json& tenders) {
    // One piece at a unit price equal to `total`, with no discount on line or sale, makes the sale
    // come to exactly the sum the test asks for.
    const Json line{{"product_id", 1}, {"shade_id", 0},       {"name", "Serum"}, {"barcode", ""},
                    {"qty", 1},        {"unit_price", total}, {"discount", 0}};
    const Json payload{{"items", Json::array({line})},
                       {"tenders", tenders},
                       {"discount", 0},
                       {"customer_name", ""},
                       {"customer_phone", ""},
                       {"note", ""},
                       {"offline", false}};
    // New sales go through sync, which takes a list of actions and answers with one result for
    // each; with a single action sent, its result is number 0.
    const ApiOutcome out = awaitCall(api->sync(
        Json::array({{{"client_id", clientId}, {"kind", "sale"}, {"payload", payload}}})));
    // A reply alone does not mean the sale was taken, as each action carries its own status. Both
    // failures come back as 0, which callers must check before using the id.
    if (!out.reply || (*out.reply)["results"][0]["status"] != "applied") return 0;
    return json::readInt((*out.reply)["results"][0]["result"], "sale_id");
  }
  // A paid sale that has not been touched since it was rung up.
  qint64 untouchedPaidSale() const {
    // With no returns or refunds yet, a test can work out the expected sums from the sale alone,
    // and the first return or refund it finds afterwards is its own. Gives 0 when no sale fits.
    return find([](const SaleDetail& d) {
      return d.canReturn() && d.returns.isEmpty() && d.refunds.isEmpty() &&
             d.status() == "completed";
    });
  }

 private Q_SLOTS:
  // Qt Test runs this before each test and each data row, so every one starts from the seeded
  // ledger and client ids such as "c-1" can be used again. On the first run both pointers are
  // null, which delete accepts.
  void init() {
    delete server;
    server = new DemoServer(this);
    QVERIFY(server->listen(0));
    delete api;
    api = new ApiClient(server->origin(), this);
    QVERIFY(signInDemoCashier(*api));
  }

  // The PIN is compared as typed: "2468 " is refused although "2468" is right. Every row expects
  // the same message, so it does not tell whether the e-mail or the PIN was wrong.
  void managerIsChecked_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong PIN") << kManager << "1111"
                               << "Wrong manager e-mail or PIN.";
    QTest::newRow("PIN with a blank") << kManager << "2468 "
                                      << "Wrong manager e-mail or PIN.";
    QTest::newRow("unknown e-mail") << "nobody@demo.test" << kPin << "Wrong manager e-mail or PIN.";
    // The cashier has no POS PIN.
    QTest::newRow("cashier") << "cashier@demo.test"
                             << ""
                             << "Wrong manager e-mail or PIN.";
  }
  void managerIsChecked() {
    QFETCH(QString, email);
    QFETCH(QString, pin);
    QFETCH(QString, message);
    const qint64 id = find([](const SaleDetail& d) { return d.canVoid(); });
    QVERIFY(id > 0);
    // The texts qPrintable() points to last only until the end of this statement, which is enough,
    // as body() copies them into the JSON.
    const ApiOutcome out =
        awaitCall(api->voidSale(body("c-1", id, {{"reason", "Duplicate sale"}, {"restock", true}},
                                     qPrintable(email), qPrintable(pin))));
    QCOMPARE(out.status(), 403);
    QCOMPARE(out.message(), message);
    QVERIFY(!sale(id).isVoided());
    // Not remembered: the same client id with the right PIN is carried out.
    const ApiOutcome right = awaitCall(
        api->voidSale(body("c-1", id, {{"reason", "Duplicate sale"}, {"restock", true}})));
    QVERIFY(right.reply);
    QVERIFY(sale(id).isVoided());
  }

  // Two separate guards are tried: the client id, which answers a repeat with the first reply, and
  // the state of the sale, which refuses a second void under a new id.
  void voidOnceOnly() {
    const qint64 id = find([](const SaleDetail& d) { return d.canVoid(); });
    const Json request =
        body("c-void", id, {{"reason", "Payment not received"}, {"restock", false}});
    const ApiOutcome first = awaitCall(api->voidSale(request));
    QVERIFY(first.reply);
    const QString number = json::textForm((*first.reply)["result"]["void_no"]);
    QVERIFY(number.startsWith("VD-"));
    const SaleDetail d = sale(id);
    QVERIFY(d.isVoided());
    QCOMPARE(d.voidRecord->voidNo, number);
    QCOMPARE(d.voidRecord->reason, QString("Payment not received"));
    QVERIFY(!d.voidRecord->restock);
    // A void also settles the payments still waiting for a check: none may stay pending on a
    // voided sale.
    for (const TenderRecord& t : d.tenders) QVERIFY(t.status != "pending_verification");
    // The repeat gets the first reply; a new client id is refused.
    const ApiOutcome again = awaitCall(api->voidSale(request));
    // The dumps compare the whole reply, void number included. The sale is compared as well, since
    // a second void could change the record and still answer alike.
    QCOMPARE(json::dump(*again.reply), json::dump(*first.reply));
    QCOMPARE(sale(id), d);
    const ApiOutcome other = awaitCall(api->voidSale(
        body("c-void-2", id, {{"reason", "Payment not received"}, {"restock", false}})));
    QCOMPARE(other.status(), 409);
    QCOMPARE(other.message(), QString("This sale is already voided."));
  }

  // A completed, paid sale is refused with 409, as its state is the obstacle, and not with the 422
  // that faulty fields get. The manager's e-mail and PIN are right here, so they do not override
  // the rule.
  void paidSaleIsNotVoided() {
    const qint64 id = untouchedPaidSale();
    const ApiOutcome out =
        awaitCall(api->voidSale(body("c-2", id, {{"reason", "x"}, {"restock", true}})));
    QCOMPARE(out.status(), 409);
    QVERIFY(!sale(id).isVoided());
  }

  void returnGivesACreditNote() {
    const qint64 id = untouchedPaidSale();
    const SaleDetail before = sale(id);
    const SaleLine& line = before.items[0];
    // The whole quantity of the line goes back in one return, so that afterwards nothing of it is
    // left and even one more piece must be refused.
    const Json request = body("c-ret", id,
                              {{"items", {{{"sale_item_id", line.id}, {"qty", line.qty}}}},
                               {"reason", "Wrong shade"},
                               {"restock", true}});
    const ApiOutcome out = awaitCall(api->createReturn(request));
    QVERIFY(out.reply);
    const Json& result = (*out.reply)["result"];
    const qint64 subtotal = json::readInt(before.sale, "subtotal");
    const qint64 discount = json::readInt(before.sale, "discount");
    // The credit is the line's total less its share of the sale's discount, rounded down. With a
    // subtotal of 5,000, a discount of 500 and a line of 1,999 the share is 500 * 1999 / 5000 =
    // 199, so 1,800 is credited. Multiplying comes first, since 500 / 5000 would already be 0 in
    // whole numbers. A subtotal of 0 would divide by zero, hence the check.
    const qint64 share = subtotal >= 1 ? discount * line.lineTotal / subtotal : 0;
    QCOMPARE(json::readInt(result, "subtotal"), line.lineTotal - share);
    const SaleDetail after = sale(id);
    QCOMPARE(after.items[0].returnedQty, line.qty);
    QCOMPARE(after.returns.size(), 1);
    QCOMPARE(after.returns[0].creditNoteNo, json::textForm(result["credit_note_no"]));
    QCOMPARE(after.returns[0].returnNo, json::textForm(result["return_no"]));
    QVERIFY(after.returns[0].restock);
    // Nothing of that line is left to return.
    const ApiOutcome more =
        awaitCall(api->createReturn(body("c-ret-2", id,
                                         {{"items", {{{"sale_item_id", line.id}, {"qty", 1}}}},
                                          {"reason", "x"},
                                          {"restock", true}})));
    QCOMPARE(more.status(), 422);
    QVERIFY(more.message().startsWith("Only 0 of "));
    QCOMPARE(sale(id), after);
  }

  // The rows hold raw JSON because a real line id is known only once the test has picked its sale;
  // LINE stands in for it until then. The unknown line uses -5, which no line has.
  void returnRefusals_data() {
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<int>("status");
    QTest::newRow("no items") << QByteArray(R"({"items":[],"reason":"x","restock":true})") << 422;
    QTest::newRow("unknown line")
        << QByteArray(R"({"items":[{"sale_item_id":-5,"qty":1}],"reason":"x","restock":true})")
        << 422;
    QTest::newRow("quantity 0")
        << QByteArray(R"({"items":[{"sale_item_id":LINE,"qty":0}],"reason":"x","restock":true})")
        << 422;
    QTest::newRow("no reason")
        << QByteArray(R"({"items":[{"sale_item_id":LINE,"qty":1}],"reason":" ","restock":true})")
        << 422;
    QTest::newRow("more than sold")
        << QByteArray(R"({"items":[{"sale_item_id":LINE,"qty":99}],"reason":"x","restock":true})")
        << 422;
  }
  void returnRefusals() {
    QFETCH(QByteArray, fields);
    QFETCH(int, status);
    const qint64 id = untouchedPaidSale();
    const SaleDetail before = sale(id);
    // LINE becomes the id of the sale's first line before parsing; as a bare word it would not be
    // valid JSON. Rows without it pass through unchanged.
    fields.replace("LINE", QByteArray::number(before.items[0].id));
    const ApiOutcome out = awaitCall(api->createReturn(body("c-r", id, json::parse(fields))));
    QCOMPARE(out.status(), status);
    // A refused return must leave the whole sale as it was, not just add no return record.
    QCOMPARE(sale(id), before);
  }

  // Up to what the shop kept and no further: a cash tender is recorded as
  // handed over, so the change is never offered back, on new sales and on
  // the seeded history alike.
  void refundUpToWhatTheShopKept_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("withChange");
    QTest::newRow("new sale, 6,650 paid with 7,000 cash") << "new" << true;
    QTest::newRow("seeded cash sale with change") << "seeded cash" << true;
    QTest::newRow("seeded sale, partly refunded") << "seeded refunded" << true;
    QTest::newRow("seeded M-Pesa sale") << "seeded mpesa" << false;
  }
  void refundUpToWhatTheShopKept() {
    QFETCH(QString, which);
    QFETCH(bool, withChange);
    qint64 id = 0;
    if (which == "new") {
      id = sellForCash("c-new", 6650, 7000);
    } else {
      // Only completed sales with a single payment are considered, so what was handed over is that
      // one amount and can be set against the total directly.
      id = find([&](const SaleDetail& d) {
        if (d.status() != "completed" || d.tenders.size() != 1) return false;
        const TenderRecord& t = d.tenders[0];
        if (which == "seeded mpesa") return t.method == "mpesa_manual" && d.refunds.isEmpty();
        const bool change = t.method == "cash" && t.amount > d.total();
        // Both sides are yes or no: "seeded cash" needs a sale without refunds (true == true),
        // "seeded refunded" one that already has some (false == false).
        return change && d.refunds.isEmpty() == (which == "seeded cash");
      });
    }
    QVERIFY(id > 0);
    const SaleDetail before = sale(id);
    // The fixture is what it says: with change, the shop kept less than was
    // handed over.
    QCOMPARE(before.captured() > before.total(), withChange);
    // Taken before any refund, as limit() falls with each one. For the new sale it is 7,000 less
    // 350 change, 6,650; for the partly refunded sale the earlier refunds are already off.
    const qint64 refundable = limit(id);
    if (which == "new") QCOMPARE(refundable, 6650);
    QVERIFY(refundable > 0);
    auto refund = [&](const char* clientId, qint64 amount) {
      return awaitCall(api->refund(body(
          clientId, id,
          {{"amount", amount}, {"method", "cash"}, {"reference", ""}, {"reason", "Goodwill"}})));
    };
    // One shilling over the limit must fail and exactly the limit must pass, which pins the border
    // from both sides. The message groups thousands the English way: 6650 reads "6,650".
    const ApiOutcome above = refund("c-f1", refundable + 1);
    QCOMPARE(above.status(), 422);
    QCOMPARE(above.message(), QStringLiteral("At most KES %1 can be refunded on this sale.")
                                  .arg(QLocale(QLocale::English).toString(refundable)));
    QCOMPARE(sale(id).refunds.size(), before.refunds.size());

    const ApiOutcome all = refund("c-f2", refundable);
    QVERIFY(all.reply);
    const SaleDetail after = sale(id);
    QCOMPARE(limit(id), 0);
    // refunded() adds up all refunds, earlier ones included, so the sum is set against everything
    // the shop kept and not against the last amount. For the new sale: min(7000 - 350, 6650) =
    // 6650.
    QCOMPARE(after.refunded(), qMin(before.captured() - before.change(), before.total()));
    QCOMPARE(after.status(), QString("refunded"));
    QCOMPARE(after.refunds.last().refundNo, json::textForm((*all.reply)["result"]["refund_no"]));
    // An empty reference is stored as no reference at all, not as an empty text.
    QVERIFY(!after.refunds.last().reference);
    // The repeat of a carried-out refund is answered with its first reply,
    // although nothing is refundable now; the money goes back once.
    const ApiOutcome repeat = refund("c-f2", refundable);
    QCOMPARE(json::dump(*repeat.reply), json::dump(*all.reply));
    QCOMPARE(sale(id).refunds.size(), before.refunds.size() + 1);
    QCOMPARE(refund("c-f3", 1).status(), 422);
    // A client id is one action's.
    const ApiOutcome other =
        awaitCall(api->voidSale(body("c-f2", id, {{"reason", "x"}, {"restock", true}})));
    QCOMPARE(other.status(), 409);
  }

  // The change always comes out of the cash: while an M-Pesa payment waits,
  // or after it was declined, the shop kept the cash less the change, and
  // no more goes back.
  void refundLeavesTheChangeOut_data() {
    QTest::addColumn<qint64>("cash");
    QTest::addColumn<qint64>("mpesa");  // 0: none
    QTest::addColumn<bool>("declined");
    QTest::addColumn<bool>("changeAmount");  // the sale keeps its "change_amount"
    QTest::addColumn<qint64>("refundable");
    // The sale's change is 1,000 + 2,000 - 2,400 = 600. With the M-Pesa unconfirmed the shop has
    // only the 1,000 cash, less that 600: 400.
    QTest::newRow("cash 1,000 + M-Pesa 2,000 pending on 2,400")
        << qint64(1000) << qint64(2000) << false << true << qint64(400);
    QTest::newRow("same, without change_amount")
        << qint64(1000) << qint64(2000) << false << false << qint64(400);
    QTest::newRow("same, M-Pesa declined")
        << qint64(1000) << qint64(2000) << true << true << qint64(400);
    // With the field gone, the change has to come from the payments, and the declined one still
    // counts in it: 1,000 + 2,000 - 2,400 = 600. Leaving it out would give no change and wrongly
    // allow 1,000.
    QTest::newRow("same, declined, without change_amount")
        << qint64(1000) << qint64(2000) << true << false << qint64(400);
    // Change 500 + 2,000 - 2,400 = 100, so 400 of the 500 cash was kept.
    QTest::newRow("cash 500 + M-Pesa 2,000 pending on 2,400")
        << qint64(500) << qint64(2000) << false << true << qint64(400);
    QTest::newRow("cash 3,000 on 2,400")
        << qint64(3000) << qint64(0) << false << true << qint64(2400);
    // Change is again 600, now out of 2,000 cash: 1,400 can go back.
    QTest::newRow("M-Pesa 1,000 pending + cash 2,000 on 2,400")
        << qint64(2000) << qint64(1000) << false << true << qint64(1400);
  }
  void refundLeavesTheChangeOut() {
    QFETCH(qint64, cash);
    QFETCH(qint64, mpesa);
    QFETCH(bool, declined);
    QFETCH(bool, changeAmount);
    QFETCH(qint64, refundable);
    // Cash always goes in first and M-Pesa second, also for the row whose name puts M-Pesa first.
    // The decline below counts on that order for its payment id and for tenders[1].
    Json tenders = Json::array({{{"method", "cash"}, {"amount", cash}, {"reference", ""}}});
    if (mpesa > 0)
      tenders.push_back({{"method", "mpesa_manual"}, {"amount", mpesa}, {"reference", "QK1ABC"}});
    const qint64 id = sell("c-split", 2400, tenders);
    QVERIFY(id > 0);
    QCOMPARE(json::readInt(sale(id).sale, "change_amount"), cash + mpesa - 2400);
    // Declining is done from a manager's session of its own, so `api` stays the cashier's. A
    // payment's id is the sale's id times 100 plus its place: the second payment of sale 57 is
    // 5702.
    if (declined) {
      ApiClient manager(server->origin());
      QVERIFY(signInDemoManager(manager));
      // The M-Pesa is the sale's second payment.
      QVERIFY(awaitCall(manager.declinePayment(id * 100 + 2, "No such code")).reply);
      QCOMPARE(sale(id).tenders[1].status, QString("declined"));
    }
    // ledger() hands out a const view of a ledger that is not const itself, so the cast may write
    // to it. It has to come after the change_amount check above and before limit() is asked.
    if (!changeAmount)
      const_cast<DemoLedger&>(server->ledger()).sales[int(id - 1)]["sale"].erase("change_amount");
    // The till's own reckoning is checked first; the refunds below then hold the server to the
    // same border.
    QCOMPARE(limit(id), refundable);
    auto refund = [&](const char* clientId, qint64 amount) {
      return awaitCall(api->refund(body(
          clientId, id,
          {{"amount", amount}, {"method", "cash"}, {"reference", ""}, {"reason", "Goodwill"}})));
    };
    const ApiOutcome above = refund("c-s1", refundable + 1);
    QCOMPARE(above.status(), 422);
    QCOMPARE(above.message(), QStringLiteral("At most KES %1 can be refunded on this sale.")
                                  .arg(QLocale(QLocale::English).toString(refundable)));
    QVERIFY(sale(id).refunds.isEmpty());
    QVERIFY(refund("c-s2", refundable).reply);
    QCOMPARE(sale(id).refunded(), refundable);
    QCOMPARE(limit(id), 0);
    QCOMPARE(refund("c-s3", 1).status(), 422);
  }

  // The seeded history keeps the same rule: no sale has paid back more
  // than the shop kept, and a sale marked refunded has nothing left.
  void seededRefundsStayWithinWhatTheShopKept() {
    // Counted so that the test cannot pass on a history without refunded sales, where the check
    // inside the loop would never run.
    int refunded = 0;
    for (qint64 id = 1; id <= server->ledger().sales.size(); ++id) {
      const SaleDetail d = sale(id);
      QVERIFY2(limit(id) >= 0, qPrintable(json::readText(d.sale, "sale_no")));
      if (d.status() == "refunded") {
        QCOMPARE(limit(id), 0);
        ++refunded;
      }
    }
    QVERIFY(refunded > 0);
  }

  // All three requests use the client id "c-m": a refusal is not remembered, so the third, valid
  // one is carried out. A reference of blanks counts as none.
  void refundNeedsItsReference() {
    const qint64 id = untouchedPaidSale();
    const ApiOutcome out = awaitCall(api->refund(
        body("c-m", id,
             {{"amount", 1}, {"method", "mpesa_manual"}, {"reference", " "}, {"reason", "x"}})));
    QCOMPARE(out.status(), 422);
    const ApiOutcome odd = awaitCall(api->refund(
        body("c-m", id, {{"amount", 1}, {"method", "card"}, {"reference", ""}, {"reason", "x"}})));
    QCOMPARE(odd.status(), 422);
    const ApiOutcome ok = awaitCall(api->refund(body(
        "c-m", id,
        {{"amount", 1}, {"method", "mpesa_manual"}, {"reference", "QK12AB"}, {"reason", "x"}})));
    QVERIFY(ok.reply);
    QCOMPARE(*sale(id).refunds[0].reference, QString("QK12AB"));
  }

  // Asked online, approved on the manager's till, carried out once by the
  // till that asked.
  void approvedRequestIsCarriedOutOnce() {
    // `api` asks and carries out, `manager` only decides. The request itself holds no manager's
    // PIN, unlike the payloads made by body(); the PIN comes with the decision.
    ApiClient manager(server->origin());
    QVERIFY(signInDemoManager(manager));

    const qint64 id = untouchedPaidSale();
    const ApiOutcome asked = awaitCall(api->requestApproval("refund", "req-1",
                                                            {{"sale_id", id},
                                                             {"amount", 100},
                                                             {"method", "cash"},
                                                             {"reference", ""},
                                                             {"reason", "Goodwill"}}));
    QVERIFY(asked.reply);
    const qint64 request = json::readInt((*asked.reply)["request"], "id");

    // Executing too early is refused but does not spoil the request: it can still be approved and
    // carried out afterwards.
    const ApiOutcome early = awaitCall(api->executeApproval(request));
    QCOMPARE(early.status(), 409);
    QCOMPARE(early.message(), QString("No manager has approved this yet."));
    QVERIFY(sale(id).refunds.isEmpty());

    QVERIFY(awaitCall(manager.decideApproval(request, "approve", "", kPin)).reply);
    const ApiOutcome done = awaitCall(api->executeApproval(request));
    QVERIFY(done.reply);
    QVERIFY(json::textForm((*done.reply)["result"]["refund_no"]).startsWith("RF-"));
    QCOMPARE(sale(id).refunds.size(), 1);
    QCOMPARE(sale(id).refunds[0].amount, 100);
    const ApiOutcome polled = awaitCall(api->approval(request));
    QCOMPARE(ApprovalRequest::fromJson((*polled.reply)["request"]).status, QString("executed"));

    // An execute whose reply was lost, sent again: the first reply, once.
    const ApiOutcome again = awaitCall(api->executeApproval(request));
    // No client id is sent with an execute, so the repeat is recognised by the request. The refund
    // count shows that the money went out once.
    QCOMPARE(json::dump(*again.reply), json::dump(*done.reply));
    QCOMPARE(sale(id).refunds.size(), 1);
  }

  void approvedRequestThatCannotBeDoneFails() {
    ApiClient manager(server->origin());
    QVERIFY(signInDemoManager(manager));
    const qint64 id = untouchedPaidSale();
    // One shilling too much. Neither asking nor approving refuses the amount; it is turned down
    // only when the request is carried out.
    const qint64 tooMuch = limit(id) + 1;
    const ApiOutcome asked = awaitCall(api->requestApproval("refund", "req-2",
                                                            {{"sale_id", id},
                                                             {"amount", tooMuch},
                                                             {"method", "cash"},
                                                             {"reference", ""},
                                                             {"reason", "x"}}));
    const qint64 request = json::readInt((*asked.reply)["request"], "id");
    QVERIFY(awaitCall(manager.decideApproval(request, "approve", "", kPin)).reply);
    const ApiOutcome done = awaitCall(api->executeApproval(request));
    QCOMPARE(done.status(), 422);
    const ApprovalRequest polled =
        ApprovalRequest::fromJson((*awaitCall(api->approval(request)).reply)["request"]);
    QCOMPARE(polled.status, QString("failed"));
    // The error kept on the request is the text the execute answered with, so a till that polls
    // later reads the same reason.
    QCOMPARE(*polled.error, done.message());
    QVERIFY(sale(id).refunds.isEmpty());
    // A failed request is final: a second execute gets 409 for its state, not another 422 for the
    // amount.
    QCOMPARE(awaitCall(api->executeApproval(request)).status(), 409);
  }

  // The body carries the manager's right e-mail and PIN, yet the answer is 401: they do not stand
  // in for a signed-in session.
  void signedInOnly() {
    ApiClient anonymous(server->origin());
    const ApiOutcome out = awaitCall(anonymous.refund(body("c-x", 1, {{"amount", 1}})));
    QCOMPARE(out.status(), 401);
  }
};

QTEST_MAIN(TestDemoActions)
#include "tst_demo_actions.moc"
