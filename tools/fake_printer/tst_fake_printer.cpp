/*
 * Runs the decoder on a whole receipt made by the real layout code and on a short handmade byte
 * string. The receipt test compares rows by position and by content, so a change to the layout's
 * row order, column width or number format can fail it with the decoder untouched. The handmade
 * string covers the notes for commands the decoder does not know.
 */
#include <QtTest>

#include "escpos_decoder.h"
#include "receipt/receipt_layout.h"

class TestFakePrinter : public QObject {
  Q_OBJECT

 private slots:
  void aReceiptReadsBackLineByLine() {
    ReceiptData r;
    r.brand = QStringLiteral("GLOW BEAUTY");
    r.branch = QStringLiteral("Westlands");
    // The brace is here for the barcode: its data has to double it, which takes the decoder
    // through its "{{" branch.
    r.saleNo = QStringLiteral("S-{42}");
    r.createdAt = QStringLiteral("2026-03-05 10:24:00");
    r.items = {{QStringLiteral("Lipstick"), 2, 1450, 2900}};
    r.subtotal = 2900;
    r.total = 2900;
    r.tenders = {{QStringLiteral("cash"), 3000, std::nullopt, QStringLiteral("confirmed")}};
    r.change = 100;
    r.footer = QStringLiteral("Thank you");
    const QByteArray bytes = QByteArray("\x1b@", 2) + ReceiptLayout::ticket(r, "58").bytes();
    const QStringList lines = decodeEscPos(bytes);
    QCOMPARE(lines.first(), QStringLiteral("C B 2x | GLOW BEAUTY"));
    QCOMPARE(lines[1], QStringLiteral("C B    | Westlands"));
    QCOMPARE(lines[2], QStringLiteral("       | ") + QString(32, QLatin1Char('-')));
    QVERIFY(lines.contains(QStringLiteral("       | Sale                      S-{42}")));
    QVERIFY(lines.contains(QStringLiteral("C      | Thank you")));
    // The total row is bold in both columns.
    bool total = false;
    for (const QString& l : lines)
      total = total || (l.startsWith("  B    | TOTAL") && l.endsWith("2,900"));
    QVERIFY(total);
    // The code set and the escaped brace are not part of the number.
    QCOMPARE(lines[lines.size() - 2], QStringLiteral("C      | [barcode CODE128] S-{42}"));
    QCOMPARE(lines.last(), QStringLiteral("C      | [cut]"));
  }

  void unknownCommandsAreNamed() {
    // Eight bytes: ESC Z ends the pending "ab", the line feed ends "cd", and the last GS has no
    // command byte after it.
    const QStringList lines = decodeEscPos(QByteArray("ab\x1bZcd\n\x1d", 8));
    QCOMPARE(lines, (QStringList{"       | ab", "       | [ESC 0x5a]", "       | cd",
                                 "       | [GS at the end]"}));
  }
};

QTEST_GUILESS_MAIN(TestFakePrinter)
#include "tst_fake_printer.moc"
