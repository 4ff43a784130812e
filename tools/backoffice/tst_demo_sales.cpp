// The demo back office's sales history, sale detail and today's report,
// asked through the till's own server client.
#include <QSet>
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/sales.h"
#include "support/api_wait.h"

namespace {
// Checks the sales history, sale detail and daily report against the ledger the demo server starts
// with. The seeded sales are first checked in the ledger itself, then the other tests ask for them
// through the client and compare lists, totals and counters. Most expected values are worked out
// from the ledger or from the replies, since the seed is dated back from the current day.
QString today() {
  return QDate::currentDate().toString(Qt::ISODate);
}

QList<SaleSummary> rows(const Json& reply) {
  return json::readList<SaleSummary>(reply, "items", SaleSummary::fromJson);
}
}  // namespace

// One server and one signed-in cashier serve all the tests. That works because the tests only
// read; one that changed a sale would affect those after it.
class TestDemoSales : public QObject {
  Q_OBJECT

  DemoServer* server = nullptr;
  ApiClient* api = nullptr;

  // A failed call is written to the test log and gives a null Json instead of ending the test.
  Json get(const SalesQuery& q) {
    ApiOutcome out = awaitCall(api->sales(q));
    if (!out.reply) qWarning() << out.status() << out.message();
    return out.reply.value_or(Json());
  }

 private Q_SLOTS:
  void initTestCase() {
    server = new DemoServer(this);
    QVERIFY(server->listen(0));
    api = new ApiClient(server->origin(), this);
    QVERIFY(signInDemoCashier(*api));
  }

  void seededHistoryHasEveryKindOfSale() {
    const QList<Json>& sales = server->ledger().sales;
    QVERIFY2(sales.size() >= 200 && sales.size() <= 600, qPrintable(QString::number(sales.size())));
    QSet<QString> statuses;
    int withReturns = 0, withRefunds = 0;
    QDate oldest = QDate::currentDate();
    for (int i = 0; i < sales.size(); ++i) {
      const SaleDetail d = SaleDetail::fromJson(sales[i]);  // the till can read every one
      // Ids run from 1 in ledger order. Later tests lean on this: index 10 is sale 11, and index 2
      // is sale 3.
      QCOMPARE(json::readInt(d.sale, "id"), i + 1);
      statuses.insert(d.status());
      withReturns += !d.returns.isEmpty();
      withRefunds += !d.refunds.isEmpty();
      // Converted to local time before the date is taken, because the days are compared with the
      // local current date.
      const QDate day =
          QDateTime::fromString(json::readText(d.sale, "created_at"), Qt::ISODateWithMs)
              .toLocalTime()
              .date();
      QVERIFY(day.isValid());
      oldest = qMin(oldest, day);
      qint64 lines = 0;
      for (const SaleLine& l : d.items) lines += l.lineTotal;
      // The sale's own discount comes off after the line totals are added up.
      QCOMPARE(d.total(), lines - json::readInt(d.sale, "discount"));
      if (d.isVoided()) QVERIFY(d.voidRecord && !d.canVoid() && !d.canRefund());
    }
    QCOMPARE(statuses, QSet<QString>({"completed", "pending_verification", "voided", "refunded"}));
    QVERIFY(withReturns > 0 && withRefunds > 0);
    // 59 days back plus today makes 60 days of history.
    QCOMPARE(oldest, QDate::currentDate().addDays(-59));
  }

  void todaysSalesFirstPage() {
    SalesQuery q;
    // Both ends of the range are inclusive, so the same date twice means that whole day.
    q.from = q.to = today();
    const Json reply = get(q);
    const QList<SaleSummary> today = rows(reply);
    QVERIFY(!today.isEmpty());
    // The count covers all matches, not just this page; the two agree only while today's sales fit
    // on one page.
    QCOMPARE(reply["count"].get<qint64>(), today.size());
    QCOMPARE(reply["has_more"], Json(false));
    QCOMPARE(reply["per_page"], Json(50));
    QVERIFY(!reply.contains("by_method"));  // only with the summary
    // Voided sales are listed and counted but add nothing to the value.
    qint64 value = 0;
    for (const SaleSummary& s : today)
      if (s.status != "voided") value += s.total;
    QCOMPARE(reply["value"].get<qint64>(), value);
    // Newest first.
    for (int i = 1; i < today.size(); ++i) QVERIFY(today[i - 1].createdAt >= today[i].createdAt);
    QVERIFY(reply["cashiers"].size() >= 2);
  }

  void pagesCoverEverySaleOnce() {
    SalesQuery q;
    const Json first = get(q);
    const qint64 count = first["count"].get<qint64>();
    QCOMPARE(count, server->ledger().sales.size());
    QSet<qint64> ids;
    // Only a page with another after it must be full; the last may be shorter. A sale skipped
    // between pages would leave the set of ids smaller than the count.
    for (q.page = 1;; ++q.page) {
      const Json reply = get(q);
      for (const SaleSummary& s : rows(reply)) ids.insert(s.id);
      if (reply["has_more"] != Json(true)) break;
      QCOMPARE(reply["items"].size(), 50u);
    }
    QCOMPARE(ids.size(), count);
  }

  // Each name selects both the query and the check in the test below, so a new row needs a branch
  // in both places.
  void filters_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("voided") << "voided";
    QTest::newRow("pending") << "pending";
    QTest::newRow("returns") << "returns";
    QTest::newRow("mpesa") << "mpesa";
    QTest::newRow("cashier") << "cashier";
    QTest::newRow("amounts") << "amounts";
    QTest::newRow("highest") << "highest";
    QTest::newRow("oldest") << "oldest";
  }
  void filters() {
    QFETCH(QString, what);
    SalesQuery q;
    q.perPage = 500;
    if (what == "voided") q.status = "voided";
    if (what == "pending") q.status = "pending_verification";
    if (what == "returns") q.status = "returns";
    if (what == "mpesa") q.method = "mpesa_manual";
    if (what == "cashier") q.cashier = 2;
    // Both limits are inclusive.
    if (what == "amounts") q.minTotal = 2000, q.maxTotal = 5000;
    if (what == "highest") q.sort = "highest";
    if (what == "oldest") q.sort = "oldest";
    const QList<SaleSummary> got = rows(get(q));
    // Without this an empty reply would pass, as the loop would check nothing.
    QVERIFY(!got.isEmpty());
    for (int i = 0; i < got.size(); ++i) {
      const SaleSummary& s = got[i];
      if (what == "voided") QCOMPARE(s.status, QString("voided"));
      if (what == "pending") QCOMPARE(s.status, QString("pending_verification"));
      if (what == "returns") QVERIFY(s.returnsCount > 0);
      if (what == "mpesa") QVERIFY(s.methods.contains("mpesa_manual"));
      if (what == "cashier") QCOMPARE(s.cashier, QString("Brian Otieno"));
      if (what == "amounts") QVERIFY(s.total >= 2000 && s.total <= 5000);
      if (what == "highest" && i > 0) QVERIFY(got[i - 1].total >= s.total);
      if (what == "oldest" && i > 0) QVERIFY(got[i - 1].createdAt <= s.createdAt);
    }
  }

  void searchFindsASaleByNumberOrPhone() {
    const SaleDetail some = SaleDetail::fromJson(server->ledger().sales[10]);
    SalesQuery q;
    // Lower case and padded, to show that neither hinders the match.
    q.search = " " + json::readText(some.sale, "sale_no").toLower() + " ";
    QList<SaleSummary> got = rows(get(q));
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].id, 11);
    // The start of a phone number is enough to find its sales.
    q.search = "0722 418";
    got = rows(get(q));
    QVERIFY(!got.isEmpty());
    for (const SaleSummary& s : got) QCOMPARE(s.customerPhone, QString("0722 418 903"));
  }

  void summaryForTheExport() {
    SalesQuery q;
    q.perPage = 500;
    q.summary = true;
    const Json reply = get(q);
    QCOMPARE(reply["per_page"], Json(500));
    QVERIFY(reply["refunded"].get<qint64>() > 0);
    qint64 counted = 0;
    // The statuses must split the matches without gap or overlap, so their counts add up to the
    // total.
    for (const Json& s : reply["by_status"]) counted += s["count"].get<qint64>();
    QCOMPARE(counted, reply["count"].get<qint64>());
    QStringList methods;
    for (const Json& m : reply["by_method"]) methods << json::textForm(m["method"]);
    QCOMPARE(methods, QStringList({"cash", "mpesa_manual", "bank"}));
    q.page = 2;
    QVERIFY(!get(q).contains("by_method"));  // page 1 only
  }

  void saleDetailAndReport() {
    ApiOutcome one = awaitCall(api->sale(3));
    QVERIFY(one.reply);
    // The detail is the ledger entry as it stands, field for field.
    QCOMPARE(*one.reply, server->ledger().sales[2]);
    QCOMPARE(awaitCall(api->sale(99999)).status(), 404);

    ApiOutcome report = awaitCall(api->report());
    QVERIFY(report.reply);
    const SalesReport r = SalesReport::fromJson(*report.reply);
    QCOMPARE(r.branch, QString("Westlands"));
    // The report must agree with the history, so its figures are worked out again from today's
    // list without voided sales. Only the first page is read, which is enough for up to 50 sales.
    SalesQuery q;
    q.from = q.to = today();
    qint64 count = 0, value = 0;
    for (const SaleSummary& s : rows(get(q)))
      if (s.status != "voided") ++count, value += s.total;
    QCOMPARE(r.salesToday["count"].get<qint64>(), count);
    QCOMPARE(r.salesToday["value"].get<qint64>(), value);
    QVERIFY(r.lowStockLines > 0 && r.lowStockLines < 100);
    QVERIFY(!r.byMethod.isEmpty());
    // Takings are net of change: they add up to the value of the sales.
    qint64 taken = 0;
    for (const Json& m : r.byMethod) taken += m["value"].get<qint64>();
    QCOMPARE(taken, value);
  }

  void refusals() {
    SalesQuery q;
    // Dates have to be in ISO form; this client is signed in, so the date alone is refused.
    q.from = "07/03/2025";
    ApiOutcome bad = awaitCall(api->sales(q));
    QCOMPARE(bad.status(), 422);
    // A client that never signed in gets 401 for the history and the report alike.
    ApiClient stranger(server->origin());
    QCOMPARE(awaitCall(stranger.sales({})).status(), 401);
    QCOMPARE(awaitCall(stranger.report()).status(), 401);
  }
};

// Runs on a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestDemoSales)
#include "tst_demo_sales.moc"
