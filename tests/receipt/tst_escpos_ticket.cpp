/*
 * Checks the ticket that is filled with text, rows, separators and barcodes and can then be read
 * as a list of commands, as printer bytes or as preview lines. The expected bytes are written out
 * by hand, so they do not depend on the code being tested. Alignment, bold and size are carried
 * from one command to the next and sent only when they change, so what a line produces depends on
 * the lines before it.
 */
#include <QtTest>

#include "receipt/escpos_ticket.h"

namespace {
// Takes numbers and letters side by side, so a command reads as {0x1b, 'a', 1}. Values above 127
// are narrowed to a single byte.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}
// The start of a ticket's bytes: ESC @ resets the printer, then ESC t selects its character table.
const QByteArray kInit = bytes({0x1b, '@', 0x1b, 't', 16});
}  // namespace

// Lets the paper size be used as a column of test data.
Q_DECLARE_METATYPE(PaperSize)

class TestEscPosTicket : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void lineWidthFollowsPaper() {
    QCOMPARE(EscPosTicket(PaperSize::Mm58).lineWidth(), 32);
    QCOMPARE(EscPosTicket(PaperSize::Mm80).lineWidth(), 48);
  }

  // Every command's bytes, state changes sent only when the state changes.
  void bytesOfEachCommand() {
    EscPosTicket t(PaperSize::Mm58);
    t.text("ZEN", TextAlign::Center, TicketStyle::BoldDouble);
    t.text("Shop", TextAlign::Center, TicketStyle::Bold);
    t.text("ab");
    t.separator();
    t.row({{"TOTAL", TextAlign::Left, TicketStyle::Bold}, {"9", TextAlign::Right, TicketStyle::Bold}});
    t.feed(2);
    QVERIFY(t.barcode("{BA{1"));
    t.cut();

    QByteArray expected = kInit;
    expected += bytes({0x1b, 'a', 1, 0x1b, 'E', 1, 0x1d, '!', 0x11}) + "ZEN\n";
    // Still centred and bold from the title, so only the size is set back.
    expected += bytes({0x1d, '!', 0x00}) + "Shop\n";
    expected += bytes({0x1b, 'a', 0, 0x1b, 'E', 0}) + "ab\n";
    expected += QByteArray(32, '-') + "\n";
    // Two columns of 16 characters: TOTAL and 11 blanks, then 15 blanks and the 9.
    expected += bytes({0x1b, 'E', 1}) + "TOTAL" + QByteArray(11 + 15, ' ') + "9\n";
    expected += "\n\n";
    // A barcode is centred and not bold, so both states change before its own commands.
    expected += bytes({0x1b, 'a', 1, 0x1b, 'E', 0});
    // A brace in the data is doubled because it introduces a code set, but the one in the {B
    // prefix is not. The length byte counts the result: {BA{1 has 5 characters and goes out as 6.
    expected += bytes({0x1d, 'H', 2, 0x1d, 'h', 50, 0x1d, 'w', 2, 0x1d, 'k', 73, 6}) + "{BA{{1";
    expected += bytes({0x1d, 'V', 65, 3});
    QCOMPARE(t.bytes(), expected);
  }

  void textGoesOutInLatin1WithoutControlCharacters() {
    EscPosTicket t;
    // An ESC, a cut command and a cash-drawer pulse hidden in outside text.
    const QString text = QString::fromUtf8("Crème") + QChar(0x1b) + "p" + QChar(0) + QChar(0x19) +
                         QChar(0x1d) + "V" + QChar(0x20ac) + "\t";
    t.text(text);
    // Each control character becomes one blank, so the p and the V stay behind as plain letters.
    // The euro sign is not in Latin-1 and becomes a question mark; the tab turns into the last
    // blank.
    QCOMPARE(t.bytes(), kInit + QByteArray("Cr\xe8me p   V? \n"));
    QCOMPARE(EscPosTicket::printable(QString::fromUtf8("a\nb\x7f\xc2\x85é✓")),
             QString::fromUtf8("a b  é?"));
  }

  void barcodeRefusesWhatCannotBeEncoded_data() {
    QTest::addColumn<PaperSize>("paper");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("error");  // empty: accepted
    const auto row = [](const char* name, const QString& data, const QString& error,
                        PaperSize paper = PaperSize::Mm58) {
      QTest::newRow(name) << paper << data << error;
    };
    row("empty", "", "at least 2 characters");
    row("one character", "{", "at least 2 characters");
    row("no code set", "AB1234", "code set {B");
    row("code set C", "{C1234", "code set {B");
    // The sign exists in Latin-1 and would print as text, but a barcode takes only ASCII.
    row("non-ASCII", QString::fromUtf8("{BNº5"), "printable ASCII");
    row("control character", "{BA\tB", "printable ASCII");
    row("sale number", "{BPOS-000123", "");
    // (35 + 11 x characters) x 2 dots: 384 dots hold 14 characters, 576 hold 23.
    row("14 on 58 mm", "{B" + QString(14, 'A'), "");
    // 15 characters need (35 + 165) x 2 = 400 dots, more than 384; 14 need 378.
    row("15 on 58 mm", "{B" + QString(15, 'A'), "too long for the paper");
    // 23 characters need (35 + 253) x 2 = 576 dots, exactly the width, which is still accepted.
    row("23 on 80 mm", "{B" + QString(23, 'A'), "", PaperSize::Mm80);
    row("24 on 80 mm", "{B" + QString(24, 'A'), "too long for the paper", PaperSize::Mm80);
    // The brace takes two bytes in the command but one symbol on paper, so this counts as 14
    // characters and not 15.
    row("a brace is one character", "{B{" + QString(13, 'A'), "");
  }
  // A refused barcode must leave the ticket unchanged, so that the caller can print something else
  // in its place.
  void barcodeRefusesWhatCannotBeEncoded() {
    QFETCH(PaperSize, paper);
    QFETCH(QString, data);
    QFETCH(QString, error);
    EscPosTicket t(paper);
    QString why;
    const bool ok = t.barcode(data, &why);
    if (error.isEmpty()) {
      QVERIFY2(ok, qPrintable(why));
      QCOMPARE(t.commands().size(), 1);
      QCOMPARE(t.commands()[0].kind, TicketCommand::Kind::Barcode);
      QCOMPARE(t.commands()[0].text, data);
    } else {
      QVERIFY(!ok);
      QVERIFY2(why.contains(error), qPrintable(why));
      QVERIFY(t.commands().isEmpty());
    }
  }

  // Columns share the width; text that does not fit continues in its column.
  void rowsSpreadOverTheLine_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("two columns 58") << 58 << QStringList{"Subtotal", "5,100"}
                                    << QStringList{"Subtotal                   5,100"};
    QTest::newRow("two columns 80") << 80 << QStringList{"Subtotal", "5,100"}
                                    << QStringList{"Subtotal" + QString(35, ' ') + "5,100"};
    // Text is cut at the column's width, here 32 characters, even in the middle of a word.
    QTest::newRow("one long column") << 58 << QStringList{"M-PESA 1,000,000  Ref:ABCDEFGHIJKLMNOPQ"}
                                     << QStringList{"M-PESA 1,000,000  Ref:ABCDEFGHIJ", "KLMNOPQ"};
    // The left column is 16 wide and holds "A label far too" with its blank. The rest goes on the
    // next line, where the right column stays empty.
    QTest::newRow("left column continues")
        << 58 << QStringList{"A label far too long for half", "12"}
        << QStringList{"A label far too" + QString(15, ' ') + "12", "long for half"};
    // Each column is 16 wide. The b ends its column and the c starts the next one, so they touch.
    QTest::newRow("three columns 80")
        << 80 << QStringList{"a", "b", "c"} << QStringList{"a" + QString(30, ' ') + "bc"};
  }
  void rowsSpreadOverTheLine() {
    QFETCH(int, paper);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, lines);
    EscPosTicket t(paper == 80 ? PaperSize::Mm80 : PaperSize::Mm58);
    QList<TicketColumn> columns;
    // Alternate left and right alignment: label left, value right.
    for (int i = 0; i < texts.size(); ++i)
      columns.append({texts[i], i % 2 == 0 ? TextAlign::Left : TextAlign::Right});
    t.row(columns);
    QCOMPARE(t.previewLines(), lines);
    // The bytes carry the same lines.
    QByteArray body = t.bytes().mid(kInit.size());
    // These rows use the normal style and begin on the left, so no command bytes stand between the
    // lines.
    QStringList printed = QString::fromLatin1(body).split('\n');
    // The last line also ends with a newline, which leaves one empty piece after the split. It is
    // removed here.
    QCOMPARE(printed.takeLast(), QString());
    // The bytes may carry the blanks that fill the last column, while the preview has none at the
    // end of a line.
    for (QString& l : printed) {
      while (l.endsWith(' ')) l.chop(1);
    }
    QCOMPARE(printed, lines);
  }

  // Double width halves the line for wrapping, so 20 letters break after 16. Centring in the
  // preview counts plain characters: (32 - 3) / 2 gives 14 blanks before BIG. A barcode becomes a
  // line of bars with its text below, here 12 bars for the 6 characters of {BAB12, and the cut
  // adds no line.
  void previewOfTextAndBarcode() {
    EscPosTicket t(PaperSize::Mm58);
    t.text("BIG", TextAlign::Center, TicketStyle::BoldDouble);
    // Double width: 16 characters a printed line.
    t.text("ABCDEFGHIJKLMNOPQRST", TextAlign::Left, TicketStyle::BoldDouble);
    t.text("right", TextAlign::Right);
    t.separator();
    t.feed(1);
    QVERIFY(t.barcode("{BAB12"));
    t.cut();
    QCOMPARE(t.previewLines(),
             (QStringList{QString(14, ' ') + "BIG", "ABCDEFGHIJKLMNOP", "QRST",
                          QString(27, ' ') + "right", QString(32, '-'), "",
                          QString(10, ' ') + QString(12, '|'), QString(14, ' ') + "AB12"}));
  }
};

QTEST_GUILESS_MAIN(TestEscPosTicket)
#include "tst_escpos_ticket.moc"
