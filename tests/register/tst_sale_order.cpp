// The register's order without widgets: adding lines, the keypad's state
// machine and clamps, row actions, totals, the discount guardrail and the
// whole-sale discount proposal.
#include <QtTest>

#include "screens/pos_screen/sale_order.h"

namespace {
// Tracking is off by default, so a stock of 0 has no effect in tests that say nothing about stock.
Product product(qint64 id, qint64 price, bool tracked = false, qint64 stock = 0) {
  Product p;
  p.id = id;
  p.name = QStringLiteral("Product %1").arg(id);
  p.price = price;
  p.trackStock = tracked;
  p.stock = stock;
  return p;
}

// A price of 0 means the shade has no price of its own: addLine then takes the product's, as Rose
// at 0 becomes 1200 in addingLines.
Shade shade(qint64 id, const QString& name, qint64 price, qint64 stock) {
  Shade s;
  s.id = id;
  s.name = name;
  s.price = price;
  s.stock = stock;
  return s;
}

// The discount is an amount for the whole line, not per unit. With 2 x 300 it can reach 600.
CartLine line(qint64 id, qint64 qty, qint64 price, qint64 discount = 0) {
  CartLine l;
  l.product = product(id, price);
  l.qty = qty;
  l.unitPrice = price;
  l.discount = discount;
  return l;
}

// An order of one selected line.
SaleOrder oneLine(qint64 qty, qint64 price, qint64 discount = 0) {
  SaleOrder o;
  o.restore({line(1, qty, price, discount)}, 0);
  // restore() leaves nothing selected, and the keypad refuses to act without a selection.
  // Selecting also marks the value as fresh, so the first digit typed replaces the starting value
  // instead of extending it.
  o.select(0);
  return o;
}
}  // namespace

class TestSaleOrder : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Keys are applied in order to one selected line; "M:x" switches the
  // mode, "S" selects the line again (fresh).
  void keypad_data() {
    // The first three columns describe the line before any key, "after" the same three values once
    // all keys are through.
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<qint64>>("after");  // qty, price, discount; qty -1: removed

    // Traced: 5 is fresh, so 7 replaces it, 2 makes 72, back gives 7, and back again gives 0. The
    // line stays in the order with quantity 0.
    QTest::newRow("replace, append, back to nothing, remove")
        << qint64(5) << qint64(100) << qint64(0) << QStringList{"7", "2", "back", "back"}
        << QList<qint64>{0, 100, 0};
    // Back on a quantity that is already 0 takes the line out. The two zeros after -1 are fillers
    // that keypad() does not compare.
    QTest::newRow("a third back removes the line")
        << qint64(5) << qint64(100) << qint64(0) << QStringList{"7", "2", "back", "back", "back"}
        << QList<qint64>{-1, 0, 0};
    QTest::newRow("72 then back is 7") << qint64(5) << qint64(100) << qint64(0)
                                       << QStringList{"7", "2", "back"} << QList<qint64>{7, 100, 0};
    // The starting 999 is replaced by the first 9. Then come 99, 999, 9999 held at 1000, and the
    // fifth key would make 10009, which is held at 1000 again.
    QTest::newRow("quantity clamped at 1000")
        << qint64(999) << qint64(10) << qint64(0) << QStringList{"9", "9", "9", "9", "9"}
        << QList<qint64>{1000, 10, 0};
    QTest::newRow("999 then 9 is clamped")
        << qint64(999) << qint64(10) << qint64(0) << QStringList{"9", "9", "9", "9"}
        << QList<qint64>{1000, 10, 0};
    // The double zero is read as a number, and in contrast to back on 0 it leaves the line in
    // place.
    QTest::newRow("00 on a fresh value is 0")
        << qint64(4) << qint64(100) << qint64(0) << QStringList{"00"} << QList<qint64>{0, 100, 0};
    QTest::newRow("0 then 5 is 5, no leading zero")
        << qint64(4) << qint64(100) << qint64(0) << QStringList{"0", "5"}
        << QList<qint64>{5, 100, 0};
    // 00 appends two digits in one key, so 1 becomes 100.
    QTest::newRow("1 then 00 is 100") << qint64(4) << qint64(100) << qint64(0)
                                      << QStringList{"1", "00"} << QList<qint64>{100, 100, 0};
    // Back does not wipe a fresh value as a digit would. It cuts the last digit, 25 to 2.
    QTest::newRow("back on a fresh line edits the value")
        << qint64(25) << qint64(100) << qint64(0) << QStringList{"back"}
        << QList<qint64>{2, 100, 0};
    // At price 0 the line is worth 2 x 0 = 0, so the discount of 100 has to fall to 0 with it.
    QTest::newRow("price mode: 00 while fresh gives 0 and caps the discount")
        << qint64(2) << qint64(250) << qint64(100) << QStringList{"M:price", "00"}
        << QList<qint64>{2, 0, 0};
    // Eight nines make 99,999,999, still under the limit. The ninth would make 999,999,999 and is
    // held at 100,000,000.
    QTest::newRow("price clamped at 100,000,000")
        << qint64(1) << qint64(0) << qint64(0)
        << QStringList{"M:price", "9", "9", "9", "9", "9", "9", "9", "9", "9"}
        << QList<qint64>{1, 100000000, 0};
    // The cap works on each key, not on the finished price. After the 2 the line is worth 2 x 2 =
    // 4, so 500 drops to 4. Typing on to 20 and 200 raises the worth again but does not bring the
    // old discount back.
    QTest::newRow("lower price lowers an over-large discount")
        << qint64(2) << qint64(300) << qint64(500) << QStringList{"M:price", "2", "0", "0"}
        << QList<qint64>{2, 200, 4};
    // 9 and 90 fit; 900 exceeds 2 x 300 and is held at 600.
    QTest::newRow("discount held within qty x price")
        << qint64(2) << qint64(300) << qint64(0) << QStringList{"M:disc", "9", "0", "0"}
        << QList<qint64>{2, 300, 600};
    // Unlike a price change, a quantity change does not trim the stored discount: 500 stays on a
    // line now worth 300. The totals cap it when they are read. Switching the mode also makes the
    // value fresh, otherwise the 1 would turn 2 into 21.
    QTest::newRow("discount 500, then quantity 1 leaves it")
        << qint64(2) << qint64(300) << qint64(0)
        << QStringList{"M:disc", "5", "0", "0", "M:qty", "1"} << QList<qint64>{1, 300, 500};
    // The first back turns 5 into 0 and the second finds 0, which in quantity mode would have
    // removed the line.
    QTest::newRow("back in discount mode never removes")
        << qint64(2) << qint64(300) << qint64(5) << QStringList{"M:disc", "back", "back"}
        << QList<qint64>{2, 300, 0};
    // Without the second select the 4 would be appended to 12 and give 124.
    QTest::newRow("selecting again makes the next digit replace")
        << qint64(3) << qint64(100) << qint64(0) << QStringList{"1", "2", "S", "4"}
        << QList<qint64>{4, 100, 0};
  }
  void keypad() {
    QFETCH(qint64, qty);
    QFETCH(qint64, price);
    QFETCH(qint64, discount);
    QFETCH(QStringList, keys);
    QFETCH(QList<qint64>, after);
    SaleOrder o = oneLine(qty, price, discount);
    for (const QString& key : keys) {
      if (key.startsWith("M:")) {
        const QString m = key.mid(2);
        // Any name other than qty and disc ends up as price, so a new row has to spell its mode
        // exactly.
        o.setMode(m == "qty" ? PadMode::qty : m == "disc" ? PadMode::disc : PadMode::price);
      } else if (key == "S") {
        o.select(0);
      } else {
        // Only noLine is ruled out here, because a row may also press the key that removes the
        // line. That key has to be the last of its row, since a further one would find no line.
        QVERIFY(o.padKey(key) != SaleOrder::PadResult::noLine);
      }
    }
    // Return early for a removed line: there is no lines()[0] left to read below.
    if (after[0] < 0) {
      QVERIFY(o.isEmpty());
      QVERIFY(!o.selected());
      return;
    }
    QCOMPARE(o.lines().size(), 1);
    QCOMPARE(o.lines()[0].qty, after[0]);
    QCOMPARE(o.lines()[0].unitPrice, after[1]);
    QCOMPARE(o.lines()[0].discount, after[2]);
    // Holds because each row ends on a keypad key. A row ending in "S" or "M:x" would leave the
    // value fresh and fail here.
    QVERIFY(!o.fresh());
  }

  void keyWithoutASelectedLineChangesNothing() {
    SaleOrder o;
    o.restore({line(1, 2, 100)}, 0);
    // The order has one line, but the keypad does not pick it by itself; it needs an explicit
    // select.
    QCOMPARE(o.padKey("5"), SaleOrder::PadResult::noLine);
    QCOMPARE(o.lines()[0].qty, 2);
    SaleOrder empty;
    QCOMPARE(empty.padKey("back"), SaleOrder::PadResult::noLine);
  }

  // The limit of 1000 belongs to the keypad alone. The row's plus button goes past it, and its
  // minus removes a line instead of leaving it at 0.
  void plusHasNoLimitAndMinusRemovesAtOne() {
    SaleOrder o = oneLine(5, 10);
    // The fourth 9 is clamped yet still reported as applied, so the result does not tell a caller
    // that the limit was hit.
    for (const char* key : {"9", "9", "9", "9"})  // 9999 -> 1000
      QCOMPARE(o.padKey(key), SaleOrder::PadResult::applied);
    QCOMPARE(o.lines()[0].qty, 1000);
    o.changeQty(0, +1);
    QCOMPARE(o.lines()[0].qty, 1001);
    // A row action ends the typing: the next digit would replace 1001, not extend it.
    QVERIFY(o.fresh());

    o.restore({line(1, 1, 10), line(2, 3, 10), line(3, 1, 10)}, 0);
    // restore() has just cleared the selection, and changing a row's quantity selects that row.
    o.changeQty(1, -1);
    QCOMPARE(o.selected(), 1);
    QCOMPARE(o.lines()[1].qty, 2);
    o.changeQty(2, -1);  // the last line at 1 goes; the new last line is selected
    QCOMPARE(o.lines().size(), 2);
    QCOMPARE(o.selected(), 1);
    // Products 1 and 2 are left, with product 2 selected at index 1. Removing the row before it
    // moves the selection to index 0.
    o.removeLine(0);
    QCOMPARE(o.selected(), 0);
    QCOMPARE(o.lines()[0].product.id, 2);
    o.removeLine(5);  // out of range: ignored
    QCOMPARE(o.lines().size(), 1);
    o.removeLine(0);
    QVERIFY(!o.selected());
  }

  void addingLines() {
    SaleOrder o;
    // The product's own stock is 0, yet Rose can be sold: for a line with a shade it is the
    // shade's stock that counts.
    Product lipstick = product(7, 1200, true, 0);
    lipstick.name = "Velvet Lipstick";
    lipstick.shades = {shade(70, "Rose", 0, 4), shade(71, "Ruby", 1350, 0)};
    Product mist = product(8, 900, true, 1);
    Product bag = product(9, 300, false, 0);

    // A shade with stock, priced from the product (shade price 0).
    SaleOrder::AddOutcome a = o.addLine(lipstick, lipstick.shades[0], "6161", false);
    QVERIFY(a.added);
    QCOMPARE(a.notice, QString());
    QCOMPARE(o.lines()[0].unitPrice, 1200);
    QCOMPARE(o.lines()[0].barcode, QStringLiteral("6161"));
    // The key joins product and shade id. Lines with the same key are merged, so two shades of one
    // lipstick stay separate lines.
    QCOMPARE(o.lines()[0].key(), QStringLiteral("7:70"));

    // Online, a tracked shade without stock is refused as a new line.
    o.setMode(PadMode::disc);
    a = o.addLine(lipstick, lipstick.shades[1], {}, false);
    QVERIFY(!a.added);
    QCOMPARE(a.notice, QStringLiteral("Velvet Lipstick — Ruby is out of stock at this branch."));
    QCOMPARE(o.lines().size(), 1);
    QCOMPARE(o.mode(), PadMode::disc);  // nothing changed

    // Offline it is taken, at the shade's own price, with the oversold warning.
    a = o.addLine(lipstick, lipstick.shades[1], {}, true);
    QVERIFY(a.added);
    QCOMPARE(o.lines()[1].unitPrice, 1350);
    QCOMPARE(a.notice, QStringLiteral("Only 0 of Velvet Lipstick — Ruby in stock — the sale will "
                                      "be flagged as oversold."));
    // A successful add puts the keypad back to quantity and selects the line, ready for a count to
    // be typed. The refused add above left discount mode alone.
    QCOMPARE(o.mode(), PadMode::qty);
    QCOMPARE(o.selected(), 1);

    // An existing line of it grows online too, still warned.
    o.select(0);
    a = o.addLine(lipstick, lipstick.shades[1], "other", false);
    QVERIFY(a.added);
    QCOMPARE(a.index, 1);
    QCOMPARE(o.lines()[1].qty, 2);
    // Empty because the line was created without a code; "other" from the second add is not taken
    // over.
    QCOMPARE(o.lines()[1].barcode, QString());  // the first code stays
    QCOMPARE(o.selected(), 1);
    QVERIFY(a.notice.startsWith("Only 0 of"));

    // One in stock: the second unit is warned about.
    QCOMPARE(o.addLine(mist, std::nullopt, {}, false).notice, QString());
    // The second mist makes 2 in the order against 1 in stock. Online this is only a warning, as
    // the line already exists.
    QCOMPARE(
        o.addLine(mist, std::nullopt, {}, false).notice,
        QStringLiteral("Only 1 of Product 8 in stock — the sale will be flagged as oversold."));

    // Untracked with stock 0: neither refused nor warned.
    a = o.addLine(bag, std::nullopt, {}, false);
    QVERIFY(a.added);
    QCOMPARE(a.notice, QString());
    // Counted over all shades of the product: 1 Rose and 2 Ruby.
    QCOMPARE(o.inOrder(7), 3);
    QCOMPARE(o.inOrder(8), 2);
    // Units, not lines: 3 lipsticks, 2 mists and 1 bag on four lines.
    QCOMPARE(o.cartCount(), 6);
  }

  void totals() {
    SaleOrder o;
    // 2 x 300 with 500 off, then cut to 1: the line counts 300 of discount.
    o.restore({line(1, 1, 300, 500), line(2, 2, 250, 100)}, 0);
    // Before any discount: 1 x 300 + 2 x 250.
    QCOMPARE(o.gross(), 800);
    QCOMPARE(o.subtotal(), 0 + 400);
    QCOMPARE(o.lineDiscounts(), 300 + 100);
    o.setOrderDiscount(1000);  // more than the subtotal: counts as 400
    QCOMPARE(o.effectiveOrderDiscount(), 400);
    // 400 from the lines plus the 400 of the order discount that counts. Together they equal the
    // gross, so the total stops at 0 and cannot go negative.
    QCOMPARE(o.totalDiscount(), 800);
    QCOMPARE(o.cartTotal(), 0);
    QCOMPARE(o.orderDiscount(), 1000);  // kept as entered
  }

  void guardrail_data() {
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("maxPct");
    QTest::addColumn<bool>("canOverride");
    QTest::addColumn<bool>("asks");
    // The limit itself is still allowed: 2000 of 10,000 is exactly 20 %.
    QTest::newRow("exactly 20 % passes") << qint64(2000) << qint64(20) << false << false;
    // 2001 is 20.01 %, so the share must not be rounded to whole percents before it is compared.
    QTest::newRow("one shilling more asks") << qint64(2001) << qint64(20) << false << true;
    QTest::newRow("the right or an approval") << qint64(2001) << qint64(20) << true << false;
    QTest::newRow("branch maximum 15") << qint64(1501) << qint64(15) << false << true;
    QTest::newRow("no discount, maximum 0") << qint64(0) << qint64(0) << false << false;
  }
  void guardrail() {
    QFETCH(qint64, discount);
    QFETCH(qint64, maxPct);
    QFETCH(bool, canOverride);
    QFETCH(bool, asks);
    // Gross 10,000: part line discount, part order discount, measured together.
    SaleOrder o;
    // The order part is the remainder, not a second half, so odd amounts add up: 2001 splits into
    // 1000 and 1001. Both parts stay below their caps, so the full amount counts.
    o.restore({line(1, 4, 2000, discount / 2), line(2, 1, 2000)}, discount - discount / 2);
    QCOMPARE(o.gross(), 10000);
    QCOMPARE(o.totalDiscount(), discount);
    QCOMPARE(o.discountNeedsApproval(maxPct, canOverride), asks);
  }

  // Quantity 0 gives a gross of 0, of which no percentage can be taken. No approval is asked for,
  // even with a maximum of 0.
  void guardrailWithoutGross() {
    SaleOrder o;
    o.restore({line(1, 0, 500)}, 100);
    QVERIFY(!o.discountNeedsApproval(0, false));
  }

  void discountProposal_data() {
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<qint64>("proposal");
    QTest::newRow("15 % of 1,003 (150.45)") << qint64(1003) << "15" << true << qint64(150);
    // Halves round up, while the 150.45 above rounds down to 150.
    QTest::newRow("10 % of 1,005 (100.5 up)") << qint64(1005) << "10" << true << qint64(101);
    QTest::newRow("50 % of 1 (0.5 up)") << qint64(1) << "50" << true << qint64(1);
    QTest::newRow("percent held at 100") << qint64(800) << "250" << true << qint64(800);
    QTest::newRow("amount held at the subtotal") << qint64(800) << "1000" << false << qint64(800);
    QTest::newRow("amount") << qint64(800) << "120" << false << qint64(120);
    QTest::newRow("blank") << qint64(800) << "  " << false << qint64(0);
    // Text that does not fit a number counts as 0; it is not held at the subtotal like 1000 above.
    QTest::newRow("too large for 64 bits")
        << qint64(800) << "99999999999999999999" << false << qint64(0);
    // The leading 12 is not picked out: one wrong character voids the whole entry.
    QTest::newRow("not a number") << qint64(800) << "12a" << true << qint64(0);
    // The subtotal is close to the 64-bit maximum of about 9.22 x 10^18, so multiplying it by 100
    // directly would overflow.
    QTest::newRow("huge subtotal, no overflow")
        << qint64(9000000000000000000) << "100" << true << qint64(9000000000000000000);
  }
  void discountProposal() {
    QFETCH(qint64, subtotal);
    QFETCH(QString, typed);
    QFETCH(bool, percent);
    QFETCH(qint64, proposal);
    QCOMPARE(SaleOrder::discountProposal(subtotal, typed, percent), proposal);
  }

  void resetAndRestore() {
    SaleOrder o = oneLine(3, 100);
    o.setMode(PadMode::price);
    o.setOrderDiscount(50);
    o.reset();
    QVERIFY(o.isEmpty());
    QVERIFY(!o.selected());
    QCOMPARE(o.mode(), PadMode::qty);
    QCOMPARE(o.orderDiscount(), 0);
    QVERIFY(o.fresh());
    // restore() brings back lines and order discount but selects nothing, so the cashier's first
    // key has no effect until a row is chosen.
    o.restore({line(1, 1, 10), line(2, 1, 20)}, 5);
    QCOMPARE(o.lines().size(), 2);
    QVERIFY(!o.selected());
    QCOMPARE(o.orderDiscount(), 5);
  }
};

QTEST_GUILESS_MAIN(TestSaleOrder)
#include "tst_sale_order.moc"
