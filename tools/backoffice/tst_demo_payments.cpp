// The demo back office's payment reconciliation, asked through the till's own
// server client, over a few sales of the test's own.
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/sales.h"
#include "support/api_wait.h"

namespace {
// Checks how the demo server lists, confirms and declines payments, using three sales put straight
// into its ledger. The helpers build those sales as JSON, and init gives every test a fresh server
// with a signed-in manager and cashier. The tests then ask through the client and compare the
// replies, and in the decisions test the ledger itself. Sale order and ids matter: the sale with
// id n sits at index n - 1, and the expected lists and payment ids are written to match.
QString stamp(const QDateTime& local) {
  return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Without a reference the key is left out altogether, not stored empty, as with the M-Pesa tender
// of WL-3.
Json tender(const char* method, qint64 amount, const char* status,
            const char* reference = nullptr) {
  Json t{{"method", method}, {"amount", amount}, {"status", status}};
  if (reference) t["reference"] = reference;
  return t;
}

// A sale in the ledger's sale-detail form.
Json sale(qint64 id, const QString& no, const QDateTime& at, const Json& tenders,
          const char* customer = "") {
  // One waiting tender makes the whole sale pending, while the total adds up all tenders, waiting
  // or not: WL-2 is 500 + 1500 = 2000.
  bool pending = false;
  qint64 total = 0;
  for (const Json& t : tenders) {
    pending |= t["status"] == "pending_verification";
    total += t["amount"].get<qint64>();
  }
  return Json{{"sale",
               {{"id", id},
                {"sale_no", no.toStdString()},
                {"status", pending ? "pending_verification" : "completed"},
                {"created_at", stamp(at).toStdString()},
                {"cashier", "Brian Otieno"},
                {"customer_name", customer},
                {"customer_phone", *customer ? "0712 345 678" : ""},
                {"total", total},
                {"location", "Westlands"}}},
              {"items", Json::array()},
              {"tenders", tenders},
              {"returns", Json::array()},
              {"refunds", Json::array()},
              {"void", nullptr}};
}

// Needs an outcome that holds a reply. The method is part of each entry because one sale can give
// several payments, and the order is kept so that comparisons check it too.
QStringList saleNos(const ApiOutcome& out) {
  QStringList nos;
  for (const PosPayment& p : json::readList<PosPayment>(*out.reply, "items", PosPayment::fromJson))
    nos << p.saleNo + "/" + p.method;
  return nos;
}
}  // namespace

class TestDemoPayments : public QObject {
  Q_OBJECT

  DemoServer* server = nullptr;
  ApiClient* manager = nullptr;
  ApiClient* cashier = nullptr;
  // Set once when the test object is made, so the sales of every test are dated from the same
  // moment.
  QDateTime now = QDateTime::currentDateTime();

  ApiOutcome list(const PaymentsQuery& q, ApiClient* api = nullptr) {
    return awaitCall((api ? api : manager)->payments(q));
  }

 private Q_SLOTS:
  // Qt Test calls this before each test function and each data row, so a decision made in one
  // never shows in the next.
  void init() {
    server = new DemoServer(this);
    QVERIFY(server->listen(0));
    // The test's own sales in place of whatever the demo starts with.
    auto& sales = const_cast<DemoLedger&>(server->ledger()).sales;
    sales.clear();
    sales.append(sale(1, "WL-1", now.addDays(-10),
                      Json::array({tender("mpesa_manual", 1200, "confirmed", "QA1")})));
    sales.append(sale(2, "WL-2", now.addDays(-3),
                      Json::array({tender("cash", 500, "confirmed"),
                                   tender("mpesa_manual", 1500, "pending_verification", "QB2")}),
                      "Achieng Odhiambo"));
    sales.append(sale(3, "WL-3", now.addSecs(-60),
                      Json::array({tender("bank", 4000, "pending_verification", "FT77"),
                                   tender("mpesa_manual", 800, "pending_verification")})));
    manager = new ApiClient(server->origin(), this);
    QVERIFY(signInDemoManager(*manager, QStringLiteral("Till 1")));
    cashier = new ApiClient(server->origin(), this);
    QVERIFY(signInDemoCashier(*cashier));
  }
  void cleanup() {
    delete server;
    delete manager;
    delete cashier;
  }

  void listsWithFiltersAndCounters_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("fromDays");  // days back; -1 for none
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    // Newest sale first, and within WL-3 the second tender comes before the first.
    QTest::newRow("pending") << "pending_verification"
                             << "" << -1 << ""
                             << QStringList{"WL-3/mpesa_manual", "WL-3/bank", "WL-2/mpesa_manual"};
    // The cash tender of WL-2 is left out even when all statuses are asked for.
    QTest::newRow("all statuses, no cash")
        << "all"
        << "" << -1 << ""
        << QStringList{"WL-3/mpesa_manual", "WL-3/bank", "WL-2/mpesa_manual", "WL-1/mpesa_manual"};
    QTest::newRow("bank only") << "all"
                               << "bank" << -1 << "" << QStringList{"WL-3/bank"};
    // Six days back up to today makes seven calendar days. The one confirmed payment that is not
    // cash, WL-1, is ten days old, so nothing is left.
    QTest::newRow("last 7 days") << "confirmed"
                                 << "" << 6 << "" << QStringList{};
    // Spaces around the text and the case of letters do not matter.
    QTest::newRow("customer search")
        << "all"
        << "" << -1 << "  achieng  " << QStringList{"WL-2/mpesa_manual"};
    // Part of a reference is enough: "ft7" finds FT77.
    QTest::newRow("reference search") << "all"
                                      << "" << -1 << "ft7" << QStringList{"WL-3/bank"};
  }
  void listsWithFiltersAndCounters() {
    QFETCH(QString, status);
    QFETCH(QString, method);
    QFETCH(int, fromDays);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    PaymentsQuery q;
    q.status = status;
    q.method = method;
    q.search = search;
    if (fromDays >= 0) {
      q.from = QDate::currentDate().addDays(-fromDays).toString(Qt::ISODate);
      q.to = QDate::currentDate().toString(Qt::ISODate);
    }
    ApiOutcome out = list(q);
    QVERIFY2(out.reply, qPrintable(out.message()));
    QCOMPARE(saleNos(out), expected);
    const PaymentSummary summary = PaymentSummary::fromJson((*out.reply)["summary"]);
    // The counters ignore the filters: every row, even the empty one, expects 3 waiting payments
    // worth 6300.
    QCOMPARE(summary.pendingCount, 3);
    QCOMPARE(summary.pendingValue, 1500 + 4000 + 800);
    QCOMPARE(summary.confirmedTodayCount, 0);
  }

  void paymentCarriesWhatTheTillShows() {
    PaymentsQuery q;
    q.status = "pending_verification";
    // Status and search together leave a single payment, so the first item is the M-Pesa part of
    // WL-2.
    q.search = "WL-2";
    ApiOutcome out = list(q);
    const PosPayment p = PosPayment::fromJson((*out.reply)["items"][0]);
    QCOMPARE(p.amount, 1500);
    QCOMPARE(p.saleTotal, 2000);
    QCOMPARE(p.reference, std::optional<QString>("QB2"));
    QCOMPARE(p.customerName, std::optional<QString>("Achieng Odhiambo"));
    QCOMPARE(p.cashier, std::optional<QString>("Brian Otieno"));
    QCOMPARE(p.location, std::optional<QString>("Westlands"));
    QVERIFY(p.pending());
    // A walk-in customer has no name.
    q.search = "WL-3";
    QCOMPARE(PosPayment::fromJson((*list(q).reply)["items"][0]).customerName, std::nullopt);
  }

  // Confirming and declining move the payment and, once nothing waits, the
  // sale.
  void decisionsMoveThePaymentAndTheSale() {
    // Finds waiting payments only, so an id has to be fetched before its payment is decided. An
    // empty method matches any.
    auto idOf = [&](const QString& search, const char* method) {
      PaymentsQuery q;
      q.status = "pending_verification";
      q.search = search;
      q.method = method;
      return PosPayment::fromJson((*list(q).reply)["items"][0]).id;
    };
    const qint64 bank = idOf("WL-3", "bank");
    const qint64 mpesa = idOf("WL-3", "mpesa_manual");

    // The reference typed here replaces FT77 and is stored without the outer spaces, as the ledger
    // check below shows.
    ApiOutcome confirmed = awaitCall(manager->confirmPayment(bank, "  FT77-X "));
    QVERIFY2(confirmed.reply, qPrintable(confirmed.message()));
    QCOMPARE((*confirmed.reply)["status"], Json("confirmed"));
    QCOMPARE((*confirmed.reply)["sale_no"], Json("WL-3"));
    QCOMPARE((*confirmed.reply)["sale_status"], Json("pending_verification"));  // M-Pesa waits
    // A payment already decided cannot be confirmed again.
    QCOMPARE(awaitCall(manager->confirmPayment(bank, "")).status(), 409);

    // Declining needs a reason.
    QCOMPARE(awaitCall(manager->declinePayment(mpesa, "   ")).status(), 422);
    // With nothing left waiting the sale moves on, and one declined tender decides its status
    // although the bank part was confirmed.
    ApiOutcome declined = awaitCall(manager->declinePayment(mpesa, "No such M-Pesa code"));
    QVERIFY(declined.reply);
    QCOMPARE((*declined.reply)["status"], Json("declined"));
    QCOMPARE((*declined.reply)["sale_status"], Json("payment_declined"));

    // This was the last waiting tender of WL-2, so the sale completes. The empty reference leaves
    // QB2 in place.
    ApiOutcome last = awaitCall(manager->confirmPayment(idOf("WL-2", ""), ""));
    QCOMPARE((*last.reply)["sale_status"], Json("completed"));

    const Json& ledger = server->ledger().sales[2];
    QCOMPARE(ledger["tenders"][0]["reference"], Json("FT77-X"));
    QCOMPARE(ledger["tenders"][1]["decline_reason"], Json("No such M-Pesa code"));
    QCOMPARE(server->ledger().sales[1]["tenders"][1]["reference"], Json("QB2"));  // kept

    PaymentsQuery q;
    q.status = "pending_verification";
    ApiOutcome after = list(q);
    QCOMPARE(saleNos(after), QStringList{});
    const PaymentSummary summary = PaymentSummary::fromJson((*after.reply)["summary"]);
    QCOMPARE(summary.pendingCount, 0);
    // Counted by the day of the decision, not of the sale: WL-2 is three days old and still
    // counts, together with the bank part of WL-3.
    QCOMPARE(summary.confirmedTodayCount, 2);
    QCOMPARE(summary.declinedTodayCount, 1);
  }

  void refusesWhatItMustRefuse() {
    PaymentsQuery q;
    q.status = "all";
    QCOMPARE(list(q, cashier).status(), 403);  // no right to reconcile
    ApiClient anonymous(server->origin());
    QCOMPARE(awaitCall(anonymous.payments(q)).status(), 401);
    // Payment 101 is the first tender of sale 1; 201 and 202 are the two tenders of sale 2.
    QCOMPARE(awaitCall(manager->confirmPayment(101, "")).status(), 409);  // already confirmed
    QCOMPARE(awaitCall(manager->confirmPayment(201, "")).status(), 404);  // cash
    QCOMPARE(awaitCall(manager->confirmPayment(999, "")).status(), 404);
    // Payment 202 is still waiting, so the refusal comes from the cashier's rights and not from
    // its state.
    QCOMPARE(awaitCall(cashier->confirmPayment(202, "")).status(), 403);
    // The manager may list payments, so what is refused here is the date.
    q.from = "yesterday";
    QCOMPARE(list(q).status(), 422);
  }
};

QTEST_MAIN(TestDemoPayments)
#include "tst_demo_payments.moc"
