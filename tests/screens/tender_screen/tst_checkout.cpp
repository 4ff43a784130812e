// Recording a sale without widgets: the payload, the outbox entry written
// before anything is sent, the immediate send and what each answer does to
// the entry, the receipt, the print, and a sale that survives the till dying
// between the send and its answer.
#include <QTimer>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "receipt/receipt_layout.h"
#include "screens/tender_screen/checkout.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "support/fake_backoffice.h"
#include "support/fake_printer.h"
#include "support/printer_fakes.h"
#include "support/temp_store.h"
#include "sync_service/outbox_flush.h"
#include "util/money.h"

using Response = FakeBackOffice::Response;
using Kind = CheckoutRun::Result::Kind;

namespace {
// A fixed reference, so tests can compare the outbox's client id with it. Its first eight
// characters in capitals, 3F2B8C1E, are the sale number a receipt carries until the server has
// given one.
const QString kRef = QStringLiteral("3f2b8c1e-9a4d-4c7e-8f10-2b6d9e5a7c31");

CartLine line(qint64 id, const QString& name, qint64 qty, qint64 price, qint64 discount = 0,
              const QString& shade = {}) {
  CartLine l;
  l.product.id = id;
  l.product.name = name;
  l.product.price = price;
  if (!shade.isEmpty()) {
    Shade s;
    s.id = id * 10;
    s.name = shade;
    l.shade = s;
  }
  l.qty = qty;
  l.unitPrice = price;
  l.discount = discount;
  l.barcode = QStringLiteral("600%1").arg(id);
  return l;
}

// Lipstick 2 x 500 less 100, serum 1 x 300; 50 off the sale: 1,150.
SaleDraft draft(QList<Tender> paid = {{"cash", 1150, "", false}}) {
  SaleDraft s;
  s.items = {line(1, "Lipstick", 2, 500, 100, "Ruby"), line(2, "Serum", 1, 300)};
  s.paid = std::move(paid);
  // The totals are written by hand, not worked out from the items: 900 + 300 = 1,200, less 50. A
  // test that changes the items has to change these too, and the default cash tender covers the
  // total exactly.
  s.subtotal = 1200;
  s.discount = 50;
  s.total = 1150;
  s.customerName = QStringLiteral("Jane");
  s.customerPhone = QStringLiteral("0712 345 678");
  s.note = QStringLiteral("Gift");
  return s;
}

// What one run reported.
struct Seen {
  // Reports in the order they came: {true} once the entry is written, {true, false} when a refusal
  // has taken it out again, empty when it was never saved.
  QList<bool> queued;
  // Unset until the run reports its end; finished() polls it, and the tests that close the screen
  // or kill the client check that it stays unset.
  std::optional<CheckoutRun::Result> result;
  QList<ReceiptData> printed;
};

// What a test may vary about a run. `store` has no default and must be named; a null `api` gives a
// run with nothing to send through, and an unset `printError` means the fake print succeeds. Both
// pointers are borrowed and must outlive the run.
struct Setup {
  PosStore* store;
  ApiClient* api = nullptr;
  SaleDraft sale = draft();
  QString ref = kRef;
  std::optional<QString> printError = std::nullopt;
};

// Starts a run with a fake print and with callbacks that write into a shared Seen. The callbacks
// hold the shared pointer by value, so a report that comes late still has somewhere to go.
// `screen` is the run's context object: destroying it drops the report.
std::shared_ptr<Seen> start(const Setup& s, QObject* screen) {
  auto seen = std::make_shared<Seen>();
  // Copied out because the print runs later, when `s`, a temporary at the call sites, no longer
  // exists.
  const std::optional<QString> printError = s.printError;
  CheckoutRun::start(
      {.store = s.store,
       .api = s.api,
       .sale = s.sale,
       .saleRef = s.ref,
       .print =
           [seen, printError](PosStore&, const ReceiptData& r, QObject* context, PrintDone done) {
             seen->printed << r;
             // Answers from the event loop, not inside the print call. With `context` as the
             // timer's context, Qt drops the answer if that object is destroyed first.
             QTimer::singleShot(0, context, [done, printError] { done(printError); });
           }},
      screen,
      {.queued = [seen](bool q) { seen->queued << q; },
       .done = [seen](const CheckoutRun::Result& r) { seen->result = r; }});
  return seen;
}

// Runs the event loop until the result arrives and gives false after 5 seconds without one. The
// fake print's timer and the network answers need this loop to get anywhere.
bool finished(const std::shared_ptr<Seen>& seen) {
  return QTest::qWaitFor([&] { return seen->result.has_value(); }, 5000);
}

// One entry of the server's `results` array. Keys in `extra` are written last, so they replace
// `client_id` or `status` of the same name.
Json verdict(const QString& clientId, const QString& status, const Json& extra = Json::object()) {
  Json v{{"client_id", json::utf8(clientId)}, {"status", json::utf8(status)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
  return v;
}

// Keeps the order outbox() gives, so one comparison checks which entries are left and how they are
// ordered.
QStringList clientIds(const PosStore& store) {
  QStringList ids;
  for (const OutboxOp& op : store.outbox()) ids << op.clientId;
  return ids;
}
}  // namespace

// The tests share one fake server, but each opens its own TempStore, so no outbox entry passes
// from one test to the next. Since init() only calls clearRequests(), a test whose outcome depends
// on the server's answer sets that answer itself.
class TestCheckout : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  void init() { server_.clearRequests(); }

  void payloadKeysInOrder() {
    SaleDraft s = draft({{"cash", 1000, "", false},
                         {"mpesa_manual", 0, "", false},
                         {"mpesa_manual", 150, "  skl4abc123 ", false},
                         {"bank", 200, " ft12 ", false}});
    // Offline and an approval with a token together give the fullest payload, nine keys; without
    // the approval it has seven.
    s.offline = true;
    s.approval = ManagerApproval{7, "Wanjiru", QStringLiteral("tok-1")};
    const Json p = salePayload(s);
    QStringList keys;
    // Iterating gives the keys in the order the payload holds them, so comparing lists fails on a
    // moved key as well as on a missing or added one.
    for (auto it = p.begin(); it != p.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, (QStringList{"items", "tenders", "discount", "customer_name", "customer_phone",
                                "note", "offline", "discount_approver_id", "discount_approval"}));
    // Comparing the dumped text checks key names, their order and number against string types in
    // one go. Product and shade are joined into one name here, though the shade id is sent too.
    QCOMPARE(QString::fromStdString(p["items"][0].dump()),
             QStringLiteral(R"({"product_id":1,"shade_id":10,"name":"Lipstick — Ruby",)"
                            R"("barcode":"6001","qty":2,"unit_price":500,"discount":100})"));
    // Amount 0 is dropped; references trimmed and in capitals, none for cash.
    QCOMPARE(QString::fromStdString(p["tenders"].dump()),
             QStringLiteral(R"([{"method":"cash","amount":1000,"reference":""},)"
                            R"({"method":"mpesa_manual","amount":150,"reference":"SKL4ABC123"},)"
                            R"({"method":"bank","amount":200,"reference":"FT12"}])"));
    QCOMPARE(p["discount"], 50);
    QCOMPARE(p["customer_name"], "Jane");
    QCOMPARE(p["customer_phone"], "0712 345 678");
    QCOMPARE(p["note"], "Gift");
    QCOMPARE(p["offline"], true);
    QCOMPARE(p["discount_approver_id"], 7);
    QCOMPARE(p["discount_approval"], "tok-1");
    // The client id travels beside the payload, in the operation around it, as answers() checks.
    QVERIFY(!p.contains("total") && !p.contains("client_id") && !p.contains("created_at"));
  }

  // An approval without a token leaves out the approver's id as well: the two keys come together
  // or not at all.
  void approvalKeysOnlyWithAToken_data() {
    QTest::addColumn<bool>("approval");
    QTest::addColumn<bool>("token");
    QTest::newRow("none") << false << false;
    QTest::newRow("approval without a token") << true << false;
    QTest::newRow("with a token") << true << true;
  }
  void approvalKeysOnlyWithAToken() {
    QFETCH(bool, approval);
    QFETCH(bool, token);
    SaleDraft s = draft();
    if (approval)
      s.approval = ManagerApproval{3, "M", token ? std::optional<QString>("t") : std::nullopt};
    const Json p = salePayload(s);
    QCOMPARE(p.contains("discount_approver_id"), token);
    QCOMPARE(p.contains("discount_approval"), token);
    // Seven keys that are present either way, plus the two of the approval.
    QCOMPARE(p.size(), size_t(token ? 9 : 7));
  }

  // The rows show which parts the message takes on: the change only when there is some, the
  // printer hint only when none is set up. A print that failed adds no words of its own; the third
  // row has a printer and `printed` false, and only the sync part follows the sale number.
  void doneMessages_data() {
    QTest::addColumn<qint64>("change");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<bool>("printer");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("message");
    QTest::newRow("printed, with change")
        << 50ll << true << true << false
        << "Sale WL-1 recorded · give change " + money(50) + " · receipt printed";
    QTest::newRow("no printer") << 0ll << false << false << false
                                << "Sale WL-1 recorded · no printer set up (Ctrl+P)";
    QTest::newRow("printing failed, queued")
        << 0ll << false << true << true
        << "Sale WL-1 recorded · saved on this till, will sync automatically";
  }
  void doneMessages() {
    QFETCH(qint64, change);
    QFETCH(bool, printed);
    QFETCH(bool, printer);
    QFETCH(bool, offline);
    QFETCH(QString, message);
    ReceiptData r;
    r.saleNo = "WL-1";
    r.change = change;
    QCOMPARE(doneMessage(r, printed, printer, offline), message);
  }

  // An offline sale is queued and never sent; it is numbered by its reference.
  void offlineSaleIsQueuedNotSent() {
    TempStore t;
    // With a session and a client both there, the sale's offline flag alone is what holds the send
    // back.
    QVERIFY(t->setToken(QStringLiteral("tok")));
    ApiClient api(server_.origin());
    QObject screen;
    SaleDraft sale = draft();
    sale.offline = true;
    auto seen = start({.store = &t.store(), .api = &api, .sale = sale}, &screen);
    // On disk before anything else happens.
    QCOMPARE(clientIds(t.store()), QStringList{kRef});
    // Already reported when start() returns, before the event loop has run, unlike the result,
    // which has to be waited for.
    QCOMPARE(seen->queued, QList<bool>{true});
    QVERIFY(finished(seen));
    QCOMPARE(seen->result->kind, Kind::recorded);
    QVERIFY(!seen->result->accepted);
    QCOMPARE(seen->result->receipt->saleNo, QStringLiteral("3F2B8C1E"));
    QVERIFY(seen->result->receipt->offline);
    QCOMPARE(server_.requests().size(), 0);
    // A later flush sends what is stored here, so the entry must equal the payload built from the
    // draft, the offline flag included.
    QCOMPARE(t->outbox()[0].payload, salePayload(sale));
    QVERIFY(seen->printed.isEmpty());  // no printer set up
  }

  // The sale is not marked offline and a client is there; only the store lacks a token. The run
  // still finishes, and the entry waits in the outbox for a later flush.
  void withoutATokenNothingIsSent() {
    TempStore t;
    ApiClient api(server_.origin());
    QObject screen;
    auto seen = start({.store = &t.store(), .api = &api}, &screen);
    QVERIFY(finished(seen));
    QVERIFY(!seen->result->accepted);
    QCOMPARE(server_.requests().size(), 0);
    QCOMPARE(t->outbox().size(), 1);
  }

  // The answer to the immediate send, and what it leaves in the outbox.
  void answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("saleNo");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<QStringList>("outbox");
    // "other" is an entry that was in the outbox before the sale. `other` alone means that the
    // sale's entry has gone, `both` that it stays, behind the older one.
    const QStringList other{"other"};
    const QStringList both{"other", kRef};
    QTest::newRow("applied") << 200
                             << QByteArray(R"({"results":[{"client_id":")" + kRef.toUtf8() +
                                           R"(","status":"applied","result":{"sale_no":"WL-9",)"
                                           R"("change":50}}]})")
                             << true << "WL-9" << 50ll << other;
    // The verdict carries no client id and still counts for the sale. A sale number sent as the
    // number 12 becomes the text "12", and a missing change is 0.
    QTest::newRow("duplicate") << 200
                               << QByteArray(R"({"results":[{"status":"duplicate","result":)"
                                             R"({"sale_no":12}}]})")
                               << true << "12" << 0ll << other;
    // The verdict names another operation: the sale's own entry goes.
    QTest::newRow("verdict naming another client id")
        << 200 << QByteArray(R"({"results":[{"client_id":"other","status":"applied"}]})") << true
        << "3F2B8C1E" << 0ll << other;
    // An unreadable change counts as 0 and does not undo the acceptance: the server has the sale,
    // so the entry must not be sent again.
    QTest::newRow("a change that is not a number")
        << 200
        << QByteArray(R"({"results":[{"status":"applied","result":{"sale_no":"WL-3",)"
                      R"("change":"lots"}}]})")
        << true << "WL-3" << 0ll << other;
    // From this row on the answer holds no usable verdict, so nobody knows whether the server took
    // the sale. The entry stays to be sent again under the same client id, and the receipt falls
    // back to the reference for its number.
    QTest::newRow("results empty")
        << 200 << QByteArray(R"({"results":[]})") << false << "3F2B8C1E" << 0ll << both;
    QTest::newRow("no results") << 200 << QByteArray(R"({"ok":true})") << false << "3F2B8C1E" << 0ll
                                << both;
    QTest::newRow("a verdict that is not an object")
        << 200 << QByteArray(R"({"results":["applied"]})") << false << "3F2B8C1E" << 0ll << both;
    QTest::newRow("server error") << 503 << QByteArray(R"({"error":"busy"})") << false << "3F2B8C1E"
                                  << 0ll << both;
    QTest::newRow("expired session")
        << 401 << QByteArray(R"({"error":"expired"})") << false << "3F2B8C1E" << 0ll << both;
  }
  void answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(QString, saleNo);
    QFETCH(qint64, change);
    QFETCH(QStringList, outbox);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    // An older entry goes in first, to show that the immediate send carries the new sale only and
    // leaves the rest of the outbox alone.
    QVERIFY(t->addOperation(Json{{"items", Json::array()}}, "other"));
    server_.on("POST", "/api/v1/pos/sync", Response::raw(status, "application/json", reply));
    ApiClient api(server_.origin());
    api.setToken(QStringLiteral("tok"));
    QObject screen;
    SaleDraft sale = draft({{"cash", 1150, "", false}});
    auto seen = start({.store = &t.store(), .api = &api, .sale = sale}, &screen);
    QVERIFY(finished(seen));
    QCOMPARE(seen->result->kind, Kind::recorded);
    QCOMPARE(seen->result->accepted, accepted);
    QCOMPARE(seen->result->receipt->saleNo, saleNo);
    QCOMPARE(seen->result->receipt->change, change);
    QCOMPARE(seen->result->receipt->offline, !accepted);
    QCOMPARE(clientIds(t.store()), outbox);
    // An accepted sale brings no second report, although its entry has gone; it is a refusal that
    // adds `false`.
    QCOMPARE(seen->queued, QList<bool>{true});
    // The one operation, as the flush would send it.
    QCOMPARE(server_.requests().size(), 1);
    const Json body = server_.requests()[0].json();
    QCOMPARE(body["operations"].size(), size_t(1));
    QCOMPARE(body["operations"][0]["client_id"], json::utf8(kRef));
    QCOMPARE(body["operations"][0]["kind"], "sale");
    QCOMPARE(body["operations"][0]["payload"], salePayload(sale));
    QVERIFY(!body["operations"][0].contains("created_at"));
  }

  // With a session but no server: queued; the payload records the register's
  // flag, the receipt that the sale waits on the till.
  void unreachableServerLeavesTheSaleQueued() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // without leaving the machine.
    ApiClient api(QStringLiteral("http://127.0.0.1:1"));
    QObject screen;
    auto seen = start({.store = &t.store(), .api = &api}, &screen);
    QVERIFY(finished(seen));
    QVERIFY(!seen->result->accepted);
    QVERIFY(seen->result->receipt->offline);
    QCOMPARE(t->outbox().size(), 1);
    QCOMPARE(t->outbox()[0].payload["offline"], false);
  }

  // A verdict that is an object but neither applied nor a duplicate refuses the sale, even with no
  // status at all, whereas answers() shows one that is not an object leaving the sale queued. The
  // reason is the `error` value as text, so 7 becomes "7".
  void refusalTakesTheSaleOut_data() {
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::newRow("with a reason")
        << QByteArray(R"({"status":"rejected","error":"Serum is out of stock"})")
        << "Serum is out of stock";
    QTest::newRow("without one") << QByteArray(R"({"status":"conflict"})") << "unknown reason";
    QTest::newRow("no status at all") << QByteArray(R"({"error":7})") << "7";
  }
  void refusalTakesTheSaleOut() {
    QFETCH(QByteArray, verdict);
    QFETCH(QString, reason);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    server_.on("POST", "/api/v1/pos/sync",
               Response::raw(200, "application/json", R"({"results":[)" + verdict + "]}"));
    ApiClient api(server_.origin());
    QObject screen;
    auto seen = start({.store = &t.store(), .api = &api}, &screen);
    QVERIFY(finished(seen));
    QCOMPARE(seen->result->kind, Kind::refused);
    QCOMPARE(seen->result->refusal, reason);
    // A refused sale has no receipt, so `receipt` must not be read before `kind` is known.
    QVERIFY(!seen->result->receipt);
    QVERIFY(t->outbox().isEmpty());
    QCOMPARE(seen->queued, (QList<bool>{true, false}));
    QVERIFY(seen->printed.isEmpty());
  }

  // Nothing is reported recorded, sent or printed unless the entry is on disk.
  void aSaleThatCannotBeSavedIsNotRecorded() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    // A printer is set up so that the empty `printed` below proves the run held the print back,
    // and not that there was nowhere to print.
    QVERIFY(t->setPrinterAddress(QStringLiteral("192.168.1.40")));
    ApiClient api(server_.origin());
    QObject screen;
    // Makes the store's writes fail from here on, so it has to follow the token and the printer
    // address, which must be saved. -1 lifts it again.
    t.failWritesAfter(0);
    auto seen = start({.store = &t.store(), .api = &api}, &screen);
    QVERIFY(!seen->result);  // never inside the call
    QVERIFY(finished(seen));
    QCOMPARE(seen->result->kind, Kind::notSaved);
    QVERIFY(seen->queued.isEmpty());
    QVERIFY(seen->printed.isEmpty());
    // Gives a request sent by mistake time to reach the server before the count is read.
    QTest::qWait(50);
    QCOMPARE(server_.requests().size(), 0);
    t.failWritesAfter(-1);
    // Reads the outbox from disk again, so that an entry left behind by the failed write would
    // show.
    t.reopen();
    QVERIFY(t->outbox().isEmpty());
  }

  void printingWhenAPrinterIsSetUp_data() {
    QTest::addColumn<bool>("printer");
    QTest::addColumn<QString>("error");  // empty: printed
    QTest::newRow("no printer") << false << "";
    QTest::newRow("printed") << true << "";
    QTest::newRow("print failed") << true << "Cannot reach the printer: Cannot connect to x:9100";
  }
  void printingWhenAPrinterIsSetUp() {
    QFETCH(bool, printer);
    QFETCH(QString, error);
    TempStore t;
    if (printer) QVERIFY(t->setPrinterAddress(QStringLiteral("192.168.1.40")));
    QObject screen;
    auto seen = start(
        {.store = &t.store(), .printError = error.isEmpty() ? std::nullopt : std::optional(error)},
        &screen);
    QVERIFY(finished(seen));
    QCOMPARE(seen->printed.size(), printer ? 1 : 0);
    if (printer) QCOMPARE(seen->printed[0], *seen->result->receipt);
    // With no printer set up `printed` is false and there is no error either, which tells that
    // case apart from a print that failed.
    QCOMPARE(seen->result->printed, printer && error.isEmpty());
    QCOMPARE(seen->result->printError.value_or(QString()), error);
  }

  // Without a print of its own the run prints on the till's printer service:
  // the receipt arrives at the network printer as its ticket.
  void theTillsPrinterPrintsTheReceipt() {
    TempStore t;
    FakePrinter printer;
    QVERIFY(t->setPrinterType(QStringLiteral("network")));
    QVERIFY(t->setPrinterAddress(printer.host()));
    QVERIFY(t->setPrinterPort(printer.port()));
    const quint16 port = printer.port();
    PrinterManager::setFactoryForTests([port] { return loopbackManager(loopbackNetwork(port)); });
    QObject screen;
    auto seen = std::make_shared<Seen>();
    // No `queued` callback is given either; the run has to work without one.
    CheckoutRun::start({.store = &t.store(), .sale = draft(), .saleRef = kRef}, &screen,
                       {.done = [seen](const CheckoutRun::Result& r) { seen->result = r; }});
    QVERIFY(finished(seen));
    // Put back before the checks below: a failing QVERIFY returns at once and would leave the
    // loopback printer in place for the tests that follow.
    PrinterManager::setFactoryForTests({});
    QVERIFY(seen->result->printed);
    QVERIFY(!seen->result->printError);
    QVERIFY(printer.waitForJobs(1));
    // The ticket is laid out again from the reported receipt, so the job must hold that receipt
    // and nothing more than two leading bytes.
    QCOMPARE(printer.jobs()[0].bytes,
             QByteArray("\x1b@", 2) + ReceiptLayout::ticket(*seen->result->receipt, "58").bytes());
  }

  // The screen has gone: the server's verdict still takes the entry out,
  // only the report is dropped.
  void theVerdictCountsAfterTheScreenHasClosed() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    server_.on("POST", "/api/v1/pos/sync",
               Response::json(200, {{"results", {verdict(kRef, "applied")}}}));
    ApiClient api(server_.origin());
    auto screen = std::make_unique<QObject>();
    auto seen = start({.store = &t.store(), .api = &api}, screen.get());
    // Destroyed before the event loop has run again, so the answer cannot have been handled yet.
    screen.reset();
    QVERIFY(server_.waitForRequests(1));
    QVERIFY(QTest::qWaitFor([&] { return t->outbox().isEmpty(); }));
    // The entry has gone by now; the extra wait lets a late report show itself before its absence
    // is checked.
    QTest::qWait(20);
    QVERIFY(!seen->result);
  }

  // The till dies after the sale is on disk and before the answer is
  // handled: after a restart the same sale goes out under the same client
  // id, the server calls it a duplicate, and it leaves the outbox.
  void aSaleSurvivesTheTillDying() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    // A server of its own, because the handler refers to the local `syncs` and must not outlive
    // this function.
    FakeBackOffice server;
    int syncs = 0;
    server.setHandler([&](const FakeBackOffice::Request& r) {
      if (r.path() != "/api/v1/pos/sync") return Response::json(404, {{"error", "Not found"}});
      // The first answer never reaches the till; the server took the sale.
      if (++syncs == 1) {
        Response slow = Response::json(200, {{"results", {verdict(kRef, "applied")}}});
        slow.headDelayMs = 3000;
        return slow;
      }
      return Response::json(200, {{"results", {verdict(kRef, "duplicate")}}});
    });
    // Made with new so that it can be deleted while its request is still waiting; 3 seconds of
    // delay leave ample time for that.
    auto* api = new ApiClient(server.origin());
    QObject screen;
    auto seen = start({.store = &t.store(), .api = api}, &screen);
    QCOMPARE(seen->queued, QList<bool>{true});
    QVERIFY(server.waitForRequests(1));
    // Killed: the client and everything waiting on it are gone, the store
    // was never closed.
    delete api;

    // The restart reads the same file; the system let go of the dead
    // till's lock.
    t.dropLock();
    // The new store gets the same key file as well as the same database, since it has to read what
    // the first one protected.
    PosStore restarted(std::make_unique<SqliteKeyValueStore>(t.dbPath()),
                       std::make_unique<KeyFileDataProtector>(t.keyPath()));
    QVERIFY(restarted.init());
    QCOMPARE(clientIds(restarted), QStringList{kRef});
    QCOMPARE(restarted.outbox()[0].payload, salePayload(draft()));

    ApiClient again(server.origin());
    // The token comes from the reopened store, not from a literal, so the flush also depends on
    // the session having survived.
    again.setToken(restarted.token());
    QObject context;
    std::optional<SyncOutcome> outcome;
    flushOutbox(restarted, again, &context, [&](const SyncOutcome& o) { outcome = o; });
    QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    // A duplicate counts as synced: the server already has the sale, and the entry can go.
    QCOMPARE(outcome->synced, qint64(1));
    QVERIFY(restarted.outbox().isEmpty());
    // One send before the till died and one after it. More would mean that the flush had repeated
    // itself.
    QCOMPARE(syncs, 2);
    const Json body = server.requests().last().json();
    QCOMPARE(body["operations"][0]["client_id"], json::utf8(kRef));
    QVERIFY(!seen->result);
  }
};

QTEST_MAIN(TestCheckout)
#include "tst_checkout.moc"
