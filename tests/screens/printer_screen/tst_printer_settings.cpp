/*
 * Drives the printer settings model, alone and through its panel, against a temporary store and
 * either a scripted printer manager or a fake printer on loopback. The printer factory, the clock
 * and the confirm answer are process-wide: init sets the factory and clock before a test and
 * cleanup clears all three. The factory governs printers made after it is set, so a test with its
 * own script, log or port installs it before building the model or panel. Searches and print jobs
 * end later, from the event loop, so the tests check the busy state at once and then poll with the
 * QTRY macros.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QTcpServer>
#include <QtTest>

#include "printing/receipt_printer.h"
#include "screens/printer_screen/printer_settings_model.h"
#include "screens/printer_screen/printer_settings_panel.h"
#include "support/fake_printer.h"
#include "support/printer_fakes.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ticket_bytes.h"
#include "ui/confirm.h"
#include "ui/inline_alert.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {

using Log = ScriptedPrinterManager::Log;
using Script = ScriptedPrinterManager::Script;

// Every printer made from now on is a scripted one sharing `log` and `script`.
void useScripted(std::shared_ptr<Log> log, std::shared_ptr<Script> script) {
  // The lambda holds its own references to both, so they live while the factory is installed even
  // when the caller passed temporaries, as init does. A test that keeps its own pointer can still
  // read the log after the printer is gone.
  PrinterManager::setFactoryForTests(
      [log, script] { return std::make_unique<ScriptedPrinterManager>(log, script); });
}

// Sends print jobs to a server on this machine. The port is captured by value, so a caller's local
// may go out of scope before a manager is made.
void useLoopback(quint16 port) {
  PrinterManager::setFactoryForTests([port] { return loopbackManager(loopbackNetwork(port)); });
}

// The fields are kind, name, address and port. Name and address are the same text here, so after a
// pick both the name and the address in the model read 192.168.1.77.
const PrinterDevice kNetwork77{PrinterKind::Network, "192.168.1.77", "192.168.1.77", 9100};
const PrinterDevice kClassic{PrinterKind::Bluetooth, "MTP-II", "00:11:22:33:44:55", 9100};
// Differs from kClassic in kind as well as address. Both turn up under the one "bluetooth" choice,
// which makes the pair fit for testing that a pick keeps its kind.
const PrinterDevice kBle{PrinterKind::Ble, "PT-210", "66:77:88:99:AA:BB", 9100};

// Finds a port with no listener, for a connection that must be refused. Port 0 lets the system
// choose a free one; the number is read before close() because a server that is not listening
// reports 0.
quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 port = s.serverPort();
  s.close();
  return port;
}

}  // namespace

// QtTest runs the private slots as tests, apart from initTestCase, init and cleanup. A slot ending
// in _data supplies the rows for the test it is named after, and init and cleanup run around each
// row, so rows share no script or clock.
class TestPrinterSettings : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { installZtkTheme(); }
  void init() {
    // Time stands still during a test, so a receipt built after a print can be compared byte for
    // byte with the one that was printed.
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
    // A new log and an empty script by default: a test that does not care about printers still
    // gets scripted ones, and nothing recorded by an earlier test shows up.
    useScripted(std::make_shared<Log>(), std::make_shared<Script>());
  }
  // A failed check returns from the test at once, so the resets belong here and not at the end of
  // a test. The confirm answer matters most: one test installs a lambda that refers to a local
  // list.
  void cleanup() {
    PrinterManager::setFactoryForTests({});
    setConfirmAnswerForTests({});
    Clock::setSourceForTests({});
  }

  // Covers both ends of loading: a new store gives the defaults and a model that is not dirty,
  // then a filled store gives its own values. The inner block ends the first model before the
  // store changes.
  void loadsWhatIsStored() {
    TempStore t;
    {
      PrinterSettingsModel m(t.store());
      QCOMPARE(m._type, QStringLiteral("usb"));
      QCOMPARE(m._paper, QStringLiteral("58"));
      QCOMPARE(m._port, QStringLiteral("9100"));
      QCOMPARE(m._address, QString());
      QCOMPARE(m._typeLabel(), QStringLiteral("USB / installed"));
      QVERIFY(!m.dirty);
    }
    // The screen has one Bluetooth choice for two kinds, so a stored "ble" loads as "bluetooth".
    // _save can still write "ble", as aBlePickIsSavedAsBle shows, so this value must stay
    // readable.
    QVERIFY(t->setPrinterType("ble"));
    QVERIFY(t->setPrinterAddress("66:77:88:99:AA:BB"));
    QVERIFY(t->setPrinterName("PT-210"));
    QVERIFY(t->setPrinterPort(9101));
    QVERIFY(t->setPaperSize("80"));
    PrinterSettingsModel m(t.store());
    QCOMPARE(m._type, QStringLiteral("bluetooth"));  // an older stored value
    QCOMPARE(m._typeLabel(), QStringLiteral("Bluetooth"));
    QCOMPARE(m._address, QStringLiteral("66:77:88:99:AA:BB"));
    QCOMPARE(m._name, QStringLiteral("PT-210"));
    QCOMPARE(m._port, QStringLiteral("9101"));
    QCOMPARE(m._paper, QStringLiteral("80"));
  }

  // An empty error means the save must succeed. storedPort is compared only in that case, which is
  // why the refused rows carry 0 there.
  void validationAndSaving_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("storedPort");
    const QString badPort = "Enter a port between 1 and 65535 (usually 9100).";
    const QString badAddress = "Enter the printer's IP address, e.g. 192.168.1.50.";
    // 0 and 65536 sit just outside the accepted range of 1 to 65535, so these two rows pin both
    // ends of it.
    QTest::newRow("port 0") << "network"
                            << "192.168.1.50"
                            << "0" << badPort << qint64(0);
    QTest::newRow("port too big") << "network"
                                  << "192.168.1.50"
                                  << "65536" << badPort << qint64(0);
    QTest::newRow("port of letters") << "network"
                                     << "192.168.1.50"
                                     << "abc" << badPort << qint64(0);
    // Together with the next row this shows what passes for a network address: "printer.local" is
    // taken because of its dot, while plain "printer" is refused although its port is fine.
    QTest::newRow("host name with a dot") << "network"
                                          << "printer.local"
                                          << "9100"
                                          << "" << qint64(9100);
    QTest::newRow("name without a dot") << "network"
                                        << "printer"
                                        << "9100" << badAddress << qint64(0);
    QTest::newRow("ipv4, blanks around") << "network"
                                         << " 10.0.0.5 "
                                         << " 9101 "
                                         << "" << qint64(9101);
    // The port is checked for network printers. With USB, "abc" is no error and the store gets
    // 9100; the Bluetooth row does the same with an empty port.
    QTest::newRow("usb, port of letters") << "usb"
                                          << "lp0"
                                          << "abc"
                                          << "" << qint64(9100);
    QTest::newRow("bluetooth, no check") << "bluetooth"
                                         << "anything"
                                         << ""
                                         << "" << qint64(9100);
    // A blank address means no printer, so the checks are skipped: port "0", refused in the first
    // row, passes here and 9100 is stored.
    QTest::newRow("network, empty address") << "network"
                                            << "   "
                                            << "0"
                                            << "" << qint64(9100);
  }
  void validationAndSaving() {
    QFETCH(QString, type);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, error);
    QFETCH(qint64, storedPort);
    TempStore t;
    PrinterSettingsModel m(t.store());
    m.setType(type);
    m.setAddress(address);
    m.setPort(port);
    // The blanks are there to be trimmed; the store must end up with "Counter".
    m.setName(QStringLiteral("  Counter  "));
    m.setPaper(QStringLiteral("80"));
    QVERIFY(m.dirty);
    const bool saved = m._save();
    // A refused save must leave the store whole, not half written. The refused rows use type
    // network and paper 80, so finding "usb" and "58" proves that neither was stored before the
    // check failed.
    if (!error.isEmpty()) {
      QVERIFY(!saved);
      QCOMPARE(m.error, error);
      QVERIFY(m.dirty);
      // Nothing was stored.
      QCOMPARE(t->printerType(), QStringLiteral("usb"));
      QCOMPARE(t->printerAddress(), QString());
      QCOMPARE(t->paperSize(), QStringLiteral("58"));
      return;
    }
    QVERIFY(saved);
    QVERIFY(!m.dirty);
    QCOMPARE(m.error, std::nullopt);
    QCOMPARE(t->printerType(), type);
    QCOMPARE(t->printerAddress(), address.trimmed());
    QCOMPARE(t->printerName(), QStringLiteral("Counter"));
    QCOMPARE(t->printerPort(), storedPort);
    QCOMPARE(t->paperSize(), QStringLiteral("80"));
    // The message follows the trimmed address, not the type: "   " with type network reports that
    // no printer is set up.
    QCOMPARE(m.message,
             address.trimmed().isEmpty()
                 ? QStringLiteral("Saved. No printer is set up on this till.")
                 : QStringLiteral("Printer saved. Receipts will print after every sale."));
  }

  void aSaveThatDoesNotReachTheStoreSaysSo() {
    TempStore t;
    PrinterSettingsModel m(t.store());
    m.setAddress(QStringLiteral("lp0"));
    // Set after the model has loaded, so the failure falls on the writes of _save. The entries
    // then stay dirty, which lets the user try again, and no success message appears beside the
    // error.
    t.failWritesAfter(1);
    QVERIFY(!m._save());
    QVERIFY(m.error);
    QVERIFY(m.dirty);
    QCOMPARE(m.message, std::nullopt);
  }

  // The chosen type decides two things: which kinds are searched and how an empty result is
  // worded. "bluetooth" searches classic and BLE together, and its text alone mentions pairing.
  void searchesAndTheirMessages_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<PrinterDevice>>("found");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QSet<PrinterKind>>("kinds");
    QTest::newRow("bluetooth, none") << "bluetooth" << QList<PrinterDevice>{}
                                     << "No printers found. Check the printer is on and paired, "
                                        "then scan again."
                                     << QSet<PrinterKind>{PrinterKind::Bluetooth, PrinterKind::Ble};
    QTest::newRow("network, none") << "network" << QList<PrinterDevice>{}
                                   << "No printers found. Check the printer is on, then scan again."
                                   << QSet<PrinterKind>{PrinterKind::Network};
    QTest::newRow("usb, none") << "usb" << QList<PrinterDevice>{}
                               << "No printers found. Check the printer is on, then scan again."
                               << QSet<PrinterKind>{PrinterKind::Usb};
    QTest::newRow("bluetooth, two") << "bluetooth" << QList<PrinterDevice>{kClassic, kBle}
                                    << "Found 2 printer(s). Choose one below."
                                    << QSet<PrinterKind>{PrinterKind::Bluetooth, PrinterKind::Ble};
  }
  void searchesAndTheirMessages() {
    QFETCH(QString, type);
    QFETCH(QList<PrinterDevice>, found);
    QFETCH(QString, message);
    QFETCH(QSet<PrinterKind>, kinds);
    TempStore t;
    auto log = std::make_shared<Log>();
    auto script = std::make_shared<Script>();
    script->found = found;
    useScripted(log, script);
    PrinterSettingsModel m(t.store());
    m.setType(type);
    // A leftover error, to show that _scan clears it when the search starts and not when the
    // answer arrives.
    m.error = QStringLiteral("old");
    m._scan();
    // Must hold right after the call: the answer comes through the event loop, which first runs in
    // the QTRY line below.
    QVERIFY(m.scanning);
    QCOMPARE(m.error, std::nullopt);
    QTRY_VERIFY(!m.scanning);
    QCOMPARE(m.message, message);
    QCOMPARE(m.found, found);
    // Compares the whole log, so a second search or a wrong set of kinds fails, not just a missing
    // one.
    QCOMPARE(log->scans, QList<QSet<PrinterKind>>{kinds});
    // Another type forgets what was found.
    m.setType(QStringLiteral("usb"));
    // The row with two printers gives this check its weight; in the other rows the list is empty
    // already.
    QVERIFY(m.found.isEmpty());
  }

  // A search that ends after the type changed leaves the list and the lines
  // as they are; it only stops. One for the type chosen again when it ends
  // is that type's search and shows.
  void aSearchEndingAfterTheTypeChanged_data() {
    // The types in "then" are chosen in turn while the search runs, and "applied" tells whether
    // its answer may show. What counts is the type at the end: after usb and network again, the
    // network answer is used.
    QTest::addColumn<QString>("searched");
    QTest::addColumn<QStringList>("then");
    QTest::addColumn<QList<PrinterDevice>>("answer");
    QTest::addColumn<bool>("applied");
    QTest::newRow("network, then usb")
        << "network" << QStringList{"usb"} << QList<PrinterDevice>{kNetwork77} << false;
    // An empty answer has to be dropped too, or "No printers found" would appear under a type that
    // was not searched.
    QTest::newRow("bluetooth, then network, nothing found")
        << "bluetooth" << QStringList{"network"} << QList<PrinterDevice>{} << false;
    QTest::newRow("network, usb, network again")
        << "network" << QStringList{"usb", "network"} << QList<PrinterDevice>{kNetwork77} << true;
  }
  void aSearchEndingAfterTheTypeChanged() {
    QFETCH(QString, searched);
    QFETCH(QStringList, then);
    QFETCH(QList<PrinterDevice>, answer);
    QFETCH(bool, applied);
    TempStore t;
    auto script = std::make_shared<Script>();
    script->found = answer;
    // Keeps the search running well past the type changes and the check that it is still scanning.
    script->delayMs = 200;
    useScripted(std::make_shared<Log>(), script);
    PrinterSettingsModel m(t.store());
    m.setType(searched);
    m._scan();
    for (const QString& type : then) m.setType(type);
    // A marker, written after the last type change so that it is in place when the answer arrives.
    // A dropped answer must leave it as it was.
    m.error = QStringLiteral("Enter the printer's IP address, e.g. 192.168.1.50.");
    const auto errorBefore = m.error;
    QVERIFY(m.scanning);
    QTRY_VERIFY(!m.scanning);
    if (!applied) {
      QVERIFY(m.found.isEmpty());
      QCOMPARE(m.message, std::nullopt);
      QCOMPARE(m.error, errorBefore);
      return;
    }
    QCOMPARE(m.found, answer);
    QCOMPARE(m.message, QStringLiteral("Found 1 printer(s). Choose one below."));
  }

  // As the person sees it: a network search, the type switched to USB while
  // it runs; the USB list stays empty, nothing network-like can be picked.
  void thePanelKeepsAnotherTypesPrintersOut() {
    TempStore t;
    auto script = std::make_shared<Script>();
    script->found = {PrinterDevice{PrinterKind::Network, "Counter", "192.168.1.40", 9100}};
    script->delayMs = 200;
    useScripted(std::make_shared<Log>(), script);
    PrinterSettingsPanel panel(t.store());
    // The clicks below are aimed at segment rectangles, so the panel needs a real size and has to
    // be on screen first.
    panel.resize(900, 1000);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* types = panel.findChild<ZtkSegmented*>("printerTypes");
    auto* scan = panel.findChild<QAbstractButton*>("printerScan");
    QTest::mouseClick(types, Qt::LeftButton, {}, types->segmentRect(1).center());  // network
    QTest::mouseClick(scan, Qt::LeftButton);
    // The button is disabled as long as a search runs. Its return to enabled, awaited below, is
    // the sign that the search has ended, even though its answer is dropped.
    QVERIFY(!scan->isEnabled());
    QTest::mouseClick(types, Qt::LeftButton, {}, types->segmentRect(0).center());  // USB
    QTRY_VERIFY(scan->isEnabled());
    QCOMPARE(scan->text(), QStringLiteral("Find USB / installed printers"));
    QVERIFY(!panel.findChild<QAbstractButton*>("foundPrinter"));
    QVERIFY(!panel.findChild<QWidget*>("printerMessage")->isVisibleTo(&panel));
    QCOMPARE(panel.model()._type, QStringLiteral("usb"));
    QCOMPARE(panel.model()._address, QString());
  }

  void aPickedPrinterFillsTheFields() {
    TempStore t;
    auto script = std::make_shared<Script>();
    script->found = {kNetwork77};
    useScripted(std::make_shared<Log>(), script);
    PrinterSettingsModel m(t.store());
    m.setType(QStringLiteral("network"));
    // Written straight into the field with a value unlike the printer's, so the 9100 checked after
    // the pick can only have come from the pick.
    m._port = QStringLiteral("9999");
    m._scan();
    QTRY_COMPARE(m.found.size(), 1);
    // The address is still empty here, so nothing matches yet; the same call must turn true once
    // the pick has filled the fields.
    QVERIFY(!m.isPicked(m.found[0]));
    m.pick(m.found[0]);
    QCOMPARE(m._address, QStringLiteral("192.168.1.77"));
    QCOMPARE(m._port, QStringLiteral("9100"));
    QCOMPARE(m._name, QStringLiteral("192.168.1.77"));
    QCOMPARE(m._type, QStringLiteral("network"));
    QVERIFY(m.isPicked(m.found[0]));
    QCOMPARE(PrinterSettingsModel::_detail(m.found[0]), QStringLiteral("192.168.1.77:9100"));
    QVERIFY(m._save());
    // Reads the printer back the way receipt printing does, which covers the whole path from the
    // pick through _save to the store.
    const auto saved = ReceiptPrinter(t.store()).saved();
    QVERIFY(saved);
    QCOMPARE(saved->type, PrinterKind::Network);
    QCOMPARE(saved->address, QStringLiteral("192.168.1.77"));
    QCOMPARE(saved->port, 9100);
  }

  // _type reads "bluetooth" for both kinds, so the model has to keep the picked kind apart from it
  // until _save writes "ble" or "bluetooth". Losing it would make a BLE printer be stored as a
  // classic one.
  void aBlePickIsSavedAsBle() {
    TempStore t;
    auto script = std::make_shared<Script>();
    script->found = {kClassic, kBle};
    useScripted(std::make_shared<Log>(), script);
    PrinterSettingsModel m(t.store());
    m.setType(QStringLiteral("bluetooth"));
    m._scan();
    QTRY_COMPARE(m.found.size(), 2);
    m.pick(m.found[1]);
    QCOMPARE(m._type, QStringLiteral("bluetooth"));  // the panel keeps its type
    QVERIFY(m._save());
    QCOMPARE(t->printerType(), QStringLiteral("ble"));
    QCOMPARE(ReceiptPrinter(t.store()).saved()->type, PrinterKind::Ble);

    // Reopened and saved unchanged, it stays a BLE printer.
    {
      // A second model on the same store knows the printer only from what was saved, so it has to
      // recover the BLE kind from there.
      PrinterSettingsModel again(t.store());
      again.setName(QStringLiteral("Counter"));
      QVERIFY(again._save());
      QCOMPARE(t->printerType(), QStringLiteral("ble"));
    }
    // A classic pick, or another typed address, is classic Bluetooth.
    m._scan();
    QTRY_COMPARE(m.found.size(), 2);
    m.pick(m.found[0]);
    QVERIFY(m._save());
    QCOMPARE(t->printerType(), QStringLiteral("bluetooth"));
    QCOMPARE(ReceiptPrinter(t.store()).saved()->type, PrinterKind::Bluetooth);
  }

  // _test saves before it looks for an address, so type and paper are stored even though nothing
  // can be printed. It ends within the call: no polling is needed, and the log shows that no
  // connection was tried.
  void aTestWithoutAnAddressSavesAndAsksForOne() {
    TempStore t;
    auto log = std::make_shared<Log>();
    useScripted(log, std::make_shared<Script>());
    PrinterSettingsModel m(t.store());
    m.setType(QStringLiteral("network"));
    m.setPaper(QStringLiteral("80"));
    m._test();
    QCOMPARE(t->printerType(), QStringLiteral("network"));
    QCOMPARE(t->paperSize(), QStringLiteral("80"));
    QCOMPARE(m.message, std::nullopt);
    QCOMPARE(m.error, QStringLiteral("Choose or enter a printer first."));
    QVERIFY(!m.printing);
    QVERIFY(log->connects.isEmpty());
  }

  void aTestPrintsTheTestReceiptOnWhatWasSaved() {
    TempStore t;
    FakePrinter printer;
    // Needs the fake printer's port, so the printer is created first; the model comes after both.
    useLoopback(printer.port());
    PrinterSettingsModel m(t.store());
    m.setType(QStringLiteral("network"));
    m.setAddress(printer.host());
    m.setPort(QString::number(printer.port()));
    m._test();
    QVERIFY(m.printing);
    // Already clean while the job is still running, because _test saves first and then prints what
    // was saved.
    QVERIFY(!m.dirty);
    QTRY_VERIFY(!m.printing);
    QCOMPARE(m.error, std::nullopt);
    QCOMPARE(m.message, QStringLiteral("Test receipt printed. If it looks right, you are done."));
    // The job list is filled on the fake printer's side, so wait for an entry before reading the
    // first one.
    QVERIFY(printer.waitForJobs(1));
    // No branch on this till: the test receipt says "Printer test".
    const ReceiptData expected = ReceiptPrinter::testReceipt(
        "Printer test", t->receiptBrand(), t->receiptFooter(), t->receiptHeader());
    // The job is the ESC/POS reset command, ESC @, followed by the ticket. The hex escape ends at
    // @, which is no hex digit, so the literal is two bytes. The paper is "58" because the test
    // leaves the default.
    QCOMPARE(printer.jobs()[0].bytes, QByteArray("\x1b@", 2) + ticketBytes(expected, "58"));
  }

  // With nobody listening the connection fails. The error joins the model's own opening, "Cannot
  // reach the printer: ", to the printer's text with host and port, and no success message may
  // stand beside it.
  void aTestThatCannotConnectShowsThePrintersText() {
    TempStore t;
    const quint16 port = closedPort();
    useLoopback(port);
    PrinterSettingsModel m(t.store());
    m.setType(QStringLiteral("network"));
    m.setAddress(QStringLiteral("127.0.0.1"));
    m.setPort(QString::number(port));
    m._test();
    QTRY_VERIFY(!m.printing);
    QCOMPARE(m.error,
             QStringLiteral("Cannot reach the printer: Cannot connect to 127.0.0.1:%1").arg(port));
    QCOMPARE(m.message, std::nullopt);
  }

  void aPanelClosedDuringATestChangesNothing() {
    TempStore t;
    // Stored before the panel is built, so the model loads an address and _test goes on to print
    // instead of asking for one.
    QVERIFY(t->setPrinterAddress("lp0"));
    auto log = std::make_shared<Log>();
    auto script = std::make_shared<Script>();
    script->delayMs = 30;
    useScripted(log, script);
    auto panel = std::make_unique<PrinterSettingsPanel>(t.store());
    panel->model()._test();
    QVERIFY(panel->model().printing);
    panel.reset();
    QVERIFY(log->destroyed);  // the panel's printer went with it
    // Longer than the 30 ms delay in the script, so a callback that outlived the panel would run
    // now, while the test is watching, and touch a deleted model.
    QTest::qWait(80);
  }

  void removingThePrinterKeepsTypeAndPaper() {
    TempStore t;
    QVERIFY(t->setPrinterType("network"));
    QVERIFY(t->setPrinterAddress("192.168.1.40"));
    QVERIFY(t->setPrinterName("EPSON"));
    QVERIFY(t->setPrinterPort(9101));
    QVERIFY(t->setPaperSize("80"));
    PrinterSettingsPanel panel(t.store());
    auto* title = panel.findChild<QLabel*>("printerStatusTitle");
    QCOMPARE(title->text(), QStringLiteral("EPSON"));
    QCOMPARE(panel.findChild<QLabel*>("printerStatusText")->text(),
             QStringLiteral("Network / Wi-Fi \u00b7 192.168.1.40:9101 \u00b7 80 mm paper \u00b7 "
                            "prints after every sale"));

    // Collects the questions and answers no. The list is captured by reference, so it has to
    // outlive this answer function, which is replaced further down.
    QList<ConfirmRequest> asked;
    setConfirmAnswerForTests([&asked](const ConfirmRequest& r) {
      asked.append(r);
      return false;
    });
    panel.findChild<QAbstractButton*>("printerRemove")->click();
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Remove this printer?"));
    QCOMPARE(asked[0].message, QStringLiteral("Receipts will stop printing on this till until a "
                                              "printer is set up again."));
    QCOMPARE(asked[0].confirmLabel, QStringLiteral("Remove printer"));
    QVERIFY(!asked[0].destructive);
    // Gives the "no" time to take effect. Without the wait, the printer could still be there
    // merely because the check came too early.
    QTest::qWait(10);
    QVERIFY(t->hasPrinter());  // not confirmed

    setConfirmAnswerForTests([](const ConfirmRequest&) { return true; });
    panel._forget();
    // Removing resets what belongs to the printer: name and address become empty and port 9101
    // goes back to 9100. Type and paper describe the till's setup and stay.
    QTRY_VERIFY(!t->hasPrinter());
    QCOMPARE(t->printerName(), QString());
    QCOMPARE(t->printerPort(), qint64(9100));
    QCOMPARE(t->printerType(), QStringLiteral("network"));
    QCOMPARE(t->paperSize(), QStringLiteral("80"));
    const PrinterSettingsModel& m = panel.model();
    QCOMPARE(m._address, QString());
    QCOMPARE(m._name, QString());
    QCOMPARE(m._port, QStringLiteral("9100"));
    QCOMPARE(m.message, QStringLiteral("Printer removed from this till."));
    // The label was looked up before the removal, so the panel has to update it in place;
    // replacing it would leave this pointer dangling.
    QCOMPARE(title->text(), QStringLiteral("No printer set up"));
    QCOMPARE(panel.findChild<ZtkTextField*>("printerAddress")->text(), QString());
    QCOMPARE(panel.findChild<ZtkTextField*>("printerPort")->text(), QStringLiteral("9100"));
  }

  // Follows one printer through the panel from search to saved state, with the label, button and
  // message checks that the model tests cannot make.
  void thePanelFindsPicksAndSavesANetworkPrinter() {
    TempStore t;
    auto script = std::make_shared<Script>();
    script->found = {kNetwork77};
    useScripted(std::make_shared<Log>(), script);
    PrinterSettingsPanel panel(t.store());
    panel.resize(900, 1000);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* title = panel.findChild<QLabel*>("printerStatusTitle");
    QCOMPARE(title->text(), QStringLiteral("No printer set up"));
    auto* scan = panel.findChild<QAbstractButton*>("printerScan");
    QCOMPARE(scan->text(), QStringLiteral("Find USB / installed printers"));

    // The network type: its address label, the port field, its search.
    auto* types = panel.findChild<ZtkSegmented*>("printerTypes");
    // Segment 1 is the network type; segment 0 is USB.
    QTest::mouseClick(types, Qt::LeftButton, {}, types->segmentRect(1).center());
    QCOMPARE(panel.model()._type, QStringLiteral("network"));
    auto* address = panel.findChild<ZtkTextField*>("printerAddress");
    QCOMPARE(address->label(), QStringLiteral("Printer IP address"));
    QVERIFY(panel.findChild<QWidget*>("printerPort")->isVisible());
    QCOMPARE(scan->text(), QStringLiteral("Find network printers"));
    QVERIFY(panel.findChild<QLabel*>("printerUnsaved")->isVisible());

    scan->click();
    // click() runs the handler directly and no events are processed in between, so the busy text
    // is seen before the answer can arrive.
    QCOMPARE(scan->text(), QStringLiteral("Scanning\u2026"));
    QVERIFY(!scan->isEnabled());
    QTRY_VERIFY(scan->isEnabled());
    QCOMPARE(panel.findChild<InlineAlert*>("printerMessage")->message(),
             QStringLiteral("Found 1 printer(s). Choose one below."));
    auto* entry = panel.findChild<QAbstractButton*>("foundPrinter");
    QVERIFY(entry);
    QVERIFY(entry->findChild<QLabel*>("foundUse"));
    QTest::mouseClick(entry, Qt::LeftButton);
    QTRY_COMPARE(address->text(), QStringLiteral("192.168.1.77"));
    QCOMPARE(panel.findChild<ZtkTextField*>("printerPort")->text(), QStringLiteral("9100"));
    // Looks the entry up afresh on each poll instead of using the pointer from above, so the check
    // holds even if the panel builds its list anew after a pick.
    QTRY_VERIFY(
        panel.findChild<QAbstractButton*>("foundPrinter")->findChild<QWidget*>("foundPicked"));

    auto* save = panel.findChild<QAbstractButton*>("printerSave");
    QVERIFY(save->isEnabled());
    save->click();
    // Saving is finished when click() returns, so these checks need no polling.
    QVERIFY(!save->isEnabled());
    QVERIFY(!panel.findChild<QLabel*>("printerUnsaved")->isVisible());
    QCOMPARE(t->printerAddress(), QStringLiteral("192.168.1.77"));
    QCOMPARE(title->text(), QStringLiteral("192.168.1.77"));
    QCOMPARE(panel.findChild<InlineAlert*>("printerMessage")->message(),
             QStringLiteral("Printer saved. Receipts will print after every sale."));

    // Typing clears the messages and marks the entries unsaved again.
    QTest::keyClicks(address->lineEdit(), "0");
    QCOMPARE(panel.model()._address, QStringLiteral("192.168.1.770"));
    QVERIFY(!panel.findChild<QWidget*>("printerMessage")->isVisibleTo(&panel));
    QVERIFY(panel.findChild<QLabel*>("printerUnsaved")->isVisible());
    QVERIFY(save->isEnabled());
  }
};

// The moc include below has to stay: the Q_OBJECT class is defined in this .cpp, so its generated
// code must be compiled here.
QTEST_MAIN(TestPrinterSettings)
#include "tst_printer_settings.moc"
