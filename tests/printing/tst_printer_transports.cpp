/*
 * Runs the printer manager against real transports: sockets on loopback addresses answered by a
 * fake printer, and ordinary files in temporary folders used as USB devices. Connecting, printing
 * and disconnecting answer later through callbacks, so the tests record each answer in shared
 * state and spin the event loop until it arrives. Searches go through a helper that turns the
 * callback into a returned list. Where bytes are compared, the expected data is the initialise
 * command sent on connecting, followed by the ticket's own bytes.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "printing/escpos_printer_manager.h"
#include "printing/usb_transport.h"
#include "receipt/escpos_ticket.h"
#include "support/fake_printer.h"
#include "support/printer_fakes.h"

namespace {

// Holds the answer to one request. The count tells "no answer yet" from "answered without a
// failure", because the failure is empty in both cases.
struct Done {
  int calls = 0;
  std::optional<PrinterFailure> failure;
};

// The callback keeps its own share of the result, so a late answer still has somewhere to land.
// The order list is a plain pointer and has to outlive the callback.
PrinterDone recordInto(std::shared_ptr<Done> d, QStringList* order = nullptr,
                       const QString& step = {}) {
  return [d, order, step](const std::optional<PrinterFailure>& f) {
    ++d->calls;
    d->failure = f;
    if (order) order->append(step);
  };
}

// Runs the event loop until the search calls back, for at most 5 seconds. After that it warns and
// returns what has arrived, which is an empty list if nothing did.
QList<PrinterDevice> scanWith(PrinterManager& manager, const QSet<PrinterKind>& kinds) {
  bool done = false;
  QList<PrinterDevice> found;
  manager.scanPrinters(kinds, [&](const QList<PrinterDevice>& devices) {
    found = devices;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 5000)) qWarning("the search did not end");
  return found;
}

// Builds the same ticket on each call, so a test can print one copy and compare the received bytes
// with those of another.
EscPosTicket smallTicket() {
  EscPosTicket t;
  t.text(QStringLiteral("Hello"));
  t.cut();
  return t;
}

}  // namespace

class TestPrinterTransports : public QObject {
  Q_OBJECT

 private slots:
  void theNetworkSearchFindsTheListenerAndNothingElse() {
    // Loopback answers on every 127.0.0.x: only .5 listens on this port.
    FakePrinter printer(QStringLiteral("127.0.0.5"));
    QVERIFY2(printer.isListening(), qPrintable(printer.errorString()));
    NetworkTransport::Options options = loopbackNetwork(printer.port(), 1, 12);
    // The limit lies above the 4000 ms checked at the end, so a search that stays under that mark
    // cannot have been ended by its limit.
    options.scanTimeoutMs = 5000;
    auto manager = loopbackManager(options);
    QElapsedTimer t;
    t.start();
    const QList<PrinterDevice> found = scanWith(*manager, {PrinterKind::Network});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0],
             (PrinterDevice{PrinterKind::Network, "127.0.0.5", "127.0.0.5", printer.port()}));
    // Every try ended quickly: the search did not wait for its own limit.
    QVERIFY(t.elapsed() < 4000);
  }

  // Covers a base that is missing and one with only two of the three leading address parts. The
  // connection count at the end shows that neither search tried the listener, although it was up
  // on 127.0.0.1.
  void withoutAnAddressTheNetworkSearchFindsNothing() {
    FakePrinter printer(QStringLiteral("127.0.0.1"));
    NetworkTransport::Options options = loopbackNetwork(printer.port());
    options.scanBase = [] { return std::optional<QString>(); };
    auto manager = loopbackManager(options);
    QVERIFY(scanWith(*manager, {PrinterKind::Network}).isEmpty());
    options.scanBase = [] { return std::optional<QString>(QStringLiteral("127.0")); };
    auto malformed = loopbackManager(options);
    QVERIFY(scanWith(*malformed, {PrinterKind::Network}).isEmpty());
    QCOMPARE(printer.connections(), 0);
  }

  void aSearchCollectsTheRequestedKindsInOrder() {
    const PrinterDevice usb{PrinterKind::Usb, "EPSON", "/dev/usb/lp0", 9100};
    const PrinterDevice classic{PrinterKind::Bluetooth, "MTP-II", "00:11:22:33:44:55", 9100};
    const PrinterDevice ble{PrinterKind::Ble, "PT-210", "66:77:88:99:AA:BB", 9100};
    FakePrinter printer(QStringLiteral("127.0.0.3"));
    auto manager = loopbackManager(loopbackNetwork(printer.port(), 1, 4),
                                   std::make_shared<StaticTransport>(QList{usb}),
                                   std::make_shared<StaticTransport>(QList{classic}),
                                   std::make_shared<StaticTransport>(QList{ble}));
    QCOMPARE(scanWith(*manager, {PrinterKind::Bluetooth, PrinterKind::Ble}), (QList{classic, ble}));
    QCOMPARE(scanWith(*manager, {PrinterKind::Usb}), QList{usb});
    // The kinds are passed as a set, which has no order of its own. The result order is fixed by
    // the manager: USB, Bluetooth, BLE, then network, whatever order the kinds are written in
    // here.
    const QList<PrinterDevice> all = scanWith(*manager, {PrinterKind::Network, PrinterKind::Ble,
                                                         PrinterKind::Usb, PrinterKind::Bluetooth});
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.mid(0, 3), (QList{usb, classic, ble}));
    QCOMPARE(all[3].address, QStringLiteral("127.0.0.3"));
    QVERIFY(scanWith(*manager, {}).isEmpty());
  }

  // The three requests are made back to back without waiting, so the manager has to hold the print
  // until the connection is up and the disconnect until the ticket is out. The shared list records
  // the order of the answers.
  void connectPrintAndDisconnectRunInTheOrderAsked() {
    FakePrinter printer;
    EscPosPrinterManager manager([&] {
      PrinterTransports t;
      t.network = std::make_shared<NetworkTransport>(loopbackNetwork(printer.port()));
      return t;
    }());
    QStringList order;
    auto c = std::make_shared<Done>();
    auto p = std::make_shared<Done>();
    auto d = std::make_shared<Done>();
    const PrinterDevice device{PrinterKind::Network, "Counter", "127.0.0.1", printer.port()};
    manager.connectPrinter(device, recordInto(c, &order, "connect"));
    manager.printTicket(smallTicket(), recordInto(p, &order, "print"));
    manager.disconnectPrinter(recordInto(d, &order, "disconnect"));
    QCOMPARE(order.size(), 0);  // nothing answers inside the calls
    QTRY_COMPARE(order, (QStringList{"connect", "print", "disconnect"}));
    QCOMPARE(p->failure, std::nullopt);
    QVERIFY(printer.waitForJobs(1));
    QCOMPARE(printer.jobs()[0].bytes, QByteArray("\x1b@", 2) + smallTicket().bytes());

    // Printing without a connection is a state failure.
    auto late = std::make_shared<Done>();
    manager.printTicket(smallTicket(), recordInto(late));
    QTRY_COMPARE(late->calls, 1);
    QVERIFY(late->failure);
    QCOMPARE(late->failure->kind, PrinterFailure::Kind::State);
  }

  // An empty path means that the identifier must be refused. The row that climbs out begins with
  // the right folder, so comparing the start of the path would not be enough to refuse it. Blanks
  // around a name are dropped: "  lp1 " becomes /dev/usb/lp1.
  void usbIdentifiersNameOnlyPrinterDevices_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("path");
    QTest::newRow("file name") << "lp0"
                               << "/dev/usb/lp0";
    QTest::newRow("full path") << "/dev/usb/lp12"
                               << "/dev/usb/lp12";
    QTest::newRow("blanks around") << "  lp1 "
                                   << "/dev/usb/lp1";
    QTest::newRow("another folder") << "/tmp/lp0"
                                    << "";
    QTest::newRow("climbing out") << "/dev/usb/../../etc/passwd"
                                  << "";
    QTest::newRow("relative climb") << "../lp0"
                                    << "";
    QTest::newRow("not a printer") << "tty0"
                                   << "";
    QTest::newRow("windows name") << "USB001"
                                  << "";
  }
  void usbIdentifiersNameOnlyPrinterDevices() {
    QFETCH(QString, identifier);
    QFETCH(QString, path);
    UsbTransport usb;
    const std::optional<QString> got = usb.devicePath(identifier);
    // A refused identifier gives no value. It is turned into a null string here, which compares
    // equal to the empty path in the data.
    QCOMPARE(got.value_or(QString()), path);
  }

  void aUsbPrinterGetsItsBytesThroughItsDeviceFile() {
    QTemporaryDir dir;
    QFile device(dir.filePath("lp0"));
    // The file has to exist before connecting, because the transport opens a device but does not
    // create one, as the lp7 case below shows.
    QVERIFY(device.open(QIODevice::WriteOnly));
    device.close();
    PrinterTransports t;
    t.usb = std::make_shared<UsbTransport>(UsbTransport::Options{dir.path(), dir.path(), 1500});
    EscPosPrinterManager manager(t);

    auto c = std::make_shared<Done>();
    auto p = std::make_shared<Done>();
    manager.connectPrinter({PrinterKind::Usb, "USB printer", "lp0", 9100}, recordInto(c));
    manager.printTicket(smallTicket(), recordInto(p));
    QTRY_COMPARE(p->calls, 1);
    QCOMPARE(c->failure, std::nullopt);
    QCOMPARE(p->failure, std::nullopt);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // No disconnect has been asked for, so the bytes must already be in the file when the print
    // request answers.
    QCOMPARE(device.readAll(), QByteArray("\x1b@", 2) + smallTicket().bytes());
    device.close();

    // A device that is not there is not created.
    auto missing = std::make_shared<Done>();
    manager.connectPrinter({PrinterKind::Usb, "USB printer", "lp7", 9100}, recordInto(missing));
    QTRY_COMPARE(missing->calls, 1);
    QVERIFY(missing->failure);
    QCOMPARE(missing->failure->kind, PrinterFailure::Kind::Connection);
    // The message repeats the identifier as it was given, not the full path built from it.
    QCOMPARE(missing->failure->message, QStringLiteral("Failed to open printer lp7"));
    QVERIFY(!QFile::exists(dir.filePath("lp7")));

    // Nor is anything outside the device folder ever opened.
    QFile outside(dir.filePath("notes.txt"));
    // The file sits in the very folder the transport was given, so its name alone must get it
    // refused. Reading "keep" back proves that it was neither emptied nor written to.
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("keep");
    outside.close();
    auto refused = std::make_shared<Done>();
    manager.connectPrinter({PrinterKind::Usb, "", dir.filePath("notes.txt"), 9100},
                           recordInto(refused));
    QTRY_COMPARE(refused->calls, 1);
    QCOMPARE(refused->failure->message,
             QStringLiteral("Failed to open printer ") + dir.filePath("notes.txt"));
    QVERIFY(outside.open(QIODevice::ReadOnly));
    QCOMPARE(outside.readAll(), QByteArray("keep"));
  }

  // Only names made of lp and a number count, so lpx and ttyUSB0 are left out. The order follows
  // the number: lp10 comes after lp2, where sorting by text would put it first.
  void theUsbSearchListsPrinterDevicesWithTheirModels() {
    QTemporaryDir dev;
    QTemporaryDir sys;
    for (const char* name : {"lp10", "lp0", "lp2", "lpx", "ttyUSB0"}) {
      QFile f(dev.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The model is looked up under the second folder, by device name. MFG and MDL are joined with
    // a blank to make the name; lp2 and lp10 have no such file and get the fallback name.
    QVERIFY(QDir(sys.path()).mkpath("lp0/device"));
    QFile id(sys.filePath("lp0/device/ieee1284_id"));
    QVERIFY(id.open(QIODevice::WriteOnly));
    id.write("MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;");
    id.close();
    PrinterTransports t;
    t.usb = std::make_shared<UsbTransport>(UsbTransport::Options{dev.path(), sys.path(), 1500});
    EscPosPrinterManager manager(t);
    const QList<PrinterDevice> found = scanWith(manager, {PrinterKind::Usb});
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0],
             (PrinterDevice{PrinterKind::Usb, "EPSON TM-T20II", dev.filePath("lp0"), 9100}));
    QCOMPARE(found[1].address, dev.filePath("lp2"));
    QCOMPARE(found[1].name, QStringLiteral("Unknown Printer"));
    QCOMPARE(found[2].address, dev.filePath("lp10"));
  }
};

// Sockets and timers need an event loop but no display, hence the main without a GUI. The class is
// declared in a source file, so its moc output has to be included below it.
QTEST_GUILESS_MAIN(TestPrinterTransports)
#include "tst_printer_transports.moc"
