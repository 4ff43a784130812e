// What a submitted scan or search leads to: a code of the saved catalogue
// (with the shade choice), the server look-up while online, the text search.
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "screens/pos_screen/scan_resolver.h"
#include "support/fake_backoffice.h"

using Response = FakeBackOffice::Response;
using Kind = ScanOutcome::Kind;

namespace {
// Codes such as "LIP-BOX-1" are labelled ean13 too; the tests match on the code's text alone.
Product product(qint64 id, const QString& name, const QStringList& codes = {}) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = 500;
  for (const QString& c : codes) p.barcodes.append(Barcode{c, "ean13"});
  return p;
}

Shade shade(qint64 id, const QString& name, const QStringList& codes) {
  Shade s;
  s.id = id;
  s.name = name;
  for (const QString& c : codes) s.barcodes.append(Barcode{c, "ean13"});
  return s;
}

// The order of this list matters to the tests. SHARED-9 sits on Ruby before Coral and 2001 on the
// mist before its refill, and the earlier one is expected to win. "face" must match exactly two
// names.
QList<Product> catalogue() {
  Product lipstick = product(1, "Velvet Lipstick", {"LIP-BOX-1"});
  lipstick.shades = {shade(11, "Rose", {"1001"}), shade(12, "Ruby", {"1002", "SHARED-9"}),
                     shade(13, "Coral", {"SHARED-9"})};
  Product mist = product(2, "Face Mist", {"2001"});
  Product twin = product(3, "Face Mist refill", {"2001"});  // same code as the mist
  Product gloss = product(4, "Lip Gloss", {});
  gloss.shades = {shade(41, "Clear", {"4001"})};
  return {lipstick, mist, twin, gloss};
}

// Collects what one submission delivered.
struct Result {
  // Counted so that a test can tell a missing answer (0) from a repeated one (2 or more).
  int calls = 0;
  ScanOutcome outcome;
};

// Built with toJson(), so the fake server's replies follow the product's own JSON form.
Json productJson(qint64 id, const QString& name) {
  return Product{.id = id, .name = name, .price = 750}.toJson();
}
}  // namespace

class TestScanResolver : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

  // The resolver gets the address of api, the catalogue, and two lambdas that read query and
  // offline through this. A test can therefore change either after construction and the next
  // submission sees it. The fixture must stay where it was built, as a copy's lambdas would still
  // read the original.
  struct Fixture {
    CatalogFilter catalog{catalogue()};
    bool offline = false;
    CatalogQuery query;
    ApiClient api;
    // Declared last because members are initialised in declaration order, and the resolver is
    // handed the ones above it.
    ScanResolver resolver;
    explicit Fixture(const QString& origin)
        : api(origin),
          resolver(
              &api, catalog, [this] { return query; }, [this] { return offline; }) {}

    // Submits and waits for the one answer.
    Result submit(const QString& text) {
      // Shared with the callback, because an answer may come after the wait below has given up and
      // this function has returned. A plain local would then be written to after its end.
      auto result = std::make_shared<Result>();
      resolver.submit(text, [result](const ScanOutcome& o) {
        ++result->calls;
        result->outcome = o;
      });
      (void)QTest::qWaitFor([&] { return result->calls > 0; }, 5000);
      QTest::qWait(20);  // nothing more arrives
      // After five seconds without an answer this returns calls == 0, and the comparison in the
      // test fails instead of hanging.
      return *result;
    }
  };

 private Q_SLOTS:
  // Qt runs init() before each test function and each data row, so the request counts below cover
  // one row only.
  void init() { server_.clearRequests(); }

  void codesOfTheSavedCatalogue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("productId");
    QTest::addColumn<qint64>("shadeId");  // 0 none
    QTest::newRow("a shade's code") << "1002" << int(Kind::addLine) << qint64(1) << qint64(12);
    QTest::newRow("trimmed") << "  1001 " << int(Kind::addLine) << qint64(1) << qint64(11);
    QTest::newRow("two shades share it: the first")
        << "SHARED-9" << int(Kind::addLine) << qint64(1) << qint64(12);
    // The product has shades but the code names none of them, so no line can be added until one is
    // picked.
    QTest::newRow("only the product carries it: choose a shade")
        << "LIP-BOX-1" << int(Kind::pickShade) << qint64(1) << qint64(0);
    QTest::newRow("two products carry it: the first in catalogue order")
        << "2001" << int(Kind::addLine) << qint64(2) << qint64(0);
  }
  void codesOfTheSavedCatalogue() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(qint64, productId);
    QFETCH(qint64, shadeId);
    Fixture f(server_.origin());
    // Fixture::submit() is not used here: it runs the event loop while waiting and would hide an
    // answer that came late.
    int calls = 0;
    ScanOutcome got;
    // Answered within the call: a scanned code is a line at once.
    f.resolver.submit(text, [&](const ScanOutcome& o) {
      ++calls;
      got = o;
    });
    QCOMPARE(calls, 1);
    QCOMPARE(int(got.kind), kind);
    QCOMPARE(got.product.id, productId);
    // Shade id 0 stands for no shade, matching the data column.
    QCOMPARE(got.shade ? got.shade->id : 0, shadeId);
    QCOMPARE(got.barcode, text.trimmed());
    QVERIFY(!got.fromServer);
    // The fixture counts as online here, so this shows that a code known locally is not sent to
    // the server.
    QCOMPARE(server_.requests().size(), 0);
  }

  // The rows mark out the rule: 4 to 64 characters, at least one digit, and otherwise only plain
  // letters, dots, dashes and underscores.
  void looksLikeCode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("code");
    QTest::newRow("abc1") << "abc1" << true;
    QTest::newRow("abc: too short") << "abc" << false;
    QTest::newRow("ABCD: no digit") << "ABCD" << false;
    QTest::newRow("ab 12: a blank") << "ab 12" << false;
    QTest::newRow("dots, dashes, underscores") << "A.b-c_9" << true;
    // 63 letters and one digit make exactly the longest accepted length; the next row has one
    // more.
    QTest::newRow("64 characters") << QString(63, 'x') + "1" << true;
    QTest::newRow("65 characters") << QString(64, 'x') + "1" << false;
    QTest::newRow("a slash") << "ab/12" << false;
    // The é is a letter but not an ASCII one, and the digit does not make up for it.
    QTest::newRow("other letters") << "café1" << false;
  }
  void looksLikeCode() {
    QFETCH(QString, text);
    QFETCH(bool, code);
    QCOMPARE(ScanResolver::looksLikeCode(text), code);
  }

  // Two conditions have to hold for a look-up: the register is online and the text looks like a
  // code. Each row after the first breaks one of them.
  void unknownCodeIsLookedUpOnlineOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("asked");
    QTest::newRow("online code") << "abc1" << false << true;
    QTest::newRow("offline code") << "abc1" << true << false;
    QTest::newRow("too short") << "abc" << false << false;
    QTest::newRow("with a blank") << "ab 12" << false << false;
    QTest::newRow("no digit") << "ABCD" << false << false;
  }
  void unknownCodeIsLookedUpOnlineOnly() {
    QFETCH(QString, text);
    QFETCH(bool, offline);
    QFETCH(bool, asked);
    // The answer is set up for each row, including those that must not ask. The request count then
    // shows whether the resolver asked at all.
    server_.on("GET", "/api/v1/pos/barcode/abc1",
               Response::json(200, {{"product", productJson(90, "Server Serum")}}));
    Fixture f(server_.origin());
    f.offline = offline;
    const Result r = f.submit(text);
    QCOMPARE(r.calls, 1);
    QCOMPARE(server_.requests().size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(server_.requests()[0].target, QByteArray("/api/v1/pos/barcode/abc1"));
      QCOMPARE(int(r.outcome.kind), int(Kind::addLine));
      QCOMPARE(r.outcome.product.name, QStringLiteral("Server Serum"));
      QCOMPARE(r.outcome.barcode, text);
      QVERIFY(r.outcome.fromServer);
    } else {
      // Without a look-up the text goes to the catalogue search, where none of these texts matches
      // a name.
      QCOMPARE(int(r.outcome.kind), int(Kind::nothingMatches));
      QCOMPARE(r.outcome.notice, QStringLiteral("Nothing matches \"%1\".").arg(text));
    }
  }

  // A product from the server goes through the same shade choice as a saved one: its own code asks
  // for a shade, a shade's code settles it.
  void lookedUpProductWithShades() {
    Product p = product(91, "Server Palette", {"SRV-77"});
    p.shades = {shade(911, "Dusk", {"SRV-78"}), shade(912, "Dawn", {})};
    // Both codes return the same product, so it is the resolver that finds out which shade was
    // scanned.
    server_.on("GET", "/api/v1/pos/barcode/SRV-77", Response::json(200, {{"product", p.toJson()}}));
    server_.on("GET", "/api/v1/pos/barcode/SRV-78", Response::json(200, {{"product", p.toJson()}}));
    Fixture f(server_.origin());
    Result r = f.submit("SRV-77");
    QCOMPARE(int(r.outcome.kind), int(Kind::pickShade));
    QCOMPARE(r.outcome.barcode, QStringLiteral("SRV-77"));
    // The first look-up did not store the product, so this code has to be asked for again.
    r = f.submit("SRV-78");
    QCOMPARE(int(r.outcome.kind), int(Kind::addLine));
    QCOMPARE(r.outcome.shade->id, 911);
    // It goes into the order only, not into the saved catalogue.
    QCOMPARE(f.catalog.products().size(), 4);
  }

  void failedLookUps_data() {
    QTest::addColumn<int>("status");  // 0: the server is gone
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("unreachable");
    // An error status is still an answer: the resolver moves on to the text search and does not
    // report the server as unreachable.
    QTest::newRow("unknown code: text search")
        << 404 << QByteArray(R"({"error":"Not found"})") << int(Kind::nothingMatches) << false;
    QTest::newRow("refused: text search")
        << 403 << QByteArray(R"({"error":"No"})") << int(Kind::nothingMatches) << false;
    QTest::newRow("unreachable: offline, then text search")
        << 0 << QByteArray() << int(Kind::nothingMatches) << true;
    // A success reply without a usable product ends the submission as dropped, with no text search
    // after it.
    QTest::newRow("product not an object: dropped")
        << 200 << QByteArray(R"({"product":"lipstick"})") << int(Kind::dropped) << false;
    QTest::newRow("no product: dropped")
        << 200 << QByteArray(R"({"ok":true})") << int(Kind::dropped) << false;
  }
  void failedLookUps() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    QFETCH(bool, unreachable);
    std::unique_ptr<Fixture> f;
    if (status == 0) {
      // The server lives only to obtain an origin. It is destroyed at the end of this block, so
      // the later request meets a closed port.
      FakeBackOffice gone;
      const QString origin = gone.origin();
      f = std::make_unique<Fixture>(origin);  // nobody listens there any more
    } else {
      server_.on("GET", "/api/v1/pos/barcode/zz-404",
                 Response::raw(status, "application/json", body));
      // Held by pointer since the fixture is built in one of two branches, must outlive both, and
      // cannot be moved.
      f = std::make_unique<Fixture>(server_.origin());
    }
    const Result r = f->submit("zz-404");
    // The fallback must not answer a second time: failed look-up and text search together give one
    // outcome.
    QCOMPARE(r.calls, 1);
    QCOMPARE(int(r.outcome.kind), kind);
    QCOMPARE(r.outcome.unreachable, unreachable);
    QVERIFY(!r.outcome.fromServer);
  }

  void textSearch() {
    Fixture f(server_.origin());
    // One product: its shades are to be chosen, no code on the line.
    Result r = f.submit("velvet");
    // The search ignores case, as "velvet" finds "Velvet Lipstick".
    QCOMPARE(int(r.outcome.kind), int(Kind::pickShade));
    QCOMPARE(r.outcome.product.id, 1);
    QCOMPARE(r.outcome.barcode, QString());
    // Only product 3 has this word, and it has no shades, so it goes straight onto the order.
    r = f.submit("refill");
    QCOMPARE(int(r.outcome.kind), int(Kind::addLine));
    QCOMPARE(r.outcome.product.id, 3);
    // The mist and its refill both match, and the resolver leaves the choice to the cashier.
    r = f.submit("face");
    QCOMPARE(int(r.outcome.kind), int(Kind::manyMatch));
    QCOMPARE(r.outcome.notice, QStringLiteral("2 products match — tap the one you want."));
    // The register's filters apply: with a category only one is left.
    f.query.category = "none such";
    r = f.submit("face");
    QCOMPARE(int(r.outcome.kind), int(Kind::nothingMatches));
    QCOMPARE(r.outcome.notice, QStringLiteral("Nothing matches \"face\"."));
    // Blank text does nothing.
    r = f.submit("   ");
    QCOMPARE(int(r.outcome.kind), int(Kind::ignored));
    // None of the texts contains a digit, so none was taken for a code although the register was
    // online.
    QCOMPARE(server_.requests().size(), 0);
  }

  void lookUpsRunSideBySide() {
    Response slow = Response::json(200, {{"product", productJson(90, "Slow")}});
    // The delay lets the second look-up overtake the first, which makes the order of arrival
    // predictable.
    slow.headDelayMs = 300;
    server_.on("GET", "/api/v1/pos/barcode/slow1", slow);
    server_.on("GET", "/api/v1/pos/barcode/fast1",
               Response::json(200, {{"product", productJson(91, "Fast")}}));
    Fixture f(server_.origin());
    QStringList order;
    // Both go out before the event loop runs. The callbacks write to a local list, so the test
    // must not return before both have answered.
    for (const char* code : {"slow1", "fast1"})
      f.resolver.submit(code, [&](const ScanOutcome& o) { order << o.product.name; });
    // Replies come in through the event loop, which has not run yet, so both look-ups are still
    // open.
    QCOMPARE(f.resolver.pending(), 2);
    // A code of the catalogue in between is answered at once.
    f.resolver.submit("1001", [&](const ScanOutcome& o) { order << o.shade->name; });
    QCOMPARE(order, QStringList{"Rose"});
    QTRY_COMPARE(order.size(), 3);
    // Answers are delivered as they arrive, not in the order of scanning: a slow look-up holds up
    // no other.
    QCOMPARE(order, (QStringList{"Rose", "Fast", "Slow"}));
    QCOMPARE(f.resolver.pending(), 0);
  }
};

// Runs with a core application only: the network replies need its event loop, but no display is
// required.
QTEST_GUILESS_MAIN(TestScanResolver)
#include "tst_scan_resolver.moc"
