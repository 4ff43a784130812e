// The stored boot bundle's own reader and writer against the tree reader and
// writer: the same records, the same faults and messages, the same text.
#include <QRandomGenerator>
#include <QtTest>
#include <functional>

#include "models/boot.h"

namespace {

// What a reader made of a text: the bundle, or the message of its fault.
struct Outcome {
  std::optional<BootData> boot;
  QString fault;
};

// Turns what a reader does, returning or throwing, into a value, so two readers can be compared.
// The prefix on other exceptions keeps them apart from a FormatError with the same words, so a
// reader that lets another type escape does not pass for one that reports a proper fault.
template <typename Read>
Outcome outcome(Read read) {
  try {
    return {read(), {}};
  } catch (const FormatError& e) {
    return {std::nullopt, e.text()};
  } catch (const std::exception& e) {
    return {std::nullopt, QStringLiteral("unexpected exception: ") + e.what()};
  }
}

// The JSON library's own parser (the UTF-8 overload) and the tree readers.
Outcome viaTree(const QString& text) {
  // A lone surrogate has no UTF-8 form, so toUtf8 replaces it before the parser sees it; the
  // direct reader gets the text as it is and has to come to the same result.
  return outcome([&] { return BootData::fromJson(json::parse(text.toUtf8())); });
}

Outcome direct(const QString& text) {
  return outcome([&] { return BootData::fromJsonText(text); });
}

QString describe(const Outcome& o) {
  return o.boot ? "bundle " + json::dump(o.boot->toJson()) : "fault " + o.fault;
}

// Empty when both readers agree, else what each of them made of the text.
QString disagreement(const QString& text) {
  const Outcome tree = viaTree(text);
  const Outcome own = direct(text);
  // The outcomes must be of one kind first: two bundles equal in value, or two faults with the
  // same message to the letter. The branch on tree.boot also makes sure an empty optional is not
  // dereferenced.
  const bool same =
      tree.boot ? own.boot && *own.boot == *tree.boot : !own.boot && own.fault == tree.fault;
  if (same) return {};
  return "text:  " + text.left(400) + "\ntree:  " + describe(tree).left(400) +
         "\nown:   " + describe(own).left(400);
}

// The same JSON value held the same way: kinds of number, key order.
bool sameTree(const Json& a, const Json& b) {
  // type() tells signed, unsigned and floating numbers apart, while == in the JSON library
  // compares them by value: 1 and 1.0 are equal there but not the same tree.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both are walked in step, so the same keys in another order count as a difference. The size
    // check above is what keeps j inside b.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (i.key() != j.key() || !sameTree(i.value(), j.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameTree(a[i], b[i])) return false;
    return true;
  }
  // The dumps catch what == misses: 0.0 and -0.0 are equal as numbers but are written differently.
  return a == b && a.dump() == b.dump();
}

// Empty when json::parse of the text and the library's parser of its UTF-8
// agree: the same tree, or the same fault.
QString parseDisagreement(const QString& text) {
  std::optional<Json> own, library;
  QString ownFault, libraryFault;
  try {
    own = json::parse(text);
  } catch (const std::exception& e) {
    ownFault = QString::fromUtf8(e.what());
  }
  try {
    library = json::parse(text.toUtf8());
  } catch (const std::exception& e) {
    libraryFault = QString::fromUtf8(e.what());
  }
  const bool same =
      own ? library && sameTree(*own, *library) : !library && ownFault == libraryFault;
  if (same) return {};
  return "text:     " + text.left(400) +
         "\nlibrary:  " + (library ? json::dump(*library).left(400) : libraryFault) +
         "\nown:      " + (own ? json::dump(*own).left(400) : ownFault);
}

// Puts the text in place without checking it, so a row can also hand in a product that is not
// JSON, such as {"price":01}.
QString withProduct(const QString& product) {
  return R"({"catalog_version":"v1","products":[)" + product + "]}";
}

const char* const kBundle = R"({
  "staff": {"id": 4, "name": "Amina \u0022Mina\u0022 Otieno", "email": "a@x.co", "role": "manager",
            "role_label": "Manager", "location": {"id": 1, "name": "CBD"}},
  "permissions": ["void", "refund", "*"],
  "location": {"name": "  Sarit \u00e9 Centre ", "id": 1, "tags": ["a", {"b": null}]},
  "guardrails": {"offline_max_sale": 1000, "offline_daily_limit": 2000, "offline_max_hours": 3,
                 "offline_require_manager": true, "refund_require_manager": false,
                 "max_discount_pct": 15, "cash_variance_limit": 7, "low_stock_threshold": 2},
  "catalog_version": "2026-12-01T10:00:00Z",
  "products": [
    {"id": 1, "name": "Matte Lipstick \ud83d\udc84", "slug": "matte", "price": 1500,
     "compare_price": 1800, "type": "imported", "track_stock": true, "image": "img/l.png",
     "stock": 3, "shades": [
       {"id": 11, "name": "Ruby\tRed", "hex": "#aa0000", "price": 1600, "stock": 2,
        "barcodes": [{"code": "600111", "type": "ean13"}, {"code": "R-11"}]},
       {"id": 12, "name": "Nude", "hex": "#e0c0b0", "price": 0, "stock": 0, "barcodes": []}],
     "barcodes": [{"code": "L-1", "type": "internal"}], "category": "Lips", "brand": "Glow"},
    {"id": 2, "name": "Kohl \\ Liner", "slug": "kohl", "price": 450, "compare_price": 0,
     "type": "local", "track_stock": false, "image": null, "stock": 40, "shades": [],
     "barcodes": [{"code": "K\/2", "type": "internal"}], "category": "Eyes", "brand": "Glow"},
    {"id": 3, "name": "Gift card", "price": 1000, "extra": {"deep": [[[1, 2.5, -0, "x"]]]}}
  ],
  "receipt": {"business_name": " Glow Cosmetics ", "branch": "Sarit", "address": "",
              "phone": "0700 000000", "email": null, "website": 42, "tax_pin": "P05",
              "footer": " Thanks! "}
})";

// Values that the reading rules or the JSON grammar treat in a special way.
QStringList trickyValues() {
  // Each entry is raw text put where a field's value was, so it need not be JSON: "01", "1." and
  // "[1,]" break the grammar, while 12.9 or {"name":7} is fine JSON whose outcome depends on the
  // field it lands in.
  QStringList values = {R"("12")",
                        "12",
                        "-7",
                        "12.9",
                        "-3.9",
                        "-0",
                        "-0.0",
                        "1e2",
                        "1E400",
                        "1e-400",
                        "0.1e1",
                        "9223372036854775807",
                        "9223372036854775808",
                        "-9223372036854775808",
                        "-9223372036854775809",
                        "18446744073709551615",
                        "18446744073709551616",
                        "1e19",
                        "-1e300",
                        "null",
                        "true",
                        "false",
                        "{}",
                        "[]",
                        "[1]",
                        "[{}]",
                        "[null]",
                        "[[]]",
                        R"({"a":1,"a":[2]})",
                        R"("")",
                        R"(" x ")",
                        "\"\\u00e9\\n\\\"\\/\"",
                        R"("\ud83d\ude00")",
                        R"("\ud800")",
                        R"("\udc00x")",
                        R"("\uD83D\uDE00")",
                        R"("\u0000")",
                        R"(["x",1,null,{"k":true}])",
                        R"({"name":" Westlands "})",
                        R"({"name":7})",
                        R"([{"code":1}])",
                        R"([{"id":"1"}])",
                        R"([{"code":"A","code":null}])",
                        R"({"id":1,"id":"x"})",
                        R"({"id":"x","id":1})",
                        "01",
                        "1.",
                        "-",
                        "tru",
                        "nul",
                        R"("unterminated)",
                        R"({"a":})",
                        "[1,]",
                        R"({"a" 1})",
                        R"("tab	raw")",
                        "1e5x"};
  values << QStringLiteral("\"lone ") + QChar(0xD800) + QStringLiteral(" surrogate\"");
  values << QStringLiteral("\"raw pair ") + QChar(0xD83D) + QChar(0xDE00) + QStringLiteral("\"");
  values << QStringLiteral("\"byte order ") + QChar(0xFEFF) + QStringLiteral("\"");
  values << QString(300, '[') + QString(300, ']');
  values << QString(100, '[') + QString(100, ']');
  return values;
}

// A field of a text: where its key starts, where its value starts and ends.
struct Span {
  // key is the index of the key's opening quote and end is one past the value, so end - start is
  // its length. For {"id":4} that is key 1, start 6, end 7.
  int key, start, end;
};

// The fields of a text, found by their `":` (the base text's strings hold
// none); after random changes some may be odd, never out of the text.
QList<Span> fieldSpans(const QString& text) {
  QList<Span> spans;
  // The search goes on right after the quote it found, not after the value, so fields inside a
  // value get spans too: "staff" has one, and so have "id" and "location" within it.
  for (int i = text.indexOf(QStringLiteral("\":")); i >= 0;
       i = text.indexOf(QStringLiteral("\":"), i + 1)) {
    const int key = text.lastIndexOf('"', i - 1);
    int start = i + 2;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\n')) ++start;
    int end = start;
    int depth = 0;
    bool inString = false;
    for (; end < text.size(); ++end) {
      const QChar c = text[end];
      if (inString) {
        // The escaped character is skipped, so \" does not end the string. A backslash at the very
        // end takes the index one past the text's size, which the std::min below brings back.
        if (c == '\\')
          ++end;
        else if (c == '"')
          inString = false;
        // inString is false here only when the quote just met closed the string. At depth 0 that
        // string was the value; deeper down it is part of a list or object and the scan goes on.
        if (!inString && depth == 0) {
          ++end;
          break;
        }
        continue;
      }
      if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // A bracket that closes something the value did not open belongs to the enclosing object
        // or list, so a bare value such as 2 in "low_stock_threshold": 2} ends before it.
        if (depth == 0) break;
        if (--depth == 0) {
          ++end;
          break;
        }
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    end = std::min(end, int(text.size()));
    if (key >= 0) spans.append({key, start, end});
  }
  return spans;
}

// Empty when BootTextWriter, in slices of every size, stops once per slice
// and writes what toJsonText writes.
QString slicedWriterDisagrees(const BootData& b) {
  bool lossless = false;
  const QString whole = b.toJsonText(&lossless);
  // The tests pass bundles of three products and of none. Slices of 1 and 2 split the three, 2
  // with a short last slice, and 1000 takes them at once.
  for (qsizetype slice : {1, 2, 1000}) {
    BootTextWriter writer(b);
    // write returns true once the text is complete. The count starts at 1 for that last call,
    // which does not run the loop's body.
    qsizetype calls = 1;
    while (!writer.write(slice)) ++calls;
    // The number of products over the slice, rounded up: three in slices of 2 give (3 + 2 - 1) / 2
    // = 2. For no products the division gives 0, but one call is still needed to write the rest of
    // the bundle.
    const qsizetype expectedCalls = std::max<qsizetype>(1, (b.products.size() + slice - 1) / slice);
    const BootText written = writer.take();
    if (calls != expectedCalls)
      return QStringLiteral("slice %1: %2 calls, expected %3")
          .arg(slice)
          .arg(calls)
          .arg(expectedCalls);
    if (written.text != whole)
      return QStringLiteral("slice %1: text %2").arg(slice).arg(written.text);
    if (written.lossless != lossless) return QStringLiteral("slice %1: lossless").arg(slice);
    if (!(written.boot == b)) return QStringLiteral("slice %1: not the bundle written").arg(slice);
  }
  return {};
}

}  // namespace

class TestBootText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The rows carry no expected result: what the tree reader makes of a text is the measure.
  // parseAgrees takes the same rows, so a text added here is also put through json::parse in both
  // its forms.
  void readersAgree_data() {
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const QString& text) { QTest::newRow(name) << text; };
    row("whole bundle", kBundle);
    row("empty object", "{}");
    row("blanks around", " \n\t{ \"products\" : [ { \"id\" : 1 } ] }\r\n ");
    row("a list", "[1,2]");
    row("a number", "5");
    row("a text", R"("x")");
    row("null", "null");
    row("nothing", "");
    row("only blanks", "   ");
    row("unclosed", "{");
    row("trailing text", "{}x");
    row("two values", "{}{}");
    row("byte order mark", QChar(0xFEFF) + QStringLiteral("{}"));
    row("NUL after the value", QStringLiteral("{}") + QChar(0) + QStringLiteral("rest"));
    row("NUL inside", QStringLiteral("{\"catalog_version\":") + QChar(0) + QStringLiteral("1}"));
    row("escaped key", R"({"pr\u006fducts":[{"pr\u0069ce":5}]})");

    // Integers and numbers in integer fields.
    row("fraction cut toward zero", withProduct(R"({"price":1200.75,"stock":-3.9})"));
    row("int from text", withProduct(R"({"price":"1200"})"));
    row("int from flag", withProduct(R"({"stock":true})"));
    row("int from object", withProduct(R"({"id":{}})"));
    row("int from list", withProduct(R"({"id":[1]})"));
    row("int null", withProduct(R"({"price":null})"));
    row("int64 max", withProduct(R"({"price":9223372036854775807})"));
    row("int64 min", withProduct(R"({"price":-9223372036854775808})"));
    row("above int64", withProduct(R"({"price":9223372036854775808})"));
    row("above uint64", withProduct(R"({"price":18446744073709551616})"));
    row("below int64", withProduct(R"({"price":-9223372036854775809})"));
    // The range is lopsided: 2^63 is one too many for an int64, while -2^63 is its minimum.
    // 9223372036854777856 is 2^63 + 2048, so the next row holds the first double below that
    // minimum.
    row("float 2^63", withProduct(R"({"price":9223372036854775808.0})"));
    row("float below -2^63", withProduct(R"({"price":-9223372036854777856.0})"));
    row("float -2^63", withProduct(R"({"price":-9223372036854775808.0})"));
    row("huge float", withProduct(R"({"price":1e300})"));
    row("float overflows a double", withProduct(R"({"price":1e400})"));
    row("float underflows a double", withProduct(R"({"price":1e-400})"));
    row("negative zero", withProduct(R"({"price":-0,"stock":-0.0})"));
    row("exponent forms", withProduct(R"({"price":1E2,"stock":25e-1,"id":0.5e+1})"));
    row("leading zero", withProduct(R"({"price":01})"));
    row("bare point", withProduct(R"({"price":1.})"));
    row("defaults of guardrails",
        R"({"guardrails":{"offline_max_sale":null,"max_discount_pct":12.5}})");
    row("guardrail as text", R"({"guardrails":{"low_stock_threshold":"5"}})");

    // Texts.
    row("text from numbers",
        withProduct(R"({"name":12,"slug":12.5,"category":-0,"brand":1e2,"type":1e-7})"));
    row("text from big numbers",
        withProduct(R"({"name":18446744073709551615,"slug":-9223372036854775808})"));
    row("text from literals", withProduct(R"({"name":true,"slug":false,"type":null})"));
    row("text from containers",
        withProduct(R"({"name":{"b":1,"a":[1,"x",null]},"slug":[],"category":{}})"));
    row("text from object with a key twice", withProduct(R"({"name":{"a":1,"a":2,"b":3}})"));
    row("escapes",
        withProduct(
            "{\"name\":\"\\\"q\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u00e9 \\u20AC \\u0000 end\"}"));
    row("escaped pair", withProduct(R"({"name":"\ud83d\udc84"})"));
    row("escaped lone high", withProduct(R"({"name":"\ud83d"})"));
    row("escaped lone low", withProduct(R"({"name":"\udc84"})"));
    row("escaped high then letter", withProduct(R"({"name":"\ud83dx"})"));
    row("bad escape", withProduct(R"({"name":"\x"})"));
    row("short unicode escape", withProduct(R"({"name":"\u12"})"));
    row("raw control character", withProduct(QStringLiteral("{\"name\":\"a\tb\"}")));
    row("raw DEL and line separator",
        withProduct(QStringLiteral("{\"name\":\"a") + QChar(0x7F) + QChar(0x2028) + "\"}"));
    row("raw pair", withProduct("{\"name\":\"" + QString(QChar(0xD83D)) + QChar(0xDC84) + "\"}"));
    row("raw lone high", withProduct("{\"name\":\"a" + QString(QChar(0xD83D)) + "b\"}"));
    row("raw lone low", withProduct("{\"name\":\"" + QString(QChar(0xDC84)) + "\"}"));
    row("raw reversed pair",
        withProduct("{\"name\":\"" + QString(QChar(0xDC84)) + QChar(0xD83D) + "\"}"));
    row("not trimmed", withProduct(R"({"category":" x "})"));
    row("text defaults", withProduct(R"({"type":null,"shades":[{"hex":null}],)"
                                     R"("barcodes":[{"type":null},{}]})"));
    // An empty text is a value, so it stays; the defaults "local" and "#cccccc" are for null and
    // missing keys.
    row("empty texts keep over defaults", withProduct(R"({"type":"","shades":[{"hex":""}]})"));

    // Flags, optional texts, objects and lists.
    row("flag 1", withProduct(R"({"track_stock":1})"));
    row("flag text", withProduct(R"({"track_stock":"true"})"));
    row("flag null", withProduct(R"({"track_stock":null})"));
    row("flag true", withProduct(R"({"track_stock":true})"));
    row("image null", withProduct(R"({"image":null})"));
    row("image number", withProduct(R"({"image":5})"));
    row("image empty", withProduct(R"({"image":""})"));
    row("staff a list", R"({"staff":[]})");
    row("staff null", R"({"staff":null})");
    row("staff location a text", R"({"staff":{"location":"x"}})");
    row("staff id a text", R"({"staff":{"id":"4"}})");
    row("location a text", R"({"location":"x"})");
    row("location null", R"({"location":null})");
    row("guardrails a number", R"({"guardrails":5})");
    row("permissions an object", R"({"permissions":{}})");
    row("permissions of every kind", R"({"permissions":["void",7,null,true,{"a":1},[2],1.5]})");
    row("products an object", R"({"products":{}})");
    row("products null", R"({"products":null})");
    row("product null", R"({"products":[null]})");
    row("product a list", R"({"products":[[]]})");
    row("shades a text", withProduct(R"({"shades":"x"})"));
    row("shade a number", withProduct(R"({"shades":[1]})"));
    row("barcode a number", withProduct(R"({"barcodes":[1]})"));
    row("nested fault", withProduct(R"({"shades":[{"stock":"2"}]})"));
    row("unknown keys of every kind",
        withProduct(R"({"id":3,"colour":[1,{"a":[true,null]}],"x":"y","z":-1.5e3})"));
    row("receipt a list", R"({"location":{"name":" Westlands "},"receipt":[]})");
    row("receipt a text", R"({"location":{"name":"Westlands"},"receipt":"x"})");
    row("receipt null", R"({"location":{"name":"Westlands"},"receipt":null})");
    row("receipt missing, numeric name", R"({"location":{"name":42}})");
    row("receipt blank business name", R"({"receipt":{"business_name":"   ","branch":" CBD "}})");
    row("receipt of every kind", R"({"receipt":{"business_name":12,"phone":[1],"footer":null}})");

    // Keys given twice: the last value counts.
    row("twice: fault then value", withProduct(R"({"price":"x","price":1})"));
    row("twice: value then fault", withProduct(R"({"price":1,"price":"x"})"));
    row("twice: value then null",
        withProduct(R"({"name":"a","name":null,"type":"b","type":null})"));
    row("twice: lists", withProduct(R"({"shades":[1],"shades":[{"id":2}]})"));
    row("twice: products", R"({"products":[{"price":"x"}],"products":[{"price":2}]})");
    // The list is what counts, so the profile read from the object has to give way to the one made
    // without a receipt; the name "A" must not stay behind.
    row("twice: receipt object then list", R"({"receipt":{"business_name":"A"},"receipt":[]})");
    row("twice: receipt list then object", R"({"receipt":[],"receipt":{"business_name":"A"}})");
    row("twice: staff", R"({"staff":{"id":"x"},"staff":{"id":2}})");
    row("twice: image", withProduct(R"({"image":"a","image":null})"));

    // Which fault is reported: the first in the reader's order.
    row("order: price before stock", withProduct(R"({"stock":"s","price":"p"})"));
    row("order: id before shades", withProduct(R"({"shades":"x","id":"y"})"));
    row("order: shades before barcodes", withProduct(R"({"barcodes":[1],"shades":[2]})"));
    row("order: first failing product", R"({"products":[{"id":1},{"stock":"a"},{"price":"b"}]})");
    row("order: guardrails before products",
        R"({"products":[{"price":"x"}],"guardrails":{"max_discount_pct":"y"}})");
    row("order: staff before location", R"({"location":"x","staff":[]})");
    row("order: inner fault of staff before permissions",
        R"({"permissions":5,"staff":{"location":[]}})");
    row("order: fault inside a shade's codes",
        withProduct(R"({"shades":[{"barcodes":[{"code":1},7]}],"price":1})"));

    // Every field that can fail, from each one on given wrong in reverse
    // order: the fault named is the first of them in the reader's order.
    const auto suffixes = [&](const char* record, QList<QPair<QString, QString>> fields,
                              const std::function<QString(const QString&)>& wrap) {
      // For fields a, b and c this gives three rows, with the wrong values in the order c b a,
      // then c b, then c. In each the field that the reader meets first stands last in the text,
      // so taking the first fault of the text names the wrong one wherever there are two or more.
      for (qsizetype from = 0; from < fields.size(); ++from) {
        QStringList wrong;
        for (qsizetype i = fields.size() - 1; i >= from; --i)
          wrong << '"' + fields[i].first + "\":" + fields[i].second;
        QTest::addRow("order: %s from %s", record, qPrintable(fields[from].first))
            << wrap('{' + wrong.join(',') + '}');
      }
    };
    suffixes("product",
             {{"id", "\"1\""},
              {"price", "[]"},
              {"compare_price", "{}"},
              {"stock", "true"},
              {"shades", "7"},
              {"barcodes", "[7]"}},
             withProduct);
    suffixes("shade", {{"id", "\"1\""}, {"price", "[]"}, {"stock", "true"}, {"barcodes", "{}"}},
             [](const QString& shade) { return withProduct(R"({"shades":[)" + shade + "]}"); });
    suffixes("guardrails",
             {{"offline_max_sale", "\"1\""},
              {"offline_daily_limit", "[]"},
              {"offline_max_hours", "{}"},
              {"max_discount_pct", "true"},
              {"cash_variance_limit", "\"5\""},
              {"low_stock_threshold", "[1]"}},
             [](const QString& g) { return R"({"guardrails":)" + g + "}"; });
    suffixes("staff", {{"id", "\"1\""}, {"location", "[]"}},
             [](const QString& st) { return R"({"staff":)" + st + "}"; });
    suffixes("bundle",
             {{"staff", "[]"},
              {"permissions", "{}"},
              {"location", "1"},
              {"guardrails", "[]"},
              {"products", "[1]"}},
             [](const QString& b) { return b; });

    // Not JSON after a fault: the text fails as malformed.
    row("fault, then not JSON", R"({"products":[{"price":"1"}],"x":tru})");
    row("fault, then trailing text", R"({"products":[{"price":"1"}]} x)");
    row("fault, then bad escape in an unknown key", R"({"products":[{"price":"1","note":"\q"}]})");
    row("trailing comma in list", R"({"products":[{"id":1},]})");
    row("trailing comma in object", R"({"products":[{"id":1,}]})");
    row("missing colon", R"({"products" [1]})");
    row("key not a text", R"({1:2})");
    row("deep nesting", R"({"x":)" + QString(300, '[') + QString(300, ']') + "}");
    row("nesting the reader takes", R"({"x":)" + QString(100, '[') + QString(100, ']') + "}");
  }

  void readersAgree() {
    QFETCH(QString, text);
    const QString why = disagreement(text);
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }

  // json::parse of a text reads it straight from UTF-16 as well.
  void parseAgrees_data() { readersAgree_data(); }
  void parseAgrees() {
    QFETCH(QString, text);
    const QString why = parseDisagreement(text);
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }

  // Random changes to a whole bundle: a value swapped for a tricky one, a
  // field given twice, a character dropped or added.
  void readersAgreeOnChangedBundles() {
    const QString base = QString::fromUtf8(kBundle);
    const QList<Span> spans = fieldSpans(base);
    // With few spans the changes below would keep to a corner of the bundle and the test would
    // still pass.
    QVERIFY(spans.size() > 60);
    const QStringList values = trickyValues();
    const QString noise = QStringLiteral("{}[]\":,0123456789-.eE+tfnul\\ x") + QChar(0xD800);
    // A fixed seed gives the same texts on every run, so the round number in a failure is enough
    // to find its text again. A change to the base text, the values, the noise or the order of the
    // draws gives other texts.
    QRandomGenerator random(20260316);
    int faults = 0;
    for (int round = 0; round < 4000; ++round) {
      QString text = base;
      const int changes = 1 + int(random.bounded(3));
      for (int c = 0; c < changes; ++c) {
        // The base's spans are found once and serve the first change of each round; after a change
        // the positions have moved and have to be found again.
        const QList<Span> now = c == 0 ? spans : fieldSpans(text);
        if (now.isEmpty()) break;
        const Span field = now[int(random.bounded(qsizetype(now.size())))];
        switch (random.bounded(4)) {
          case 0:
          case 1:
            text.replace(field.start, field.end - field.start,
                         values[int(random.bounded(qsizetype(values.size())))]);
            break;
          case 2:
            // The key and value again, right after the value.
            text.insert(field.end, ',' + text.mid(field.key, field.end - field.key));
            break;
          default: {
            // A text with a field in it is not empty, so the range is valid, and at stands on a
            // character: one can be removed, and one inserted goes in front of it.
            const int at = int(random.bounded(qsizetype(text.size())));
            if (random.bounded(2))
              text.remove(at, 1);
            else
              text.insert(at, noise[int(random.bounded(qsizetype(noise.size())))]);
          }
        }
      }
      const QString why = disagreement(text) + parseDisagreement(text);
      QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("round %1\n").arg(round) + why));
      if (!viaTree(text).boot) ++faults;
    }
    // Both kinds of outcome were exercised.
    QVERIFY(faults > 400);
    QVERIFY(faults < 3600);
  }

  void writerWritesTheTreeWritersText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lossless");
    QString controls;
    for (int c = 0; c < 0x20; ++c) controls.append(QChar(c));
    QTest::newRow("plain") << QStringLiteral("Matte Lipstick") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("control characters") << controls << true;
    QTest::newRow("quotes and backslashes") << QStringLiteral(R"(a "b" \c\ /d/)") << true;
    QTest::newRow("DEL, accents, line separator")
        << QStringLiteral("\x7f é € ") + QChar(0x2028) + QChar(0xFFFE) << true;
    QTest::newRow("pair") << QStringLiteral("lips ") + QChar(0xD83D) + QChar(0xDC84) << true;
    // A surrogate without its partner cannot pass through UTF-8 unchanged, and the writer reports
    // that loss through lossless.
    QTest::newRow("lone high") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b")
                               << false;
    QTest::newRow("lone low at the end") << QStringLiteral("ab") + QChar(0xDC84) << false;
    QTest::newRow("reversed pair") << QString(QChar(0xDC84)) + QChar(0xD83D) << false;
    QTest::newRow("long with escapes")
        << QString(5000, 'x') + QStringLiteral("\"\n") + QString(3000, QChar(0xE9)) << true;
  }

  void writerWritesTheTreeWritersText() {
    QFETCH(QString, text);
    QFETCH(bool, lossless);
    BootData b;
    b.staff.id = -7;
    b.staff.name = text;
    b.staff.location = json::parse(QByteArray(R"({"id":1,"r":1.5,"l":[null,true,"é"]})"));
    b.permissions = {"void", text, QString()};
    // A negative zero and the largest uint64: the writer has to keep the sign of the one and all
    // the digits of the other.
    b.location =
        json::parse(QByteArray(R"({"name":"  CBD  ","n":-0.0,"big":18446744073709551615})"));
    b.guardrails.offlineRequireManager = true;
    // The minimum has no positive counterpart, since 9223372036854775808 does not fit, so a writer
    // cannot print it by negating it first.
    b.guardrails.cashVarianceLimit = std::numeric_limits<qint64>::min();
    b.catalogVersion = text;
    for (int i = 0; i < 3; ++i) {
      Product p;
      p.id = i == 0 ? std::numeric_limits<qint64>::max() : i;
      p.name = text + QString::number(i);
      p.slug = text;
      p.price = -i;
      p.trackStock = i == 1;
      // The three products give the three states of image: absent for 0, present but empty for 1,
      // and the row's text for 2. The first is written as null, the second as an empty text.
      if (i > 0) p.image = i == 1 ? QString() : text;
      p.type = text;
      p.category = text;
      p.brand = QStringLiteral("Glow");
      if (i < 2) {
        Shade s;
        s.id = 10 + i;
        s.name = text;
        s.hex = text;
        s.price = 5;
        s.barcodes = {Barcode{text, text}, Barcode{}};
        p.shades = {s, Shade{}};
      }
      p.barcodes = {Barcode{QStringLiteral("P%1").arg(i), QStringLiteral("internal")}};
      b.products.append(p);
    }
    b.receipt.businessName = text;
    b.receipt.footer = QStringLiteral(" Thanks ");

    // Starts as the opposite of what is expected, so the comparison fails if toJsonText does not
    // set it.
    bool wasLossless = !lossless;
    const QString own = b.toJsonText(&wasLossless);
    QCOMPARE(own, json::dump(b.toJson()));
    QCOMPARE(wasLossless, lossless);
    // Written a slice of products at a time, the text is the same.
    const QString why0 = slicedWriterDisagrees(b);
    QVERIFY2(why0.isEmpty(), qPrintable(why0));
    // Read back, the text gives what the tree reader gives.
    const QString why = disagreement(own);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // After a loss the bundle read back cannot be counted on to equal b, so equality is asked for
    // just when nothing was lost.
    if (lossless) {
      // Only the receipt profile and the fallback branch are normalised.
      BootData expected = b;
      // The expected profile goes through the profile's own reader. In the row with the empty
      // text, for example, the business name is blank and comes back as the default.
      expected.receipt = ReceiptProfile::fromJson(b.receipt.toJson());
      QVERIFY(BootData::fromJsonText(own) == expected);
    }
  }

  void emptyBundleText() {
    // No products and nothing set: the writer still needs its one call, and the default receipt
    // profile has to read back as itself.
    const BootData b;
    QCOMPARE(b.toJsonText(), json::dump(b.toJson()));
    QVERIFY(BootData::fromJsonText(b.toJsonText()) == b);
    const QString why = slicedWriterDisagrees(b);
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }
};

QTEST_GUILESS_MAIN(TestBootText)
#include "tst_boot_text.moc"
