// The sales report: its figures and labels, the workbook as openpyxl reads
// it and the PDF as poppler reads it. Runs in Nairobi time (UTC+3).
#include <QtTest>

#include "export/export_files.h"
#include "export/sales_export/sales_export.h"

using namespace exportfiles;

namespace {

// Fills one sale with the fields the tests vary. Cashier and item count are fixed, so four sales
// add up to 8 items, and a phone number is set only together with a customer name. The defaults
// mean no return, no refund and a walk-in customer.
SaleSummary sale(const QString& no, qint64 total, const QString& status, const QString& createdAt,
                 const QStringList& methods, qint64 returns = 0, qint64 refunded = 0,
                 const QString& customer = {}) {
  SaleSummary s;
  s.saleNo = no;
  s.total = total;
  s.status = status;
  s.createdAt = createdAt;
  s.methods = methods;
  s.returnsCount = returns;
  s.refunded = refunded;
  s.customerName = customer;
  s.customerPhone = customer.isEmpty() ? QString() : QStringLiteral("0712345678");
  s.cashier = QStringLiteral("Amina");
  s.itemsCount = 2;
  return s;
}

// Four of nine matching sales: one paid with a return, one voided, one
// partly refunded, one paid by an unknown method at a time that cannot be read.
SalesExportData report() {
  // The summary figures are set apart from the list and do not add up to it: 9 sales worth 20001
  // against four rows. The expected values therefore show which figures come from the summary
  // fields and which are summed from the rows. The title is left at its default, which the reports
  // print as "Sales report".
  SalesExportData d;
  d.businessName = QStringLiteral("Zentika Beauty");
  d.branch = QStringLiteral("Main Street");
  d.period = QStringLiteral("Today, 7 Mar 2025");
  d.filters = {QStringLiteral("Status: Paid"), QStringLiteral("Paid by: Cash")};
  d.exportedBy = QStringLiteral("Amina Wanjiru");
  d.generatedAt = QDateTime(QDate(2025, 3, 7), QTime(14, 5));
  // The times cover UTC, an explicit offset, a UTC evening that is already the next day in
  // Nairobi, and a text that is no time at all. The last sale also has a status and a method
  // without a label of their own.
  d.sales = {
      sale("MS-1", 1500, "completed", "2025-03-07T06:05:00Z", {"cash", "mpesa_manual"}, 1, 0,
           "Grace Njeri"),
      sale("MS-2", 2500, "voided", "2025-03-07T09:30:00+03:00", {"cash"}, 0, 300),
      sale("MS-3", 4000, "refunded", "2025-03-06T22:30:00Z", {"bank"}, 0, 1000),
      sale("MS-4", 1000, "layaway", "last Tuesday", {"voucher"}),
  };
  d.count = 9;
  // Gives net sales of 20001 - 1300 = 18701, and an average of 20001 / (9 - 1 voided) = 2500.125,
  // shown as 2500.
  d.value = 20001;
  d.refunded = 1300;
  // One value has a fraction and one is missing, so the reports must cut the first to 7000 and
  // read the second as 0.
  d.byMethod = {Json{{"method", "cash"}, {"count", 5}, {"value", 12000}},
                Json{{"method", "mpesa_manual"}, {"count", 3}, {"value", 7000.9}},
                Json{{"method", "voucher"}, {"count", 1}}};
  // The last status is a number instead of text and must still appear, as "12".
  d.byStatus = {Json{{"status", "completed"}, {"count", 7}, {"value", 17000}},
                Json{{"status", "voided"}, {"count", 1}, {"value", 2500}},
                Json{{"status", 12}, {"count", 1}, {"value", 1}}};
  d.truncated = true;
  return d;
}

// Starts from report() and clears the sales, filters and figures, so the business, period and
// exporter stay the same in both. It also sets a title of its own, which must replace the default
// in the workbook and the PDF.
SalesExportData empty() {
  SalesExportData d = report();
  d.title = QStringLiteral("Daily sales report");
  d.filters.clear();
  d.sales.clear();
  d.count = 0;
  d.value = 0;
  d.refunded = 0;
  d.byMethod.clear();
  d.byStatus.clear();
  d.truncated = false;
  return d;
}

}  // namespace

// The first tests check the figures and labels by themselves; the later ones write a workbook or a
// PDF and read it back. Both formats are fed from report() and empty(), so a change to those
// helpers shifts expected values in several tests. Expected clock times hold only when the process
// runs at UTC+3.
class TestSalesExport : public QObject {
  Q_OBJECT

  OutputDir dir_;

 private Q_SLOTS:
  void average_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QList<Json>>("byStatus");
    QTest::addColumn<qint64>("average");
    // QtTest wants the type pushed into a row to match its column exactly, hence the typed empty
    // list and the qint64 casts.
    const QList<Json> none;
    // Without sales the average is 0 whatever the value, so nothing is divided by zero.
    QTest::newRow("no sales") << qint64(0) << qint64(500) << none << qint64(0);
    // 1001 / 2 = 500.5 goes up to 501; in the next row -500.5 goes to -501, away from zero on both
    // sides.
    QTest::newRow("half away from zero") << qint64(2) << qint64(1001) << none << qint64(501);
    QTest::newRow("negative half") << qint64(2) << qint64(-1001) << none << qint64(-501);
    // The value is divided by the sales that were not voided: 1000 / (3 - 1) = 500.
    QTest::newRow("voided left out")
        << qint64(3) << qint64(1000) << QList<Json>{Json{{"status", "voided"}, {"count", 1}}}
        << qint64(500);
    // 10 - 10 leaves nothing to divide by, so the divisor is held at 1 and the average is the
    // whole value.
    QTest::newRow("all voided: divisor 1")
        << qint64(10) << qint64(5000) << QList<Json>{Json{{"status", "voided"}, {"count", 10}}}
        << qint64(5000);
    // 1.9 voided sales count as 1, which gives 900 / (4 - 1) = 300; rounding to 2 would give 450.
    // The completed entry has no part in the divisor.
    QTest::newRow("fractional count cut")
        << qint64(4) << qint64(900)
        << QList<Json>{Json{{"status", "voided"}, {"count", 1.9}},
                       Json{{"status", "completed"}, {"count", 3}}}
        << qint64(300);
  }
  void average() {
    QFETCH(qint64, count);
    QFETCH(qint64, value);
    QFETCH(QList<Json>, byStatus);
    QFETCH(qint64, average);
    SalesExportData d;
    d.count = count;
    d.value = value;
    d.byStatus = byStatus;
    QCOMPARE(d.average(), average);
  }

  void labelsAndValues() {
    QCOMPARE(exportMethodLabel("cash"), QStringLiteral("Cash"));
    QCOMPARE(exportMethodLabel("mpesa_manual"), QStringLiteral("M-Pesa"));
    QCOMPARE(exportMethodLabel("bank"), QStringLiteral("Bank transfer"));
    // A code without a label is shown as it came, and so is an unknown status below.
    QCOMPARE(exportMethodLabel("voucher"), QStringLiteral("voucher"));
    QCOMPARE(exportStatusLabel("completed"), QStringLiteral("Paid"));
    QCOMPARE(exportStatusLabel("pending_verification"), QStringLiteral("Payment pending"));
    QCOMPARE(exportStatusLabel("voided"), QStringLiteral("Voided"));
    QCOMPARE(exportStatusLabel("refunded"), QStringLiteral("Refunded"));
    QCOMPARE(exportStatusLabel("layaway"), QStringLiteral("layaway"));
    // A voided sale nets 0 even with a refund of 300 on it; the refund is not taken off a second
    // time. Other sales net their total less the refund, as in 4000 - 1000 on the next line.
    QCOMPARE(saleNet(sale("a", 2500, "voided", {}, {}, 0, 300)), 0);
    QCOMPARE(saleNet(sale("a", 4000, "refunded", {}, {}, 0, 1000)), 3000);
    // Fractions are cut towards zero, so -3.7 gives -3 and not -4. A number written as text is not
    // parsed: "5" counts as 0, like a missing value.
    QCOMPARE(exportNumber(Json(12.9)), 12);
    QCOMPARE(exportNumber(Json(-3.7)), -3);
    QCOMPARE(exportNumber(Json("5")), 0);
    QCOMPARE(exportNumber(Json()), 0);
    QCOMPARE(report().filterLine(), QStringLiteral("Status: Paid \u00b7 Paid by: Cash"));
    QCOMPARE(empty().filterLine(), QStringLiteral("No filters"));
  }

  void localTimes_data() {
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("UTC") << "2025-03-07T11:05:00Z"
                         << "2025-03-07"
                         << "14:05";
    // 22:30 UTC is 01:30 the next day in Nairobi, so the date has to be taken after the
    // conversion. The fraction of a second must not stop the text from being read.
    QTest::newRow("UTC, the day before") << "2025-03-06T22:30:00.123456Z"
                                         << "2025-03-07"
                                         << "01:30";
    QTest::newRow("own offset") << "2025-03-07T09:15:00+03:00"
                                << "2025-03-07"
                                << "09:15";
    // 09:15 at +01:00 is 08:15 UTC and so 11:15 in Nairobi: the time's own offset is applied
    // first.
    QTest::newRow("another offset") << "2025-03-07T09:15:00+01:00"
                                    << "2025-03-07"
                                    << "11:15";
    // A text that cannot be read is kept as the date, with the time left blank, so the reader of
    // the report still sees what was stored.
    QTest::newRow("unreadable") << "last Tuesday"
                                << "last Tuesday"
                                << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  void localTimes() {
    QFETCH(QString, createdAt);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const SaleMoment m = saleMoment(createdAt);
    QCOMPARE(m.date, date);
    QCOMPARE(m.time, time);
  }

  void workbookSummary() {
    const QJsonObject book = readWorkbook(dir_.write("report.xlsx", salesXlsx(report())));
    QCOMPARE(sheet(book, 0)["title"].toString(), QStringLiteral("Summary"));
    QCOMPARE(sheet(book, 1)["title"].toString(), QStringLiteral("Sales"));
    // The summary is a page to read, not a table to scroll, so it has neither frozen rows nor a
    // filter; the Sales sheet has both.
    QVERIFY(sheet(book, 0)["freezePanes"].isNull());
    QVERIFY(sheet(book, 0)["autoFilter"].isNull());
    QCOMPARE(sheet(book, 0)["widths"].toObject()["A"].toDouble(), 38.0);

    struct Expect {
      const char* ref;
      QJsonValue value;
      const char* format;
    };
    // The sheet is made of blocks with a blank row between them: heading in rows 1 to 5, key
    // figures from 7, payment methods from 14, statuses from 21. One more method or status in
    // report() moves the rows below it. "Total taken" adds up the methods, 12000 + 7000 + 0 =
    // 19000, and so differs from the gross value of 20001 in B9.
    const Expect cells[] = {
        {"A1", QStringLiteral("Zentika Beauty \u2014 Sales report"), "General"},
        {"B2", QStringLiteral("Main Street"), "General"},
        {"B3", QStringLiteral("Today, 7 Mar 2025"), "General"},
        {"B4", QStringLiteral("Status: Paid \u00b7 Paid by: Cash"), "General"},
        {"B5", QStringLiteral("2025-03-07 14:05 by Amina Wanjiru"), "General"},
        {"A7", QStringLiteral("Key figures"), "General"},
        {"B8", 9, "#,##0"},
        {"B9", 20001, "#,##0"},
        {"B10", 1300, "#,##0"},
        {"A11", QStringLiteral("Net sales (KES)"), "General"},
        {"B11", 18701, "#,##0"},
        {"B12", 2500, "#,##0"},  // 20001 / (9 - 1 voided)
        {"C14", QStringLiteral("Amount (KES)"), "General"},
        {"A15", QStringLiteral("Cash"), "General"},
        {"A16", QStringLiteral("M-Pesa"), "General"},
        {"C16", 7000, "#,##0"},  // fraction cut
        {"A17", QStringLiteral("voucher"), "General"},
        {"C17", 0, "#,##0"},  // missing value
        {"A18", QStringLiteral("Total taken"), "General"},
        {"B18", 9, "#,##0"},
        {"C18", 19000, "#,##0"},
        {"A19", QStringLiteral("Cash is net of change given; voided sales excluded."), "General"},
        {"A21", QStringLiteral("By status"), "General"},
        {"B21", QStringLiteral("Sales"), "General"},
        {"A22", QStringLiteral("Paid"), "General"},
        {"A23", QStringLiteral("Voided"), "General"},
        {"A24", QStringLiteral("12"), "General"},  // a code that is not text, as text
    };
    for (const Expect& e : cells) {
      const QJsonObject c = cell(book, 0, e.ref);
      // Checked first so that a missing cell is reported by its reference. The comparison after it
      // also tells a number from text, which matters for the status "12".
      QVERIFY2(!c.isEmpty(), e.ref);
      QCOMPARE(c["value"], e.value);
      QCOMPARE(c["numberFormat"].toString(), QString::fromLatin1(e.format));
    }
    QCOMPARE(cell(book, 0, "A1")["size"].toDouble(), 15.0);                        // title
    QCOMPARE(cell(book, 0, "B7")["fill"].toString(), QStringLiteral("FFF4F1F0"));  // header
    QVERIFY(cell(book, 0, "B11")["bold"].toBool());
    QCOMPARE(cell(book, 0, "A19")["size"].toDouble(), 10.0);  // muted
    // Rows 6 and 20 separate the blocks and hold no cell in column A.
    QVERIFY(cell(book, 0, "A6").isEmpty());
    QVERIFY(cell(book, 0, "A20").isEmpty());
    QCOMPARE(sheet(book, 0)["maxRow"].toInt(), 24);
  }

  void workbookSales() {
    const QJsonObject book = readWorkbook(dir_.write("report.xlsx", salesXlsx(report())));
    const QJsonObject s = sheet(book, 1);
    // Freezing at A5 keeps rows 1 to 4, the heading lines and the column titles, in view while the
    // sales scroll.
    QCOMPARE(s["freezePanes"].toString(), QStringLiteral("A5"));
    // Runs from the titles in row 4 to the last sale in row 8. The totals in row 9 lie outside, so
    // sorting or filtering does not move or hide them.
    QCOMPARE(s["autoFilter"].toString(), QStringLiteral("A4:M8"));
    QCOMPARE(s["widths"].toObject()["C"].toDouble(), 22.0);
    QCOMPARE(s["widths"].toObject()["M"].toDouble(), 14.0);
    // Collects columns A to M of one row. A cell without a value becomes a JSON null, which the
    // expected rows write as QJsonValue().
    auto row = [&](int r) {
      QJsonArray values;
      for (char col = 'A'; col <= 'M'; ++col)
        values.append(cell(book, 1, QStringLiteral("%1%2").arg(col).arg(r))["value"]);
      return values;
    };
    QCOMPARE(cell(book, 1, "A2")["value"].toString(),
             QStringLiteral("Main Street \u00b7 Today, 7 Mar 2025"));
    QCOMPARE(cell(book, 1, "A3")["value"].toString(),
             QStringLiteral("Filters: Status: Paid \u00b7 Paid by: Cash"));
    QCOMPARE(row(4), QJsonArray({"Date", "Time", "Receipt", "Customer", "Phone", "Cashier", "Items",
                                 "Payment", "Status", "Returns", "Total (KES)", "Refunded (KES)",
                                 "Net (KES)"}));
    QCOMPARE(row(5), QJsonArray({"2025-03-07", "09:05", "MS-1", "Grace Njeri", "0712345678",
                                 "Amina", 2, "Cash + M-Pesa", "Paid", 1, 1500, 0, 1500}));
    // Voided: the total stays in its row, the net is 0.
    QCOMPARE(row(6), QJsonArray({"2025-03-07", "09:30", "MS-2", "Walk-in", QJsonValue(), "Amina", 2,
                                 "Cash", "Voided", 0, 2500, 300, 0}));
    QCOMPARE(row(7), QJsonArray({"2025-03-07", "01:30", "MS-3", "Walk-in", QJsonValue(), "Amina", 2,
                                 "Bank transfer", "Refunded", 0, 4000, 1000, 3000}));
    QCOMPARE(row(8), QJsonArray({"last Tuesday", QJsonValue(), "MS-4", "Walk-in", QJsonValue(),
                                 "Amina", 2, "voucher", "layaway", 0, 1000, 0, 1000}));
    // Totals: the voided sale's total left out, its refund counted.
    QCOMPARE(row(9), QJsonArray({"Total", QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(),
                                 QJsonValue(), 8, QJsonValue(), "4 sales", 1, 6500, 1300, 5500}));
    QCOMPARE(cell(book, 1, "K5")["numberFormat"].toString(), QStringLiteral("#,##0"));
    QCOMPARE(cell(book, 1, "G5")["numberFormat"].toString(), QStringLiteral("General"));
    QVERIFY(cell(book, 1, "B9")["bold"].toBool());
    QCOMPARE(cell(book, 1, "K9")["numberFormat"].toString(), QStringLiteral("#,##0"));
    // The 4 is the number of rows listed and the 9 is the count field. The note appears only for a
    // truncated report; the empty one ends at its totals row.
    QCOMPARE(cell(book, 1, "A10")["value"].toString(),
             QStringLiteral("Only the first 4 of 9 sales are included. Narrow the filters to "
                            "export the rest."));
    QCOMPARE(s["maxRow"].toInt(), 10);
  }

  void workbookWithoutSales() {
    const QJsonObject book = readWorkbook(dir_.write("empty.xlsx", salesXlsx(empty())));
    QCOMPARE(cell(book, 0, "A1")["value"].toString(),
             QStringLiteral("Zentika Beauty \u2014 Daily sales report"));
    QCOMPARE(cell(book, 0, "B4")["value"].toString(), QStringLiteral("No filters"));
    QCOMPARE(cell(book, 0, "B12")["value"].toInt(), 0);  // average of nothing
    // No payment methods: the header, then the totals at 0 and the note.
    QCOMPARE(cell(book, 0, "A15")["value"].toString(), QStringLiteral("Total taken"));
    QCOMPARE(cell(book, 0, "B15")["value"].toInt(), 0);
    QCOMPARE(cell(book, 0, "C15")["value"].toInt(), 0);
    QCOMPARE(cell(book, 0, "A16")["value"].toString(),
             QStringLiteral("Cash is net of change given; voided sales excluded."));
    QCOMPARE(cell(book, 0, "A18")["value"].toString(), QStringLiteral("By status"));
    QCOMPARE(sheet(book, 0)["maxRow"].toInt(), 18);

    QCOMPARE(cell(book, 1, "A3")["value"].toString(), QStringLiteral("Filters: No filters"));
    // With no sales the filter covers just the title row, and the totals follow at once in row 5.
    QCOMPARE(sheet(book, 1)["autoFilter"].toString(), QStringLiteral("A4:M4"));
    QCOMPARE(cell(book, 1, "A5")["value"].toString(), QStringLiteral("Total"));
    QCOMPARE(cell(book, 1, "I5")["value"].toString(), QStringLiteral("0 sales"));
    QCOMPARE(sheet(book, 1)["maxRow"].toInt(), 5);  // no truncation note
  }

  void pdfReport() {
    const QString path = dir_.write("report.pdf", salesPdf(report()));
    const auto info = pdfInfo(path);
    QCOMPARE(info.value("Title"), QStringLiteral("Zentika Beauty Sales report"));
    QCOMPARE(info.value("Author"), QStringLiteral("Amina Wanjiru"));
    QCOMPARE(info.value("Creator"), QStringLiteral("Zentika POS"));
    QCOMPARE(info.value("CreationDate"), QStringLiteral("2025-03-07T14:05:00+03"));
    QCOMPARE(info.value("Page size"), QStringLiteral("841.89 x 595.28 pts (A4)"));
    QVERIFY(pdfFonts(path).contains(QLatin1String("Montserrat-Bold")));
    QVERIFY(pdfFonts(path).contains(QLatin1String("Montserrat-Regular")));

    // -layout pads the columns with blanks, so the text is squeezed before whole lines are looked
    // up in it.
    const QString text = squeezed(pdfText(path));
    for (const QString& line : {
             // The two breakdowns stand side by side, so one line holds a row of each: "voucher 1
             // 0 12 1 1" is the method voucher with count 1 and amount 0, then the status 12 with
             // count 1 and amount 1. Unlike the workbook, the sales list has no phone or returns
             // column: a return is added to the status, and a refund of 0 is left blank, as in
             // "1,500 1,500" for MS-1.
             QStringLiteral("Zentika Beauty"),
             QStringLiteral("Main Street \u00b7 Today, 7 Mar 2025 SALES REPORT"),
             QStringLiteral("Filters: Status: Paid \u00b7 Paid by: Cash"),
             QStringLiteral("9 20,001 1,300 18,701 2,500"),
             QStringLiteral("By payment method (cash net of change, voids excluded) By status"),
             QStringLiteral("Count Amount (KES) Count Amount (KES)"),
             QStringLiteral("Cash 5 12,000 Paid 7 17,000"),
             QStringLiteral("M-Pesa 3 7,000 Voided 1 2,500"),
             QStringLiteral("voucher 1 0 12 1 1"),
             QStringLiteral("Sales (4 of 9)"),
             QStringLiteral(
                 "Date Time Receipt Customer Cashier Items Payment Status Total Refunded Net"),
             QStringLiteral("2025-03-07 09:05 MS-1 Grace Njeri Amina 2 Cash + M-Pesa Paid \u00b7 "
                            "returned 1,500 1,500"),
             QStringLiteral("2025-03-07 09:30 MS-2 Walk-in Amina 2 Cash Voided 2,500 300 0"),
             QStringLiteral(
                 "2025-03-07 01:30 MS-3 Walk-in Amina 2 Bank transfer Refunded 4,000 1,000 3,000"),
             QStringLiteral("last Tuesday MS-4 Walk-in Amina 2 voucher layaway 1,000 1,000"),
             QStringLiteral(
                 "Only the first 4 of 9 sales are listed. Narrow the filters to export the rest."),
             QStringLiteral(
                 "Generated 2025-03-07 14:05 by Amina Wanjiru \u00b7 Zentika POS Page 1 of 1"),
         })
      QVERIFY2(text.contains(line), qPrintable(line + "\n---\n" + text));
    for (const char* label :
         {"SALES", "GROSS SALES (KES)", "REFUNDS (KES)", "NET SALES (KES)", "AVERAGE SALE (KES)"})
      QVERIFY2(text.contains(QLatin1String(label)), label);
  }

  void pdfWithoutSales() {
    const QString path = dir_.write("empty.pdf", salesPdf(empty()));
    const QString text = squeezed(pdfText(path));
    for (const QString& line : {
             QStringLiteral("DAILY SALES REPORT"),
             QStringLiteral("Filters: No filters"),
             QStringLiteral("0 0 0 0 0"),
             QStringLiteral("\u2014 \u2014"),  // one dash row in each breakdown
             QStringLiteral("Sales (0)"),
             QStringLiteral("No sales match these filters."),
         })
      QVERIFY2(text.contains(line), qPrintable(line + "\n---\n" + text));
    // "Receipt" occurs only as a title of the sales table, so its absence shows that the message
    // stands in place of the table.
    QVERIFY(!text.contains(QLatin1String("Receipt")));
    QVERIFY(!text.contains(QLatin1String("Only the first")));
  }

  void pdfOverManyPages() {
    SalesExportData d = report();
    d.sales.clear();
    // Four padded digits and the blank searched for after them keep one receipt number from
    // matching inside another.
    for (int i = 0; i < 120; ++i)
      d.sales.append(sale(QStringLiteral("R-%1").arg(i, 4, 10, QLatin1Char('0')), 100 + i,
                          "completed", "2025-03-07T06:05:00Z", {"cash"}));
    // Has to agree with the new list, since the heading then reads "Sales (120)" without an "of"
    // part.
    d.count = 120;
    d.truncated = false;
    const QString path = dir_.write("long.pdf", salesPdf(d));
    const int pages = pdfInfo(path).value("Pages").toInt();
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    const QString all = pdfText(path);
    // Exactly one match for each receipt means that no row is lost or printed twice where a page
    // ends.
    for (int i = 0; i < 120; ++i)
      QCOMPARE(all.count(QStringLiteral("R-%1 ").arg(i, 4, 10, QLatin1Char('0'))), 1);
    // Both places take the same number, so this looks for the last page's count, such as "Page 4
    // of 4".
    QVERIFY(squeezed(all).contains(QStringLiteral("Page %1 of %1").arg(pages)));
    // The report title on page 2 shows that the page frame is repeated.
    QVERIFY(squeezed(pdfText(path, 2, 2)).contains(QLatin1String("SALES REPORT")));
    QVERIFY(squeezed(all).contains(QLatin1String("Sales (120)")));
  }
};

QTEST_MAIN(TestSalesExport)
#include "tst_sales_export.moc"
