// A catalogue reply applied a slice at a time: what each reply stores (the
// tree reader's records in the tree writer's text), the boot data it is put
// into, and an update dropped before it has stored.
#include <QtTest>

#include "models/catalog_reply.h"
#include "screens/pos_screen/catalogue_update.h"
#include "support/temp_store.h"
#include "util/sliced_work.h"

using Outcome = CatalogueUpdate::Outcome;
Q_DECLARE_METATYPE(CatalogueUpdate::Outcome)

namespace {
BootData saved() {
  BootData b;
  b.staff.id = 4;
  b.staff.name = QStringLiteral("Amina");
  b.permissions = {QStringLiteral("*")};
  b.location = Json{{"id", 3}, {"name", "Westlands"}};
  b.guardrails.maxDiscountPct = 15;
  b.receipt.businessName = QStringLiteral("Glow Beauty");
  b.catalogVersion = QStringLiteral("v1");
  Product p;
  p.id = 1;
  p.name = QStringLiteral("Serum");
  b.products = {p};
  return b;
}

// A reply with `n` products.
QString bigReply(int n, const char* version = "v2") {
  Json list = Json::array();
  for (int i = 0; i < n; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product %1").arg(i);
    p.shades = {Shade{i * 10,
                      QStringLiteral("Shade"),
                      "#a0b0c0",
                      5,
                      1,
                      {Barcode{QStringLiteral("C%1").arg(i), "ean13"}}}};
    list.push_back(p.toJson());
  }
  return json::dump(Json{{"catalog_version", version}, {"products", list}});
}

// One update over a store holding saved(); records what it delivers.
struct Run {
  TempStore store;
  std::shared_ptr<const BootData> base;
  int baseAsked = 0;
  std::function<void()> onBase;
  QList<CatalogueUpdate::Result> results;
  QPointer<CatalogueUpdate> update;

  explicit Run(const QString& reply) {
    if (!store->setBoot(saved())) qFatal("store");
    base = store->boot();
    update = new CatalogueUpdate(
        store.store(), reply,
        [this] {
          ++baseAsked;
          if (onBase) onBase();
          return base;
        },
        [this](const CatalogueUpdate::Result& r) { results << r; });
  }
  ~Run() { delete update; }
};
}  // namespace

class TestCatalogueUpdate : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { SlicedWork::setOneStepPerSliceForTests(false); }

  // Each reply's outcome; a stored catalogue is the saved boot data with the
  // reply's version and the tree reader's products, in the tree writer's
  // text.
  void outcomes_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Outcome>("outcome");
    const auto row = [](const char* name, const QString& reply, Outcome outcome) {
      QTest::newRow(name) << reply << outcome;
    };
    row("new list", bigReply(40), Outcome::stored);
    row("empty list", R"({"catalog_version":"v3","products":[]})", Outcome::stored);
    row("number version", R"({"catalog_version":12.5,"products":[{"id":1,"price":2.9}]})",
        Outcome::stored);
    row("no version", R"({"products":[{"id":7,"name":"Balm"}]})", Outcome::stored);
    row("unchanged", R"({"unchanged":true,"products":[{"id":7}]})", Outcome::unchanged);
    row("neither", R"({"catalog_version":"v9"})", Outcome::noCatalogue);
    row("products an object", R"({"products":{"id":7}})", Outcome::noCatalogue);
    row("unreadable product", R"({"products":[{"id":1},{"shades":"none"}]})", Outcome::noCatalogue);
    row("not JSON", "<html>maintenance</html>", Outcome::malformed);
    row("a list", "[]", Outcome::malformed);
    row("empty", "", Outcome::malformed);
  }
  void outcomes() {
    QFETCH(QString, reply);
    QFETCH(Outcome, outcome);
    SlicedWork::setOneStepPerSliceForTests(true);
    Run run(reply);
    const QString before = *run.store->text("boot");
    run.update->start();
    QTRY_COMPARE(run.results.size(), 1);
    const CatalogueUpdate::Result result = run.results[0];
    QCOMPARE(result.outcome, outcome);
    QTRY_VERIFY(!run.update);  // it deletes itself
    if (outcome != Outcome::stored) {
      QVERIFY(!result.boot);
      QCOMPARE(*run.store->text("boot"), before);
      return;
    }
    const CatalogReply tree = CatalogReply::fromJson(json::parse(reply.toUtf8()));
    BootData expected = saved();
    expected.catalogVersion = tree.version;
    expected.products = *tree.products;
    QVERIFY(result.boot);
    QVERIFY(*result.boot == expected);
    QCOMPARE(*run.store->text("boot"), json::dump(expected.toJson()));
    QVERIFY(*run.store->boot() == expected);
    run.store.reopen();
    QVERIFY(*run.store->boot() == expected);
  }

  // The boot data is asked for once the reply has been read, so that what
  // changed meanwhile (another update) is kept.
  void theBootDataOfTheMomentCounts() {
    SlicedWork::setOneStepPerSliceForTests(true);
    Run run(bigReply(100));
    run.update->start();
    QCOMPARE(run.baseAsked, 0);
    BootData later = saved();
    later.staff.name = QStringLiteral("Baraka");
    run.base = std::make_shared<const BootData>(later);
    QTRY_COMPARE(run.results.size(), 1);
    QCOMPARE(run.baseAsked, 1);
    QCOMPARE(run.results[0].boot->staff.name, QStringLiteral("Baraka"));
    QCOMPARE(run.store->boot()->staff.name, QStringLiteral("Baraka"));
    QCOMPARE(run.store->boot()->products.size(), 100);
  }

  // Dropped before it has stored: nothing is stored, and `done` runs once,
  // with `dropped`, on a later turn.
  void droppedBeforeStoring_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("before the first slice") << "start";
    QTest::newRow("while reading") << "reading";
    QTest::newRow("while writing") << "writing";
  }
  void droppedBeforeStoring() {
    QFETCH(QString, when);
    SlicedWork::setOneStepPerSliceForTests(true);
    Run run(bigReply(300));
    const QString before = *run.store->text("boot");
    bool droppedInside = false;
    if (when == "writing") {
      run.onBase = [&] {
        run.update->drop();
        droppedInside = run.results.isEmpty();
      };
    }
    run.update->start();
    if (when == "reading") QCoreApplication::processEvents();
    if (when != "writing") {
      QCOMPARE(run.baseAsked, 0);
      run.update->drop();
      QVERIFY(run.results.isEmpty());
    }
    QTRY_COMPARE(run.results.size(), 1);
    QCOMPARE(run.results[0].outcome, Outcome::dropped);
    if (when == "writing") QVERIFY(droppedInside);
    QTest::qWait(50);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(*run.store->text("boot"), before);
    QCOMPARE(run.store->boot()->catalogVersion, QStringLiteral("v1"));
  }

  // Once stored, dropping changes nothing.
  void droppedAfterStoring() {
    Run run(bigReply(5));
    run.update->start();
    QTRY_COMPARE(run.results.size(), 1);
    if (run.update) run.update->drop();
    QTest::qWait(20);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results[0].outcome, Outcome::stored);
    QCOMPARE(run.store->boot()->catalogVersion, QStringLiteral("v2"));
  }
};

QTEST_GUILESS_MAIN(TestCatalogueUpdate)
#include "tst_catalogue_update.moc"
