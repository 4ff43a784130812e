// The demo back office's stock moves with what the till does: a sale lowers
// it once, a void or return with restock raises it again, and each change
// gives the catalogue a new version, so the till's next refresh (and the
// branch stock) shows it. Asked through the till's own server client.
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/boot.h"
#include "models/sales.h"
#include "support/api_wait.h"

namespace {
const char* const kManager = "manager@demo.test";
const char* const kPin = "2468";

// What is sold: a product, and a shade of it or none.
struct Item {
  Product product;
  qint64 shadeId = 0;
};

Json saleLine(const Item& item, qint64 qty) {
  return {{"product_id", item.product.id},
          {"shade_id", item.shadeId},
          {"name", json::utf8(item.product.name)},
          {"barcode", ""},
          {"qty", qty},
          {"unit_price", item.product.price},
          {"discount", 0}};
}

// Its stock in a catalogue: the shade's for a shade line.
qint64 stockIn(const QList<Product>& products, const Item& item) {
  for (const Product& p : products) {
    if (p.id != item.product.id) continue;
    if (item.shadeId == 0) return p.stock;
    for (const Shade& s : p.shades)
      if (s.id == item.shadeId) return s.stock;
  }
  return -999999;
}
}  // namespace

class TestDemoStock : public QObject {
  Q_OBJECT

  DemoServer* server = nullptr;
  ApiClient* api = nullptr;
  BootData boot;

  // A product of that kind with enough stock to sell from: "shade" (a
  // shade of a product with several), "product" (no shades) or "untracked".
  Item pick(const QString& kind) const {
    for (const Product& p : boot.products) {
      if (kind == "untracked" && !p.trackStock) return {p, 0};
      if (!p.trackStock) continue;
      if (kind == "product" && p.shades.isEmpty() && p.stock > 5) return {p, 0};
      if (kind == "shade" && p.shades.size() > 2)
        for (const Shade& s : p.shades)
          if (s.stock > 5) return {p, s.id};
    }
    return {};
  }

  // A sale of `qty` of `item`, paid in full by `method`; the sync's status.
  QString sell(const char* clientId, const Item& item, qint64 qty, const char* method = "cash") {
    const Json tender{{"method", method},
                      {"amount", qty * item.product.price},
                      {"reference", QLatin1String(method) == "cash" ? "" : "QK12AB34"}};
    const Json payload{{"items", Json::array({saleLine(item, qty)})},
                       {"tenders", Json::array({tender})},
                       {"discount", 0},
                       {"customer_name", ""},
                       {"customer_phone", ""},
                       {"note", ""},
                       {"offline", false}};
    const ApiOutcome out = awaitCall(api->sync(
        Json::array({{{"client_id", clientId}, {"kind", "sale"}, {"payload", payload}}})));
    return out.reply ? json::textForm((*out.reply)["results"][0]["status"]) : out.message();
  }

  // The catalogue changes since `version`, as the till's refresh asks them.
  struct Changes {
    bool unchanged = false;
    QString version;
    QList<Product> products;
  };
  Changes changesSince(const QString& version) const {
    Changes c;
    const ApiOutcome out = awaitCall(api->catalog(version));
    if (!out.reply) return c;
    c.unchanged = (*out.reply).value("unchanged", false) == true;
    c.version = json::readText(*out.reply, "catalog_version");
    if (!c.unchanged)
      for (const Json& p : (*out.reply)["products"]) c.products.append(Product::fromJson(p));
    return c;
  }

  // The branch stock line of `item`.
  std::optional<StockItem> stockLine(const Item& item) const {
    const ApiOutcome out = awaitCall(api->stock());
    if (!out.reply) return std::nullopt;
    for (const Json& j : (*out.reply)["items"]) {
      const StockItem s = StockItem::fromJson(j);
      if (s.productId == item.product.id && s.shadeId == item.shadeId) return s;
    }
    return std::nullopt;
  }

 private Q_SLOTS:
  void init() {
    delete server;
    server = new DemoServer(this);
    QVERIFY(server->listen(0));
    delete api;
    api = new ApiClient(server->origin(), this);
    QVERIFY(signInDemoCashier(*api));
    const ApiOutcome b = awaitCall(api->bootstrap());
    QVERIFY(b.reply);
    boot = BootData::fromJson(*b.reply);
  }

  // The lines untouched by the till are stamped with the branch's count:
  // the last 06:00 already past, never a time still to come.
  void countedAtATimeAlreadyPast_data() {
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("countedDaysAgo");  // whose 06:00 is the newest stamp
    QTest::newRow("05:42, before the morning count") << QTime(5, 42) << 1;
    QTest::newRow("just after midnight") << QTime(0, 5) << 1;
    QTest::newRow("06:00 itself") << QTime(6, 0) << 0;
    QTest::newRow("the afternoon") << QTime(14, 30) << 0;
  }
  void countedAtATimeAlreadyPast() {
    QFETCH(QTime, now);
    QFETCH(int, countedDaysAgo);
    const QDateTime at(QDate::currentDate(), now);
    server->now = [at] { return at; };
    const ApiOutcome out = awaitCall(api->stock());
    QVERIFY(out.reply);
    QDateTime newest;
    int lines = 0;
    for (const Json& j : (*out.reply)["items"]) {
      const QDateTime stamp =
          QDateTime::fromString(StockItem::fromJson(j).updatedAt, Qt::ISODate).toLocalTime();
      QVERIFY(stamp.isValid());
      QVERIFY2(stamp <= at, qPrintable(stamp.toString(Qt::ISODate)));
      if (!newest.isValid() || stamp > newest) newest = stamp;
      ++lines;
    }
    QVERIFY(lines > 50);
    // The newest stamp is that 06:00 or a few minutes before.
    const QDateTime count(at.date().addDays(-countedDaysAgo), QTime(6, 0));
    QVERIFY2(newest <= count && newest > count.addSecs(-3600),
             qPrintable(newest.toString(Qt::ISODate)));
  }

  void saleLowersTheStockOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("qty");
    QTest::addColumn<bool>("moves");
    QTest::newRow("a shade line: that shade") << "shade" << 2 << true;
    QTest::newRow("a product without shades") << "product" << 3 << true;
    QTest::newRow("a service: no stock kept") << "untracked" << 1 << false;
  }
  void saleLowersTheStockOnce() {
    QFETCH(QString, kind);
    QFETCH(int, qty);
    QFETCH(bool, moves);
    const Item item = pick(kind);
    QVERIFY(item.product.id > 0);
    const QString start = boot.catalogVersion;
    const qint64 before = stockIn(boot.products, item);
    const QDateTime soldAfter = QDateTime::currentDateTimeUtc().addSecs(-1);

    QCOMPARE(sell("s-1", item, qty), QStringLiteral("applied"));
    const Changes next = changesSince(start);
    QCOMPARE(!next.unchanged, moves);
    if (!moves) return;
    QVERIFY(next.version != start);
    QCOMPARE(stockIn(next.products, item), before - qty);
    // Nothing else moved: the product's other shades keep their stock.
    for (const Shade& s : item.product.shades)
      if (s.id != item.shadeId) QCOMPARE(stockIn(next.products, {item.product, s.id}), s.stock);
    // The branch stock reads the same list, stamped when it moved.
    const std::optional<StockItem> line = stockLine(item);
    QVERIFY(line);
    QCOMPARE(line->qty, before - qty);
    QVERIFY(QDateTime::fromString(line->updatedAt, Qt::ISODate) >= soldAfter);
    // The till, now up to date, hears "unchanged".
    QVERIFY(changesSince(next.version).unchanged);

    // The same sale sent again (its reply was lost) takes nothing more.
    QCOMPARE(sell("s-1", item, qty), QStringLiteral("duplicate"));
    QVERIFY(changesSince(next.version).unchanged);
    QCOMPARE(stockLine(item)->qty, before - qty);
    // A second sale does.
    QCOMPARE(sell("s-2", item, 1), QStringLiteral("applied"));
    const Changes again = changesSince(next.version);
    QVERIFY(!again.unchanged);
    QCOMPARE(stockIn(again.products, item), before - qty - 1);
  }

  void voidsAndReturnsPutItBack_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("restock");
    QTest::addColumn<int>("back");  // of the 2 sold
    QTest::newRow("void with restock") << "void" << true << 2;
    QTest::newRow("void, damaged goods") << "void" << false << 0;
    QTest::newRow("return of one with restock") << "return" << true << 1;
    QTest::newRow("return of one, opened") << "return" << false << 0;
  }
  void voidsAndReturnsPutItBack() {
    QFETCH(QString, action);
    QFETCH(bool, restock);
    QFETCH(int, back);
    const Item item = pick(QStringLiteral("shade"));
    const qint64 before = stockIn(boot.products, item);
    // An unpaid sale can be voided; a paid one returned.
    QCOMPARE(sell("s-1", item, 2, action == "void" ? "mpesa_manual" : "cash"),
             QStringLiteral("applied"));
    const Changes sold = changesSince(boot.catalogVersion);
    QCOMPARE(stockIn(sold.products, item), before - 2);

    const qint64 saleId = server->ledger().sales.size();
    const SaleDetail sale = SaleDetail::fromJson(server->ledger().sales.last());
    Json payload{{"sale_id", saleId}, {"approver_email", kManager}, {"approver_pin", kPin}};
    if (action == "return")
      payload["items"] = Json::array({{{"sale_item_id", sale.items[0].id}, {"qty", 1}}});
    payload["reason"] = "Customer cancelled";
    payload["restock"] = restock;
    const Json body{{"client_id", "a-1"}, {"payload", payload}};
    const ApiOutcome done =
        awaitCall(action == "void" ? api->voidSale(body) : api->createReturn(body));
    QVERIFY2(done.reply, qPrintable(done.message()));

    const Changes after = changesSince(sold.version);
    QCOMPARE(!after.unchanged, back > 0);
    const qint64 now = before - 2 + back;
    if (back > 0) QCOMPARE(stockIn(after.products, item), now);
    QCOMPARE(stockLine(item)->qty, now);
    // Carried out once: the repeat puts nothing more back.
    const QString latest = after.unchanged ? sold.version : after.version;
    QVERIFY(awaitCall(action == "void" ? api->voidSale(body) : api->createReturn(body)).reply);
    QVERIFY(changesSince(latest).unchanged);
    QCOMPARE(stockLine(item)->qty, now);
  }
};

QTEST_MAIN(TestDemoStock)
#include "tst_demo_stock.moc"
