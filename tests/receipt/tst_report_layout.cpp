/*
 * Checks the printed day report line by line: its text on narrow and wide paper, the same text as
 * a preview, and the commands and bytes of the ticket built from it. Reports are parsed from JSON
 * literals, laid out by ReceiptLayout and compared with lines whose padding is spelled out through
 * sp(). The layout takes its time from Clock, so init() fixes that time before each row and
 * cleanup() removes the fixed source; a test that needs another time calls setNow() before it
 * builds its lines.
 */
#include <QtTest>

#include "models/sales.h"
#include "receipt/receipt_layout.h"
#include "util/clock.h"

namespace {
// Writes padding as a number, so that an expected line can be added up: "Date", sp(18) and a
// ten-character date make 4 + 18 + 10 = 32 columns.
QString sp(int n) {
  return QString(n, ' ');
}

SalesReport report(const char* text) {
  return SalesReport::fromJson(json::parse(QByteArray(text)));
}

// A full day: every figure, a decimal, a missing value and five methods.
SalesReport busyDay() {
  // 800.9 prints as 800, cut and not rounded. Voids has a count but no value and prints 0, and the
  // entry without a method prints as Other. The methods add up to 1500 + 4000 + 2500 + 100 + 10 =
  // 8110, which is the TOTAL TAKEN line; it does not come from the 125,400 of sales today.
  return report(
      R"({"branch":"Westlands","sales_today":{"value":125400,"count":37},)"
      R"("pending_payments":{"value":1250000,"count":2},"returns":{"value":1500,"count":1},)"
      R"("refunds":{"value":800.9,"count":1},"voids":{"count":1},)"
      R"("oversold_lines":2,"low_stock_lines":14,"by_method":[)"
      R"({"method":"cash","count":3,"value":1500},{"method":"mpesa_manual","count":2,"value":4000},)"
      R"({"method":"bank-transfer","count":1,"value":2500},{"count":1,"value":100},)"
      R"({"method":"card__payment","count":1,"value":10}]})");
}

void setNow(const QDateTime& t) {
  // The lambda holds its own copy of t, so the fixed time stays valid after the caller's temporary
  // is gone.
  Clock::setSourceForTests([t] { return t; });
}
}  // namespace

class TestReportLayout : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The 41 seconds show that the stamp drops them: it prints 09:05.
  void init() { setNow(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 41))); }
  void cleanup() { Clock::setSourceForTests({}); }

  void reportLines_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QStringList>("lines");
    // This paper has 32 columns. Label and value go to opposite edges, and a centred text gets the
    // smaller half of an odd remainder on its left: (32 - 17) / 2 gives 7 blanks before DAILY TILL
    // REPORT. The tightest row is Awaiting confirmation, where 32 - 21 - 9 leaves 2 blanks.
    QTest::newRow("58") << "58"
                        << QStringList{
                               sp(7) + "DAILY TILL REPORT",
                               "Date" + sp(18) + "2026-03-07",
                               "Branch" + sp(17) + "Westlands",
                               "Till" + sp(15) + "Front counter",
                               "Cashier" + sp(12) + "Amina Wanjiru",
                               QString(32, '-'),
                               "Sales today" + sp(14) + "125,400",
                               "transactions" + sp(18) + "37",
                               "Returns" + sp(20) + "1,500",
                               "Refunds" + sp(22) + "800",
                               "Voids" + sp(26) + "0",
                               "Awaiting confirmation  1,250,000",
                               QString(32, '-'),
                               sp(7) + "TAKINGS BY METHOD",
                               "Cash (3)" + sp(19) + "1,500",
                               "M-Pesa (2)" + sp(17) + "4,000",
                               "Bank Transfer (1)" + sp(10) + "2,500",
                               "Other (1)" + sp(20) + "100",
                               "Card Payment (1)" + sp(14) + "10",
                               QString(32, '-'),
                               "TOTAL TAKEN" + sp(16) + "8,110",
                               QString(32, '-'),
                               sp(11) + "EXCEPTIONS",
                               "Oversold lines" + sp(17) + "2",
                               "Low-stock lines" + sp(15) + "14",
                               QString(32, '-'),
                               sp(4) + "Generated 7/3/2026 09:05",
                           };
    // The same 27 lines on 48 columns. Every row of label and value gains 16 blanks, so the date
    // goes from 18 to 34; the centred heading gets (48 - 17) / 2 = 15.
    QTest::newRow("80") << "80"
                        << QStringList{
                               sp(15) + "DAILY TILL REPORT",
                               "Date" + sp(34) + "2026-03-07",
                               "Branch" + sp(33) + "Westlands",
                               "Till" + sp(31) + "Front counter",
                               "Cashier" + sp(28) + "Amina Wanjiru",
                               QString(48, '-'),
                               "Sales today" + sp(30) + "125,400",
                               "transactions" + sp(34) + "37",
                               "Returns" + sp(36) + "1,500",
                               "Refunds" + sp(38) + "800",
                               "Voids" + sp(42) + "0",
                               "Awaiting confirmation" + sp(18) + "1,250,000",
                               QString(48, '-'),
                               sp(15) + "TAKINGS BY METHOD",
                               "Cash (3)" + sp(35) + "1,500",
                               "M-Pesa (2)" + sp(33) + "4,000",
                               "Bank Transfer (1)" + sp(26) + "2,500",
                               "Other (1)" + sp(36) + "100",
                               "Card Payment (1)" + sp(30) + "10",
                               QString(48, '-'),
                               "TOTAL TAKEN" + sp(32) + "8,110",
                               QString(48, '-'),
                               sp(19) + "EXCEPTIONS",
                               "Oversold lines" + sp(33) + "2",
                               "Low-stock lines" + sp(31) + "14",
                               QString(48, '-'),
                               sp(12) + "Generated 7/3/2026 09:05",
                           };
  }
  void reportLines() {
    QFETCH(QString, paper);
    QFETCH(QStringList, lines);
    QCOMPARE(ReceiptLayout::reportLines(busyDay(), "Amina Wanjiru", paper, "Front counter"), lines);
    // The preview must be the same lines joined by line feeds, with none after the last.
    QCOMPARE(ReceiptLayout::reportPreview(busyDay(), "Amina Wanjiru", paper, "Front counter"),
             lines.join('\n'));
  }

  // An empty object still gives a whole report, with zeros. The busy day has 27 lines; the takings
  // heading, five methods, the total and two separators make nine, so 18 remain. Paper "72" is
  // neither of the sizes in the table above and is laid out on 32 columns.
  void quietDay() {
    // No payments by method; nothing else either.
    const QStringList lines = ReceiptLayout::reportLines(report("{}"), "Cashier", "72", "ZTK POS");
    QCOMPARE(lines.size(), 18);
    QVERIFY(lines.filter("TAKINGS").isEmpty());
    QVERIFY(lines.filter("TOTAL TAKEN").isEmpty());
    const qsizetype awaiting = lines.indexOf("Awaiting confirmation" + sp(10) + "0");
    // indexOf() gives -1 for a missing line; stopping here keeps the next checks from reading
    // unrelated lines.
    QVERIFY(awaiting > 0);
    QCOMPARE(lines[awaiting + 1], QString(32, '-'));
    QCOMPARE(lines[awaiting + 2], sp(11) + "EXCEPTIONS");
    QCOMPARE(lines[2], "Branch" + sp(26));  // no branch: the label alone
  }

  void methodLabels_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("label");
    QTest::newRow("cash") << R"({"method":"cash"})"
                          << "Cash";
    // This method has a label of its own: splitting at the underscore and evening the case would
    // give "Mpesa Manual".
    QTest::newRow("m-pesa") << R"({"method":"mpesa_manual"})"
                            << "M-Pesa";
    QTest::newRow("bank") << R"({"method":"bank"})"
                          << "Bank";
    QTest::newRow("missing") << R"({})"
                             << "Other";
    QTest::newRow("null") << R"({"method":null})"
                          << "Other";
    QTest::newRow("empty") << R"({"method":""})"
                           << "Other";
    QTest::newRow("dash") << R"({"method":"bank-transfer"})"
                          << "Bank Transfer";
    QTest::newRow("underscore") << R"({"method":"card_payment"})"
                                << "Card Payment";
    QTest::newRow("case evened") << R"({"method":"GIFT_cARD"})"
                                 << "Gift Card";
    // A mixed run of dashes and underscores counts as one break, so no double blanks appear in the
    // label.
    QTest::newRow("runs of separators") << R"({"method":"a-_-b__c"})"
                                        << "A B C";
    QTest::newRow("number") << R"({"method":5})"
                            << "5";
    QTest::newRow("upper case cash is another method") << R"({"method":"CASH"})"
                                                       << "Cash";
  }
  void methodLabels() {
    QFETCH(QString, entry);
    QFETCH(QString, label);
    const SalesReport r =
        SalesReport::fromJson(json::parse("{\"by_method\":[" + entry.toUtf8() + "]}"));
    const QStringList lines = ReceiptLayout::reportLines(r, "C", "80", "T");
    // Five header lines, a separator, six figures and another separator take indexes 0 to 12,
    // which puts the takings heading at 13 and the single method at 14.
    QCOMPARE(lines[13], sp(15) + "TAKINGS BY METHOD");
    // An entry without count and value shows (0) and 0. The 5 stands for the four characters of "
    // (0)" and the closing 0, so Cash gets 48 - 4 - 5 = 39 blanks.
    QCOMPARE(lines[14], label + " (0)" + QString(48 - label.size() - 5, ' ') + "0");
  }

  void generatedStamp_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("generated");
    // The date line pads month and day to two digits while the closing stamp does not; hours and
    // minutes are padded in both halves of the day.
    QTest::newRow("morning") << QDateTime(QDate(2026, 3, 7), QTime(9, 5)) << "2026-03-07"
                             << "Generated 7/3/2026 09:05";
    QTest::newRow("late in the year")
        << QDateTime(QDate(2026, 11, 17), QTime(23, 59, 59)) << "2026-11-17"
        << "Generated 17/11/2026 23:59";
    QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << "2027-01-01"
                              << "Generated 1/1/2027 00:00";
  }
  void generatedStamp() {
    QFETCH(QDateTime, now);
    QFETCH(QString, date);
    QFETCH(QString, generated);
    // Replaces the time from init(). It has to come before reportLines(), which reads the clock
    // while it builds the lines.
    setNow(now);
    const QStringList lines = ReceiptLayout::reportLines(report("{}"), "C", "58", "T");
    QCOMPARE(lines[1], "Date" + sp(32 - 4 - 10) + date);
    QCOMPARE(lines.last(), ReceiptLayout::center(generated, 32));
    // No blanks may follow a centred text. The November stamp has 26 characters, so it gets 3
    // blanks on the left and nothing on the right.
    QVERIFY(lines.last().endsWith(generated));
  }

  // A value too long for its row pushes out the label altogether. The name has 42 characters, so
  // the row keeps the first 29 and adds three dots, exactly 32 columns.
  void longNamesLoseTheirLabel() {
    const QString name = "Nairobi Central Business District Flagship";
    // constData() points into a temporary QByteArray, which lives until the end of this full
    // expression and so outlasts the call to report().
    const QStringList lines = ReceiptLayout::reportLines(
        report(("{\"branch\":\"" + name + "\"}").toUtf8().constData()), name, "58", name);
    for (int i : {2, 3, 4}) QCOMPARE(lines[i], name.left(29) + "...");
    for (const QString& line : lines) QVERIFY(line.size() <= 32);
  }

  void reportTicket() {
    const QStringList lines =
        ReceiptLayout::reportLines(busyDay(), "Amina Wanjiru", "58", "Front counter");
    // Printing later than the preview: the ticket carries its own time.
    setNow(QDateTime(QDate(2026, 3, 7), QTime(9, 6)));
    const EscPosTicket t =
        ReceiptLayout::reportTicket(busyDay(), "Amina Wanjiru", "58", "Front counter");
    QCOMPARE(t.paper(), PaperSize::Mm58);
    const QList<TicketCommand>& c = t.commands();
    // One large heading, one command for each report line, then a feed and a cut: 1 + 27 + 2 = 30.
    // Report line i is therefore command i + 1.
    QCOMPARE(c.size(), 1 + lines.size() + 2);
    QCOMPARE(c[0].text, QString("ZENTIKA"));
    QCOMPARE(c[0].style, TicketStyle::BoldDouble);
    QCOMPARE(c[0].align, TextAlign::Center);
    QStringList bold;
    // Stops before the last line, because its time differs from the preview's; that line is
    // checked on its own below.
    for (int i = 0; i < lines.size() - 1; ++i) {
      const TicketCommand& cmd = c[i + 1];
      if (lines[i] == QString(32, '-')) {
        QCOMPARE(cmd.kind, TicketCommand::Kind::Separator);
        continue;
      }
      QCOMPARE(cmd.kind, TicketCommand::Kind::Text);
      QCOMPARE(cmd.text, lines[i]);
      QCOMPARE(cmd.align, TextAlign::Left);
      if (cmd.style == TicketStyle::Bold)
        bold << cmd.text.trimmed();
      else
        QCOMPARE(cmd.style, TicketStyle::Normal);
    }
    // trimmed() takes off the centring blanks of the headings. The blanks inside the total row
    // stay, as they lie between label and value.
    QCOMPARE(bold, (QStringList{"DAILY TILL REPORT", "TAKINGS BY METHOD",
                                "TOTAL TAKEN" + sp(16) + "8,110", "EXCEPTIONS"}));
    QCOMPARE(c[lines.size()].text, sp(4) + "Generated 7/3/2026 09:06");
    QCOMPARE(c[lines.size()].style, TicketStyle::Normal);
    QCOMPARE(c[c.size() - 2].kind, TicketCommand::Kind::Feed);
    QCOMPARE(c[c.size() - 2].lines, 1);
    QCOMPARE(c.last().kind, TicketCommand::Kind::Cut);

    // The headings keep their centring blanks inside the bold text.
    const QByteArray b = t.bytes();
    // Builds the bytes from numbers because some of them are 0, which would end a C string literal
    // early.
    auto raw = [](std::initializer_list<int> v) {
      QByteArray out;
      for (int x : v) out.append(char(x));
      return out;
    };
    // The order matters: the style goes from BoldDouble to Bold, so the size is reset while bold
    // stays on, and bold is switched off just before the Date line.
    QVERIFY(b.contains(raw({0x1b, 'a', 1, 0x1b, 'E', 1, 0x1d, '!', 0x11}) + "ZENTIKA\n" +
                       raw({0x1b, 'a', 0, 0x1d, '!', 0}) + "       DAILY TILL REPORT\n" +
                       raw({0x1b, 'E', 0}) + "Date"));
    // The hex escape ends before the k, since k is not a hexadecimal digit, so this searches for
    // two bytes.
    QVERIFY(!b.contains("\x1dk"));  // no barcode
  }

  void reportTicketOn80mm() {
    const EscPosTicket t = ReceiptLayout::reportTicket(report("{}"), "C", "80", "T");
    QCOMPARE(t.paper(), PaperSize::Mm80);
    QCOMPARE(t.commands()[1].text, sp(15) + "DAILY TILL REPORT");
    QCOMPARE(t.commands()[1].style, TicketStyle::Bold);
  }
};

// Needs no display, as the tests handle text and bytes. The .moc include is required because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_report_layout.moc"
