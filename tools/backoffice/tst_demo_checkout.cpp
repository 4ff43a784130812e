// The demo back office takes sales from the till: numbers, change, payment
// statuses, a repeated client id, the scripted refusal; and the sale then
// shows in the sales history like any other.
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/sales.h"
#include "support/api_wait.h"

namespace {
// Sends sales through the till's client to one demo server and checks both the reply and the
// ledger behind it. sale() builds the payload, op() wraps it with a client id, and sync() posts a
// list of such operations and returns the reply, whose results are read by position. The payload
// is always worth 850: 2 at 500 less 100 on the line, less 50 on the sale. Tests vary only the
// customer and the payments.
Json sale(const QString& customer, const Json& tenders) {
  return {{"items",
           {{{"product_id", 1},
             {"shade_id", 0},
             {"name", "Serum"},
             {"barcode", ""},
             {"qty", 2},
             {"unit_price", 500},
             {"discount", 100}}}},
          {"tenders", tenders},
          {"discount", 50},
          {"customer_name", json::utf8(customer)},
          {"customer_phone", "0712 345 678"},
          {"note", ""},
          {"offline", false}};
}

// The client id is what the server recognises a repeated sale by, so each new sale in these tests
// needs one of its own.
Json op(const QString& clientId, const Json& payload) {
  return {{"client_id", json::utf8(clientId)}, {"kind", "sale"}, {"payload", payload}};
}
}  // namespace

// The slots share one server and one signed-in client, so sales pile up from slot to slot. Counts
// are therefore compared with one taken at the start of the slot, not with fixed numbers.
class TestDemoCheckout : public QObject {
  Q_OBJECT
  DemoServer* server = nullptr;
  ApiClient* api = nullptr;

  // Logs the status and message when no reply came, then returns a null Json.
  Json sync(const Json& operations) {
    ApiOutcome out = awaitCall(api->sync(operations));
    if (!out.reply) qWarning() << out.status() << out.message();
    return out.reply.value_or(Json());
  }

 private Q_SLOTS:
  // The server must listen before its origin is read, and the sign-in must precede the first sync.
  // If a check fails here, Qt Test skips the other slots.
  void initTestCase() {
    server = new DemoServer(this);
    QVERIFY(server->listen(0));
    api = new ApiClient(server->origin(), this);
    QVERIFY(signInDemoCashier(*api));
  }

  void takesASaleOnce() {
    const int before = int(server->ledger().sales.size());
    // 900 less 50: 850, paid 1,000 in cash.
    const Json cash = Json::array({{{"method", "cash"}, {"amount", 1000}, {"reference", ""}}});
    const Json reply = sync(Json::array({op("c-1", sale("Jane", cash))}));
    const Json& r = reply["results"][0];
    QCOMPARE(r["client_id"], "c-1");
    QCOMPARE(r["status"], "applied");
    QCOMPARE(r["result"]["change"], 150);
    const QString saleNo = json::textForm(r["result"]["sale_no"]);
    // The number is the sale's place in the ledger, padded to six digits: after 41 sales comes
    // WL-000042.
    QCOMPARE(saleNo, QStringLiteral("WL-%1").arg(before + 1, 6, 10, QLatin1Char('0')));
    QCOMPARE(server->ledger().sales.size(), before + 1);
    const SaleDetail d = SaleDetail::fromJson(server->ledger().sales.last());
    QCOMPARE(d.total(), 850);
    QCOMPARE(d.status(), QStringLiteral("completed"));
    // The cashier is taken from the signed-in session; the payload names none.
    QCOMPARE(json::readText(d.sale, "cashier"), server->branch().accounts[1].name);

    // Sent again (its reply was lost): the same sale, not a second one.
    const Json again = sync(Json::array({op("c-1", sale("Jane", cash))}));
    QCOMPARE(again["results"][0]["status"], "duplicate");
    QCOMPARE(json::textForm(again["results"][0]["result"]["sale_no"]), saleNo);
    QCOMPARE(server->ledger().sales.size(), before + 1);

    // The sales history finds it.
    SalesQuery q;
    q.search = saleNo;
    ApiOutcome list = awaitCall(api->sales(q));
    QVERIFY(list.reply);
    QCOMPARE((*list.reply)["items"].size(), size_t(1));
  }

  void mobileAndBankPaymentsStayPending() {
    const Json split =
        Json::array({{{"method", "cash"}, {"amount", 350}, {"reference", ""}},
                     {{"method", "mpesa_manual"}, {"amount", 500}, {"reference", "SKL4ABC123"}}});
    const Json reply = sync(Json::array({op("c-2", sale("", split))}));
    QCOMPARE(reply["results"][0]["status"], "applied");
    // 350 and 500 cover the 850 exactly, but one unconfirmed payment is enough to keep the whole
    // sale pending.
    const SaleDetail d = SaleDetail::fromJson(server->ledger().sales.last());
    QCOMPARE(d.status(), QStringLiteral("pending_verification"));
    QCOMPARE(d.tenders.size(), 2);
    QCOMPARE(d.tenders[0].status, QStringLiteral("confirmed"));
    QCOMPARE(d.tenders[1].status, QStringLiteral("pending_verification"));
    QCOMPARE(d.tenders[1].reference, QStringLiteral("SKL4ABC123"));
  }

  void refusals_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<qint64>("paid");
    QTest::addColumn<QString>("error");
    // Case and outer blanks of the name do not matter. The 850 pays in full, so the name alone
    // causes the refusal.
    QTest::newRow("the scripted customer")
        << "  refuse ME " << 850ll << "The demo back office refuses every sale to \"Refuse me\"";
    // 50 short of the 850 due. The ll suffix makes the value match the qint64 column, whose type
    // Qt Test checks.
    QTest::newRow("short payment") << "Jane" << 800ll << "The payments do not cover the total";
  }
  void refusals() {
    QFETCH(QString, customer);
    QFETCH(qint64, paid);
    QFETCH(QString, error);
    const int before = int(server->ledger().sales.size());
    const Json cash = Json::array({{{"method", "cash"}, {"amount", paid}, {"reference", ""}}});
    // Putting the customer in the client id keeps the rows from being taken for repeats of each
    // other.
    const Json reply = sync(Json::array({op("r-" + customer, sale(customer, cash))}));
    QCOMPARE(reply["results"][0]["status"], "rejected");
    QCOMPARE(json::textForm(reply["results"][0]["error"]), error);
    QCOMPARE(server->ledger().sales.size(), before);
  }
};

QTEST_MAIN(TestDemoCheckout)
#include "tst_demo_checkout.moc"
