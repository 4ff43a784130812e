// The catalogue reply read straight from its text, a slice at a time, against
// the tree reader on the JSON library's parse: the same outcome (not an
// object, unchanged, version, products, the first fault and its message),
// whatever the size of the slices.
#include <QRandomGenerator>
#include <QtTest>

#include "models/catalog_reply.h"

namespace {

// What a reader made of a text; `object` false when it is not a JSON object.
struct Outcome {
  // Stays false in a default Outcome, so returning {} is how both readers report a text that is
  // not an object.
  bool object = false;
  CatalogReply reply;
};

// Two failures end in the same empty outcome: a parse that throws FormatError, and valid JSON
// whose top value is not an object, such as [1,2].
Outcome viaTree(const QString& text) {
  try {
    const Json tree = json::parse(text.toUtf8());
    if (!tree.is_object()) return {};
    return {true, CatalogReply::fromJson(tree)};
  } catch (const FormatError&) {
    return {};
  }
}

// Read `slice` products per call; `calls` counts the calls it took.
Outcome direct(const QString& text, qsizetype slice, int* calls = nullptr) {
  // The loop body runs only when read() returns false, so n starts at 1 to count the final call
  // too: six unfinished calls and a finishing one make 7. The reader must also return true on
  // broken text, or the loop would not end.
  CatalogReplyReader reader(text);
  int n = 1;
  while (!reader.read(slice)) ++n;
  if (calls) *calls = n;
  // Once finished, another read() must still return true; a breach is logged here.
  if (!reader.done() || !reader.read(slice)) qWarning("not done after reading");
  // An empty reply() after the reader is done stands for "not an object", matching viaTree().
  if (!reader.reply()) return {};
  return {true, *reader.reply()};
}

// Used only for the failure message. A fault hides the products and a missing list is spelled out,
// so the printed text follows the same cases that same() compares.
QString describe(const Outcome& o) {
  if (!o.object) return QStringLiteral("not an object");
  const CatalogReply& r = o.reply;
  QString out = QStringLiteral("unchanged %1, version \"%2\", ").arg(r.unchanged).arg(r.version);
  if (r.fault) return out + QStringLiteral("fault ") + r.fault->text();
  if (!r.products) return out + QStringLiteral("no list");
  Json list = Json::array();
  for (const Product& p : *r.products) list.push_back(p.toJson());
  return out + QStringLiteral("products ") + json::dump(list);
}

bool same(const Outcome& a, const Outcome& b) {
  // For two non-objects the replies are only defaults, so they are equal without looking further.
  if (a.object != b.object) return false;
  if (!a.object) return true;
  const CatalogReply& x = a.reply;
  const CatalogReply& y = b.reply;
  if (x.unchanged != y.unchanged || x.version != y.version) return false;
  // Presence has to match before the values are compared: the next two lines test only x and then
  // dereference y as well.
  if (bool(x.fault) != bool(y.fault) || bool(x.products) != bool(y.products)) return false;
  if (x.fault && x.fault->text() != y.fault->text()) return false;
  return !x.products || *x.products == *y.products;
}

// Empty when the readers agree for slices of 1, 3 and all at once.
QString disagreement(const QString& text) {
  const Outcome tree = viaTree(text);
  // The example catalogue has three products, so 1 stops after each product, 3 ends exactly on the
  // end of the list, and 1 << 30 is larger than any list here.
  for (qsizetype slice : {qsizetype(1), qsizetype(3), qsizetype(1) << 30}) {
    const Outcome own = direct(text, slice);
    // The slice number is filled in first, then the three texts in a single arg() call, so a
    // percent sign inside one text is not taken for a placeholder of the next. Each text is cut to
    // 400 characters.
    if (!same(tree, own))
      return QStringLiteral("slice %1\ntext: %2\ntree: %3\nown:  %4")
          .arg(slice)
          .arg(text.left(400), describe(tree).left(400), describe(own).left(400));
  }
  return {};
}

// In a raw string the backslashes reach the JSON readers untouched, so the escapes are decoded by
// them and not by C++. The three products differ on purpose: full nesting, then nulls, a fraction,
// a negative stock and numbers in place of other types, then most fields left out.
const char* const kProducts = R"([
    {"id": 1, "name": "Matte Lipstick \ud83d\udc84", "slug": "matte", "price": 1500,
     "compare_price": 1800, "type": "imported", "track_stock": true, "image": "img/l.png",
     "stock": 3, "shades": [
       {"id": 11, "name": "Ruby\tRed", "hex": "#aa0000", "price": 1600, "stock": 2,
        "barcodes": [{"code": "600111", "type": "ean13"}, {"code": "R-11"}]},
       {"id": 12, "name": "Nude", "hex": "#e0c0b0", "price": 0, "stock": 0, "barcodes": []}],
     "barcodes": [{"code": "L-1", "type": "internal"}], "category": "Lips", "brand": "Glow"},
    {"id": 2, "name": "Kohl \\ Liner", "slug": "kohl", "price": 450.9, "compare_price": null,
     "type": "local", "track_stock": 1, "image": null, "stock": -4, "shades": [],
     "barcodes": [{"code": "K\/2", "type": "internal"}], "category": "Eyes", "brand": 7},
    {"id": 3, "name": "Gift card", "price": 1000, "extra": {"deep": [[[1, 2.5, -0, "x"]]]}}
  ])";

QString reply(const QString& fields) {
  return '{' + fields + '}';
}

// The version stands before the list and is the same in every row built here, so rows differ only
// in their products.
QString withProducts(const QString& products) {
  return reply(R"("catalog_version":"v2","products":)" + products);
}

// Values that the reading rules or the JSON grammar treat in a special way.
const QStringList kTricky = {R"("12")",
                             "12",
                             "12.50",
                             "-0",
                             "1e400",
                             "18446744073709551615",
                             "18446744073709551616",
                             "null",
                             "true",
                             "false",
                             "{}",
                             "[]",
                             "[1]",
                             "[{}]",
                             "[null]",
                             R"({"a":1,"a":[2]})",
                             R"("\ud800")",
                             R"("\u00e9\n")",
                             R"([{"id":"1"}])",
                             R"([{"shades":[{"barcodes":[7]}]}])",
                             "01",
                             "tru",
                             R"({"a":})",
                             "[1,]"};

}  // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. QFETCH
// finds a column by its name, so the two must be changed together.
class TestCatalogReply : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void readersAgree_data() {
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const QString& text) { QTest::newRow(name) << text; };
    row("a new catalogue", withProducts(kProducts));
    row("empty list", withProducts("[]"));
    row("blanks everywhere", QStringLiteral(" \n{ \"products\" : [ { \"id\" : 1 } , {} ] }\t"));
    row("empty object", "{}");

    // "unchanged": only the literal true counts; the last one given counts.
    row("unchanged", reply(R"("unchanged":true)"));
    row("unchanged with a list", reply(R"("unchanged":true,"products":[{"id":1}])"));
    // The flag arrives after the whole list has been read, so it cannot be used to skip the list
    // in advance.
    row("unchanged after the list",
        reply(QStringLiteral("\"products\":") + kProducts + QStringLiteral(",\"unchanged\":true")));
    row("unchanged with a bad list", reply(R"("unchanged":true,"products":[{"price":"1"}])"));
    row("unchanged as text", reply(R"("unchanged":"true","products":[])"));
    row("unchanged as 1", reply(R"("unchanged":1,"products":[])"));
    row("unchanged null", reply(R"("unchanged":null,"products":[])"));
    row("unchanged false", reply(R"("unchanged":false,"products":[])"));
    row("unchanged true then false", reply(R"("unchanged":true,"products":[],"unchanged":false)"));
    row("unchanged false then true", reply(R"("unchanged":false,"products":[],"unchanged":true)"));

    // The version in its text form.
    row("version a number", reply(R"("catalog_version":12,"products":[])"));
    // The text carries a trailing zero that a parsed floating-point number cannot keep, yet both
    // readers must give the same version.
    row("version a fraction", reply(R"("catalog_version":12.50,"products":[])"));
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one.
    row("version above int64", reply(R"("catalog_version":18446744073709551615,"products":[])"));
    row("version null", reply(R"("catalog_version":null,"products":[])"));
    row("version missing", reply(R"("products":[])"));
    // The keys come as b, then a, so any difference in member order between the two text forms
    // would show.
    row("version an object", reply(R"("catalog_version":{"b":1,"a":[true]},"products":[])"));
    row("version with escapes",
        reply(QStringLiteral("\"catalog_version\":\"v\\u00e9\\n\\\"2\\\"\",\"products\":[]")));
    row("version twice", reply(R"("catalog_version":"a","products":[],"catalog_version":"b")"));

    // No list, or one that cannot be read.
    row("neither", reply(R"("catalog_version":"v9")"));
    row("products null", reply(R"("catalog_version":"v9","products":null)"));
    row("products an object", reply(R"("products":{"id":1})"));
    row("products a text", reply(R"("products":"[]")"));
    row("products a number", reply(R"("products":5)"));
    row("product null", withProducts("[null]"));
    row("product a list", withProducts("[[]]"));
    row("bad price", withProducts(R"([{"id":1},{"price":"1200"}])"));
    row("first fault counts", withProducts(R"([{"id":1},{"stock":"a"},{"price":"b"}])"));
    // The bare 7 lies three lists deep: products, shades, barcodes. The fault messages are
    // compared as text.
    row("fault inside a shade", withProducts(R"([{"shades":[{"barcodes":[{"code":1},7]}]}])"));
    // The fields are written in an order a tree reader need not follow when it looks them up, but
    // both must name the same fault.
    row("fault order in a product", withProducts(R"([{"barcodes":[1],"shades":[2],"id":"x"}])"));
    // 2^63, one more than the largest int64.
    row("number beyond int64", withProducts(R"([{"price":9223372036854775808}])"));
    row("products twice, bad then good",
        reply(R"("products":[{"price":"x"}],"products":[{"price":2}])"));
    row("products twice, good then bad",
        reply(R"("products":[{"price":2}],"products":[{"price":"x"}])"));
    row("products twice, list then null", reply(R"("products":[{"id":1}],"products":null)"));
    row("products twice, null then list", reply(R"("products":null,"products":[{"id":1}])"));

    // Not a JSON object: the unexpected reply.
    row("a list", "[1,2]");
    row("a text", R"("products")");
    row("null", "null");
    row("nothing", "");
    row("only blanks", "  ");
    row("an HTML page", "<html><body>Bad gateway</body></html>");
    row("unclosed", R"({"products":[{"id":1})");
    row("trailing text", R"({"products":[]} x)");
    row("two objects", "{}{}");
    // The tree side cannot parse this at all, so its outcome is "not an object". The direct reader
    // must therefore read on after a fault and drop it when the rest is broken.
    row("fault, then not JSON", R"({"products":[{"price":"1"}],"x":tru})");
    // A value under a key of no interest must still obey the JSON grammar.
    row("bad escape in an unknown key", R"({"note":"\q","products":[]})");
    row("trailing comma in the list", R"({"products":[{"id":1},]})");
    row("missing colon", R"({"products" []})");

    // Text that the strict reader leaves to the JSON library.
    row("lone surrogate in a name", withProducts(R"([{"name":"\ud800"}])"));
    // Built from a QChar because half a surrogate pair has no valid UTF-8 form; the tree side gets
    // whatever toUtf8() puts in its place.
    row("raw lone surrogate", withProducts("[{\"name\":\"a" + QString(QChar(0xD83D)) + "b\"}]"));
    row("integer beyond 64 bits", withProducts(R"([{"id":1,"note":18446744073709551616}])"));
    row("deep nesting the library takes",
        reply(QStringLiteral("\"x\":") + QString(300, '[') + QString(300, ']') +
              QStringLiteral(",\"products\":[{\"id\":1}]")));
    // Twice the depth of the row above. Only agreement is checked, so the direct reader has to
    // accept and refuse the same depths as the library.
    row("deeper than the library takes",
        reply(QStringLiteral("\"x\":") + QString(600, '[') + QString(600, ']') +
              QStringLiteral(",\"products\":[]")));
  }

  void readersAgree() {
    QFETCH(QString, text);
    const QString why = disagreement(text);
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }

  // Random changes to a whole reply: a value swapped for a tricky one, a
  // field given twice, a character dropped or added.
  void readersAgreeOnChangedReplies() {
    const QString base = reply(
        QStringLiteral("\"unchanged\":false,\"catalog_version\":\"v2\",\"products\":") + kProducts);
    // The fixed seed gives the same texts on each run, so a failing round number can be
    // reproduced.
    QRandomGenerator random(20261101);
    int notObjects = 0, faults = 0, lists = 0;
    for (int round = 0; round < 3000; ++round) {
      QString text = base;
      const int changes = 1 + int(random.bounded(3));
      for (int c = 0; c < changes; ++c) {
        // A place right after a key's colon.
        QList<int> colons;
        // Searched anew for each change, since the previous one may have moved the text. The match
        // is a quote and a colon, so i + 2 is the first character after them.
        for (int i = text.indexOf(QStringLiteral("\":")); i >= 0;
             i = text.indexOf(QStringLiteral("\":"), i + 1))
          colons << i + 2;
        // With no colon left there is no place to pick, and indexing the empty list would be out
        // of range.
        if (colons.isEmpty()) break;
        const int at = colons[int(random.bounded(qsizetype(colons.size())))];
        // Half of the picks swap a value, a quarter double a field and a quarter touch one
        // character.
        switch (random.bounded(4)) {
          case 0:
          case 1: {
            // The value up to the next "," or "}" at the same place is
            // replaced (for a container only its first token: that breaks
            // the text now and then, which is wanted too).
            int end = at;
            while (end < text.size() && text[end] != ',' && text[end] != '}') ++end;
            text.replace(at, end - at, kTricky[int(random.bounded(qsizetype(kTricky.size())))]);
            break;
          }
          case 2:
            // Splits one field in two: "price": 1500 becomes "price":null,"unchanged": 1500. At
            // the top level this gives "unchanged" a second time.
            text.insert(at, QStringLiteral("null,\"unchanged\":"));
            break;
          default: {
            // The position is that of an existing character, so removal is in range. The insertion
            // string has 14 characters once C++ has read its escapes, which is the bound used
            // there.
            const int pos = int(random.bounded(qsizetype(text.size())));
            if (random.bounded(2))
              text.remove(pos, 1);
            else
              text.insert(pos, QStringLiteral("{}[]\":,0-.e\\ x")[int(random.bounded(14))]);
          }
        }
      }
      const QString why = disagreement(text);
      QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("round %1\n").arg(round) + why));
      // The readers are known to agree by now, so the tree outcome alone decides which counter
      // goes up. A round with neither fault nor list adds to none.
      const Outcome tree = viaTree(text);
      if (!tree.object)
        ++notObjects;
      else if (tree.reply.fault)
        ++faults;
      else if (tree.reply.products)
        ++lists;
    }
    // Every kind of outcome was exercised.
    QVERIFY(notObjects > 100);
    QVERIFY(faults > 100);
    QVERIFY(lists > 100);
  }

  // The reader stops between slices: a big list takes one call per slice.
  void readsASliceAtATime_data() {
    QTest::addColumn<int>("products");
    QTest::addColumn<int>("slice");
    QTest::addColumn<int>("calls");
    // 50 calls and not 51: the call that takes the last product also finishes the text.
    QTest::newRow("one by one") << 50 << 1 << 50;
    // Six calls take 48 products and the seventh takes the last 2.
    QTest::newRow("slices of 8") << 50 << 8 << 7;
    QTest::newRow("all at once") << 50 << 1000 << 1;
    QTest::newRow("empty list") << 0 << 1 << 1;
  }
  void readsASliceAtATime() {
    QFETCH(int, products);
    QFETCH(int, slice);
    QFETCH(int, calls);
    Json list = Json::array();
    for (int i = 0; i < products; ++i) {
      Product p;
      p.id = i + 1;
      p.name = QStringLiteral("Product %1").arg(i);
      list.push_back(p.toJson());
    }
    const QString text = json::dump(Json{{"catalog_version", "v3"}, {"products", list}});
    int took = 0;
    const Outcome own = direct(text, slice, &took);
    QCOMPARE(took, calls);
    QVERIFY(own.object);
    QVERIFY(own.reply.products);
    QCOMPARE(own.reply.products->size(), products);
    // Ids run from 1, so the last one equals the count. The guard is needed because last() must
    // not be called on an empty list.
    if (products > 0) QCOMPARE(own.reply.products->last().id, products);
  }
};

// The guiless main needs no display. The moc file is included because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogReply)
#include "tst_catalog_reply.moc"
