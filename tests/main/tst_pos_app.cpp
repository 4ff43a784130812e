#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>

#include "api/api_client.h"
#include "main/pos_app.h"
#include "screens/login_screen/login_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "store/boot_file.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "ui/button.h"
#include "ui/confirm.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "ui/text_field.h"

namespace {
BootData someBoot() {
  BootData b;
  b.staff.name = "Amina";
  return b;
}

// A catalogue of one product with a barcode, to ring up.
BootData bootToSell() {
  BootData b = someBoot();
  Product mist;
  mist.id = 2;
  mist.name = "Hydrating Face Mist";
  mist.price = 980;
  mist.barcodes = {Barcode{"2001", "ean13"}};
  b.products = {mist};
  return b;
}

// A branch catalogue of `n` products, each with a barcode "B" + its number,
// and optionally one more product, new in this version.
Json catalogueJson(int n, bool withNew) {
  Json products = Json::array();
  for (int i = 0; i < n; ++i)
    products.push_back(Json{
        {"id", i + 1},
        {"name", "Product " + std::to_string(i)},
        {"price", 500 + i},
        {"barcodes", Json::array({Json{{"code", "B" + std::to_string(i)}, {"type", "ean13"}}})}});
  if (withNew)
    products.push_back(
        Json{{"id", 90001},
             {"name", "New Serum"},
             {"price", 1500},
             {"barcodes", Json::array({Json{{"code", "BNEW"}, {"type", "ean13"}}})}});
  return products;
}
}  // namespace

class TestPosApp : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  // Screens talk only to the local fake server.
  void initTestCase() { ApiClient::setOriginForTests(server_.origin()); }

  // The register appears as soon as the signed-in catalogue is in memory,
  // and after a catalogue update as soon as the new one is: storing it goes
  // on behind (held here until the end), and a scan in that moment finds
  // every product, the first, the last and the new one.
  void everyProductIsFoundWhileTheCatalogueIsStored() {
    constexpr int kProducts = 400;
    Json boot{{"staff", {{"id", 4}, {"name", "Amina"}}},
              {"permissions", Json::array({"*"})},
              {"catalog_version", "v1"},
              {"products", catalogueJson(kProducts, false)}};
    server_.on("POST", "/api/v1/pos/auth/login",
               FakeBackOffice::Response::json(200, {{"auth", {{"access_token", "tok-1"}}}}));
    server_.on("GET", "/api/v1/pos/bootstrap", FakeBackOffice::Response::json(200, boot));
    server_.on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, {{"ok", true}}));
    server_.on("GET", "/api/v1/pos/catalog",
               FakeBackOffice::Response::json(200, {{"unchanged", true}}));
    server_.on("POST", "/api/v1/pos/sync",
               FakeBackOffice::Response::json(200, {{"results", Json::array()}}));
    server_.on("GET", "/api/v1/pos/barcode/BNEW",
               FakeBackOffice::Response::json(404, {{"error", "Not found"}}));
    // Every write of the catalogue is held before it replaces the old one.
    QSemaphore entered, go;
    TempStore t;
    std::atomic<bool> onUiThread{false};
    QThread* ui = QThread::currentThread();
    BootFile::setBeforeReplaceForTests([&] {
      onUiThread = onUiThread || QThread::currentThread() == ui;
      entered.release();
      go.tryAcquire(1, 30000);
    });
    // Whatever happens, the writes go on and later tests get an unchanged
    // catalogue.
    struct Unhold {
      std::function<void()> undo;
      ~Unhold() { undo(); }
    } unhold{[&] {
      go.release(10);
      BootFile::setBeforeReplaceForTests({});
      server_.on("GET", "/api/v1/pos/catalog",
                 FakeBackOffice::Response::json(200, {{"unchanged", true}}));
    }};

    {
      PosApp app(t.store());
      app.resize(1280, 800);
      app.show();
      QVERIFY(QTest::qWaitForWindowExposed(&app));
      app.findChild<ZtkTextField*>(QStringLiteral("email"))
          ->lineEdit()
          ->setText(QStringLiteral("amina@shop.ke"));
      app.findChild<ZtkTextField*>(QStringLiteral("password"))
          ->lineEdit()
          ->setText(QStringLiteral("pa55word"));
      QTest::mouseClick(app.findChild<ZtkButton*>(QStringLiteral("signIn")), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(app.homeKey().startsWith(QStringLiteral("pos-")), 20000);
      QVERIFY(entered.tryAcquire(1, 20000));
      QVERIFY2(!onUiThread, "the catalogue was written on the UI thread");
      QVERIFY(t->bootWritePending());
      auto* pos = qobject_cast<PosScreen*>(app.navigator()->home());
      QVERIFY(pos);
      QLineEdit* search = pos->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
      QTRY_VERIFY(search->hasFocus());
      // Scans wait for the register's first refresh to end.
      QTRY_VERIFY(pos->findChild<ZtkButton*>(QStringLiteral("syncButton"))->isEnabled());
      auto scan = [&](const char* code) {
        QTest::keyClicks(search, code);
        QTest::keyClick(search, Qt::Key_Return);
      };
      scan("B0");
      QTRY_COMPARE(pos->order().lines().size(), 1);
      scan(QByteArray("B" + QByteArray::number(kProducts - 1)).constData());
      QTRY_COMPARE(pos->order().lines().size(), 2);

      // A catalogue update with one more product: on sale at once.
      server_.on(
          "GET", "/api/v1/pos/catalog",
          FakeBackOffice::Response::json(
              200, {{"catalog_version", "v2"}, {"products", catalogueJson(kProducts, true)}}));
      QTest::keyClick(search, Qt::Key_S, Qt::ControlModifier);
      QTRY_COMPARE_WITH_TIMEOUT(pos->filtered().size(), kProducts + 1, 20000);
      QVERIFY(t->bootWritePending());
      QCOMPARE(t->boot()->catalogVersion, QStringLiteral("v2"));
      scan("BNEW");
      QTRY_COMPARE(pos->order().lines().size(), 3);
      scan("B200");
      QTRY_COMPARE(pos->order().lines().size(), 4);
      QVERIFY(t->bootWritePending());
      QVERIFY2(!onUiThread, "the catalogue was written on the UI thread");
      go.release(10);
      t->waitForBootWrites();
    }
    t.reopen();
    QCOMPARE(t->boot()->catalogVersion, QStringLiteral("v2"));
    QCOMPARE(t->boot()->products.size(), kProducts + 1);
  }

  void choosesTheStartScreen_data() {
    QTest::addColumn<bool>("token");
    QTest::addColumn<QString>("boot");  // "" none, "ok", or a stored text
    QTest::addColumn<QString>("key");
    QTest::newRow("nothing stored") << false << "" << "login-0";
    QTest::newRow("token without boot") << true << "" << "login-0";
    QTest::newRow("boot without token") << false << "ok" << "login-0";
    QTest::newRow("undecodable boot") << true << R"({"products":"x"})" << "login-0";
    QTest::newRow("boot is a list") << true << "[]" << "login-0";
    QTest::newRow("session") << true << "ok" << "pos-0";
  }
  void choosesTheStartScreen() {
    QFETCH(bool, token);
    QFETCH(QString, boot);
    QFETCH(QString, key);
    TempStore t;
    if (token) QVERIFY(t->setToken(QStringLiteral("tok")));
    if (boot == "ok") QVERIFY(t->setBoot(someBoot()));
    else if (!boot.isEmpty()) QVERIFY(t->setText("boot", boot));
    PosApp app(t.store());
    QCOMPARE(app.homeKey(), key);
    QCOMPARE(app.windowTitle(), QStringLiteral("Zentika POS"));
    QCOMPARE(app.navigator()->depth(), 1);
  }

  void everySessionChangeGetsAFreshScreen() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(someBoot()));
    PosApp app(t.store());
    app.show();
    QCOMPARE(app.homeKey(), QStringLiteral("pos-0"));
    QPointer<QWidget> firstRegister = app.navigator()->home();

    // Sign out from the register (confirmed; the server's sign-out answers).
    setConfirmAnswerForTests([](const ConfirmRequest&) { return true; });
    auto* signOut = app.findChild<QAbstractButton*>("railSignOut");
    QVERIFY(signOut);
    QTest::mouseClick(signOut, Qt::LeftButton);
    QTRY_COMPARE(app.homeKey(), QStringLiteral("login-1"));
    int logouts = 0;
    for (const FakeBackOffice::Request& r : server_.requests())
      logouts += r.path() == QByteArray("/api/v1/pos/auth/logout");
    QCOMPARE(logouts, 1);
    setConfirmAnswerForTests({});
    QVERIFY(!t->token());
    QTRY_VERIFY(firstRegister.isNull());  // the old screen is gone

    // A sign-in stores the session and reports the change.
    QVERIFY(t->setToken(QStringLiteral("tok2")));
    QVERIFY(t->setBoot(someBoot()));
    app._changed();
    QCOMPARE(app.homeKey(), QStringLiteral("pos-2"));
    QCOMPARE(app.generation(), 2);
    // Same kind of screen again: still built afresh.
    QPointer<QWidget> second = app.navigator()->home();
    app._changed();
    QCOMPARE(app.homeKey(), QStringLiteral("pos-3"));
    QTRY_VERIFY(second.isNull());
  }

  // The server ends the session (401 to Ctrl+S) while a sale is open: the
  // register holds the sale and hands over to the sign-in screen, which
  // says why the session ended and where the sale went, both at once and
  // for as long as it is open (the register's short notices end with its
  // session). When the hold cannot be written the sale is gone, and the
  // sign-in screen says so.
  void aForcedSignOutTellsWhenTheSaleWasNotKept_data() {
    QTest::addColumn<bool>("refuseWrites");
    QTest::newRow("held") << false;
    QTest::newRow("store refuses writes") << true;
  }
  void aForcedSignOutTellsWhenTheSaleWasNotKept() {
    QFETCH(bool, refuseWrites);
    server_.on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, {{"ok", true}}));
    server_.on("GET", "/api/v1/pos/catalog",
               FakeBackOffice::Response::json(200, {{"unchanged", true}}));
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootToSell()));
    PosApp app(t.store());
    app.resize(1280, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto* pos = qobject_cast<PosScreen*>(app.navigator()->home());
    QVERIFY(pos);
    QLineEdit* search = pos->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
    QTRY_VERIFY(search->hasFocus());
    QTest::keyClicks(search, "2001");
    QTest::keyClick(search, Qt::Key_Return);
    QTRY_COMPARE(pos->order().lines().size(), 1);

    if (refuseWrites) t.failWritesAfter(0);
    server_.on("GET", "/api/v1/health",
               FakeBackOffice::Response::json(401, {{"error", "Session expired"}}));
    QTest::keyClick(search, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(app.homeKey(), QStringLiteral("login-1"));
    auto* login = qobject_cast<LoginScreen*>(app.navigator()->home());
    QVERIFY(login);
    QVERIFY(!t->token());
    const QString expired = QStringLiteral("Your POS session has expired. Please sign in again.");
    if (refuseWrites) {
      QVERIFY(t->parkedSales().isEmpty());
      QCOMPARE(login->notice(), expired + ' ' + PosScreen::orderLostNotice());
    } else {
      QCOMPARE(t->parkedSales().size(), 1);
      QCOMPARE(login->notice(), expired + " Sale held. Resume it from Held sales (F9).");
    }
    QVERIFY(!ZtkSnack::current(&app));
    // The notice belongs to that one hand-over.
    t.failWritesAfter(-1);
    app._changed();
    login = qobject_cast<LoginScreen*>(app.navigator()->home());
    QVERIFY(login);
    QCOMPARE(login->notice(), QString());
  }

  // Closing the till (its own window, or the view an engine gave it, which
  // the host closes when the window is closed or the session ends) holds an
  // open order as a sign-out does; nothing else of the store changes. A
  // close the store cannot hold the order for is refused and says so.
  void closingTheTillHoldsTheOpenOrder_data() {
    QTest::addColumn<bool>("inAView");
    QTest::addColumn<bool>("ringUp");
    QTest::addColumn<bool>("refuseWrites");
    QTest::newRow("its window closed") << false << true << false;
    QTest::newRow("the engine's view closed") << true << true << false;
    QTest::newRow("nothing in the order") << true << false << false;
    QTest::newRow("a store that cannot be written") << true << true << true;
  }
  void closingTheTillHoldsTheOpenOrder() {
    QFETCH(bool, inAView);
    QFETCH(bool, ringUp);
    QFETCH(bool, refuseWrites);
    server_.on("GET", "/api/v1/health", FakeBackOffice::Response::json(200, {{"ok", true}}));
    server_.on("GET", "/api/v1/pos/catalog",
               FakeBackOffice::Response::json(200, {{"unchanged", true}}));
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootToSell()));
    QVERIFY(t->addOperation(Json{{"items", Json::array()}}, QStringLiteral("queued")));
    QWidget view;
    auto* app = new PosApp(t.store(), inAView ? &view : nullptr);
    QWidget* window = inAView ? &view : app;
    if (inAView) {
      auto* layout = new QVBoxLayout(&view);
      layout->addWidget(app);
    }
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* pos = qobject_cast<PosScreen*>(app->navigator()->home());
    QVERIFY(pos);
    QLineEdit* search = pos->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
    QTRY_VERIFY(search->hasFocus());
    if (ringUp) {
      QTest::keyClicks(search, "2001");
      QTest::keyClick(search, Qt::Key_Return);
      QTRY_COMPARE(pos->order().lines().size(), 1);
    }
    if (refuseWrites) t.failWritesAfter(0);

    const bool closed = window->close();
    QCOMPARE(closed, !refuseWrites);
    if (refuseWrites) {
      QVERIFY(window->isVisible());
      QCOMPARE(pos->order().lines().size(), 1);
      QTRY_VERIFY(ZtkSnack::current(app));
      QCOMPARE(ZtkSnack::current(app)->text(),
               QStringLiteral("The open order could not be held on this till, so the till stays "
                              "open."));
      t.failWritesAfter(-1);
      QVERIFY(window->close());
    }
    delete app;
    t.reopen();
    QCOMPARE(t->parkedSales().size(), ringUp ? 1 : 0);
    if (ringUp) {
      QCOMPARE(t->parkedSales()[0].lines.size(), 1);
      QCOMPARE(t->parkedSales()[0].lines[0].product.name, QStringLiteral("Hydrating Face Mist"));
    }
    // Nothing else changed: the session and the queued sale are as they were.
    QCOMPARE(t->token(), QStringLiteral("tok"));
    QCOMPARE(t->outbox().size(), 1);
  }

  void sessionChangeClosesPagesAndDialogs() {
    TempStore t;
    PosApp app(t.store());
    app.show();
    Navigator* nav = app.navigator();
    int closedPages = 0;
    QPointer<QWidget> page1 = new QLabel("one");
    QPointer<QWidget> page2 = new QLabel("two");
    nav->push(page1, [&] { ++closedPages; });
    nav->push(page2, [&] { ++closedPages; });
    QPointer<QDialog> tracked = new QDialog;
    nav->openDialog(tracked);
    QPointer<QDialog> own = new QDialog(&app);  // opened by a screen on its own
    own->show();
    QCOMPARE(nav->depth(), 3);
    QVERIFY(tracked->isVisible());
    // A notice of the old session, with its action.
    ZtkSnack* snack = ZtkSnack::show(page2, "Everything is already synced.", 60000, ZtkColors::ink,
                                     "Open", [] {});
    QVERIFY(snack && snack->actionButton()->isVisible());

    app._changed();
    QVERIFY(!ZtkSnack::current(&app));
    QVERIFY(!snack->actionButton()->isVisible());
    QCOMPARE(nav->depth(), 1);
    QCOMPARE(closedPages, 2);
    QCOMPARE(app.homeKey(), QStringLiteral("login-1"));
    QVERIFY(own->isHidden());
    QTRY_VERIFY(tracked.isNull());
    QTRY_VERIFY(page1.isNull() && page2.isNull());
  }

  void popClosesOnlyTheTopPage() {
    TempStore t;
    PosApp app(t.store());
    Navigator* nav = app.navigator();
    QStringList closed;
    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    nav->push(a, [&] { closed << "a"; });
    nav->push(b, [&] { closed << "b"; });
    QCOMPARE(nav->top(), b);
    nav->pop();
    QCOMPARE(closed, QStringList{"b"});
    QCOMPARE(nav->top(), a);
    nav->pop();
    nav->pop();  // never the home page
    QCOMPARE(nav->depth(), 1);
    QCOMPARE(closed, (QStringList{"b", "a"}));
  }
};

QTEST_MAIN(TestPosApp)
#include "tst_pos_app.moc"
