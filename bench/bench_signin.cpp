// Sign-in to a usable register with a branch of 20,000 products, as a person
// meets it: the back office runs in a process of its own (this program
// started again with --serve) and answers on loopback the sign-in, the boot
// bundle (about 17 MB), the health check and the catalogue ("unchanged", or
// the whole catalogue changed once the parent asks for it); the root view
// runs offscreen. Three runs, each on a fresh store: the click on "Sign in"
// to the register built and painted and to the end of its first refresh;
// then a catalogue update on the register (Ctrl+S, every price changed): to
// the new catalogue on sale and painted, to the old one let go, the longest
// stalls of the event loop over the whole update (the store's background
// write included); then a restart of the till with the session stored
// (opening the store to the register painted). Every figure is printed with
// its target and as a ratio to the floor F (bench_support.h).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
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
constexpr int kRuns = 3;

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

// The back office, in a process of its own: prints its origin, then answers
// until it is ended. The catalogue request gets the changed catalogue while
// the file `changedFlag` exists, else "unchanged".
int serve(const QString& changedFlag) {
  const QByteArray v1 = branchBoot(kProducts).toJsonText().toUtf8();
  const QByteArray v2 = branchBoot(kProducts, QStringLiteral("v2"), 7).toJsonText().toUtf8();
  FakeBackOffice server;
  server.on("POST", "/api/v1/pos/auth/login",
            FakeBackOffice::Response::json(200, Json{{"auth", {{"access_token", "tok-1"}}}}));
  server.on("GET", "/api/v1/pos/bootstrap",
            FakeBackOffice::Response::raw(200, "application/json", v1));
  server.on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, Json{{"ok", true}}));
  server.on("POST", "/api/v1/pos/sync",
            FakeBackOffice::Response::json(200, Json{{"results", Json::array()}}));
  server.setHandler([&](const FakeBackOffice::Request& r) {
    if (r.path() == "/api/v1/pos/catalog") {
      if (QFile::exists(changedFlag))
        return FakeBackOffice::Response::raw(200, "application/json", v2);
      return FakeBackOffice::Response::json(200, Json{{"unchanged", true}});
    }
    return FakeBackOffice::Response::json(404, Json{{"error", "Not found"}});
  });
  std::printf("%s\n", qPrintable(server.origin()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--serve") return serve(QString::fromLocal8Bit(argv[2]));
  installZtkTheme();

  QTemporaryDir dir;
  const QString changedFlag = dir.filePath("changed");
  QProcess office;
  office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  office.start(QCoreApplication::applicationFilePath(), {"--serve", changedFlag});
  if (!office.waitForStarted(30000)) qFatal("the back office did not start");
  QByteArray origin;
  while (!origin.contains('\n') && office.waitForReadyRead(120000))
    origin += office.readAllStandardOutput();
  origin = origin.trimmed();
  if (origin.isEmpty()) qFatal("the back office gave no origin");
  ApiClient::setOriginForTests(QString::fromLatin1(origin));

  const QByteArray reply = branchBoot(kProducts).toJsonText().toUtf8();
  const double F = floorF(reply);

  std::vector<double> toBuilt, toPainted, toRefreshed, updOnSale, updPainted, updSettled, updStored,
      updStall, restartPainted;
  for (int run = 0; run < kRuns; ++run) {
    QFile::remove(changedFlag);
    TempStore store;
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
      toBuilt.push_back(t.nsecsElapsed() / 1e6);
      FirstPaint paint(app.navigator()->home());
      if (!spinUntil([&] { return paint.painted(); })) qFatal("the register was not painted");
      toPainted.push_back(t.nsecsElapsed() / 1e6);
      if (!spinUntil([&] { return refreshed(app); })) qFatal("the first refresh did not end");
      toRefreshed.push_back(t.nsecsElapsed() / 1e6);
      if (!spinUntil([&] { return !store->bootWritePending(); }))
        qFatal("the bundle was not stored");
      if (!store->boot() || store->boot()->products.size() != kProducts)
        qFatal("the catalogue was not stored");

      // The whole catalogue changes (every price); Ctrl+S fetches it.
      QFile flag(changedFlag);
      if (!flag.open(QIODevice::WriteOnly)) qFatal("cannot ask for the changed catalogue");
      flag.close();
      if (ZtkSnack* snack = ZtkSnack::current(&app)) snack->hide();
      auto* search = app.findChild<ZtkTextField*>(QStringLiteral("searchField"));
      spinUntil([&] {
        return search->lineEdit()->hasFocus() || (search->lineEdit()->setFocus(), false);
      });
      {
        StallMeter stalls;
        QElapsedTimer u;
        u.start();
        QTest::keyClick(search->lineEdit(), Qt::Key_S, Qt::ControlModifier);
        if (!spinUntil([&] { return refreshed(app); })) qFatal("the update did not end");
        updOnSale.push_back(u.nsecsElapsed() / 1e6);
        FirstPaint shown(app.navigator()->home());
        if (!spinUntil([&] { return shown.painted(); })) qFatal("the update was not painted");
        updPainted.push_back(u.nsecsElapsed() / 1e6);
        // The old catalogue is let go afterwards, a slice at a time, and the
        // store writes the new one in the background.
        if (!spinUntil([&] { return app.findChildren<SlicedWork*>().isEmpty(); }))
          qFatal("the old catalogue was not let go");
        updSettled.push_back(u.nsecsElapsed() / 1e6);
        if (!spinUntil([&] { return !store->bootWritePending(); }))
          qFatal("the update was not stored");
        updStored.push_back(u.nsecsElapsed() / 1e6);
        // And whatever a later turn still does.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        updStall.push_back(stalls.longest());
      }
      if (!store->boot() || store->boot()->catalogVersion != QStringLiteral("v2"))
        qFatal("the update was not stored");
      if (qobject_cast<PosScreen*>(app.navigator()->home())->filtered().size() != kProducts)
        qFatal("the register does not show the new catalogue");
    }

    // A restart with the session stored: the store is opened (a second store
    // on the same files) and the bundle decoded from its text. The first
    // till's lock goes with it, as the system lets go of it when a till ends.
    store->waitForBootWrites();
    store.dropLock();
    QElapsedTimer t;
    t.start();
    PosStore again(std::make_unique<SqliteKeyValueStore>(store.dbPath()),
                   std::make_unique<KeyFileDataProtector>(store.keyPath()));
    if (!again.init()) qFatal("cannot open the store again");
    if (!again.boot() || again.boot()->catalogVersion != QStringLiteral("v2"))
      qFatal("the restart did not find the new catalogue");
    PosApp app(again);
    app.resize(1366, 768);
    FirstPaint paint(&app);
    app.show();
    if (!onRegister(app)) qFatal("the till did not start on the register");
    if (!spinUntil([&] { return paint.painted(); })) qFatal("the register was not painted");
    restartPainted.push_back(t.nsecsElapsed() / 1e6);
  }
  office.kill();
  office.waitForFinished();

  std::printf("bootstrap reply: %.1f MB, %d products; %d runs, min / median / max\n",
              reply.size() / 1e6, kProducts, kRuns);
  printFloor(F);
  printFigure("sign-in click to register built", Spread::of(toBuilt), {}, F);
  printFigure("sign-in click to register painted", Spread::of(toPainted), {1000, 7}, F);
  printFigure("sign-in click to first refresh ended", Spread::of(toRefreshed), {}, F);
  printFigure("update (Ctrl+S): new catalogue on sale", Spread::of(updOnSale), {}, F);
  printFigure("update (Ctrl+S): new catalogue painted", Spread::of(updPainted), {}, F);
  printFigure("update: old catalogue let go", Spread::of(updSettled), {}, F);
  printFigure("update: new catalogue on disk", Spread::of(updStored), {}, F);
  printFigure("update: longest stall of the event loop", Spread::of(updStall), {50, 0.4}, F);
  printFigure("restart to register painted", Spread::of(restartPainted), {}, F);
  ApiClient::setOriginForTests(QString());
  return 0;
}
