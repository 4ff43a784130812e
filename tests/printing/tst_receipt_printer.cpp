/*
 * Checks the receipt printer, which reads the saved printer from the store, connects, prints,
 * disconnects and reports at most one error text. Tests that care about bytes use a listener on
 * loopback; the others use a scripted manager that logs its calls and can fail or answer late on
 * request. Each test has its own temporary store, and most start a job through a helper that
 * returns a shared outcome and then wait in the event loop. The clock source and the manager
 * factory are global, so they are put back after each test.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <stdexcept>

#include "models/sales.h"
#include "printing/receipt_printer.h"
#include "receipt/receipt_layout.h"
#include "support/fake_printer.h"
#include "support/printer_fakes.h"
#include "support/temp_store.h"
#include "util/clock.h"

namespace {

// An empty error means success only once the count is above zero; before that it just means that
// nothing has answered.
struct Outcome {
  int calls = 0;
  std::optional<QString> error;
};

// Starts a job and returns where its result lands.
std::shared_ptr<Outcome> watchJob(const std::function<void(PrintDone)>& start) {
  // The outcome is shared with the callback, so an answer that comes after the test has moved on
  // does not write to a dead object.
  auto out = std::make_shared<Outcome>();
  start([out](const std::optional<QString>& error) {
    ++out->calls;
    out->error = error;
  });
  return out;
}

// Keeps the event loop running, which the sockets and timers of a job need to make progress.
// Returns false if no answer came in time.
bool waitFor(const std::shared_ptr<Outcome>& out, int timeoutMs = 5000) {
  return QTest::qWaitFor([&] { return out->calls > 0; }, timeoutMs);
}

// The contents are fixed, so a test can print one sale and build the expected bytes from a second
// call. The amounts agree: 2 x 1450 = 2900, paid with 3000, leaves 100 in change.
ReceiptData sale(const QString& saleNo = QStringLiteral("S-1042")) {
  ReceiptData r;
  r.brand = QStringLiteral("GLOW BEAUTY");
  r.branch = QStringLiteral("Westlands");
  r.saleNo = saleNo;
  r.createdAt = QStringLiteral("2026-03-05 10:24:00");
  r.cashier = QStringLiteral("Amina");
  r.items = {{QStringLiteral("Velvet Matte Lipstick \u2014 Ruby"), 2, 1450, 2900}};
  r.subtotal = 2900;
  r.total = 2900;
  r.tenders = {{QStringLiteral("cash"), 3000, std::nullopt, QStringLiteral("confirmed")}};
  r.change = 100;
  r.footer = QStringLiteral("Thank you");
  return r;
}

// A check that fails in here marks the test as failed but returns only from this helper, not from
// the test that called it.
void saveNetwork(PosStore& store, const QString& host, quint16 port) {
  QVERIFY(store.setPrinterType(QStringLiteral("network")));
  QVERIFY(store.setPrinterAddress(host));
  QVERIFY(store.setPrinterPort(port));
}

// A port on 127.0.0.1 that nobody listens on.
quint16 closedPort() {
  // Port 0 lets the system pick a free port. Closing the listener gives it up again, so a
  // connection to it is refused at once.
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  // Read before closing, because a server that is not listening reports port 0.
  const quint16 port = s.serverPort();
  s.close();
  return port;
}

// Sent by the transport once for each connection. A ticket's bytes begin with the same command, so
// a job starts with it twice: 1b 40 from connecting, then 1b 40 1b 74 10 from the ticket.
const QByteArray kInit("\x1b@", 2);

}  // namespace

class TestReceiptPrinter : public QObject {
  Q_OBJECT

 private slots:
  // Holds the time still, so that anything taken from the clock is the same when the job prints
  // and when the test builds the expected ticket.
  void init() {
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  }
  // Qt Test calls this after each test and each data row, also when one has failed, so a fixed
  // clock or a loopback factory does not reach the next test.
  void cleanup() {
    Clock::setSourceForTests({});
    PrinterManager::setFactoryForTests({});
  }

  void theNetworkPrinterGetsExactlyTheTicket() {
    TempStore t;
    FakePrinter printer;
    QVERIFY(printer.isListening());
    saveNetwork(t.store(), printer.host(), printer.port());
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(printer.port())));
    const ReceiptData receipt = sale();
    auto out = watchJob([&](PrintDone d) { p.print(receipt, d); });
    QCOMPARE(out->calls, 0);  // never inside the call
    QVERIFY(waitFor(out));
    QCOMPARE(out->error, std::nullopt);
    QVERIFY(printer.waitForJobs(1));
    QCOMPARE(printer.connections(), 1);
    // The initialise command on connecting, then the ticket's own bytes.
    QCOMPARE(printer.jobs()[0].bytes, kInit + ReceiptLayout::ticket(receipt, "58").bytes());
  }

  // One printer object serves both jobs while the setting changes between them, so a width
  // remembered from construction would show up in the second job. The first job runs on the
  // store's initial setting, which prints as 58. Each successful job ends its connection and so
  // counts as a job of its own.
  void paperIsReadAtEachJob() {
    TempStore t;
    FakePrinter printer;
    saveNetwork(t.store(), printer.host(), printer.port());
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(printer.port())));
    auto first = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(first));
    QVERIFY(t->setPaperSize(QStringLiteral("80")));
    auto second = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(second));
    QCOMPARE(first->error, std::nullopt);
    QCOMPARE(second->error, std::nullopt);
    QVERIFY(printer.waitForJobs(2));
    QCOMPARE(printer.jobs()[0].bytes, kInit + ReceiptLayout::ticket(sale(), "58").bytes());
    QCOMPARE(printer.jobs()[1].bytes, kInit + ReceiptLayout::ticket(sale(), "80").bytes());
  }

  void theTillReportPrintsItsTicket() {
    TempStore t;
    FakePrinter printer;
    saveNetwork(t.store(), printer.host(), printer.port());
    QVERIFY(t->setPaperSize(QStringLiteral("80")));
    SalesReport report;
    report.branch = QStringLiteral("Westlands");
    report.salesToday = Json{{"value", 12500}, {"count", 7}};
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(printer.port())));
    // Only the cashier and the till name are passed here. The paper width in the expected ticket
    // comes from the store.
    auto out = watchJob([&](PrintDone d) { p.printReport(report, "Amina", "Counter 2", d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->error, std::nullopt);
    QVERIFY(printer.waitForJobs(1));
    QCOMPARE(printer.jobs()[0].bytes,
             kInit + ReceiptLayout::reportTicket(report, "Amina", "80", "Counter 2").bytes());
  }

  // The bytes hidden in the text lose their control characters on the way, so what is left prints
  // as ordinary letters. The literal for the name has a zero in the middle; QStringLiteral takes
  // its length from the whole literal, so the text does not end there.
  void textFromOutsideNeverReachesThePrinterAsCommands() {
    TempStore t;
    FakePrinter printer;
    saveNetwork(t.store(), printer.host(), printer.port());
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(printer.port())));
    ReceiptData r = sale();
    // A customer name and a footer carrying a cut and a cash-drawer kick.
    r.customerName = QStringLiteral("Jane\x1dVA\x03\x1bp\x00\x19\xfa");
    r.footer = QStringLiteral(
        "Bye\x1d"
        "V\x41\x03");
    auto out = watchJob([&](PrintDone d) { p.print(r, d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->error, std::nullopt);
    QVERIFY(printer.waitForJobs(1));
    const QByteArray bytes = printer.jobs()[0].bytes;
    // The name and the footer each carry this pair as well, so unfiltered text would make the
    // count 3.
    QCOMPARE(bytes.count(QByteArray("\x1dV", 2)), 1);  // the ticket's own cut only
    QVERIFY(!bytes.contains(QByteArray("\x1bp", 2)));
  }

  // The error text has two parts: a lead that depends on the kind of failure, and the transport's
  // own message with the host and port.
  void aRefusedConnectionSaysWhere() {
    TempStore t;
    const quint16 port = closedPort();
    saveNetwork(t.store(), QStringLiteral("127.0.0.1"), port);
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(port)));
    auto out = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->error,
             QStringLiteral("Cannot reach the printer: Cannot connect to 127.0.0.1:%1").arg(port));
  }

  void aPrinterThatNeverAnswersTimesOut() {
    // A listener that takes no more connections: the kernel drops new ones
    // once its queue is full, so the till's connection attempt hangs.
    QTcpServer full;
    // The queue size has to be set before listening starts; later changes have no effect on the
    // open socket.
    full.setListenBacklogSize(1);
    QVERIFY(full.listen(QHostAddress::LocalHost, 0));
    // Without this Qt would take connections off the queue as soon as the event loop runs, and the
    // queue would never stay full.
    full.pauseAccepting();
    const quint16 port = full.serverPort();
    QList<QTcpSocket*> fillers;
    // More attempts than a queue of one should hold. The sockets belong to the server and are
    // deleted with it at the end of the test.
    for (int i = 0; i < 4; ++i) {
      auto* s = new QTcpSocket(&full);
      s->connectToHost(QHostAddress::LocalHost, port);
      fillers.append(s);
    }
    // Gives the fillers time to take the places in the queue before the till tries to connect.
    QTest::qWait(100);
    TempStore t;
    saveNetwork(t.store(), QStringLiteral("127.0.0.1"), port);
    NetworkTransport::Options options = loopbackNetwork(port);
    options.connectTimeoutMs = 300;
    ReceiptPrinter p(t.store(), loopbackManager(options));
    QElapsedTimer clock;
    clock.start();
    auto out = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(out));
    // How a full queue behaves depends on the system. Where it refuses, there is no time-out to
    // observe, so the test is skipped and not failed.
    if (out->error && out->error->contains(QStringLiteral("Cannot connect")))
      QSKIP("this system refuses instead of dropping connections to a full listener");
    QCOMPARE(
        out->error,
        QStringLiteral("Cannot reach the printer: Connection to 127.0.0.1:%1 timed out").arg(port));
    // Slightly below the 300 ms set above, to allow for a timer that fires a little early. A
    // quicker answer could not have come from the time-out.
    QVERIFY(clock.elapsed() >= 250);
  }

  void noSavedPrinter_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("never set") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
  }
  // A null address leaves the setting untouched, while the other row stores three blanks. Both
  // must count as no printer at all, and the job must still answer, with the fixed text.
  void noSavedPrinter() {
    QFETCH(QString, address);
    TempStore t;
    QVERIFY(t->setPrinterType(QStringLiteral("network")));
    if (!address.isNull()) QVERIFY(t->setPrinterAddress(address));
    // The manager is handed over to the printer, so the shared log is the test's only way to see
    // what was asked of it.
    auto log = std::make_shared<ScriptedPrinterManager::Log>();
    ReceiptPrinter p(t.store(), std::make_unique<ScriptedPrinterManager>(log));
    QCOMPARE(p.saved(), std::nullopt);
    auto out = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->error, ReceiptPrinter::kNoPrinterText);
    QCOMPARE(out->error, QStringLiteral("No receipt printer selected. Open the printer settings "
                                        "first."));
    // Nothing reached for the printer.
    QVERIFY(log->connects.isEmpty());
    QCOMPARE(log->prints, 0);
  }

  void aDroppedConnectionIsMadeAgain() {
    TempStore t;
    FakePrinter printer;
    saveNetwork(t.store(), printer.host(), printer.port());
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(printer.port())));
    // A job that fails after connecting keeps its connection.
    auto failed = watchJob([&](PrintDone d) {
      // Goes below the public print call to supply a layout step that throws. The exception must
      // not escape into the event loop: its text becomes the job's error, and the connection stays
      // open.
      p._send([](const QString&) -> EscPosTicket { throw std::runtime_error("layout broke"); }, d);
    });
    QVERIFY(waitFor(failed));
    QCOMPARE(failed->error, QStringLiteral("Print failed: layout broke"));
    QVERIFY(printer.waitForConnections(1));
    // Connecting and the arrival of the first bytes are separate events on the listener's side, so
    // the bytes are waited for. They are the initialise command alone, since no ticket was ever
    // made.
    QTRY_COMPARE(printer.jobs()[0].bytes, kInit);
    QVERIFY(!printer.jobs()[0].ended);

    // The printer drops it; the next job must not write into the dead link.
    printer.dropConnections();
    QVERIFY(printer.waitForJobs(1));
    // Lets the till's own socket notice the closed link. The next job then has to find the
    // connection gone and make a second one.
    QTest::qWait(30);
    auto next = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(next));
    QCOMPARE(next->error, std::nullopt);
    QVERIFY(printer.waitForJobs(2));
    QCOMPARE(printer.connections(), 2);
    QCOMPARE(printer.jobs()[1].bytes, kInit + ReceiptLayout::ticket(sale(), "58").bytes());
  }

  // The counterpart of the dropped connection: the link left by the failed job is still up, so the
  // next job uses it. The initialise command must therefore appear once, and the successful job
  // then disconnects, which completes the listener's single job.
  void aLiveConnectionIsKeptForTheSamePrinter() {
    TempStore t;
    FakePrinter printer;
    saveNetwork(t.store(), printer.host(), printer.port());
    ReceiptPrinter p(t.store(), loopbackManager(loopbackNetwork(printer.port())));
    auto failed = watchJob([&](PrintDone d) {
      p._send([](const QString&) -> EscPosTicket { throw std::runtime_error("no"); }, d);
    });
    QVERIFY(waitFor(failed));
    auto next = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(next));
    QCOMPARE(next->error, std::nullopt);
    QVERIFY(printer.waitForJobs(1));
    // One connection: initialised once, then the ticket.
    QCOMPARE(printer.connections(), 1);
    QCOMPARE(printer.jobs()[0].bytes, kInit + ReceiptLayout::ticket(sale(), "58").bytes());
  }

  // A missing type means USB, while a type that is not known, such as "serial", means Bluetooth.
  // An empty name is replaced by a general one for the kind; a saved name is kept even when the
  // type is unknown.
  void savedPrinterBecomesTheDevice_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shownAs");
    QTest::newRow("network, no name") << "network"
                                      << "" << int(PrinterKind::Network) << "Network printer";
    QTest::newRow("ble") << "ble"
                         << "" << int(PrinterKind::Ble) << "BLE printer";
    QTest::newRow("bluetooth") << "bluetooth"
                               << "" << int(PrinterKind::Bluetooth) << "Bluetooth printer";
    QTest::newRow("other text") << "serial"
                                << "Counter" << int(PrinterKind::Bluetooth) << "Counter";
    QTest::newRow("unset") << QString() << "" << int(PrinterKind::Usb) << "USB printer";
    QTest::newRow("usb, named") << "usb"
                                << "EPSON TM-T20" << int(PrinterKind::Usb) << "EPSON TM-T20";
  }
  void savedPrinterBecomesTheDevice() {
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, shownAs);
    TempStore t;
    // The null row skips the call, so the type is truly unset there and not stored as empty text.
    if (!type.isNull()) QVERIFY(t->setPrinterType(type));
    QVERIFY(t->setPrinterName(name));
    QVERIFY(t->setPrinterAddress(QStringLiteral("  AA:BB:CC:DD:EE:FF ")));
    QVERIFY(t->setPrinterPort(9101));
    auto log = std::make_shared<ScriptedPrinterManager::Log>();
    ReceiptPrinter p(t.store(), std::make_unique<ScriptedPrinterManager>(log));
    auto out = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->error, std::nullopt);
    QCOMPARE(log->connects.size(), 1);
    const PrinterDevice device = log->connects[0];
    QCOMPARE(int(device.kind), kind);
    QCOMPARE(device.name, shownAs);
    // The address was saved with blanks around it and must arrive without them. The port is passed
    // on for each kind, not just for network printers.
    QCOMPARE(device.address, QStringLiteral("AA:BB:CC:DD:EE:FF"));
    QCOMPARE(device.port, quint16(9101));
    // Connect, print, disconnect.
    QCOMPARE(log->prints, 1);
    QCOMPARE(log->disconnects, 1);
  }

  // All rows share one message, so only the lead differs. Write and state failures share theirs;
  // permission and connection failures each have their own.
  void failuresBecomeOneText_data() {
    QTest::addColumn<bool>("atConnect");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    using K = PrinterFailure::Kind;
    QTest::newRow("permission") << true << int(K::Permission)
                                << "Printer permission denied: Bluetooth permissions were denied";
    QTest::newRow("connection") << true << int(K::Connection)
                                << "Cannot reach the printer: Bluetooth permissions were denied";
    QTest::newRow("write") << false << int(K::Write)
                           << "Print failed: Bluetooth permissions were denied";
    QTest::newRow("state") << false << int(K::State)
                           << "Print failed: Bluetooth permissions were denied";
  }
  void failuresBecomeOneText() {
    QFETCH(bool, atConnect);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    TempStore t;
    QVERIFY(t->setPrinterAddress(QStringLiteral("lp0")));
    auto log = std::make_shared<ScriptedPrinterManager::Log>();
    // Shared with the manager, so it can still be filled in after this line, but before the job
    // starts. A failure set here is the answer to that step.
    auto script = std::make_shared<ScriptedPrinterManager::Script>();
    const PrinterFailure failure{PrinterFailure::Kind(kind),
                                 QStringLiteral("Bluetooth permissions were denied")};
    (atConnect ? script->connect : script->print) = failure;
    ReceiptPrinter p(t.store(), std::make_unique<ScriptedPrinterManager>(log, script));
    auto out = watchJob([&](PrintDone d) { p.print(sale(), d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->calls, 1);
    QCOMPARE(out->error, expected);
    // A failed job does not disconnect.
    QCOMPARE(log->disconnects, 0);
    // A failed connection ends the job before the print step, so the count stays 0 there and is 1
    // when the print itself fails.
    QCOMPARE(log->prints, atConnect ? 0 : 1);
  }

  void aDisposedPrinterCallsNothingBack() {
    TempStore t;
    QVERIFY(t->setPrinterAddress(QStringLiteral("lp0")));
    auto log = std::make_shared<ScriptedPrinterManager::Log>();
    auto script = std::make_shared<ScriptedPrinterManager::Script>();
    // The delay leaves a gap between the request and its answer, and the printer is disposed of
    // inside that gap.
    script->delayMs = 20;
    ReceiptPrinter p(t.store(), std::make_unique<ScriptedPrinterManager>(log, script));
    auto out = watchJob([&](PrintDone d) { p.print(sale(), d); });
    p.dispose();
    QVERIFY(log->destroyed);
    // Three times the scripted delay, so an answer that was still on its way would have come by
    // now.
    QTest::qWait(60);
    QCOMPARE(out->calls, 0);
  }

  void aJobOfItsOwnOutlivesTheScreenThatAsked() {
    TempStore t;
    FakePrinter printer;
    saveNetwork(t.store(), printer.host(), printer.port());
    const quint16 port = printer.port();
    // A job of its own builds its manager through the factory, so this is the only way to point it
    // at the listener. The port is captured by value.
    PrinterManager::setFactoryForTests([port] { return loopbackManager(loopbackNetwork(port)); });
    auto screen = std::make_unique<QObject>();
    int calls = 0;
    ReceiptPrinter::printOnce(t.store(), sale(), screen.get(),
                              [&calls](const std::optional<QString>&) { ++calls; });
    // The screen goes away before the event loop has run again. It only decides whether the
    // callback is still called; the job does not belong to it.
    screen.reset();
    // The job still prints; nobody is told.
    QVERIFY(printer.waitForJobs(1));
    QCOMPARE(printer.jobs()[0].bytes, kInit + ReceiptLayout::ticket(sale(), "58").bytes());
    QTest::qWait(30);
    QCOMPARE(calls, 0);

    // Without a context the caller always hears back.
    auto out =
        watchJob([&](PrintDone d) { ReceiptPrinter::printOnce(t.store(), sale(), nullptr, d); });
    QVERIFY(waitFor(out));
    QCOMPARE(out->error, std::nullopt);
  }
};

QTEST_GUILESS_MAIN(TestReceiptPrinter)
#include "tst_receipt_printer.moc"
