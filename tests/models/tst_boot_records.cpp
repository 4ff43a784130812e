/*
 * Checks how boot and catalogue records are read from a JSON tree, written back and looked up. The
 * tables send a small JSON text through json::parse and a fromJson reader, then compare one field
 * in text form or the words of the FormatError. The later tests fill records by hand to pin the
 * exact text of the writers, and take a whole bundle through the reader and writer more than once
 * to show where its values settle. The tests share no state, so they can run in any order.
 */
#include <QtTest>

#include "models/boot.h"
#include "models/catalog.h"

namespace {
// One field of a product in text form, so one table can check them all.
QString field(const Product& p, const QString& name) {
  if (name == "id") return QString::number(p.id);
  if (name == "name") return p.name;
  if (name == "price") return QString::number(p.price);
  if (name == "compare_price") return QString::number(p.comparePrice);
  if (name == "type") return p.type;
  if (name == "track_stock") return p.trackStock ? "true" : "false";
  // The "=" keeps an image with an empty text apart from no image: the number 5 reads as "=5", an
  // empty text would be "=", and null or a missing key is "absent".
  if (name == "image") return p.image ? "=" + *p.image : "absent";
  if (name == "stock") return QString::number(p.stock);
  if (name == "shades") return QString::number(p.shades.size());
  if (name == "shade0.hex") return p.shades.value(0).hex;
  if (name == "shade0.price") return QString::number(p.shades.value(0).price);
  if (name == "barcode0.type") return p.barcodes.value(0).type;
  if (name == "category") return p.category;
  // A name this function does not know gives a text that no row expects, so the row fails. Rows
  // that expect an error do not get this far, so their name, such as "barcodes", need not be
  // listed here.
  return "?";
}

Json parse(const char* text) { return json::parse(QByteArray(text)); }

QString dumped(const Json& j) { return json::dump(j); }
}  // namespace

class TestBootRecords : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void readingRules_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");  // value, or "!" + words of the error
    QTest::newRow("int from fraction") << R"({"price":1200.75})" << "price" << "1200";
    QTest::newRow("negative fraction cut toward zero") << R"({"price":-3.9})" << "price" << "-3";
    QTest::newRow("int from string fails") << R"({"price":"1200"})" << "price" << "!\"price\"";
    QTest::newRow("int from bool fails") << R"({"stock":true})" << "stock" << "!\"stock\"";
    QTest::newRow("int from object fails") << R"({"id":{}})" << "id" << "!\"id\"";
    QTest::newRow("int null is default") << R"({"price":null})" << "price" << "0";
    QTest::newRow("int64 max") << R"({"price":9223372036854775807})" << "price"
                               << "9223372036854775807";
    QTest::newRow("int64 min") << R"({"price":-9223372036854775808})" << "price"
                               << "-9223372036854775808";
    // One above the int64 maximum. It still fits an unsigned 64-bit number, and narrowed without a
    // check it would wrap round to -9223372036854775808.
    QTest::newRow("above int64 fails") << R"({"price":9223372036854775808})" << "price"
                                       << "!does not fit";
    // 1e19 is above 2^63, about 9.22e18. Converting such a double to a 64-bit integer is undefined
    // in C++, so the refusal has to come before the cast.
    QTest::newRow("huge float fails") << R"({"price":1e19})" << "price" << "!does not fit";
    QTest::newRow("huge negative float fails") << R"({"price":-1e300})" << "price"
                                               << "!does not fit";
    // A flag takes nothing but a JSON true: 1 and "true" read as false without a fault, while an
    // integer field refuses a value of the wrong kind.
    QTest::newRow("flag 1 is false") << R"({"track_stock":1})" << "track_stock" << "false";
    QTest::newRow("flag text is false") << R"({"track_stock":"true"})" << "track_stock" << "false";
    QTest::newRow("flag true") << R"({"track_stock":true})" << "track_stock" << "true";
    QTest::newRow("optional null absent") << R"({"image":null})" << "image" << "absent";
    QTest::newRow("optional missing absent") << R"({})" << "image" << "absent";
    QTest::newRow("optional number as text") << R"({"image":5})" << "image" << "=5";
    QTest::newRow("text from int") << R"({"name":12})" << "name" << "12";
    QTest::newRow("text from fraction") << R"({"name":12.5})" << "name" << "12.5";
    QTest::newRow("text from bool") << R"({"name":true})" << "name" << "true";
    QTest::newRow("text from object") << R"({"name":{"a":1}})" << "name" << R"({"a":1})";
    QTest::newRow("text not trimmed") << R"({"category":" x "})" << "category" << " x ";
    QTest::newRow("text default") << R"({"type":null})" << "type" << "local";
    QTest::newRow("list null empty") << R"({"shades":null})" << "shades" << "0";
    QTest::newRow("list of wrong type fails") << R"({"shades":"x"})" << "shades" << "!\"shades\"";
    QTest::newRow("list element not object fails") << R"({"barcodes":[1]})" << "barcodes"
                                                   << "!barcode";
    // The fault lies in a shade, yet the whole product is refused, and the message names the field
    // inside the shade.
    QTest::newRow("nested failure fails the product")
        << R"({"shades":[{"stock":"2"}]})" << "shades" << "!\"stock\"";
    QTest::newRow("shade defaults") << R"({"shades":[{}]})" << "shade0.hex" << "#cccccc";
    QTest::newRow("barcode default type") << R"({"barcodes":[{"code":"1"}]})"
                                          << "barcode0.type" << "internal";
    QTest::newRow("unknown keys ignored") << R"({"id":3,"colour":[1,2]})" << "id" << "3";
  }
  void readingRules() {
    QFETCH(QString, input);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const Json j = json::parse(input);
    if (expected.startsWith('!')) {
      try {
        Product::fromJson(j);
        QFAIL("reader accepted the value");
      } catch (const FormatError& e) {
        // mid(1) drops the "!"; the rest need only occur somewhere in the message, so its other
        // words can change without breaking the row.
        QVERIFY2(e.text().contains(expected.mid(1)), qPrintable(e.text()));
      }
      return;
    }
    QCOMPARE(field(Product::fromJson(j), name), expected);
  }

  // Nesting is refused past the limit, counted outside strings only.
  void nestingLimit_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("accepted");
    const auto nested = [](int depth) {
      return QByteArray(depth, '[') + QByteArray(depth, ']');
    };
    QTest::newRow("at the limit") << nested(json::kMaxDepth) << true;
    QTest::newRow("one past it") << nested(json::kMaxDepth + 1) << false;
    QTest::newRow("objects past it")
        << QByteArray("{\"a\":").repeated(json::kMaxDepth + 1) + "1" +
               QByteArray("}").repeated(json::kMaxDepth + 1)
        << false;
    // The 2000 brackets and both braces sit inside one string, so the depth is 1. The escaped
    // quote between them does not end the string; a counter that took it for the end would go on
    // to count the braces.
    QTest::newRow("brackets in a string")
        << "[\"" + QByteArray(2000, '[') + "\\\"{{\"]" << true;
  }
  void nestingLimit() {
    QFETCH(QByteArray, input);
    QFETCH(bool, accepted);
    if (accepted)
      QVERIFY(!json::parse(input).is_discarded());
    else
      QVERIFY_THROWS_EXCEPTION(FormatError, json::parse(input));
  }

  void readerRejectsNonObject() {
    // Here the root itself is of the wrong kind. In the three cases after it the root is fine and
    // the fault lies deeper, and it has to come out of BootData::fromJson instead of leaving a
    // default record in its place.
    QVERIFY_THROWS_EXCEPTION(FormatError, Product::fromJson(parse("[1]")));
    QVERIFY_THROWS_EXCEPTION(FormatError, BootData::fromJson(parse(R"({"staff":[]})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, BootData::fromJson(parse(R"({"location":"x"})")));
    QVERIFY_THROWS_EXCEPTION(FormatError, BootData::fromJson(parse(R"({"products":[{"price":"1"}]})")));
  }

  // With no receipt object the branch is the location's name as it stands, blanks included, and
  // the business name is the default. With an object the texts are trimmed: " CBD " becomes "CBD",
  // and a business name of blanks alone counts as none, so the default steps in.
  void receiptFallback_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("business");
    QTest::addColumn<QString>("branch");
    QTest::newRow("list") << R"({"location":{"name":" Westlands "},"receipt":[]})" << "Zentika"
                          << " Westlands ";
    QTest::newRow("text") << R"({"location":{"name":"Westlands"},"receipt":"x"})" << "Zentika"
                          << "Westlands";
    QTest::newRow("null") << R"({"location":{"name":"Westlands"},"receipt":null})" << "Zentika"
                          << "Westlands";
    QTest::newRow("missing, numeric name") << R"({"location":{"name":42}})" << "Zentika" << "42";
    QTest::newRow("missing, no location") << R"({})" << "Zentika" << "";
    QTest::newRow("blank business name")
        << R"({"receipt":{"business_name":"   ","branch":" CBD "}})" << "Zentika" << "CBD";
    QTest::newRow("object") << R"({"receipt":{"business_name":" Glow "}})" << "Glow" << "";
  }
  void receiptFallback() {
    QFETCH(QString, input);
    QFETCH(QString, business);
    QFETCH(QString, branch);
    const BootData b = BootData::fromJson(json::parse(input));
    QCOMPARE(b.receipt.businessName, business);
    QCOMPARE(b.receipt.branch, branch);
  }

  void bootDefaults() {
    const BootData b = BootData::fromJson(parse("{}"));
    QCOMPARE(b.guardrails.offlineMaxSale, 50000);
    QCOMPARE(b.guardrails.offlineDailyLimit, 200000);
    QCOMPARE(b.guardrails.offlineMaxHours, 24);
    QCOMPARE(b.guardrails.maxDiscountPct, 20);
    QCOMPARE(b.guardrails.cashVarianceLimit, 500);
    QCOMPARE(b.guardrails.lowStockThreshold, 5);
    QVERIFY(b.products.isEmpty());
    QCOMPARE(b.staff.id, 0);
    QVERIFY(b.staff.location.is_object());
    // Elements follow the rules for text fields: 7 and true become their text and null an empty
    // text. No element is dropped, so four in the JSON give four in the list.
    const BootData p = BootData::fromJson(parse(R"({"permissions":["void",7,null,true]})"));
    QCOMPARE(p.permissions, QStringList({"void", "7", "", "true"}));
  }

  // The comparison is with one exact text, so the order of keys, the defaults and the compact form
  // are fixed here; a field added to a writer needs its place in these texts too.
  void writersKeepKeyOrder() {
    Product p;
    p.id = 7;
    p.name = "Lip “Gloss”";
    p.price = 1200;
    p.trackStock = true;
    Shade s;
    s.id = 2;
    s.barcodes = {Barcode{"123", "ean13"}};
    p.shades = {s};
    p.barcodes = {Barcode{"A1", "internal"}};
    QCOMPARE(dumped(p.toJson()),
             QStringLiteral(
                 R"({"id":7,"name":"Lip “Gloss”","slug":"","price":1200,"compare_price":0,)"
                 R"("type":"local","track_stock":true,"image":null,"stock":0,"shades":[{"id":2,)"
                 R"("name":"","hex":"#cccccc","price":0,"stock":0,"barcodes":[{"code":"123",)"
                 R"("type":"ean13"}]}],"barcodes":[{"code":"A1","type":"internal"}],)"
                 R"("category":"","brand":""})"));
    QCOMPARE(dumped(Guardrails{}.toJson()),
             QStringLiteral(R"({"offline_max_sale":50000,"offline_daily_limit":200000,)"
                            R"("offline_max_hours":24,"offline_require_manager":false,)"
                            R"("refund_require_manager":false,"max_discount_pct":20,)"
                            R"("cash_variance_limit":500,"low_stock_threshold":5})"));
    QCOMPARE(dumped(ReceiptProfile{}.toJson()),
             QStringLiteral(R"({"business_name":"Zentika","branch":"","address":"","phone":"",)"
                            R"("email":"","website":"","tax_pin":"","footer":""})"));
    BootData b;
    b.staff.name = "Amina";
    b.permissions = {"*"};
    // The keys are not in alphabetical order, so a JSON type that sorts them would write "id"
    // first and fail the comparison.
    b.location = parse(R"({"name":"CBD","id":3})");
    b.catalogVersion = "v9";
    QCOMPARE(dumped(b.toJson()),
             QStringLiteral(R"({"staff":{"id":0,"name":"Amina","email":"","role":"",)"
                            R"("role_label":"","location":{}},"permissions":["*"],)"
                            R"("location":{"name":"CBD","id":3},"guardrails":)") +
                 dumped(Guardrails{}.toJson()) +
                 QStringLiteral(R"(,"catalog_version":"v9","products":[],"receipt":)") +
                 dumped(ReceiptProfile{}.toJson()) + "}");
  }

  void roundTrip() {
    const Json input = parse(R"({)"
R"(      "staff":{"id":4,"name":"Amina","email":"a@x.co","role":"manager","role_label":"Manager",)"
R"(               "location":{"id":1}},)"
R"(      "permissions":["void","refund"],)"
R"(      "location":{"name":"  CBD  ","id":1},)"
R"(      "guardrails":{"offline_max_sale":1,"offline_daily_limit":2,"offline_max_hours":3,)"
R"(                    "offline_require_manager":true,"refund_require_manager":true,)"
R"(                    "max_discount_pct":15,"cash_variance_limit":7,"low_stock_threshold":2},)"
R"(      "catalog_version":"2026-12-01",)"
R"(      "products":[{"id":1,"name":"Matte Lipstick","slug":"matte","price":1500,)"
R"(                   "compare_price":1800,"type":"imported","track_stock":true,)"
R"(                   "image":"img/l.png","stock":3,)"
R"(                   "shades":[{"id":11,"name":"Ruby","hex":"#aa0000","price":1600,"stock":2,)"
R"(                              "barcodes":[{"code":"600111","type":"ean13"}]}],)"
R"(                   "barcodes":[{"code":"L-1","type":"internal"}],)"
R"(                   "category":"Lips","brand":"Glow"}]})");
    const BootData first = BootData::fromJson(input);
    // The input has no receipt, so the first reading builds one from the location and keeps the
    // blanks in "  CBD  ". Written out, that becomes a real receipt object, and reading it trims
    // the branch.
    const BootData second = BootData::fromJson(first.toJson());
    // A fallback profile's branch comes back trimmed; everything else is equal.
    QCOMPARE(first.receipt.branch, QStringLiteral("  CBD  "));
    QCOMPARE(second.receipt.branch, QStringLiteral("CBD"));
    BootData expected = first;
    expected.receipt.branch = "CBD";
    QVERIFY(second == expected);
    // From the second bundle on nothing changes: another reading and writing gives the same text,
    // so repeated saving does not drift.
    QCOMPARE(dumped(second.toJson()), dumped(BootData::fromJson(second.toJson()).toJson()));
  }

  // A permission is granted by an entry with the same spelling and case, or by a "*" entry, which
  // covers names that appear nowhere else, such as "teleport".
  void can_data() {
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("granted");
    QTest::newRow("star grants unknown") << QStringList{"*"} << "teleport" << true;
    QTest::newRow("exact") << QStringList{"void", "refund"} << "refund" << true;
    QTest::newRow("case sensitive") << QStringList{"Void"} << "void" << false;
    QTest::newRow("missing") << QStringList{"void"} << "reconcile" << false;
    QTest::newRow("empty list") << QStringList{} << "void" << false;
  }
  void can() {
    QFETCH(QStringList, permissions);
    QFETCH(QString, asked);
    QFETCH(bool, granted);
    BootData b;
    b.permissions = permissions;
    QCOMPARE(b.can(asked), granted);
  }

  void catalogueLookups() {
    const Product p = Product::fromJson(parse(R"({)"
R"(      "stock": 99,)"
R"(      "barcodes":[{"code":"P1"}],)"
R"(      "shades":[{"id":1,"stock":2,"barcodes":[{"code":"S"}]},)"
R"(                {"id":2,"stock":5,"barcodes":[{"code":"S"},{"code":"S2"}]}]})"));
    QCOMPARE(p.totalStock(), 7);  // the product's own stock is ignored
    QVERIFY(p.matchesCode("P1"));
    QVERIFY(p.matchesCode("S2"));
    QVERIFY(!p.matchesCode("s2"));
    QVERIFY(!p.matchesCode(" P1"));
    QCOMPARE(p.shadeForCode("S")->id, 1);  // first shade wins
    QCOMPARE(p.shadeForCode("S2")->id, 2);
    // P1 matches the product but belongs to no shade, so a caller must expect an empty result here
    // even after matchesCode has said yes.
    QVERIFY(!p.shadeForCode("P1"));  // only the product's own code
    QVERIFY(!p.shadeForCode("nope"));
    // Without shades there is no sum to take (2 + 5 above), and the product's own stock is the
    // answer.
    const Product plain = Product::fromJson(parse(R"({"stock":4})"));
    QCOMPARE(plain.totalStock(), 4);
  }
};

QTEST_GUILESS_MAIN(TestBootRecords)
#include "tst_boot_records.moc"
