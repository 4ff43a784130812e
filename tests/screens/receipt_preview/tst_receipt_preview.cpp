/*
 * Checks the receipt strip shown on screen and the preview dialog that prints it. The strip tests
 * build ReceiptPaper straight from a sample receipt and compare its geometry, bar widths and text
 * lines. The dialog tests open the preview over a Host window with a temporary store, press its
 * buttons and look at the window's snack and at what a fake loopback printer received. Tests that
 * print install the printer factory themselves, before pressing Print, and cleanup removes it.
 */
#include <QAbstractButton>
#include <QtTest>

#include "printing/receipt_printer.h"
#include "receipt/receipt_layout.h"
#include "screens/receipt_preview/receipt_paper.h"
#include "screens/receipt_preview/receipt_preview.h"
#include "support/fake_printer.h"
#include "support/printer_fakes.h"
#include "support/temp_store.h"
#include "theme/colors.h"
#include "theme/theme.h"
#include "ui/dialog.h"
#include "ui/snack.h"
#include "ui/status_pill.h"

namespace {

// The sums agree: 2 x 1,450 is 2,900, less a discount of 100 gives 2,800. The tenders are the
// caller's and need not add up to the total.
ReceiptData receiptWith(QList<ReceiptTender> tenders) {
  ReceiptData r;
  r.brand = QStringLiteral("Glow Beauty");
  r.branch = QStringLiteral("Westlands");
  r.headerLines = {QStringLiteral("Sarit Centre, Nairobi"), QStringLiteral("Tel: 0712 345 678")};
  r.saleNo = QStringLiteral("AB");
  r.createdAt = QStringLiteral("2026-03-05T10:24:00");
  r.cashier = QStringLiteral("Amina");
  // The blanks around the name are deliberate; the strip is expected to show "Jane Doe".
  r.customerName = QStringLiteral("  Jane Doe ");
  r.items = {{QStringLiteral("Velvet Matte Lipstick \u2014 Ruby"), 2, 1450, 2900}};
  r.subtotal = 2900;
  r.discount = 100;
  r.total = 2800;
  r.tenders = std::move(tenders);
  // Has empty lines and one of blanks between the two texts. The strip drops them and shows two
  // footer lines.
  r.footer = QStringLiteral("Thank you\n\n\n  \nReturns within 7 days");
  return r;
}

// A null ref, which {} and QString() both give, means no reference at all. A string of blanks is
// not null and is passed on, so the strip has to deal with it.
ReceiptTender tender(const QString& method, qint64 amount, const QString& ref, bool pending) {
  return {method, amount, ref.isNull() ? std::nullopt : std::optional(ref),
          pending ? QStringLiteral("pending_verification") : QStringLiteral("confirmed")};
}

// A window to open the preview over.
struct Host {
  QWidget window;
  // QVERIFY returns without a value, which a constructor allows but open() does not, so the
  // callers check for themselves that the dialog is on screen.
  Host() {
    window.resize(1000, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  // The counter is optional. The callback keeps the bare pointer, so the int has to live until the
  // dialog has closed.
  ZtkDialog* open(const ReceiptData& r, PosStore& store, int* closed = nullptr) {
    return showReceiptPreview(&window, r, store, [closed] {
      if (closed) ++*closed;
    });
  }
};

QAbstractButton* button(ZtkDialog* d, const char* name) {
  return d->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

}  // namespace

class TestReceiptPreview : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { installZtkTheme(); }
  void cleanup() { PrinterManager::setFactoryForTests({}); }

  // "80" gives the wide strip. "72" and an empty setting fall back to the 58 mm measures, 252 wide
  // with rules of 32 dashes.
  void paperSetsWidthAndRules_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("dashes");
    QTest::newRow("80") << "80" << 320 << 46;
    QTest::newRow("58") << "58" << 252 << 32;
    QTest::newRow("72") << "72" << 252 << 32;
    QTest::newRow("empty") << "" << 252 << 32;
  }
  void paperSetsWidthAndRules() {
    QFETCH(QString, paper);
    QFETCH(int, width);
    QFETCH(int, dashes);
    ReceiptPaper strip(receiptWith({tender("cash", 3000, {}, false)}), paper);
    strip.resize(strip.sizeHint());
    QCOMPARE(strip.stripRect().width(), width);
    QVERIFY(strip.lines().contains(QString(dashes, QLatin1Char('-'))));
    // contains() compares whole lines, so the pair of checks finds a rule of the right length and
    // excludes one that is a dash longer.
    QVERIFY(!strip.lines().contains(QString(dashes + 1, QLatin1Char('-'))));
    // Centred in a wider space.
    strip.resize(600, strip.height());
    // At 600 wide the left edge is at 140 for the wide strip and at 174 for the narrow one.
    QCOMPARE(strip.stripRect().left(), (600 - width) / 2);
  }

  // The row names give the seed. For "AB" it is 131, the sum of the character codes 65 and 66; an
  // empty number still gets a seed, 7, and so a full pattern.
  void barcodeBars_data() {
    QTest::addColumn<QString>("saleNo");
    QTest::addColumn<QList<int>>("first");
    QTest::newRow("AB: seed 131") << "AB" << QList<int>{3, 2, 1, 2, 1, 2, 1, 2};
    QTest::newRow("empty: seed 7") << "" << QList<int>{3, 2, 3, 3, 2, 2, 1, 1};
  }
  void barcodeBars() {
    QFETCH(QString, saleNo);
    QFETCH(QList<int>, first);
    const QList<int> bars = ReceiptPaper::barWidths(saleNo);
    QCOMPARE(bars.size(), 56);
    QCOMPARE(bars.mid(0, 8), first);
    for (int w : bars) QVERIFY(w >= 1 && w <= 3);
    QCOMPARE(ReceiptPaper::barWidths(saleNo), bars);  // the same number, the same pattern
  }
  // 56 widths of 1 to 3 can add up to anything from 56 to 168. The sum also covers the widths
  // after the eight compared above.
  void barcodeOfABIs108Wide() {
    int total = 0;
    for (int w : ReceiptPaper::barWidths(QStringLiteral("AB"))) total += w;
    QCOMPARE(total, 108);
  }

  void everyPendingTenderGetsItsOwnBand() {
    // Two pending tenders and one confirmed, with three kinds of reference: padded, missing and
    // blank. One band per pending tender is expected, not one for the whole receipt.
    const ReceiptData r =
        receiptWith({tender("mpesa_manual", 2000, " QK7ABC ", true),
                     tender("bank", 800, QString(), true), tender("cash", 500, "   ", false)});
    ReceiptPaper strip(r, "58");
    QCOMPARE(strip.warnings(),
             QStringList({"PAYMENT PENDING VERIFICATION", "PAYMENT PENDING VERIFICATION"}));
    const QStringList lines = strip.lines();
    // Each band right under its own tender; the reference on a line of its own.
    const qsizetype mpesa = lines.indexOf("M-PESA | 2,000");
    // indexOf gives -1 for a missing line, and the offsets below would then point at unrelated
    // lines.
    QVERIFY(mpesa > 0);
    QCOMPARE(lines[mpesa + 1], QStringLiteral("Ref QK7ABC"));
    QCOMPARE(lines[mpesa + 2], QStringLiteral("[!] PAYMENT PENDING VERIFICATION"));
    QCOMPARE(lines[mpesa + 3], QStringLiteral("BANK | 800"));
    QCOMPARE(lines[mpesa + 4], QStringLiteral("[!] PAYMENT PENDING VERIFICATION"));
    QCOMPARE(lines[mpesa + 5], QStringLiteral("CASH | 500"));  // a blank reference shows nothing
  }

  void theStripShowsTheTicketsContentInOrder() {
    ReceiptData r = receiptWith({tender("cash", 3000, {}, false)});
    // 3,000 paid on a total of 2,800. The numbers and the flag set below add a change line and
    // three marked lines to the sample receipt.
    r.change = 200;
    r.voidNo = QStringLiteral("V-7");
    r.creditNoteNo = QStringLiteral("CN-3");
    r.offline = true;
    ReceiptPaper strip(r, "80");
    // lines() writes a row as "left | right" and a marked line with "[!]". The list also pins the
    // formatting: the brand in capitals, the T in the date as a blank, thousands separated and the
    // discount negative.
    const QStringList expected = {"GLOW BEAUTY",
                                  "Westlands",
                                  "Sarit Centre, Nairobi",
                                  "Tel: 0712 345 678",
                                  QString(46, '-'),
                                  "Sale | AB",
                                  "Date | 2026-03-05 10:24:00",
                                  "Cashier | Amina",
                                  "Customer | Jane Doe",
                                  QString(46, '-'),
                                  "ITEM | AMOUNT",
                                  "Velvet Matte Lipstick \u2014 Ruby",
                                  "  2 x 1,450 | 2,900",
                                  QString(46, '-'),
                                  "Subtotal | 2,900",
                                  "Discount | -100",
                                  "TOTAL | 2,800",
                                  QString(46, '-'),
                                  "CASH | 3,000",
                                  "Change | 200",
                                  "[!] VOID V-7",
                                  "[!] CREDIT NOTE CN-3",
                                  "[!] OFFLINE - SYNC PENDING",
                                  QString(46, '-'),
                                  "Thank you",
                                  "Returns within 7 days",
                                  "[barcode] AB"};
    QCOMPARE(strip.lines(), expected);
  }

  void printWithoutAPrinterClosesAndSaysSo() {
    TempStore t;
    Host host;
    int closed = 0;
    ZtkDialog* dialog =
        host.open(receiptWith({tender("cash", 3000, {}, false)}), t.store(), &closed);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->findChild<StatusPill*>("previewPaper")->label(), QStringLiteral("58 mm"));
    // The dialog may be deleted once it closes. The guard turns null in that case, so the wait
    // below accepts a deleted dialog as well as a hidden one.
    QPointer<ZtkDialog> guard(dialog);
    button(dialog, "previewPrint")->click();
    QTRY_VERIFY(!guard || !guard->isVisible());
    QCOMPARE(closed, 1);
    // Asked of the host window and not of the dialog, since the message has to outlast the dialog.
    ZtkSnack* snack = ZtkSnack::current(&host.window);
    QVERIFY(snack);
    QCOMPARE(snack->text(), ReceiptPrinter::kNoPrinterText);
    QCOMPARE(snack->background(), ZtkColors::danger);
  }

  void printSendsTheReceiptOnTheStoredPaper() {
    TempStore t;
    FakePrinter printer;
    QVERIFY(t->setPrinterType("network"));
    QVERIFY(t->setPrinterAddress(printer.host()));
    QVERIFY(t->setPrinterPort(printer.port()));
    QVERIFY(t->setPaperSize("80"));
    const quint16 port = printer.port();
    // Set before the print, so the printer made for it connects to the fake one.
    PrinterManager::setFactoryForTests([port] { return loopbackManager(loopbackNetwork(port)); });
    Host host;
    const ReceiptData r = receiptWith({tender("cash", 3000, {}, false)});
    ZtkDialog* dialog = host.open(r, t.store());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->findChild<StatusPill*>("previewPaper")->label(), QStringLiteral("80 mm"));
    QCOMPARE(dialog->findChild<ReceiptPaper*>()->stripRect().width(), 320);
    QPointer<ZtkDialog> guard(dialog);
    button(dialog, "previewPrint")->click();
    QTRY_VERIFY(!guard || !guard->isVisible());
    QVERIFY(printer.waitForJobs(1));
    // The strip and the job must use the same stored paper: 320 wide on screen, and the "80"
    // ticket after the two-byte reset command on the wire.
    QCOMPARE(printer.jobs()[0].bytes,
             QByteArray("\x1b@", 2) + ReceiptLayout::ticket(r, "80").bytes());
    ZtkSnack* snack = ZtkSnack::current(&host.window);
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("Receipt sent to the printer."));
    QCOMPARE(snack->background(), ZtkColors::success);
  }

  void closingWhilePrintingLetsTheJobFinishQuietly() {
    TempStore t;
    FakePrinter printer;
    QVERIFY(t->setPrinterType("network"));
    QVERIFY(t->setPrinterAddress(printer.host()));
    QVERIFY(t->setPrinterPort(printer.port()));
    const quint16 port = printer.port();
    PrinterManager::setFactoryForTests([port] { return loopbackManager(loopbackNetwork(port)); });
    Host host;
    ZtkDialog* dialog = host.open(receiptWith({tender("cash", 3000, {}, false)}), t.store());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    button(dialog, "previewPrint")->click();
    // Follows the print click with no event processing in between, so the dialog closes while the
    // job is still under way.
    button(dialog, "previewClose")->click();
    QVERIFY(printer.waitForJobs(1));
    // Far more than the two bytes of the reset command, so the ticket itself arrived.
    QVERIFY(printer.jobs()[0].bytes.size() > 100);
    // Leaves time for a late message to appear. After the user has closed the preview, the
    // finished job must not raise one.
    QTest::qWait(50);
    QVERIFY(!ZtkSnack::current(&host.window));
  }
};

QTEST_MAIN(TestReceiptPreview)
#include "tst_receipt_preview.moc"
