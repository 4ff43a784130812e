/*
 * Checks how the data of a sale becomes the lines of a ticket. The text helpers come first: plain
 * punctuation, cutting, padding, wrapping, centring and digit grouping. Then one busy sale is laid
 * out and compared as preview lines on both papers, as styled commands and as bytes, since the
 * preview shows neither styles nor the cut. Small tickets at the end cover the parts that depend
 * on the data, such as the barcode, discount, change, footer and void lines.
 */
#include <QtTest>

#include "receipt/receipt_layout.h"

namespace {
// Keeps the blanks in expected lines countable. For a line that is filled to both edges, texts and
// blanks add up to the width: "Sale", 20 blanks and 8 characters make 32.
QString sp(int n) {
  return QString(n, ' ');
}

// A busy afternoon sale: a shade product, a long name, an order discount,
// cash with change plus an M-Pesa payment still to be verified, rung up while
// the till was offline.
ReceiptData busySale() {
  ReceiptData r;
  r.brand = "GLOW BEAUTY";
  r.branch = QString::fromUtf8("Westlands – Sarit Centre");
  // Longer than either paper, so the address has to wrap on both.
  r.headerLines = {"Sarit Centre, 2nd Floor, Karuna Road, Westlands, Nairobi", "Tel: 0712 345 678"};
  r.saleNo = "3F9A1C2B";
  // The T between date and time is replaced by a blank on the ticket.
  r.createdAt = "2026-03-07T14:05:09";
  r.cashier = "Amina Wanjiru";
  r.customerName = "Grace Otieno";
  r.items = {
      {QString::fromUtf8("Velvet Matte Lipstick — Ruby Red"), 2, 1800, 3600},
      {"Setting powder", 1, 1500, 1500},
      {QString::fromUtf8("HD Foundation ‘Warm Honey’ 30ml × Long-wear Formula"), 1, 4200, 4200},
  };
  // The amounts agree: 3600 + 1500 + 4200 = 9300, less 500 is 8800. The tenders below add up to
  // 9800, which leaves 1000 in change.
  r.subtotal = 9300;
  r.discount = 500;
  r.total = 8800;
  // The second payment's reference has blanks around it that must not be printed, and its status
  // is what brings up the pending line.
  r.tenders = {{"cash", 6000, QString(), "confirmed"},
               {"mpesa_manual", 3800, QString("  QK7H2LM9XP "), "pending_verification"}};
  r.change = 1000;
  // The empty lines between the two paragraphs must not appear on the ticket.
  r.footer =
      "Thank you for shopping with us.\n\n\nGoods once sold are exchangeable within 7 days "
      "with this receipt.";
  r.offline = true;
  return r;
}

// Returns the first match, or null if there is none. Only text commands are searched: the money
// rows keep their text in columns and are not found this way. The pointer leads into the ticket's
// command list, so the ticket has to outlive it.
const TicketCommand* findText(const EscPosTicket& t, const QString& contains) {
  for (const TicketCommand& c : t.commands()) {
    if (c.kind == TicketCommand::Kind::Text && c.text.contains(contains)) return &c;
  }
  return nullptr;
}

int count(const EscPosTicket& t, TicketCommand::Kind kind) {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const TicketCommand& c : t.commands()) n += c.kind == kind;
  return n;
}
}  // namespace

class TestReceiptLayout : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Only the exact text "80" selects the wide paper. Anything else falls back to 32 characters,
  // even " 80" with a blank in front.
  void width_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("width");
    QTest::newRow("80") << "80" << 48;
    QTest::newRow("58") << "58" << 32;
    QTest::newRow("72") << "72" << 32;
    QTest::newRow("empty") << "" << 32;
    QTest::newRow("80 with blank") << " 80" << 32;
  }
  void width() {
    QFETCH(QString, paper);
    QFETCH(int, width);
    QCOMPARE(ReceiptLayout::width(paper), width);
    // The whole ticket must follow the same rule as the helper, and must cope with a receipt that
    // has no data at all.
    QCOMPARE(ReceiptLayout::ticket(ReceiptData{}, paper).lineWidth(), width);
  }

  // Dashes, the minus sign, curly quotes, the ellipsis and the multiplication sign get plain
  // equivalents. Runs of white space, line breaks included, become one blank, and the ends are
  // trimmed. Accented letters are left as they are, so the result is not limited to ASCII.
  void ascii_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typography") << QString::fromUtf8("Lip — Gloss’s… 2×3")
                                << "Lip - Gloss's... 2x3";
    QTest::newRow("dashes") << QString::fromUtf8("a–b−c—d") << "a-b-c-d";
    QTest::newRow("quotes") << QString::fromUtf8("“Hi” ‘you’") << "\"Hi\" 'you'";
    QTest::newRow("white space") << "  Red\t\tVelvet \n Matte  "
                                 << "Red Velvet Matte";
    QTest::newRow("other letters pass")
        << QString::fromUtf8("Crème brûlée") << QString::fromUtf8("Crème brûlée");
    QTest::newRow("empty") << ""
                           << "";
  }
  void ascii() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReceiptLayout::ascii(text), expected);
  }

  // Text that is too long keeps its first width - 3 characters and ends in three dots: at 8,
  // "Hello world!" becomes "Hello...". Below a width of 4 the dots would leave no letter, so the
  // text is simply cut.
  void clean_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "Hello" << 10 << "Hello";
    QTest::newRow("exact") << "12345678" << 8 << "12345678";
    QTest::newRow("cut with dots") << "Hello world!" << 8 << "Hello...";
    QTest::newRow("narrow: no dots") << "Hello" << 3 << "Hel";
    QTest::newRow("width 4 has dots") << "Hello" << 4 << "H...";
    QTest::newRow("measured after ascii") << QString::fromUtf8("a — b") << 5 << "a - b";
    // The three characters grow to five, "ab...", before they are measured. That is over 4, so one
    // letter and the dots remain.
    QTest::newRow("ellipsis expands") << QString::fromUtf8("ab…") << 4 << "a...";
  }
  void clean() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(ReceiptLayout::clean(text, width), expected);
  }

  // The value goes first: it is kept whole as long as it fits the line, and the label gets what is
  // left after one blank between them. A label that is too long is cut from its right end without
  // dots.
  void leftRight_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sale number") << "Sale"
                                 << "POS-000123" << 32 << "Sale" + sp(18) + "POS-000123";
    QTest::newRow("80 mm") << "Sale"
                           << "POS-000123" << 48 << "Sale" + sp(34) + "POS-000123";
    // With the "!" added the value has 40 characters, more than the whole line. Its first 29 and
    // the dots fill all 32, so no room is left for the label.
    const QString name40 = "Wanjiku Nyambura Kamau-Odhiambo Ochieng";
    QTest::newRow("value fills the line")
        << "Customer" << name40 + "!" << 32 << name40.left(29) + "...";
    QTest::newRow("value of W-1") << "Customer" << QString(31, 'x') << 32 << " " + QString(31, 'x');
    QTest::newRow("two spaces left") << "Awaiting confirmation"
                                     << "1,250,000" << 32 << "Awaiting confirmation  1,250,000";
    // The value takes 11 characters and the blank 1, which leaves 20 of the label's 21.
    QTest::newRow("label cut from the right")
        << "Awaiting confirmation"
        << "125,000,000" << 32 << "Awaiting confirmatio 125,000,000";
    QTest::newRow("long label, short value") << "Branch"
                                             << "x" << 8 << "Branch x";
    // The label is cut twice. Fitting it to the full 16 gives "Lipstick - Ru...", and making room
    // for the blank and the 9 then leaves 14 characters, so a single dot survives.
    QTest::newRow("label cleaned then cut")
        << QString::fromUtf8("Lipstick — Ruby Red Velvet Matte Long") << "9" << 16
        << "Lipstick - Ru. 9";
    QTest::newRow("empty both") << ""
                                << "" << 5 << sp(5);
    QTest::newRow("leading blanks dropped") << "  2 x 1,800"
                                            << "3,600" << 20 << "2 x 1,800" + sp(6) + "3,600";
  }
  void leftRight() {
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(int, width);
    QFETCH(QString, expected);
    const QString line = ReceiptLayout::leftRight(label, value, width);
    QCOMPARE(line, expected);
    // The result has to fill the width exactly, or the amounts would not line up at the right edge
    // of the paper.
    QCOMPARE(line.size(), width);
  }

  void wrap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    // Text without words still gives one empty line, not an empty list.
    QTest::newRow("no words") << " \t " << 32 << QStringList{""};
    QTest::newRow("greedy") << "one two three" << 7 << QStringList{"one two", "three"};
    QTest::newRow("exact fit") << "abc def" << 7 << QStringList{"abc def"};
    QTest::newRow("long word 70") << QString(70, 'w') << 32
                                  << QStringList{QString(32, 'w'), QString(32, 'w'),
                                                 QString(6, 'w')};
    // A word longer than the line starts on a line of its own and is cut at the width. Its last
    // piece is then treated like any word, so "cd" joins the 8 letters that are left.
    QTest::newRow("long word between words")
        << "ab " + QString(40, 'z') + " cd" << 32
        << QStringList{"ab", QString(32, 'z'), QString(8, 'z') + " cd"};
    // A word that fills its lines exactly must not leave an empty line behind it.
    QTest::newRow("word of exactly two lines")
        << QString(64, 'q') << 32 << QStringList{QString(32, 'q'), QString(32, 'q')};
    QTest::newRow("header at word boundaries")
        << "Sarit Centre, 2nd Floor, Karuna Road, Westlands, Nairobi" << 32
        << QStringList{"Sarit Centre, 2nd Floor, Karuna", "Road, Westlands, Nairobi"};
    // The dash is made plain before wrapping, and the lines break at the blanks around it.
    QTest::newRow("typography first") << QString::fromUtf8("a — b") << 3 << QStringList{"a -", "b"};
  }
  void wrap() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QCOMPARE(ReceiptLayout::wrap(text, width), lines);
  }

  // Blanks are added on the left only, half of the free space rounded down: (32 - 17) / 2 = 7 and
  // (48 - 17) / 2 = 15. Text wider than the line is shortened with dots.
  void centerAndDashes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("report 58") << "DAILY TILL REPORT" << 32 << sp(7) + "DAILY TILL REPORT";
    QTest::newRow("report 80") << "DAILY TILL REPORT" << 48 << sp(15) + "DAILY TILL REPORT";
    QTest::newRow("odd rounds down") << "ab" << 5 << " ab";
    QTest::newRow("cut to width") << QString(40, 'c') << 32 << QString(29, 'c') + "...";
  }
  void centerAndDashes() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(ReceiptLayout::center(text, width), expected);
    QCOMPARE(ReceiptLayout::dashLine(width), QString(width, '-'));
  }

  // The minus sign does not count as a digit when the groups of three are formed, so -999 gets no
  // comma.
  void formatAmount_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("-1500") << qint64(-1500) << "-1,500";
    QTest::newRow("-999") << qint64(-999) << "-999";
    QTest::newRow("7 digits") << qint64(1250000) << "1,250,000";
  }
  void formatAmount() {
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(ReceiptLayout::formatAmount(n), text);
  }

  // The whole ticket of a realistic sale, line by line, on both papers.
  void saleTicket_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QStringList>("lines");
    // Names and headings break between words. "HD Foundation 'Warm Honey' 30ml" has 31 characters,
    // and the x with its blank would make 33, so it moves to the next line. The second footer line
    // fills all 32.
    QTest::newRow("58") << "58"
                        << QStringList{
                               sp(10) + "GLOW BEAUTY",
                               sp(4) + "Westlands - Sarit Centre",
                               "Sarit Centre, 2nd Floor, Karuna",
                               sp(4) + "Road, Westlands, Nairobi",
                               sp(7) + "Tel: 0712 345 678",
                               QString(32, '-'),
                               "Sale" + sp(20) + "3F9A1C2B",
                               "Date" + sp(9) + "2026-03-07 14:05:09",
                               "Cashier" + sp(12) + "Amina Wanjiru",
                               "Customer" + sp(12) + "Grace Otieno",
                               QString(32, '-'),
                               "ITEM" + sp(22) + "AMOUNT",
                               "Velvet Matte Lipstick - Ruby Red",
                               "2 x 1,800" + sp(18) + "3,600",
                               "Setting powder",
                               "1 x 1,500" + sp(18) + "1,500",
                               "HD Foundation 'Warm Honey' 30ml",
                               "x Long-wear Formula",
                               "1 x 4,200" + sp(18) + "4,200",
                               QString(32, '-'),
                               "Subtotal" + sp(19) + "9,300",
                               "Discount" + sp(20) + "-500",
                               "TOTAL" + sp(22) + "8,800",
                               QString(32, '-'),
                               "CASH 6,000",
                               "M-PESA 3,800  Ref:QK7H2LM9XP",
                               "Change 1,000",
                               sp(2) + "PAYMENT PENDING VERIFICATION",
                               sp(5) + "OFFLINE - SYNC PENDING",
                               QString(32, '-'),
                               "Thank you for shopping with us.",
                               "Goods once sold are exchangeable",
                               "within 7 days with this receipt.",
                               "",
                               sp(6) + QString(20, '|'),
                               sp(12) + "3F9A1C2B",
                           };
    // The first header line fills the 48 characters exactly, which leaves "Nairobi" alone on the
    // next. The wider line also has room for the x and "Long-wear" in the third product's name.
    QTest::newRow("80") << "80"
                        << QStringList{
                               sp(18) + "GLOW BEAUTY",
                               sp(12) + "Westlands - Sarit Centre",
                               "Sarit Centre, 2nd Floor, Karuna Road, Westlands,",
                               sp(20) + "Nairobi",
                               sp(15) + "Tel: 0712 345 678",
                               QString(48, '-'),
                               "Sale" + sp(36) + "3F9A1C2B",
                               "Date" + sp(25) + "2026-03-07 14:05:09",
                               "Cashier" + sp(28) + "Amina Wanjiru",
                               "Customer" + sp(28) + "Grace Otieno",
                               QString(48, '-'),
                               "ITEM" + sp(38) + "AMOUNT",
                               "Velvet Matte Lipstick - Ruby Red",
                               "2 x 1,800" + sp(34) + "3,600",
                               "Setting powder",
                               "1 x 1,500" + sp(34) + "1,500",
                               "HD Foundation 'Warm Honey' 30ml x Long-wear",
                               "Formula",
                               "1 x 4,200" + sp(34) + "4,200",
                               QString(48, '-'),
                               "Subtotal" + sp(35) + "9,300",
                               "Discount" + sp(36) + "-500",
                               "TOTAL" + sp(38) + "8,800",
                               QString(48, '-'),
                               "CASH 6,000",
                               "M-PESA 3,800  Ref:QK7H2LM9XP",
                               "Change 1,000",
                               sp(10) + "PAYMENT PENDING VERIFICATION",
                               sp(13) + "OFFLINE - SYNC PENDING",
                               QString(48, '-'),
                               sp(8) + "Thank you for shopping with us.",
                               sp(1) + "Goods once sold are exchangeable within 7 days",
                               sp(15) + "with this receipt.",
                               "",
                               sp(14) + QString(20, '|'),
                               sp(20) + "3F9A1C2B",
                           };
  }
  void saleTicket() {
    QFETCH(QString, paper);
    QFETCH(QStringList, lines);
    const EscPosTicket t = ReceiptLayout::ticket(busySale(), paper);
    QCOMPARE(t.previewLines(), lines);
    // The preview has no sign of the cut, so it is checked through the commands.
    QCOMPARE(t.commands().last().kind, TicketCommand::Kind::Cut);
  }

  // Styles and alignment of the lines that carry them.
  void saleTicketStyles() {
    const EscPosTicket t = ReceiptLayout::ticket(busySale(), "58");
    const QList<TicketCommand>& c = t.commands();
    QCOMPARE(c[0].text, QString("GLOW BEAUTY"));
    QCOMPARE(c[0].style, TicketStyle::BoldDouble);
    QCOMPARE(c[0].align, TextAlign::Center);
    QCOMPARE(c[1].style, TicketStyle::Bold);
    QCOMPARE(c[1].align, TextAlign::Center);
    QCOMPARE(c[2].style, TicketStyle::Normal);
    QCOMPARE(c[2].align, TextAlign::Center);

    // The heading is one text command with its blanks already in it, aligned left. It is not a
    // two-column row like the totals, which is why the search for text finds it.
    const TicketCommand* heading = findText(t, "AMOUNT");
    QVERIFY(heading);
    QCOMPARE(heading->style, TicketStyle::Bold);
    QCOMPARE(heading->align, TextAlign::Left);
    QCOMPARE(findText(t, "Setting powder")->style, TicketStyle::Normal);
    QCOMPARE(findText(t, "PAYMENT PENDING")->style, TicketStyle::Bold);
    QCOMPARE(findText(t, "OFFLINE")->style, TicketStyle::Bold);
    QCOMPARE(findText(t, "Goods once")->align, TextAlign::Center);

    // Money rows: two columns, the total in bold; tenders one column each.
    QList<TicketCommand> rows;
    for (const TicketCommand& cmd : c) {
      if (cmd.kind == TicketCommand::Kind::Row) rows.append(cmd);
    }
    // Subtotal, discount and total make three rows, the two tenders two more, and the change the
    // sixth. The price lines under the products are plain text and do not count here.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[0].columns,
             (QList<TicketColumn>{{"Subtotal", TextAlign::Left}, {"9,300", TextAlign::Right}}));
    QCOMPARE(rows[2].columns, (QList<TicketColumn>{{"TOTAL", TextAlign::Left, TicketStyle::Bold},
                                                   {"8,800", TextAlign::Right, TicketStyle::Bold}}));
    QCOMPARE(rows[4].columns, (QList<TicketColumn>{{"M-PESA 3,800  Ref:QK7H2LM9XP"}}));
    // One after the header, after the sale's details, after the items, after the total and before
    // the footer.
    QCOMPARE(count(t, TicketCommand::Kind::Separator), 5);
    QCOMPARE(count(t, TicketCommand::Kind::Barcode), 1);
    // The cut comes last, so the barcode is the command before it.
    const TicketCommand& barcode = c[c.size() - 2];
    QCOMPARE(barcode.kind, TicketCommand::Kind::Barcode);
    // {B selects the code set and is not part of the sale number that people read.
    QCOMPARE(barcode.text, QString("{B3F9A1C2B"));
  }

  // The bytes that matter: initialise, the doubled bold title, the bold
  // heading, the barcode and the cut.
  void saleTicketBytes() {
    const QByteArray b = ReceiptLayout::ticket(busySale(), "80").bytes();
    auto raw = [](std::initializer_list<int> v) {
      QByteArray out;
      for (int x : v) out.append(char(x));
      return out;
    };
    // The command that resets the printer has to come first, since it would wipe out any style set
    // before it.
    QVERIFY(b.startsWith(raw({0x1b, '@', 0x1b, 't', 16})));
    // Centring and bold are sent once for the title and still hold for the branch, so only the
    // size is set back between the two.
    QVERIFY(b.contains(raw({0x1b, 'a', 1, 0x1b, 'E', 1, 0x1d, '!', 0x11}) + "GLOW BEAUTY\n" +
                       raw({0x1d, '!', 0}) + "Westlands - Sarit Centre\n"));
    // Bold is switched on after the dashes and off again before the first product, so neither
    // neighbour of the heading is bold.
    QVERIFY(b.contains(QByteArray(48, '-') + "\n" + raw({0x1b, 'E', 1}) + "ITEM" +
                       QByteArray(38, ' ') + "AMOUNT\n" + raw({0x1b, 'E', 0}) + "Velvet Matte"));
    // On this paper the row has two columns of 24: 5 letters and 19 blanks, then 19 blanks and 5
    // characters.
    QVERIFY(b.contains(raw({0x1b, 'E', 1}) + "TOTAL" + QByteArray(19, ' ') + QByteArray(19, ' ') +
                       "8,800\n"));
    // The footer left the alignment centred.
    QVERIFY(b.endsWith("receipt.\n\n" +
                       raw({0x1d, 'H', 2, 0x1d, 'h', 50, 0x1d, 'w', 2, 0x1d, 'k', 73, 10}) +
                       "{B3F9A1C2B" + raw({0x1d, 'V', 65, 3})));
    // Counts the commands that start with GS: two for the size, four for the barcode's text
    // position, height, bar width and data, and one for the cut. The count also shows that the
    // size is changed for the title alone.
    QCOMPARE(b.count(char(0x1d)), 2 + 4 + 1);  // size on and off, barcode, cut
  }

  // A barcode wider than the paper would print nothing at all: the sale
  // number goes out as centred text instead.
  void saleNumberTooWideForABarcode_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("barcode");
    // The limits are those of the barcode itself. 14 characters need (35 + 154) x 2 = 378 of the
    // 384 dots, and one more would need 400.
    QTest::newRow("14 on 58 mm") << "58" << 14 << true;
    QTest::newRow("15 on 58 mm") << "58" << 15 << false;
    QTest::newRow("23 on 80 mm") << "80" << 23 << true;
    QTest::newRow("24 on 80 mm") << "80" << 24 << false;
  }
  void saleNumberTooWideForABarcode() {
    QFETCH(QString, paper);
    QFETCH(int, length);
    QFETCH(bool, barcode);
    ReceiptData r;
    r.brand = "Z";
    r.saleNo = QString(length, 'S');
    const EscPosTicket t = ReceiptLayout::ticket(r, paper);
    const QList<TicketCommand>& c = t.commands();
    QCOMPARE(c.last().kind, TicketCommand::Kind::Cut);
    // The sale number takes the place just before the cut in either form, so the same position is
    // checked for both.
    const TicketCommand& number = c[c.size() - 2];
    if (barcode) {
      QCOMPARE(number.kind, TicketCommand::Kind::Barcode);
      // The barcode carries the code set prefix; the text used in its place is the bare sale
      // number.
      QCOMPARE(number.text, "{B" + r.saleNo);
    } else {
      QCOMPARE(number.kind, TicketCommand::Kind::Text);
      QCOMPARE(number.text, r.saleNo);
      QCOMPARE(number.align, TextAlign::Center);
      QCOMPARE(number.style, TicketStyle::Normal);
      QCOMPARE(count(t, TicketCommand::Kind::Barcode), 0);
    }
  }

  // A discount or change of zero must leave its line out altogether, and an amount of 1 is enough
  // to bring it back.
  void optionalParts_data() {
    QTest::addColumn<QString>("saleNo");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("change");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The minimum of two characters is the layout's own rule. With the prefix even "7" would make
    // three characters of barcode data, which is above the barcode's own minimum of two.
    QTest::newRow("one-character sale number: no barcode, no text")
        << "7" << qint64(0) << qint64(0) << "Thanks" << QStringList{"Thanks"}
        << QStringList{"Discount", "Change", "|||"};
    QTest::newRow("two characters get a barcode")
        << "AB" << qint64(0) << qint64(0) << "" << QStringList{"||||||||"} << QStringList{};
    // The barcode refuses the sign because it is not ASCII, so the layout falls back to printing
    // the number as text.
    QTest::newRow("barcode impossible: the number as text")
        << QString::fromUtf8("Nº 12") << qint64(0) << qint64(0) << ""
        << QStringList{QString::fromUtf8("Nº 12")} << QStringList{"|||"};
    // A footer of nothing but blanks and line breaks counts as no footer, so it must not push the
    // paper out with empty lines.
    QTest::newRow("blank footer prints nothing")
        << "S1" << qint64(1) << qint64(1) << " \n\n \n"
        << QStringList{"Discount", "-1", "Change 1"} << QStringList{};
  }
  void optionalParts() {
    QFETCH(QString, saleNo);
    QFETCH(qint64, discount);
    QFETCH(qint64, change);
    QFETCH(QString, footer);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    ReceiptData r;
    r.brand = "Z";
    r.saleNo = saleNo;
    r.discount = discount;
    r.change = change;
    r.footer = footer;
    const EscPosTicket t = ReceiptLayout::ticket(r, "58");
    const QString all = t.previewLines().join('\n');
    // The whole preview is part of the failure message, so a missing text can be judged without
    // running the test again.
    for (const QString& p : present) QVERIFY2(all.contains(p), qPrintable(p + " in\n" + all));
    for (const QString& a : absent) QVERIFY2(!all.contains(a), qPrintable(a + " in\n" + all));
    // The footer, blank or not, sits between the last separator and one empty line.
    const QStringList lines = t.previewLines();
    const qsizetype lastSep = lines.lastIndexOf(QString(32, '-'));
    // Looks for the first empty line after the last separator. The footer's own empty lines are
    // dropped, so this is the one that closes the footer.
    const qsizetype empty = lines.indexOf(QString(), lastSep);
    QVERIFY(empty > lastSep);
    // Without a footer nothing may stand between the separator and that empty line.
    if (footer.trimmed().isEmpty()) QCOMPARE(empty, lastSep + 1);
    QCOMPARE(t.commands().last().kind, TicketCommand::Kind::Cut);
  }

  void optionalLinesOfTheHead() {
    ReceiptData r;
    r.brand = QString::fromUtf8("Glow — Beauty");  // the title is printed as stored
    r.saleNo = "S-1";
    // Only the T is replaced; the fraction and the Z stay. The value then has 27 characters, which
    // with "Date" and one blank fills the 32 exactly.
    r.createdAt = "2026-03-07T09:05:00.000000Z";
    // A name made of blanks counts as no customer.
    r.customerName = "   ";
    r.voidNo = "V-0009";
    r.creditNoteNo = "CN-0042";
    const EscPosTicket t = ReceiptLayout::ticket(r, "58");
    QCOMPARE(t.commands()[0].text, QString::fromUtf8("Glow — Beauty"));
    QCOMPARE(t.commands()[1].kind, TicketCommand::Kind::Separator);  // no branch, no header
    const QStringList lines = t.previewLines();
    // The title, a separator and the sale number come before it, because branch and header lines
    // take no room when they are empty.
    QCOMPARE(lines[3], "Date" + sp(1) + "2026-03-07 09:05:00.000000Z");
    QCOMPARE(lines[4], QString(32, '-'));  // no cashier, no customer
    // A void is set in bold, while the credit note below it is in the normal style.
    QCOMPARE(findText(t, "VOID V-0009")->style, TicketStyle::Bold);
    const TicketCommand* credit = findText(t, "CREDIT NOTE CN-0042");
    QVERIFY(credit);
    QCOMPARE(credit->style, TicketStyle::Normal);
    QCOMPARE(credit->align, TextAlign::Center);
    // Neither notice may appear by default: this receipt has no tenders and is not marked as
    // offline.
    QVERIFY(!findText(t, "PAYMENT PENDING"));
    QVERIFY(!findText(t, "OFFLINE"));
  }

  // The notice belongs to the receipt and not to each payment, so two pending tenders still give
  // one line.
  void twoPendingPaymentsAnnouncedOnce() {
    ReceiptData r = busySale();
    r.tenders = {{"mpesa_manual", 4000, QString("AAA111"), "pending_verification"},
                 {"bank", 4800, std::nullopt, "pending_verification"}};
    const QStringList lines = ReceiptLayout::ticket(r, "58").previewLines();
    QCOMPARE(lines.filter("PAYMENT PENDING VERIFICATION").size(), 1);
    QVERIFY(lines.contains("M-PESA 4,000  Ref:AAA111"));
    // A tender without a reference ends after its amount, with no empty "Ref:" behind it.
    QVERIFY(lines.contains("BANK 4,800"));
  }
};

QTEST_GUILESS_MAIN(TestReceiptLayout)
#include "tst_receipt_layout.moc"
