// The payment page's state without widgets: the payment lines, the keypad,
// quick cash, the method keys, the checks before completing and the states
// that lock the page.
#include <QtTest>

#include "screens/tender_screen/tender_state.h"
#include "util/money.h"

namespace {
// The price doubles as the product id, so two lines with the same price share one id. The discount
// is an amount for the whole line, not per piece: line(2, 500, 100) counts as 900.
CartLine line(qint64 qty, qint64 price, qint64 discount = 0) {
  CartLine l;
  l.product.id = price;
  l.product.name = QStringLiteral("Item %1").arg(price);
  l.product.price = price;
  l.qty = qty;
  l.unitPrice = price;
  l.discount = discount;
  return l;
}

// A sale of `total` shillings.
TenderState sale(qint64 total) {
  // One piece with no order discount, so the amount due equals the argument and the state opens
  // with an automatic cash line of exactly that amount.
  return TenderState({line(1, total)}, 0);
}

// The lines in short: "method:amount[:ref][*auto]" joined with blanks.
QString lines(const TenderState& s) {
  // No lines give an empty string. An empty reference drops its colon too, and the star of an
  // automatic line comes last, after the reference, as in "mpesa_manual:1000:skl4abc123*".
  QStringList out;
  for (const Tender& t : s.tenders())
    out << t.method + ':' + QString::number(t.amount) +
               (t.reference.isEmpty() ? QString() : ':' + t.reference) + (t.autoLine ? "*" : "");
  return out.join(' ');
}

// Runs keys on the state: a digit string per key, "back", "F1".."F3",
// "sel<i>", "del<i>", "q<amount>" or "ref=<text>".
void run(TenderState& s, const QString& keys) {
  // Blanks separate the keys and empty parts are skipped, so the text of "ref=" ends at the first
  // blank, and an empty string runs nothing.
  for (const QString& k : keys.split(' ', Qt::SkipEmptyParts)) {
    if (k == "F1")
      s.addMethod("cash");
    else if (k == "F2")
      s.addMethod("mpesa_manual");
    else if (k == "F3")
      s.addMethod("bank");
    else if (k.startsWith("sel"))
      s.select(k.mid(3).toInt());
    else if (k.startsWith("del"))
      s.removeTender(k.mid(3).toInt());
    else if (k.startsWith("q"))
      s.quick(k.mid(1).toLongLong());
    else if (k.startsWith("ref="))
      s.setReference(k.mid(4));
    else
      s.padKey(k);
  }
}
}  // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Each test builds its own TenderState, so none depends on the order they
// run in.
class TestTenderState : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void opensWithOneExactCashLine() {
    // Line discounts count in the subtotal; the order discount is capped at it.
    TenderState s({line(2, 500, 100), line(1, 300)}, 50);
    // 2 x 500 - 100 + 300 = 1200, less the order discount of 50 gives 1150. The item count adds up
    // quantities (2 + 1), not lines.
    QCOMPARE(s.subtotal(), 1200);
    QCOMPARE(s.discount(), 50);
    QCOMPARE(s.total(), 1150);
    QCOMPARE(s.itemCount(), 3);
    QCOMPARE(lines(s), QStringLiteral("cash:1150*"));
    QCOMPARE(s.selected(), 0);
    QVERIFY(s.canComplete());
    // The discount of 1000 is cut to the subtotal of 800, so the total stops at 0 instead of going
    // to -200.
    QCOMPARE(TenderState({line(1, 800)}, 1000).total(), 0);
  }

  void keysAndMethods_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("selected");  // -1 none
    // While the single line is still automatic, a method key changes its method and keeps both
    // amount and star, rather than adding a line.
    QTest::newRow("F2 on the sole automatic line") << 1000ll << "F2"
                                                   << "mpesa_manual:1000*" << 0;
    QTest::newRow("F2 then F1 follows the method with the total") << 1000ll << "F2 F1"
                                                                  << "cash:1000*" << 0;
    // The first digit replaces the opening 1000 and ends the automatic state, so the line reads
    // 300. F2 then finds a typed line and adds a new one for the 700 left, without a star.
    QTest::newRow("split: a smaller cash amount, then M-Pesa for the rest")
        << 1000ll << "3 0 0 F2"
        << "cash:300 mpesa_manual:700" << 1;
    // Cash already has a line, so F1 just selects it: the amounts stay and the selection moves
    // from 1 to 0.
    QTest::newRow("a method key never makes a second line of its method")
        << 1000ll << "3 0 0 F2 F1"
        << "cash:300 mpesa_manual:700" << 0;
    QTest::newRow("5 right after selecting, then 0") << 1000ll << "sel0 5 0"
                                                     << "cash:50" << 0;
    QTest::newRow("00 on a fresh line gives 0") << 1000ll << "00"
                                                << "cash:0" << 0;
    // An amount holds at most nine digits; the last 9 has no effect.
    QTest::newRow("a tenth digit is dropped") << 1000ll << "1 2 3 4 5 6 7 8 9 9"
                                              << "cash:123456789" << 0;
    QTest::newRow("backspace on 5 gives 0, and 0 stays 0") << 1000ll << "5 back back"
                                                           << "cash:0" << 0;
    // Selecting makes the next digit replace the amount, but backspace still shortens the one that
    // is there: 1000 becomes 100.
    QTest::newRow("backspace takes the last digit") << 1000ll << "sel0 back"
                                                    << "cash:100" << 0;
    QTest::newRow("a digit with nothing selected starts a cash line") << 1000ll << "F2 del0 7"
                                                                      << "cash:7" << 0;
    QTest::newRow("back with nothing selected does nothing") << 1000ll << "del0 back"
                                                             << "" << -1;
    QTest::newRow("removing the last of three selects the new last")
        << 1000ll << "2 0 0 F2 F3 del2"
        << "cash:200 mpesa_manual:800" << 1;
    QTest::newRow("removing in the middle keeps the place") << 1000ll << "2 0 0 F2 F3 del1"
                                                            << "cash:200 bank:0" << 1;
    QTest::newRow("quick cash on a cash line") << 1230ll << "q1300"
                                               << "cash:1300" << 0;
    // The selected line is not cash, so the quick amount gets a cash line of its own and the
    // M-Pesa line keeps its amount and star.
    QTest::newRow("quick cash beside an M-Pesa line adds cash")
        << 1000ll << "F2 q500"
        << "mpesa_manual:1000* cash:500" << 1;
    QTest::newRow("a reference goes to the selected line") << 1000ll << "F2 ref=skl4abc123"
                                                           << "mpesa_manual:1000:skl4abc123*" << 0;
  }
  void keysAndMethods() {
    QFETCH(qint64, total);
    QFETCH(QString, keys);
    QFETCH(QString, lines);
    QFETCH(int, selected);
    TenderState s = sale(total);
    run(s, keys);
    // The fetched column hides the helper of the same name, hence the leading colons.
    QCOMPARE(::lines(s), lines);
    QCOMPARE(s.selected().value_or(-1), selected);
  }

  // A scan's digits go back: the lines, the automatic flag, `fresh` and
  // the selection as the run found them, with the notice.
  void aScanGivesBackWhatItsDigitsChanged_data() {
    QTest::addColumn<QString>("before");  // keys typed before the scan
    QTest::addColumn<QString>("scan");    // what the scan's digits did
    QTest::addColumn<QString>("lines");   // after giving back
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<int>("selected");
    QTest::newRow("the opening line") << ""
                                      << "6 0 0 1 0 0 0 0 0 0 4 2"
                                      << "cash:1000*" << true << 0;
    QTest::newRow("an amount being typed") << "5"
                                           << "6 0 0 1 0 0 0 0 0"
                                           << "cash:5" << false << 0;
    QTest::newRow("nothing selected: the cash line it made goes") << "del0"
                                                                  << "6 0 0 1 0 0"
                                                                  << "" << true << -1;
    QTest::newRow("a reference") << "3 0 0 F2 ref=QB"
                                 << "ref=QB600100"
                                 << "cash:300 mpesa_manual:700:QB" << true << 1;
  }
  void aScanGivesBackWhatItsDigitsChanged() {
    QFETCH(QString, before);
    QFETCH(QString, scan);
    QFETCH(QString, lines);
    QFETCH(bool, fresh);
    QFETCH(int, selected);
    TenderState s = sale(1000);
    run(s, before);
    // The snapshot has to be taken before the scan's digits arrive, because undoScan returns to
    // exactly what it holds.
    const TenderState::Typing kept = s.typing();
    run(s, scan);
    // Shows that the scan really changed something; otherwise a row could pass with an undoScan
    // that does nothing. In the first row the lines read "cash:600100000" here, as digits after
    // the ninth are dropped.
    QVERIFY(::lines(s) != lines);
    s.undoScan(kept);
    QCOMPARE(::lines(s), lines);
    QCOMPARE(s.fresh(), fresh);
    QCOMPARE(s.selected().value_or(-1), selected);
    QCOMPARE(s.error(), std::optional<QString>(TenderState::scanNotice()));
  }

  // Completing has started: the lines stay as they are sent.
  void nothingGoesBackOnceCompletingStarted() {
    TenderState busy = sale(1000);
    const TenderState::Typing opening = busy.typing();
    run(busy, "1 2 0 0");
    busy.start();
    // With the page busy the snapshot is ignored: the line stays at 1200 instead of returning to
    // the opening 1000, and no scan notice appears.
    busy.undoScan(opening);
    QCOMPARE(::lines(busy), QStringLiteral("cash:1200"));
    QVERIFY(!busy.error());
  }

  // The exact amount comes first, then larger round amounts in rising order without repeats, so a
  // due amount of 1,000 gives a single entry. What counts is the amount cash must cover, leaving
  // out the selected cash line's own figure: 1000 - 500 M-Pesa is 500, not the 200 still missing
  // beside the 300 typed.
  void quickCash_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<qint64>>("amounts");
    QTest::newRow("due 1,230") << 1230ll << "" << QList<qint64>{1230, 1250, 1300, 1500};
    QTest::newRow("due 450") << 450ll << "" << QList<qint64>{450, 500, 1000};
    QTest::newRow("due 1,000: only the exact amount") << 1000ll << "" << QList<qint64>{1000};
    QTest::newRow("nothing due") << 1000ll << "F2" << QList<qint64>{};
    // A cash line of 300 selected beside M-Pesa 500: cash must cover 500.
    QTest::newRow("cash 300 beside M-Pesa 500")
        << 1000ll << "5 0 0 F3 del1 F2 sel0 3 0 0" << QList<qint64>{500, 1000};
  }
  void quickCash() {
    QFETCH(qint64, total);
    QFETCH(QString, keys);
    QFETCH(QList<qint64>, amounts);
    TenderState s = sale(total);
    run(s, keys);
    QCOMPARE(s.quickCash(), amounts);
  }

  void theExactQuickAmountFillsTheCashLine() {
    TenderState s = sale(1000);
    run(s, "5 0 0 F2 sel0 3 0 0");
    QCOMPARE(lines(s), QStringLiteral("cash:300 mpesa_manual:500"));
    // The quick amount replaces the 300 instead of adding to it, so 500 + 500 meets the total
    // exactly.
    run(s, "q" + QString::number(s.quickCash().first()));
    QCOMPARE(lines(s), QStringLiteral("cash:500 mpesa_manual:500"));
    QCOMPARE(s.balance(), 0);
  }

  void amountsAndTheCompleteButton() {
    TenderState s = sale(950);
    run(s, "1 0 0 0");
    QCOMPARE(s.tendered(), 1000);
    QCOMPARE(s.change(), 50);
    // The balance is signed, total less tendered (950 - 1000), while change and remaining are its
    // two sides, each held at 0 or above.
    QCOMPARE(s.balance(), -50);
    QCOMPARE(s.remaining(), 0);
    QVERIFY(s.canComplete());
    // Two backspaces take 1000 to 10, which leaves 940 of the 950 due.
    run(s, "back back");
    QCOMPARE(s.remaining(), 940);
    QVERIFY(!s.canComplete());

    // A total of 0 opens with a cash line of 0: nothing to complete until an
    // amount is typed, which then shows as change.
    TenderState free({line(1, 800)}, 1000);
    QCOMPARE(lines(free), QStringLiteral("cash:0*"));
    QVERIFY(!free.canComplete());
    run(free, "2 0");
    QVERIFY(free.canComplete());
    QCOMPARE(free.change(), 20);
  }

  void checksInOrder_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("selected");
    // A cash line of 0 does not count as payment. The sale is also 1000 short, but this message
    // comes first.
    QTest::newRow("no paid line")
        << "00"
        << QStringLiteral(
               "Choose how the customer is paying — Cash, M-Pesa or Bank (F1–F3), or type the cash "
               "received.")
        << 0;
    QTest::newRow("short") << "4 0 0"
                           << "Still due: " + money(600) + ". Add another payment to cover it."
                           << 0;
    // F2 brings 600, three backspaces take it to 0 and 100 is typed. With 400 in cash, 500 is
    // still due, and that is reported although the M-Pesa reference is empty too.
    QTest::newRow("short comes before a missing reference")
        << "4 0 0 F2 back back back 1 0 0"
        << "Still due: " + money(500) + ". Add another payment to cover it." << 1;
    // M-Pesa 500 with a blank reference and cash 500: the M-Pesa line is selected.
    QTest::newRow("M-Pesa reference missing")
        << "5 0 0 F2 ref=\u0020\u0020 sel0"
        << QStringLiteral("Enter the M-Pesa transaction reference.") << 1;
    QTest::newRow("bank reference missing")
        << "F3" << QStringLiteral("Enter the Bank transfer transaction reference.") << 0;
    // The reference is filled in so that the missing-reference check passes and 1200 against a
    // total of 1000 is what fails.
    QTest::newRow("M-Pesa above the total")
        << "F2 ref=SKL4ABC123 1 2 0 0"
        << "Only cash can be more than the amount due. Reduce the M-Pesa / bank amount to " +
               money(1000) + " or less."
        << 0;
  }
  void checksInOrder() {
    QFETCH(QString, keys);
    QFETCH(QString, message);
    QFETCH(int, selected);
    TenderState s = sale(1000);
    run(s, keys);
    // check() returns the failure and also keeps its message in error(), and it may move the
    // selection to the line that needs attention.
    const auto failure = s.check();
    QVERIFY(failure);
    QCOMPARE(failure->message, message);
    QCOMPARE(s.error(), message);
    QCOMPARE(s.selected().value_or(-1), selected);
    // The expected flag is derived from the wording: the two reference messages begin with "Enter
    // the". Rewording them means changing this test as well.
    QCOMPARE(failure->needsReference, message.startsWith("Enter the"));
    // The next edit clears it.
    s.select(0);
    QVERIFY(!s.error());
  }

  void passingChecks() {
    TenderState s = sale(1000);
    run(s, "4 0 0 F2 ref=skl4abc123 sel0 2 0 0");
    QCOMPARE(lines(s), QStringLiteral("cash:200 mpesa_manual:600:skl4abc123"));
    QVERIFY(s.check());  // 800 of 1,000
    // Cash 4000 + M-Pesa 600 is far above the total and still passes, because the M-Pesa part
    // alone stays within it and the excess is cash.
    run(s, "sel0 4 0 0 0");
    QVERIFY(!s.check());
    QVERIFY(!s.error());
  }

  void completingLocksTheLines() {
    TenderState s = sale(1000);
    run(s, "1 0 0 0 F2 00");
    QCOMPARE(lines(s), QStringLiteral("cash:1000 mpesa_manual:0"));
    // start() drops the lines of 0, clears the selection and turns canComplete off, so completing
    // can't be started twice.
    s.start();
    QVERIFY(s.busy());
    QCOMPARE(lines(s), QStringLiteral("cash:1000"));  // the lines of 0 dropped
    QVERIFY(!s.selected());
    QVERIFY(!s.canComplete());
    // Amounts, methods, quick amounts and removal wait; selecting and the
    // reference field still work.
    QVERIFY(!s.padKey("5"));
    QVERIFY(!s.addMethod("bank"));
    QVERIFY(!s.quick(50));
    QVERIFY(!s.removeTender(0));
    s.select(0);
    QCOMPARE(s.selected(), 0);

    s.refused(QStringLiteral("The server did not accept this sale: no. Go back..."));
    QVERIFY(!s.busy());
    QVERIFY(s.rejected());
    QVERIFY(s.canComplete());  // "Back to order"
    QVERIFY(!s.padKey("5"));
    QVERIFY(!s.addMethod("bank"));
    QVERIFY(!s.quick(50));
    // Selecting, removing and typing a reference still work and clear it.
    s.setReference(QStringLiteral("x"));
    QVERIFY(!s.error());
    // Refused a second time to set a message again, so that the removal below can be seen to clear
    // it. The rejected state outlasts both edits, even with no line left.
    s.refused(QStringLiteral("again"));
    QVERIFY(s.removeTender(0));
    QVERIFY(!s.error());
    QVERIFY(s.rejected());
  }

  void aFailedSaveGoesBackToEditing() {
    TenderState s = sale(500);
    s.start();
    // Unlike refused(), a failure to save leaves the sale ready to complete again, with its
    // message showing. finished() is the end state: neither completing nor typing works after it.
    s.failed(QStringLiteral("not saved"));
    QVERIFY(!s.busy());
    QCOMPARE(s.error(), QStringLiteral("not saved"));
    QVERIFY(s.canComplete());
    s.finished();
    QVERIFY(s.done());
    QVERIFY(!s.canComplete());
    QVERIFY(!s.padKey("1"));
  }

  void tenderForms() {
    const Tender mpesa{"mpesa_manual", 500, "  skl4abc123 ", false};
    // The reference is trimmed and put in capitals when written as JSON; the state keeps it as
    // typed. The automatic flag is not written, and comparing the dumped text also fixes the key
    // order.
    QCOMPARE(QString::fromStdString(mpesa.toJson().dump()),
             QStringLiteral(R"({"method":"mpesa_manual","amount":500,"reference":"SKL4ABC123"})"));
    const Tender cash{"cash", 200, "ignored", false};
    // A cash line sends an empty reference whatever the field holds.
    QVERIFY(cash.toJson()["reference"] == "");
    QCOMPARE(TenderState::methodLabel("cash"), QStringLiteral("Cash"));
    QCOMPARE(TenderState::methodLabel("bank"), QStringLiteral("Bank transfer"));
    // An id that is neither cash nor bank falls back to the M-Pesa label.
    QCOMPARE(TenderState::methodLabel("anything"), QStringLiteral("M-Pesa"));
    QCOMPARE(TenderState::iconFor("bank"), QStringLiteral("card"));
    QCOMPARE(TenderState::iconFor("mpesa_manual"), QStringLiteral("phone"));
    TenderState s = sale(100);
    s.removeTender(0);
    // With nothing selected the label is Cash, matching the line the next digit would start.
    QCOMPARE(s.selectedMethodLabel(), QStringLiteral("Cash"));
  }
};

// Runs without an application object, so the state under test must not come to need widgets or an
// event loop.
QTEST_APPLESS_MAIN(TestTenderState)
#include "tst_tender_state.moc"
