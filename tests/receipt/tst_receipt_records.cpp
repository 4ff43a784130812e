/*
 * Checks how receipt records are built and worded, by comparing them with values written out by
 * hand. Stored sales go from JSON text through SaleDetail::fromJson into ReceiptData::fromDetail,
 * while fresh checkouts go through ReceiptData::forCompletedSale together with a temporary store
 * that supplies the shop's wording. The printer test and the settings sample have builders of
 * their own, checked last. Several builders stamp the receipt with the current time, so the clock
 * is pinned around every test. Amounts are whole numbers, and many cases exist to fix what happens
 * when a figure is missing, fractional, negative or of the wrong type.
 */
#include <QtTest>

#include "models/sales.h"
#include "receipt/receipt_data.h"
#include "support/temp_store.h"
#include "util/clock.h"

namespace {
Json parse(const char* text) {
  return json::parse(QByteArray(text));
}

// The single-digit month, day, hour, minute and second show that the printed time is zero-padded,
// and the 250 ms show that milliseconds are dropped: receipts read "2026-03-07 09:05:03".
const QDateTime kNow(QDate(2026, 3, 7), QTime(9, 5, 3, 250));

// Supplies the shop details that the store-backed builders turn into wording: the business name is
// printed in capitals, and the phone becomes a "Tel: " header line. The staff name is a parameter
// because it ends up as the cashier.
BootData boot(const QString& staffName) {
  BootData b;
  b.staff.name = staffName;
  b.location = parse(R"({"name":"Westlands"})");
  b.receipt.businessName = "Glow Cosmetics";
  b.receipt.phone = "0712 345 678";
  b.receipt.footer = "Asante sana!";
  return b;
}

// Passing nullopt for the shade leaves the line without one, so the receipt shows the bare product
// name; otherwise the two names are joined by a dash. No line total is set here, as the receipt
// has to work it out from quantity, price and discount.
CartLine cartLine(const QString& name, std::optional<QString> shade, qint64 qty, qint64 price,
                  qint64 discount) {
  CartLine l;
  l.product.id = 12;
  l.product.name = name;
  if (shade) {
    Shade s;
    s.id = 7;
    s.name = *shade;
    l.shade = s;
  }
  l.qty = qty;
  l.unitPrice = price;
  l.discount = discount;
  return l;
}
}  // namespace

// Tests with a matching _data function run once per row. Whole-record comparisons also cover
// fields the expected value leaves at their defaults, so a new ReceiptData field that takes part
// in equality can make them fail.
class TestReceiptRecords : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Qt Test calls this before each test function and before each data row, so every builder sees
  // the same time.
  void init() {
    Clock::setSourceForTests([] { return kNow; });
  }
  // Hands over an empty function so that the fixed time does not stay installed after the test.
  void cleanup() { Clock::setSourceForTests({}); }

  void tenderLine_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("reference");  // "<none>" for a missing one
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("pending");
    QTest::newRow("cash") << "cash" << qint64(1500) << "<none>"
                          << "confirmed"
                          << "CASH 1,500" << false;
    QTest::newRow("m-pesa pending, reference trimmed")
        << "mpesa_manual" << qint64(3800) << " QK7H2LM9XP "
        << "pending_verification"
        << "M-PESA 3,800  Ref:QK7H2LM9XP" << true;
    // Once trimmed, this reference is empty, and the line then has no "Ref:" part at all, just as
    // with a missing reference.
    QTest::newRow("bank, reference of spaces") << "bank" << qint64(2000) << "   "
                                               << "confirmed"
                                               << "BANK 2,000" << false;
    // An unknown method changes only the label to CASH; its reference is still printed.
    QTest::newRow("other method is cash") << "card" << qint64(10) << "X1"
                                          << "confirmed"
                                          << "CASH 10  Ref:X1" << false;
    // A zero amount still gives a line, and an empty reference adds nothing to it.
    QTest::newRow("no method is cash") << "" << qint64(0) << ""
                                       << ""
                                       << "CASH 0" << false;
    // The status is matched with its case, so the capitalised form does not count as pending.
    QTest::newRow("status is exact") << "bank" << qint64(5) << "<none>"
                                     << "PENDING_VERIFICATION"
                                     << "BANK 5" << false;
  }
  void tenderLine() {
    QFETCH(QString, method);
    QFETCH(qint64, amount);
    QFETCH(QString, reference);
    QFETCH(QString, status);
    QFETCH(QString, line);
    QFETCH(bool, pending);
    ReceiptTender t{method, amount,
                    reference == "<none>" ? std::nullopt : std::optional<QString>(reference),
                    status};
    QCOMPARE(t.line(), line);
    QCOMPARE(t.pending(), pending);
    ReceiptData r;
    // The confirmed cash tender comes first, so hasPendingPayment() has to look beyond the first
    // entry, and its answer depends on the row's tender alone.
    r.tenders = {{"cash", 1, std::nullopt, "confirmed"}, t};
    QCOMPARE(r.hasPendingPayment(), pending);
  }

  void fromDetailFullSale() {
    const SaleDetail d = SaleDetail::fromJson(parse(
        R"({"sale":{"sale_no":1234,"created_at":"2026-03-07T10:15:00+03:00","cashier":"Amina",)"
        R"("customer_name":"Jane Wambui","subtotal":5000.0,"discount":300.7,"total":4700,)"
        R"("change_amount":300,"offline":true,"status":"completed"},)"
        R"("items":[{"name":"Lipstick","qty":2,"unit_price":1500,"line_total":3000},)"
        R"({"name":"Powder","qty":1,"unit_price":2000,"line_total":2000}],)"
        R"("tenders":[{"method":"cash","amount":4000,"reference":null,"status":"confirmed"},)"
        R"({"method":"mpesa_manual","amount":1000,"reference":"QA1","status":"pending_verification"}],)"
        R"("returns":[{"credit_note_no":"CN-1"},{"credit_note_no":"CN-2"}],)"
        R"("void":{"void_no":"V-9"}})"));
    const ReceiptData r =
        ReceiptData::fromDetail(d, "Westlands", "GLOW", "Thanks\nBye", {"Tel: 0712", "PIN: P0"});
    ReceiptData expected;
    expected.brand = "GLOW";
    expected.branch = "Westlands";
    expected.saleNo = "1234";
    expected.createdAt = "2026-03-07T10:15:00+03:00";  // shown as the server sent it
    expected.cashier = "Amina";
    expected.customerName = "Jane Wambui";
    expected.items = {{"Lipstick", 2, 1500, 3000}, {"Powder", 1, 2000, 2000}};
    expected.subtotal = 5000;
    // The fraction is cut off, not rounded: 300.7 becomes 300.
    expected.discount = 300;
    expected.total = 4700;
    expected.change = 300;
    expected.tenders = {{"cash", 4000, std::nullopt, "confirmed"},
                        {"mpesa_manual", 1000, QString("QA1"), "pending_verification"}};
    expected.footer = "Thanks\nBye";
    expected.creditNoteNo = "CN-1";  // the first return's only
    expected.voidNo = "V-9";
    expected.offline = false;  // even for a sale that was queued when made
    expected.headerLines = {"Tel: 0712", "PIN: P0"};
    QCOMPARE(r, expected);
  }

  // Missing figures and the fallbacks for them.
  void fromDetailFallbacks_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("saleNo");
    QTest::addColumn<QString>("customer");  // "<none>" when absent
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("change");
    // These lines carry totals only, 700 + 500 = 1200, which is the subtotal expected when the
    // sale gives none.
    const QString lines = R"("items":[{"line_total":700},{"line_total":500}])";
    // The subtotal is rebuilt from the lines, but the total is not: it stays 0 although the lines
    // add up to 1200.
    QTest::newRow("nothing but lines")
        << "{\"sale\":{}," + lines + "}"
        << ""
        << "<none>" << qint64(1200) << qint64(0) << qint64(0) << qint64(0);
    // Without a change figure, change is the tenders' sum less the total: 1000 + 500 - 1200 = 300.
    // Leaving out the pending 500 would give no change.
    QTest::newRow("change from tenders, pending included")
        << R"({"sale":{"total":1200,"sale_no":null,"customer_name":null},)"
           R"("tenders":[{"amount":1000,"status":"confirmed"},)"
           R"({"amount":500,"status":"pending_verification"}]})"
        << ""
        << "<none>" << qint64(0) << qint64(0) << qint64(1200) << qint64(300);
    // 500 - 1200 is negative, so the change is held at 0 and no debt is shown as change.
    QTest::newRow("pending payment short of the total")
        << R"({"sale":{"total":1200},"tenders":[{"amount":500}]})"
        << ""
        << "<none>" << qint64(0) << qint64(0) << qint64(1200) << qint64(0);
    // A numeric customer name is turned into text, and with nothing paid the change is 0, not
    // -800.
    QTest::newRow("no payments") << R"({"sale":{"total":800,"customer_name":5}})"
                                 << ""
                                 << "5" << qint64(0) << qint64(0) << qint64(800) << qint64(0);
    // A negative figure is still a figure: -50 is raised to 0 and does not trigger the fallback,
    // which would have given 100 - 10 = 90.
    QTest::newRow("negative change from the server")
        << R"({"sale":{"total":10,"change_amount":-50},"tenders":[{"amount":100}]})"
        << ""
        << "<none>" << qint64(0) << qint64(0) << qint64(10) << qint64(0);
    // 2,000,000,000 is cut to the upper limit of 1,000,000,000.
    QTest::newRow("change capped")
        << R"({"sale":{"change_amount":2e9}})"
        << ""
        << "<none>" << qint64(0) << qint64(0) << qint64(0) << qint64(1000000000);
    // Text, an object and a boolean each fall back as if absent: the subtotal comes from the
    // lines, the total is 0, and the change is 300 - 0 = 300.
    QTest::newRow("figures that are not numbers count as missing")
        << "{\"sale\":{\"subtotal\":\"abc\",\"discount\":{},\"total\":\"x\",\"change_amount\":"
           "true},\"tenders\":[{\"amount\":300}]," +
               lines + "}"
        << ""
        << "<none>" << qint64(1200) << qint64(0) << qint64(0) << qint64(300);
    QTest::newRow("empty customer name stays")
        << R"({"sale":{"sale_no":"S-1","customer_name":""}})"
        << "S-1"
        << "" << qint64(0) << qint64(0) << qint64(0) << qint64(0);
  }
  void fromDetailFallbacks() {
    QFETCH(QString, input);
    QFETCH(QString, saleNo);
    QFETCH(QString, customer);
    QFETCH(qint64, subtotal);
    QFETCH(qint64, discount);
    QFETCH(qint64, total);
    QFETCH(qint64, change);
    const ReceiptData r =
        ReceiptData::fromDetail(SaleDetail::fromJson(json::parse(input)), "", "Z", "", {});
    QCOMPARE(r.saleNo, saleNo);
    QCOMPARE(r.customerName.value_or("<none>"), customer);
    QCOMPARE(r.subtotal, subtotal);
    QCOMPARE(r.discount, discount);
    QCOMPARE(r.total, total);
    QCOMPARE(r.change, change);
    QVERIFY(!r.creditNoteNo);
    QVERIFY(!r.voidNo);
  }

  void completedSale() {
    TempStore store;
    QVERIFY(store->setBoot(boot("Amina Wanjiru")));
    QVERIFY(store->setReceiptExtraLine("Till 2"));
    CheckoutSale sale;
    // The first line comes to 2 × 1800 - 100 = 3500. The second would be 3 × 100 - 500 = -200 and
    // is expected as 0 on the receipt.
    sale.lines = {cartLine("Velvet Lipstick", QString("Ruby Red"), 2, 1800, 100),
                  cartLine("Sponge", std::nullopt, 3, 100, 500)};  // discount above the line
    sale.customerName = "Grace";
    sale.subtotal = 3500;
    sale.discount = 200;
    sale.total = 3300;
    // The payments add up to 3800 against a total of 3300, hence the change of 500. The zero bank
    // payment yields no tender on the receipt, and the non-cash references are trimmed and put in
    // capitals.
    sale.paid = {{"cash", 2000, "ignored"},
                 {"mpesa_manual", 1000, "  qk7h2 "},
                 {"bank", 0, ""},
                 {"bank", 800, " ab-1"}};
    const QString ref = "3f9a1c2b-7d4e-4c1a-9f00-123456789abc";

    const ReceiptData queued = ReceiptData::forCompletedSale(store.store(), sale, true, {}, ref);
    ReceiptData expected;
    expected.brand = "GLOW COSMETICS";
    expected.branch = "Westlands";
    expected.headerLines = {"Tel: 0712 345 678", "Till 2"};
    expected.footer = "Asante sana!";
    // With no server result, the number is the first eight characters of the client reference, in
    // capitals.
    expected.saleNo = "3F9A1C2B";
    expected.createdAt = "2026-03-07 09:05:03";
    expected.cashier = "Amina Wanjiru";
    expected.customerName = "Grace";
    expected.items = {{QString::fromUtf8("Velvet Lipstick — Ruby Red"), 2, 1800, 3500},
                      {"Sponge", 3, 100, 0}};
    expected.subtotal = 3500;
    expected.discount = 200;
    expected.total = 3300;
    // The typed cash reference is discarded, leaving an empty string and not nullopt; the two
    // differ in the record comparison. Both non-cash payments start out pending.
    expected.tenders = {{"cash", 2000, QString(""), "confirmed"},
                        {"mpesa_manual", 1000, QString("QK7H2"), "pending_verification"},
                        {"bank", 800, QString("AB-1"), "pending_verification"}};
    expected.change = 500;
    expected.offline = true;
    QCOMPARE(queued, expected);

    // Accepted: the server's number and change.
    const ReceiptData accepted = ReceiptData::forCompletedSale(
        store.store(), sale, false, parse(R"({"sale_no":"S-000123","change":50.9})"), ref);
    QCOMPARE(accepted.saleNo, QString("S-000123"));
    QCOMPARE(accepted.change, qint64(50));
    QCOMPARE(accepted.offline, false);
  }

  // Every row uses a sale of 900 paid with 1000, so a change of 100 means the server's figure was
  // not used.
  void completedSaleOddities_data() {
    QTest::addColumn<QString>("result");  // "" for none
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<QString>("saleNo");
    QTest::addColumn<qint64>("change");
    QTest::newRow("no result") << ""
                               << "ab"
                               << "AB" << qint64(100);
    // A numeric sale number is accepted as text, but a quoted change is not taken as a number, so
    // 1000 - 900 = 100 applies.
    QTest::newRow("change not a number") << R"({"sale_no":77,"change":"50"})"
                                         << "x"
                                         << "77" << qint64(100);
    // The -5 is used and raised to 0; falling back would have shown 100.
    QTest::newRow("negative change") << R"({"sale_no":"S-2","change":-5})"
                                     << "x"
                                     << "S-2" << qint64(0);
    // Only the first eight characters of the client id are kept, so the "-1" is lost. An id
    // shorter than that, as in the other rows, is used whole.
    QTest::newRow("result without a number") << R"({"sale_no":null})"
                                             << "deadbeef-1"
                                             << "DEADBEEF" << qint64(100);
    QTest::newRow("blank number") << R"({"sale_no":"  "})"
                                  << "cafe"
                                  << "CAFE" << qint64(100);
    // An array is treated like no result at all: both the number and the change fall back.
    QTest::newRow("result not an object") << "[1]"
                                          << "abc"
                                          << "ABC" << qint64(100);
  }
  void completedSaleOddities() {
    QFETCH(QString, result);
    QFETCH(QString, clientId);
    QFETCH(QString, saleNo);
    QFETCH(qint64, change);
    TempStore store;  // no boot data: no cashier
    CheckoutSale sale;
    sale.total = 900;
    sale.paid = {{"cash", 1000, ""}};
    // An empty column means that no result is passed, which differs from passing one that lacks
    // the expected fields.
    const std::optional<Json> res =
        result.isEmpty() ? std::nullopt : std::optional<Json>(json::parse(result));
    const ReceiptData r = ReceiptData::forCompletedSale(store.store(), sale, false, res, clientId);
    QCOMPARE(r.saleNo, saleNo);
    QCOMPARE(r.change, change);
    QCOMPARE(r.cashier, QString());
    QVERIFY(!r.customerName);  // a walk-in customer
    // Without boot data the brand falls back to a built-in name, whereas the cashier stays empty.
    QCOMPARE(r.brand, QString("ZENTIKA"));
  }

  // The caller passes all the wording, so no store is needed. The one product of 100 is paid
  // exactly in cash, which leaves change at its default, and the time still comes from the pinned
  // clock.
  void testReceipt() {
    const ReceiptData r =
        ReceiptData::testReceipt("Printer test", "GLOW", "Thanks", QStringList{"Tel: 1"});
    ReceiptData expected;
    expected.brand = "GLOW";
    expected.branch = "Printer test";
    expected.saleNo = "TEST-PRINT";
    expected.createdAt = "2026-03-07 09:05:03";
    expected.cashier = "Test";
    expected.items = {{"Test product", 1, 100, 100}};
    expected.subtotal = 100;
    expected.total = 100;
    expected.tenders = {{"cash", 100, std::nullopt, "confirmed"}};
    expected.footer = "Thanks";
    expected.headerLines = {"Tel: 1"};
    QCOMPARE(r, expected);
  }

  // Starts with an empty store to pin the default wording. The figures must agree with each other:
  // 2 × 1800 + 1500 = 5100, and 6000 in cash leaves 900. Unlike a completed sale, the sample fills
  // in a placeholder cashier when there is no staff name.
  void settingsSample() {
    TempStore store;
    ReceiptData r = ReceiptData::sample(store.store());
    QCOMPARE(r.brand, QString("ZENTIKA"));
    QCOMPARE(r.cashier, QString("Cashier"));
    QCOMPARE(r.footer, QString("Thank you for shopping with us. Keep this receipt for returns."));
    QCOMPARE(r.saleNo, QString("POS-SAMPLE-0001"));
    QCOMPARE(r.createdAt, QString("2026-03-07 09:05:03"));
    QCOMPARE(r.items.size(), 2);
    QVERIFY(r.items[0].name.contains(QString::fromUtf8(" — ")));
    QCOMPARE(r.items[0].qty, qint64(2));
    QCOMPARE(r.items[0].unitPrice, qint64(1800));
    QCOMPARE(r.items[0].lineTotal, qint64(3600));
    QCOMPARE(r.items[1], (ReceiptItem{"Setting powder", 1, 1500, 1500}));
    QCOMPARE(r.subtotal, qint64(5100));
    QCOMPARE(r.total, qint64(5100));
    QCOMPARE(r.change, qint64(900));
    QCOMPARE(r.tenders, (QList<ReceiptTender>{{"cash", 6000, std::nullopt, "confirmed"}}));

    // Each edit of the wording shows in the next sample.
    QVERIFY(store->setBoot(boot("Amina")));
    // The label and footer saved here take precedence over the location name and footer in the
    // boot data, while the brand, phone and cashier still come from that data.
    QVERIFY(store->setReceiptBranchLabel("Sarit Centre"));
    QVERIFY(store->setReceiptFooter("Karibu tena"));
    r = ReceiptData::sample(store.store());
    QCOMPARE(r.brand, QString("GLOW COSMETICS"));
    QCOMPARE(r.branch, QString("Sarit Centre"));
    QCOMPARE(r.headerLines, QStringList{"Tel: 0712 345 678"});
    QCOMPARE(r.footer, QString("Karibu tena"));
    QCOMPARE(r.cashier, QString("Amina"));
  }
};

// Runs the tests without a GUI application. The moc output has to be included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReceiptRecords)
#include "tst_receipt_records.moc"
