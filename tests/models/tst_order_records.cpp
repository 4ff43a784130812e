/*
 * Checks the order models on their own: cart lines, held sales, queued operations and the outcome
 * of a sync. Most cart lines come from one sample product through the helpers below, and are then
 * read back as totals, labels, keys or JSON text. A slot whose name ends in _data fills a table,
 * and Qt Test runs the slot of the same name once per row, with QFETCH picking the columns by
 * name. The writer tests compare exact text, so the order of keys counts as much as the values.
 */
#include <QtTest>

#include "models/order.h"

namespace {
// Feeds a plain literal to the parser as bytes; rows held in a QString go to json::parse directly.
Json parse(const char* text) {
  return json::parse(QByteArray(text));
}
QString dumped(const Json& j) {
  return json::dump(j);
}

// The product's own price and stock (900 and 4) differ from those of Ruby (1100 and 2), and Nude
// has price 0 and no stock set. A result therefore shows whether the product's or the shade's
// figure was used.
Product lipstick(bool track = false) {
  Product p;
  p.id = 12;
  p.name = "Velvet Lipstick";
  p.price = 900;
  p.trackStock = track;
  p.stock = 4;
  Shade ruby;
  ruby.id = 7;
  ruby.name = "Ruby";
  ruby.price = 1100;
  ruby.stock = 2;
  Shade nude;
  nude.id = 8;
  nude.name = "Nude";
  nude.price = 0;  // takes the product's price
  p.shades = {ruby, nude};
  return p;
}

// A shadeId that matches none of the sample shades leaves the line without a shade instead of
// failing. unitPrice is stored as given, not looked up, so a test may pass whatever figure suits
// its sum.
CartLine line(qint64 qty, qint64 unitPrice, qint64 discount, std::optional<qint64> shadeId = {},
              bool track = false) {
  CartLine l;
  l.product = lipstick(track);
  if (shadeId)
    for (const Shade& s : l.product.shades)
      if (s.id == *shadeId) l.shade = s;
  l.qty = qty;
  l.unitPrice = unitPrice;
  l.discount = discount;
  return l;
}
}  // namespace

// Holds no fields, so the slots share nothing and can run singly or in any order.
class TestOrderRecords : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The total is qty x price less the discount, with 0 as the floor: 3 x 500 - 2000 would be -500
  // and has to read 0. The row with a discount of 1500 sits right on that edge.
  void lineTotalNeverNegative_data() {
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("total");
    // The values are wrapped in qint64 because a column takes only its declared type; a bare int
    // would fail Qt Test's type check at run time.
    QTest::newRow("plain") << qint64(3) << qint64(500) << qint64(0) << qint64(1500);
    QTest::newRow("with discount") << qint64(3) << qint64(500) << qint64(200) << qint64(1300);
    QTest::newRow("discount equals") << qint64(3) << qint64(500) << qint64(1500) << qint64(0);
    QTest::newRow("discount exceeds") << qint64(3) << qint64(500) << qint64(2000) << qint64(0);
  }
  void lineTotalNeverNegative() {
    QFETCH(qint64, qty);
    QFETCH(qint64, price);
    QFETCH(qint64, discount);
    QFETCH(qint64, total);
    QCOMPARE(line(qty, price, discount).lineTotal(), total);
  }

  // The key joins the product id and the shade id, with 0 for no shade, so the shades of one
  // product get different keys. The label adds the shade's name only when there is one.
  void labelAndKey() {
    QCOMPARE(line(1, 900, 0).label(), QStringLiteral("Velvet Lipstick"));
    QCOMPARE(line(1, 900, 0).key(), QStringLiteral("12:0"));
    QCOMPARE(line(1, 900, 0, 7).label(), QStringLiteral("Velvet Lipstick — Ruby"));
    QCOMPARE(line(1, 900, 0, 7).key(), QStringLiteral("12:7"));
  }

  // Fixes which stock counts. Without tracking there is no limit. With it, a chosen shade's own
  // stock decides and not the product's: 3 of Ruby is too much for its 2, although the product has
  // 4. Asking for exactly what is left is allowed.
  void stockChecks_data() {
    QTest::addColumn<bool>("track");
    QTest::addColumn<int>("shade");  // 0: none
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<QString>("available");
    QTest::addColumn<bool>("exceeds");
    QTest::newRow("untracked, any quantity") << false << 7 << qint64(1000) << "none" << false;
    QTest::newRow("tracked product within") << true << 0 << qint64(4) << "4" << false;
    QTest::newRow("tracked product above") << true << 0 << qint64(5) << "4" << true;
    QTest::newRow("tracked shade within") << true << 7 << qint64(2) << "2" << false;
    QTest::newRow("tracked shade above, product has more") << true << 7 << qint64(3) << "2" << true;
    QTest::newRow("tracked shade without stock") << true << 8 << qint64(1) << "0" << true;
  }
  void stockChecks() {
    QFETCH(bool, track);
    QFETCH(int, shade);
    QFETCH(qint64, qty);
    QFETCH(QString, available);
    QFETCH(bool, exceeds);
    // Shade 0 in the table means none and becomes an empty optional here; the other ids are
    // widened from int to the qint64 the helper takes.
    const CartLine l = line(qty, 1, 0, shade ? std::optional<qint64>(shade) : std::nullopt, track);
    const auto a = l.available();
    // An empty optional means no limit, while 0 means nothing is left. The text form keeps the two
    // apart.
    QCOMPARE(a ? QString::number(*a) : QStringLiteral("none"), available);
    QCOMPARE(l.exceedsStock(), exceeds);
  }

  // A line is written in two shapes: toJson gives ids and the display name, toStorage holds the
  // whole product, so that fromStorage can rebuild the line from that JSON alone.
  void lineWriters() {
    CartLine l = line(2, 1000, 150, 7);
    l.barcode = "6001234";
    QCOMPARE(dumped(l.toJson()),
             QStringLiteral(R"({"product_id":12,"shade_id":7,"name":"Velvet Lipstick — Ruby",)"
                            R"("barcode":"6001234","qty":2,"unit_price":1000,"discount":150})"));
    const Json stored = l.toStorage();
    // The first 12 characters are just enough to show that product is the first key. It is then
    // erased from a copy so the other keys can be compared as short text.
    QCOMPARE(dumped(stored).left(12), QStringLiteral(R"({"product":{)"));
    Json rest = stored;
    rest.erase("product");
    QCOMPARE(dumped(rest), QStringLiteral(R"({"shade_id":7,"qty":2,"unit_price":1000,)"
                                          R"("discount":150,"barcode":"6001234"})"));
    QCOMPARE(stored["product"], l.product.toJson());
    // Without a shade the writer puts 0 rather than null or no key.
    QCOMPARE(line(1, 900, 0).toJson()["shade_id"], Json(0));
    QCOMPARE(CartLine::fromStorage(stored), l);  // round trip
  }

  // A missing or null unit price falls back to the shade's price, or to the product's when there
  // is no shade or its price is 0: Ruby gives 1100, Nude 900. A stored unit price wins over both,
  // even one as low as 50.
  void readingAHeldLine_data() {
    QTest::addColumn<QString>("extra");     // keys after "product"
    QTest::addColumn<QString>("expected");  // shade id, qty, unit price, discount, barcode
    QTest::newRow("defaults, no shade") << ""
                                        << "-|1|900|0|";
    QTest::newRow("shade price when unit price missing") << R"("shade_id":7)"
                                                         << "7|1|1100|0|";
    QTest::newRow("product price when shade price is 0") << R"("shade_id":8)"
                                                         << "8|1|900|0|";
    QTest::newRow("unit price null falls back") << R"("shade_id":7,"unit_price":null)"
                                                << "7|1|1100|0|";
    QTest::newRow("stored unit price wins") << R"("shade_id":7,"unit_price":50)"
                                            << "7|1|50|0|";
    QTest::newRow("unknown shade reads without one") << R"("shade_id":0)"
                                                     << "-|1|900|0|";
    // The two shades with id 9 cost 200 and 300, so the price of 300 tells that the second was
    // picked.
    QTest::newRow("last shade with the id wins") << R"("shade_id":9)"
                                                 << "9|1|300|0|";
    // A fraction in qty is cut off and not rounded, so 3.7 gives 3, and a numeric barcode is read
    // as text.
    QTest::newRow("fields") << R"("qty":3.7,"discount":20,"barcode":600123)"
                            << "-|3|900|20|600123";
  }
  void readingAHeldLine() {
    QFETCH(QString, extra);
    QFETCH(QString, expected);
    Json product = lipstick().toJson();
    // Two shades sharing id 9: the later one counts.
    product["shades"].push_back(Json{{"id", 9}, {"name", "First"}, {"price", 200}});
    product["shades"].push_back(Json{{"id", 9}, {"name", "Second"}, {"price", 300}});
    // An empty extra gives {}, which leaves every key but the product to its default. The product
    // is set after parsing, so the rows need not repeat it.
    Json j = json::parse(QStringLiteral("{") + extra + "}");
    j["product"] = product;
    const auto l = CartLine::fromStorage(j);
    // QVERIFY leaves the slot when it fails, so the code below reads the line only when there is
    // one.
    QVERIFY(l);
    const QString got = (l->shade ? QString::number(l->shade->id) : QStringLiteral("-")) + "|" +
                        QString::number(l->qty) + "|" + QString::number(l->unitPrice) + "|" +
                        QString::number(l->discount) + "|" + l->barcode;
    QCOMPARE(got, expected);
    if (l->shade && l->shade->id == 9) QCOMPARE(l->shade->name, QStringLiteral("Second"));
  }

  // A missing or null product gives an empty result, which lets a caller drop the line. A product
  // of the wrong type, or one with its price as text, throws instead.
  void heldLineWithoutProduct() {
    QVERIFY(!CartLine::fromStorage(parse(R"({"qty":2})")));
    QVERIFY(!CartLine::fromStorage(parse(R"({"product":null,"qty":2})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, CartLine::fromStorage(parse(R"({"product":"lip"})")));
    QVERIFY_THROWS_EXCEPTION(FormatError,
                             CartLine::fromStorage(parse(R"({"product":{"price":"9"}})")));
  }

  // One line without a product does not spoil the sale: two of three lines remain, with 2 + 1 = 3
  // items. A line that is not an object, or lines that are not an array, fail the whole sale.
  void heldSaleReader() {
    Json lines = Json::array();
    lines.push_back(line(2, 900, 0).toStorage());
    lines.push_back(parse(R"({"qty":5})"));  // lost its product: dropped
    lines.push_back(line(1, 1100, 0, 7).toStorage());
    Json j{{"id", "h-1"},
           {"created_at", "2026-03-05T14:07:09.120"},
           {"customer_name", "  Wanjiru "},
           {"order_discount", 100},
           {"lines", lines}};
    const ParkedSale s = ParkedSale::fromJson(j);
    QCOMPARE(s.lines.size(), 2);
    QCOMPARE(s.lines[1].key(), QStringLiteral("12:7"));
    QCOMPARE(s.label(), QStringLiteral("Wanjiru"));
    QCOMPARE(s.itemCount(), 3);
    QCOMPARE(s.total(), 2 * 900 + 1100 - 100);

    QVERIFY_THROWS_EXCEPTION(FormatError, ParkedSale::fromJson(parse(R"({"lines":[1]})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, ParkedSale::fromJson(parse(R"({"lines":{}})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, ParkedSale::fromJson(parse("[]")));
  }

  // The order discount comes off the sum of the lines and the total stops at 0, so 2800 - 5000
  // gives 0. A name made only of blanks is labelled like a missing one.
  void heldSaleDerived_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("orderDiscount");
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint64>("total");
    // Lines: 2 x 900 and 1 x 1100 less 100 = 2800.
    QTest::newRow("walk-in") << "" << qint64(0) << "Walk-in customer" << qint64(2800);
    QTest::newRow("blank name") << "   " << qint64(800) << "Walk-in customer" << qint64(2000);
    QTest::newRow("discount exceeds the lines") << "Ann" << qint64(5000) << "Ann" << qint64(0);
  }
  void heldSaleDerived() {
    QFETCH(QString, name);
    QFETCH(qint64, orderDiscount);
    QFETCH(QString, label);
    QFETCH(qint64, total);
    ParkedSale s;
    s.customerName = name;
    s.orderDiscount = orderDiscount;
    s.lines = {line(2, 900, 0), line(1, 1100, 100, 7)};
    QCOMPARE(s.label(), label);
    QCOMPARE(s.total(), total);
    QCOMPARE(s.itemCount(), 3);
  }

  void heldSaleWriter() {
    ParkedSale s;
    s.id = "h-1";
    s.createdAt = "2026-03-05T14:07:09.120";
    s.customerName = "Ann";
    s.customerPhone = "0712";
    s.note = "gift";
    s.orderDiscount = 50;
    s.lines = {line(2, 900, 0, 8)};
    const Json j = s.toJson();
    QStringList keys;
    // The keys are collected as they are iterated, so the comparison covers their order as well as
    // their names.
    for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
    QCOMPARE(keys, QStringList({"id", "created_at", "customer_name", "customer_phone", "note",
                                "order_discount", "lines"}));
    QCOMPARE(j["lines"][0], s.lines[0].toStorage());
    // Goes through the dumped text, so that dumping and parsing are part of the round trip.
    QCOMPARE(ParkedSale::fromJson(json::parse(dumped(j))), s);
  }

  // Missing keys get defaults: kind sale, status pending, an empty payload and a null error. The
  // expected text also fixes the order of the keys written, whatever order they were read in.
  void outboxOpReader_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");  // toJson of the result, or "!" for a failure
    QTest::newRow("only a client id")
        << R"({"client_id":"c1"})"
        << R"({"client_id":"c1","kind":"sale","payload":{},"created_at":"","status":"pending","error":null})";
    QTest::newRow("full, keys in any order")
        << R"({"error":"Out of stock","status":"conflict","created_at":"2026-03-05T11:07:09.120Z","payload":{"items":[],"discount":0},"kind":"sale","client_id":"c2"})"
        << R"({"client_id":"c2","kind":"sale","payload":{"items":[],"discount":0},"created_at":"2026-03-05T11:07:09.120Z","status":"conflict","error":"Out of stock"})";
    // A null payload counts as a missing one, and a numeric id is kept as text.
    QTest::newRow("null payload, numeric id")
        << R"({"client_id":42,"payload":null})"
        << R"({"client_id":"42","kind":"sale","payload":{},"created_at":"","status":"pending","error":null})";
    QTest::newRow("payload not an object") << R"({"client_id":"c","payload":[1]})"
                                           << "!";
    QTest::newRow("not an object") << R"("c1")"
                                   << "!";
  }
  void outboxOpReader() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const Json j = json::parse(input);
    if (expected == "!") {
      QVERIFY_THROWS_EXCEPTION(FormatError, OutboxOp::fromJson(j));
      return;
    }
    const OutboxOp op = OutboxOp::fromJson(j);
    QCOMPARE(dumped(op.toJson()), expected);
    // Reading back what was written must give an equal operation, also when defaults were filled
    // in the first time.
    QCOMPARE(OutboxOp::fromJson(op.toJson()), op);
  }

  // A conflict counts as work even when nothing was synced; only both counts at 0 mean there was
  // none.
  void syncOutcomeHadWork_data() {
    QTest::addColumn<qint64>("synced");
    QTest::addColumn<qint64>("conflicts");
    QTest::addColumn<bool>("hadWork");
    QTest::newRow("nothing pending or a failed flush") << qint64(0) << qint64(0) << false;
    QTest::newRow("synced") << qint64(2) << qint64(0) << true;
    QTest::newRow("conflicts only") << qint64(0) << qint64(1) << true;
  }
  void syncOutcomeHadWork() {
    QFETCH(qint64, synced);
    QFETCH(qint64, conflicts);
    QFETCH(bool, hadWork);
    SyncOutcome o;
    o.synced = synced;
    o.conflicts = conflicts;
    QCOMPARE(o.hadWork(), hadWork);
  }
};

// Starts the slots without a GUI application, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestOrderRecords)
#include "tst_order_records.moc"
