// The demo back office's product pictures and barcode look-up, through the
// till's own server client.
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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
  void productsHavePicturesServedByTheBackOffice() {
    DemoServer server;
    QVERIFY(server.listen(0));
    ApiClient api(server.origin());
    signIn(api);
    const ApiOutcome boot = awaitCall(api.bootstrap());
    QVERIFY(boot.reply);
    const BootData data = BootData::fromJson(*boot.reply);
    int with = 0, without = 0;
    QString url;
    for (const Product& p : data.products) {
      if (!p.image) {
        ++without;
        continue;
      }
      ++with;
      QVERIFY2(p.image->startsWith(server.origin() + "/demo/pictures/"), qPrintable(*p.image));
      url = *p.image;
    }
    QVERIFY(with > 100);
    QVERIFY(without > 10);  // some show their initials

    // Fetched like the till does: no session needed, a real picture.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("image/png"));
    const QImage image = QImage::fromData(reply->readAll());
    QCOMPARE(image.size(), QSize(320, 320));
    delete reply;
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
