// Sign-in to a usable register with a branch of 20,000 products: the fake
// back office on loopback answers the sign-in and the boot bundle (about
// 18 MB), the health check and the catalogue ("unchanged"); the root view
// runs offscreen. Times the click on "Sign in" to the register built, to its
// first paint and to the end of its first refresh; then a catalogue update
// on the register (Ctrl+S, the whole catalogue changed): how long until the
// new catalogue is on sale and the refresh has ended, how long until the old
// catalogue has been let go, and the longest stalls of the event loop over
// all of it; then a restart of the till with the session stored (opening
// the store to the register painted).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "api/api_client.h"
#include "bench_support.h"
#include "main/pos_app.h"
#include "screens/login_screen/login_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "store/data_protection.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/sliced_work.h"

namespace {
constexpr int kProducts = 20000;

QByteArray bootstrapReply(const QString& version = QStringLiteral("v1"), qint64 priceShift = 0) {
  BootData b;
  b.staff.id = 7;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.staff.role = QStringLiteral("manager");
  b.permissions = {QStringLiteral("*")};
  b.location = Json{{"id", 3}, {"name", "Westlands"}};
  b.catalogVersion = version;
  b.products.reserve(kProducts);
  for (int i = 0; i < kProducts; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product number %1 with a longer descriptive name").arg(i);
    p.slug = QStringLiteral("product-number-%1").arg(i);
    p.price = 100 + i % 5000 + priceShift;
    p.comparePrice = p.price + 50;
    p.trackStock = i % 3 == 0;
    p.image = QStringLiteral("https://cdn.example.com/images/products/%1/main-photo.jpg").arg(i);
    p.stock = i % 40;
    p.category = QStringLiteral("Category %1").arg(i % 30);
    p.brand = QStringLiteral("Brand %1").arg(i % 50);
    for (int s = 0; s < 3; ++s) {
      Shade sh;
      sh.id = i * 10 + s;
      sh.name = QStringLiteral("Shade %1 %2").arg(i).arg(s);
      sh.hex = "#a0b0c0";
      sh.price = p.price + s;
      sh.stock = s * 2;
      sh.barcodes = {Barcode{QStringLiteral("6001%1%2").arg(i, 7, 10, QChar('0')).arg(s), "ean13"},
                     Barcode{QStringLiteral("INT-%1-%2").arg(i).arg(s), "internal"}};
      p.shades.append(sh);
    }
    p.barcodes = {Barcode{QStringLiteral("P%1").arg(i), "internal"}};
    b.products.append(p);
  }
  return b.toJsonText().toUtf8();
}

// Notes the first paint of a widget or any of its children.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* root) : root_(root) { qApp->installEventFilter(this); }
  ~FirstPaint() override { qApp->removeEventFilter(this); }
  bool painted() const { return painted_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && root_ && watched->isWidgetType() &&
        (watched == root_ || root_->isAncestorOf(static_cast<QWidget*>(watched))))
      painted_ = true;
    return false;
  }

 private:
  QPointer<QWidget> root_;
  bool painted_ = false;
};

bool onRegister(const PosApp& app) {
  return app.homeKey().startsWith(QStringLiteral("pos-"));
}

// The register's refresh has ended: its notice shows and the sync button
// takes taps again.
bool refreshed(const PosApp& app) {
  auto* sync = app.findChild<ZtkButton*>(QStringLiteral("syncButton"));
  return sync && sync->isEnabled() && ZtkSnack::current(const_cast<PosApp*>(&app));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  installZtkTheme();
  const QByteArray reply = bootstrapReply();

  FakeBackOffice server;
  server.on("POST", "/api/v1/pos/auth/login",
            FakeBackOffice::Response::json(200, Json{{"auth", {{"access_token", "tok-1"}}}}));
  server.on("GET", "/api/v1/pos/bootstrap",
            FakeBackOffice::Response::raw(200, "application/json", reply));
  server.on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, Json{{"ok", true}}));
  server.on("GET", "/api/v1/pos/catalog",
            FakeBackOffice::Response::json(200, Json{{"unchanged", true}}));
  server.on("POST", "/api/v1/pos/sync",
            FakeBackOffice::Response::json(200, Json{{"results", Json::array()}}));
  ApiClient::setOriginForTests(server.origin());

  TempStore store;
  double clickToRegister = 0, clickToPaint = 0, clickToRefreshed = 0;
  double updateTotal = 0, updateSettled = 0;
  std::vector<double> updateStalls;
  QByteArray changed;
  {
    PosApp app(store.store());
    app.resize(1366, 768);
    app.show();
    if (!QTest::qWaitForWindowExposed(&app)) qFatal("the window was not shown");
    auto* email = app.findChild<ZtkTextField*>(QStringLiteral("email"));
    auto* password = app.findChild<ZtkTextField*>(QStringLiteral("password"));
    auto* signIn = app.findChild<ZtkButton*>(QStringLiteral("signIn"));
    if (!email || !password || !signIn) qFatal("no sign-in form");
    email->lineEdit()->setText(QStringLiteral("amina@shop.ke"));
    password->lineEdit()->setText(QStringLiteral("pa55word"));
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    QTest::mouseClick(signIn, Qt::LeftButton);
    if (!spinUntil([&] { return onRegister(app); })) qFatal("the register did not open");
    clickToRegister = t.nsecsElapsed() / 1e6;
    FirstPaint paint(app.navigator()->home());
    if (!spinUntil([&] { return paint.painted(); })) qFatal("the register was not painted");
    clickToPaint = t.nsecsElapsed() / 1e6;
    if (!spinUntil([&] { return refreshed(app); })) qFatal("the first refresh did not end");
    clickToRefreshed = t.nsecsElapsed() / 1e6;
    if (!store->boot() || store->boot()->products.size() != kProducts)
      qFatal("the catalogue was not stored");

    // The whole catalogue changes (every price); Ctrl+S fetches it.
    changed = bootstrapReply(QStringLiteral("v2"), 7);
    server.on("GET", "/api/v1/pos/catalog",
              FakeBackOffice::Response::raw(200, "application/json", changed));
    if (ZtkSnack* snack = ZtkSnack::current(&app)) snack->hide();
    auto* search = app.findChild<ZtkTextField*>(QStringLiteral("searchField"));
    spinUntil(
        [&] { return search->lineEdit()->hasFocus() || (search->lineEdit()->setFocus(), false); });
    {
      StallMeter stalls;
      QElapsedTimer u;
      u.start();
      QTest::keyClick(search->lineEdit(), Qt::Key_S, Qt::ControlModifier);
      if (!spinUntil([&] { return refreshed(app); })) qFatal("the update did not end");
      updateTotal = u.nsecsElapsed() / 1e6;
      // The old catalogue is let go afterwards, a slice at a time; its work
      // goes once it is done.
      if (!spinUntil([&] { return app.findChildren<SlicedWork*>().isEmpty(); }))
        qFatal("the old catalogue was not let go");
      updateSettled = u.nsecsElapsed() / 1e6;
      // And whatever a later turn still does.
      const QElapsedTimer settle = [] {
        QElapsedTimer e;
        e.start();
        return e;
      }();
      while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      updateStalls = stalls.longest(4);
    }
    if (!store->boot() || store->boot()->catalogVersion != QStringLiteral("v2"))
      qFatal("the update was not stored");
    if (app.findChild<ZtkTextField*>(QStringLiteral("searchField")) != search ||
        qobject_cast<PosScreen*>(app.navigator()->home())->filtered().size() != kProducts)
      qFatal("the register does not show the new catalogue");
  }
  std::printf("bootstrap reply:                         %8.1f MB, %d products\n",
              reply.size() / 1e6, kProducts);
  std::printf("sign-in click to register built:         %8.1f ms\n", clickToRegister);
  std::printf("sign-in click to register painted:       %8.1f ms (target 1000 ms)\n", clickToPaint);
  std::printf("sign-in click to first refresh ended:    %8.1f ms\n", clickToRefreshed);
  std::printf(
      "catalogue update (Ctrl+S, %.1f MB):      %8.1f ms to the new one on sale, "
      "%.1f ms to the old one let go; longest stalls",
      changed.size() / 1e6, updateTotal, updateSettled);
  for (double g : updateStalls) std::printf(" %.1f", g);
  std::printf(" ms (target 150 ms)\n");

  // A restart with the session stored: the store is opened (a second store
  // on the same files) and the bundle decoded from its text.
  // The first till's lock goes with it, as the system lets go of it when
  // a till ends.
  store.dropLock();
  QElapsedTimer t;
  t.start();
  PosStore again(std::make_unique<SqliteKeyValueStore>(store.dbPath()),
                 std::make_unique<KeyFileDataProtector>(store.keyPath()));
  if (!again.init()) qFatal("cannot open the store again");
  const double opened = t.nsecsElapsed() / 1e6;
  PosApp app(again);
  app.resize(1366, 768);
  FirstPaint paint(&app);
  app.show();
  if (!onRegister(app)) qFatal("the till did not start on the register");
  const double built = t.nsecsElapsed() / 1e6;
  if (!spinUntil([&] { return paint.painted(); })) qFatal("the register was not painted");
  std::printf("restart: store opened:                   %8.1f ms\n", opened);
  std::printf("restart: register built:                 %8.1f ms\n", built);
  std::printf("restart: register painted:               %8.1f ms\n", t.nsecsElapsed() / 1e6);
  ApiClient::setOriginForTests(QString());
  return 0;
}
