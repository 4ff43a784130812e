// The demo back office's product pictures and barcode look-up, through the
// till's own server client.
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QtTest>

#include "api/api_client.h"
#include "demo_server.h"
#include "demo_sign_in.h"
#include "models/boot.h"
#include "support/api_wait.h"

class TestDemoCatalogue : public QObject {
  Q_OBJECT

  // A signed-in cashier's client.
  static void signIn(ApiClient& api) {
    QVERIFY(signInDemoCashier(api));
  }

 private Q_SLOTS:
  // Every product shows a picture of its own kind, whatever its category
  // holds besides (a mascara is no eyeshadow palette, a serum no moisturiser).
  void productsShowPicturesOfTheirKind_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("picture");
    QTest::newRow("mascara") << "Zentika Volume Mascara"
                             << "mascara";
    QTest::newRow("palette") << "Zentika Eyeshadow Palette"
                             << "eyeshadow-palette";
    QTest::newRow("single shadow") << "Kilima Single Eyeshadow"
                                   << "eyeshadow";
    QTest::newRow("brow pencil") << "Nuru Brow Pencil"
                                 << "brow-pencil";
    QTest::newRow("eyeliner") << "Nuru Eyeliner Pencil"
                              << "eyeliner";
    QTest::newRow("lip liner") << "Amani Lip Liner"
                               << "lip-liner";
    QTest::newRow("lipstick") << "Pwani Satin Lipstick"
                              << "lipstick";
    QTest::newRow("serum") << "Maridadi Vitamin C Serum 30 ml"
                           << "serum";
    QTest::newRow("moisturiser") << "Maridadi Hydrating Moisturiser 50 ml"
                                 << "moisturiser";
    QTest::newRow("foundation") << "Savanna Glow Liquid Foundation 30 ml"
                                << "foundation";
    QTest::newRow("loose powder") << "Zentika Loose Setting Powder"
                                  << "loose-powder";
    QTest::newRow("hair oil") << "Zentika Argan Hair Oil 100 ml"
                              << "hair-oil";
    QTest::newRow("service") << "Brow Shaping"
                             << "tweezers";
    QTest::newRow("gift card") << "Gift Card KES 2,500"
                               << "gift-card";
    QTest::newRow("accessory") << "Tote Bag"
                               << "tote-bag";
  }
  void productsShowPicturesOfTheirKind() {
    QFETCH(QString, product);
    QFETCH(QString, picture);
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    signIn(api);
    const ApiOutcome boot = awaitCall(api.bootstrap());
    QVERIFY(boot.reply);
    const BootData data = BootData::fromJson(*boot.reply);
    const auto it = std::find_if(data.products.begin(), data.products.end(),
                                 [&](const Product& p) { return p.name == product; });
    QVERIFY(it != data.products.end());
    QVERIFY(it->image);
    QCOMPARE(*it->image, server.origin() + "/demo/pictures/" + picture + ".png");
    // Every product of the catalogue has one.
    for (const Product& p : data.products) QVERIFY2(p.image, qPrintable(p.name));
  }

  // Each picture is served by the back office, without a session, as a
  // picture of its own: no two kinds share one.
  void picturesAreServed() {
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    signIn(api);
    const BootData data = BootData::fromJson(*awaitCall(api.bootstrap()).reply);
    QSet<QString> urls;
    for (const Product& p : data.products) urls.insert(*p.image);
    QVERIFY(urls.size() > 25);
    QNetworkAccessManager network;
    QSet<QByteArray> seen;
    for (const QString& url : urls) {
      QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
      QTRY_VERIFY(reply->isFinished());
      QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
      QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
               QStringLiteral("image/png"));
      const QByteArray bytes = reply->readAll();
      QCOMPARE(QImage::fromData(bytes).size(), QSize(320, 320));
      QVERIFY2(!seen.contains(bytes), qPrintable(url));
      seen.insert(bytes);
      delete reply;
    }
  }

  void barcodeLookUp() {
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    QCOMPARE(awaitCall(api.barcode("ZTK-SRV-0001")).status(), 401);
    signIn(api);
    const BootData data = BootData::fromJson(*awaitCall(api.bootstrap()).reply);

    // A shade's code of the catalogue: its product.
    const Product& withShades = *std::find_if(data.products.begin(), data.products.end(),
                                              [](const Product& p) { return !p.shades.isEmpty(); });
    const QString shadeCode = withShades.shades[0].barcodes[0].code;
    ApiOutcome found = awaitCall(api.barcode(shadeCode));
    QVERIFY(found.reply);
    QCOMPARE(Product::fromJson((*found.reply)["product"]).id, withShades.id);

    // Codes only the server knows: not in the till's catalogue.
    for (const char* code : {"ZTK-SRV-0001", "ZTK-SRV-0002", "ZTK-SRV-022"}) {
      for (const Product& p : data.products) QVERIFY(!p.matchesCode(code));
      found = awaitCall(api.barcode(code));
      QVERIFY2(found.reply, code);
      const Product p = Product::fromJson((*found.reply)["product"]);
      QVERIFY(p.matchesCode(code));
    }
    // They show pictures of their kind too.
    QVERIFY(Product::fromJson((*awaitCall(api.barcode("ZTK-SRV-0001")).reply)["product"])
                .image.value_or(QString())
                .endsWith("/demo/pictures/micellar-water.png"));
    // The second one is carried by the product only: the till asks for a shade.
    const Product trio =
        Product::fromJson((*awaitCall(api.barcode("ZTK-SRV-0002")).reply)["product"]);
    QCOMPARE(trio.shades.size(), 3);
    QVERIFY(!trio.shadeForCode("ZTK-SRV-0002"));

    const ApiOutcome unknown = awaitCall(api.barcode("NOPE-404"));
    QCOMPARE(unknown.status(), 404);
    QCOMPARE(unknown.message(), QStringLiteral("No product has this barcode."));
    // Codes with a slash travel as one path segment.
    QCOMPARE(awaitCall(api.barcode("ab/12")).status(), 404);
  }
};

QTEST_GUILESS_MAIN(TestDemoCatalogue)
#include "tst_demo_catalogue.moc"
