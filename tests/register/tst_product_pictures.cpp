// Product pictures: only http and https are ever opened, each picture is
// fetched once and kept, and a failing, slow or oversized one is given up.
#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QtTest>

#include "screens/pos_screen/product_pictures.h"
#include "support/fake_backoffice.h"

using Response = FakeBackOffice::Response;

namespace {
// Records every request that reaches the network.
class RecordingNetwork : public QNetworkAccessManager {
 public:
  // URLs in the order the requests were made; the queue test relies on this order as well as on
  // the count.
  QList<QUrl> asked;

 protected:
  // QNetworkAccessManager passes get() and its other calls through this virtual, so noting the URL
  // here and then calling the base class counts requests while real replies still arrive.
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                               QIODevice* data) override {
    asked.append(request.url());
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

// Encodes a test picture in memory. With noisy set, each pixel gets a scrambled value: the sum
// fits an int at the sizes used here, and the unsigned multiplication wraps by definition.
QByteArray png(int w, int h, bool noisy = false) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0xA3, 0x47, 0x5C));
  // Noise does not compress: a large file.
  for (int y = 0; noisy && y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, quint32(x * 7919 + y * 104729) * 2654435761u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}
}  // namespace

class TestProductPictures : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

  QString url(const char* path) const { return server_.origin() + QLatin1String(path); }

 private Q_SLOTS:
  // Qt Test runs this before each test function and each data row, so request counts start from
  // zero although server_ is shared.
  void init() { server_.clearRequests(); }

  void otherSchemesAreNeverOpened_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("qrc") << "qrc:/icons/scan.svg";
    QTest::newRow("ftp") << "ftp://127.0.0.1/pic.png";
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("relative path") << "/pictures/1.png";
    QTest::newRow("no scheme") << "//127.0.0.1/pic.png";
    // The scheme is allowed here, but with an empty host the address must still be refused.
    QTest::newRow("no host") << "http:///pic.png";
    QTest::newRow("a plain word") << "5";
  }
  void otherSchemesAreNeverOpened() {
    QFETCH(QString, url);
    // Declared before pictures, so it is destroyed after the object that was given its pointer.
    RecordingNetwork network;
    ProductPictures pictures(nullptr, &network);
    QVERIFY(!ProductPictures::loadable(url));
    QVERIFY(pictures.picture(url).isNull());
    QVERIFY(pictures.picture(url).isNull());
    // Runs the event loop for a moment, so a request started late would be counted too.
    QTest::qWait(50);
    QCOMPARE(network.asked.size(), 0);
    QVERIFY(pictures.hasFailed(url));
  }

  void fetchedOnceDecodedSmallAndKept() {
    server_.on("GET", "/pictures/1.png", Response::raw(200, "image/png", png(800, 600)));
    RecordingNetwork network;
    ProductPictures pictures(nullptr, &network);
    // Attached before the first ask, so the signal cannot be missed.
    QSignalSpy loaded(&pictures, &ProductPictures::loaded);
    const QString u = url("/pictures/1.png");
    QVERIFY(ProductPictures::loadable(u));
    QVERIFY(pictures.picture(u).isNull());  // loading
    QVERIFY(pictures.picture(u).isNull());  // asked again while loading: no second request
    QVERIFY(loaded.wait(5000));
    QCOMPARE(loaded.at(0).at(0).toString(), u);
    const QImage image = pictures.picture(u);
    QVERIFY(!image.isNull());
    // Decoded down to cover 400 x 400, not at full size.
    QCOMPARE(image.size(), QSize(533, 400));
    for (int i = 0; i < 5; ++i) QVERIFY(!pictures.picture(u).isNull());
    QTest::qWait(50);
    QCOMPARE(network.asked.size(), 1);
    QCOMPARE(server_.requests().size(), 1);
    // Nothing of the till's session goes with it.
    const FakeBackOffice::Request& request = server_.requests()[0];
    QVERIFY(!request.hasHeader("X-POS-Token"));
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(!request.hasHeader("Cookie"));
  }

  void givenUp_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("headDelayMs");
    QTest::newRow("not found") << "/p/404" << 404 << QByteArray("text/plain") << QByteArray("no")
                               << 0;
    // Status and content type both claim a picture; only decoding the body can show that it is not
    // one.
    QTest::newRow("not a picture")
        << "/p/text" << 200 << QByteArray("image/png") << QByteArray("hello") << 0;
    // The body is tiny, so only the 3000 ms delay against the 200 ms limit can fail this row.
    QTest::newRow("too slow") << "/p/slow" << 200 << QByteArray("image/png") << png(10, 10) << 3000;
    // 200 x 200 noisy pixels hold about 120,000 bytes of colour, far above the 2000 byte limit
    // even as a PNG.
    QTest::newRow("too large") << "/p/big" << 200 << QByteArray("image/png") << png(200, 200, true)
                               << 0;
  }
  void givenUp() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(int, headDelayMs);
    Response r = Response::raw(status, type, body);
    r.headDelayMs = headDelayMs;
    server_.on("GET", path.toUtf8(), r);
    RecordingNetwork network;
    ProductPictures pictures(nullptr, &network);
    ProductPictures::Limits limits;
    limits.timeoutMs = 200;
    limits.maxBytes = 2000;
    pictures.setLimits(limits);
    const QString u = server_.origin() + path;
    QVERIFY(pictures.picture(u).isNull());
    // The 2000 ms wait is shorter than the slow row's 3000 ms delay, so that row passes only if
    // the time limit ends the load, not the answer.
    QTRY_VERIFY_WITH_TIMEOUT(pictures.hasFailed(u), 2000);
    // Giving up must also free the loading slot, or failures would use up maxInFlight.
    QCOMPARE(pictures.inFlight(), 0);
    // A failed picture is not asked for again while the register is open.
    QVERIFY(pictures.picture(u).isNull());
    QTest::qWait(50);
    QCOMPARE(network.asked.size(), 1);
  }

  void redirectsOnlyToHttp() {
    server_.on("GET", "/p/to-file",
               Response::raw(302, {}, {}).withHeader("Location", "file:///etc/hosts"));
    server_.on("GET", "/p/to-picture",
               Response::raw(302, {}, {}).withHeader("Location", "/p/real.png"));
    server_.on("GET", "/p/real.png", Response::raw(200, "image/png", png(20, 20)));
    RecordingNetwork network;
    ProductPictures pictures(nullptr, &network);
    const QString toFile = url("/p/to-file");
    const QString toPicture = url("/p/to-picture");
    pictures.picture(toFile);
    pictures.picture(toPicture);
    QTRY_VERIFY(pictures.hasFailed(toFile));
    // Each poll calls picture() again, which is harmless because repeated asks share one load.
    QTRY_VERIFY(!pictures.picture(toPicture).isNull());
    // Already smaller than 400 x 400, so it keeps its size and is not enlarged.
    QCOMPARE(pictures.picture(toPicture).size(), QSize(20, 20));
  }

  void onlyAFewAtOnceTheLatestAskFirst() {
    Response slow = Response::raw(200, "image/png", png(8, 8));
    // The delay keeps the first two loads open while the counts below are checked.
    slow.headDelayMs = 200;
    for (int i = 1; i <= 5; ++i) server_.on("GET", QByteArray("/q/") + QByteArray::number(i), slow);
    RecordingNetwork network;
    ProductPictures pictures(nullptr, &network);
    ProductPictures::Limits limits;
    limits.maxInFlight = 2;
    pictures.setLimits(limits);
    for (int i = 1; i <= 5; ++i)
      pictures.picture(server_.origin() + QStringLiteral("/q/%1").arg(i));
    // Checked before the event loop runs again: two loads start within picture() itself and the
    // other three wait.
    QCOMPARE(pictures.inFlight(), 2);
    QCOMPARE(network.asked.size(), 2);
    QTRY_COMPARE(network.asked.size(), 5);
    // After the first two, the most recent ask went first.
    QCOMPARE(network.asked[2].path(), QStringLiteral("/q/5"));
    // Older asks are only delayed, not dropped: all five must arrive in the end.
    for (int i = 1; i <= 5; ++i)
      QTRY_VERIFY(!pictures.picture(server_.origin() + QStringLiteral("/q/%1").arg(i)).isNull());
  }
};

QTEST_MAIN(TestProductPictures)
#include "tst_product_pictures.moc"
