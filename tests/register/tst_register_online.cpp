// The register's connection as the cashier meets it, under the real root
// view: the first refresh, the pill and its menu, Ctrl+S and the sync button,
// the Sync entry, the offline switch with its dialogs, a catalogue update on
// screen, and a session the server no longer takes while the order, the
// payment page or its done dialog is open. The 20 s check is fired by hand.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "main/pos_app.h"
#include "screens/login_screen/login_screen.h"
#include "screens/pos_screen/catalog_panel.h"
#include "screens/pos_screen/connection_pill.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_grid.h"
#include "screens/pos_screen/register_connection.h"
#include "screens/status_screen/operation_list_view.h"
#include "screens/status_screen/status_screen.h"
#include "screens/tender_screen/done_dialog.h"
#include "screens/tender_screen/tender_screen.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/confirm.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/sliced_work.h"

struct PosScreenProbe {
  PosScreen* pos;
  void setOrder(const QList<CartLine>& lines) {
    pos->_order.restore(lines, 0);
    pos->_rebuildOrder();
  }
  RegisterConnection* connection() const { return pos->connection_; }
  std::shared_ptr<const BootData> boot() const { return pos->_boot; }
  const QList<Product>& products() const { return pos->_products; }
  QMenu* connectionMenu() { return pos->_connectionMenu(); }
  void toggleOffline() { pos->_toggleOffline(); }
  // A stored catalogue update is being prepared, not swapped in yet.
  bool preparing() const { return pos->incoming_ != nullptr; }
  void signOut(bool force) { pos->_signOut(force); }
};

using Response = FakeBackOffice::Response;

namespace {
Product product(qint64 id, const QString& name, qint64 price) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  return p;
}

CartLine line(qint64 id, const QString& name, qint64 qty, qint64 price) {
  CartLine l;
  l.product = product(id, name, price);
  l.qty = qty;
  l.unitPrice = price;
  return l;
}

BootData boot(const QStringList& permissions = {}, bool requireManager = false) {
  BootData b;
  b.staff.name = "Amina";
  b.permissions = permissions;
  b.location = Json{{"name", "Westlands"}};
  b.guardrails.offlineRequireManager = requireManager;
  b.catalogVersion = "v1";
  b.products = {product(1, "Serum", 500), product(2, "Mist", 300)};
  return b;
}

QStringList texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

// The till as it starts with a session: the root view over a store of its
// own, the register's 20 s check on a ticker fired by hand.
struct Till {
  TempStore store;
  std::unique_ptr<PosApp> app;
  ManualTicker* ticker = nullptr;

  explicit Till(const BootData& b = boot(), const QList<Json>& queued = {}) {
    RegisterConnection::setTickerFactoryForTests([this] {
      auto t = std::make_unique<ManualTicker>();
      ticker = t.get();
      return t;
    });
    if (!store->setToken(QStringLiteral("tok")) || !store->setBoot(b)) qFatal("store");
    for (int i = 0; i < queued.size(); ++i)
      if (!store->addOperation(queued[i], QStringLiteral("old-%1").arg(i))) qFatal("store");
    app = std::make_unique<PosApp>(store.store());
    app->resize(1280, 800);
  }
  ~Till() { RegisterConnection::setTickerFactoryForTests({}); }

  PosScreen* pos() const { return qobject_cast<PosScreen*>(app->navigator()->home()); }
  PosScreenProbe probe() const { return {pos()}; }
  Navigator* nav() const { return app->navigator(); }
  bool show() {
    app->show();
    return QTest::qWaitForWindowActive(app.get());
  }
  // Shown, and the first refresh over.
  bool ready() {
    return show() && QTest::qWaitFor([this] { return !snack().isEmpty() && !busy(); });
  }
  bool busy() const { return probe().connection()->_busy; }
  QString snack() const {
    ZtkSnack* s = ZtkSnack::current(app.get());
    return s ? s->text() : QString();
  }
  QLineEdit* edit() const {
    return pos()->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    return pos()->findChild<T*>(QString::fromLatin1(name));
  }
  ConnectionPill* pill() const { return find<ConnectionPill>("connectionPill"); }
  template <typename T>
  T* dialog() const {
    for (QDialog* d : nav()->openDialogs())
      if (auto* t = qobject_cast<T*>(d)) return t;
    return nullptr;
  }
  bool signedOut() const { return app->homeKey().startsWith(QStringLiteral("login-")); }
  LoginScreen* login() const { return qobject_cast<LoginScreen*>(app->navigator()->home()); }
};
}  // namespace

class TestRegisterOnline : public QObject {
  Q_OBJECT
  FakeBackOffice server_;
  QList<ConfirmRequest> confirms_;
  bool confirmAnswer_ = true;
  QList<ManagerApprovalRequest> approvals_;
  std::optional<ManagerApproval> approvalAnswer_;

  int count(const char* path) const {
    int n = 0;
    for (const FakeBackOffice::Request& r : server_.requests()) n += r.path() == path;
    return n;
  }
  QStringList paths() const {
    QStringList out;
    for (const FakeBackOffice::Request& r : server_.requests())
      out << QString::fromLatin1(r.method + ' ' + r.target);
    return out;
  }

 private Q_SLOTS:
  void initTestCase() {
    installZtkTheme();
    ApiClient::setOriginForTests(server_.origin());
    setConfirmAnswerForTests([this](const ConfirmRequest& q) {
      confirms_ << q;
      return confirmAnswer_;
    });
    setApprovalAnswerForTests([this](const ManagerApprovalRequest& r) {
      approvals_ << r;
      return approvalAnswer_;
    });
  }
  void cleanupTestCase() {
    setConfirmAnswerForTests({});
    setApprovalAnswerForTests({});
    ApiClient::setOriginForTests({});
  }
  void init() {
    server_.clearRequests();
    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    server_.on("GET", "/api/v1/pos/catalog", Response::json(200, {{"unchanged", true}}));
    server_.on("POST", "/api/v1/pos/sync", Response::json(200, {{"results", Json::array()}}));
    server_.on("POST", "/api/v1/pos/auth/logout", Response::json(200, Json::object()));
    confirms_.clear();
    confirmAnswer_ = true;
    approvals_.clear();
    approvalAnswer_.reset();
  }

  // Once first drawn the register refreshes: health, catalogue, queue, with
  // the sync button busy meanwhile and the result as its notice.
  void theFirstRefresh() {
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 100;
    server_.on("GET", "/api/v1/health", slow);
    server_.on(
        "POST", "/api/v1/pos/sync",
        Response::json(
            200, {{"results", Json::array({{{"client_id", "old-0"}, {"status", "applied"}}})}}));
    Till till(boot(), {Json{{"total", 500}}});
    QVERIFY(till.show());
    auto* sync = till.find<ZtkButton>("syncButton");
    QTRY_VERIFY(till.busy());
    QVERIFY(!sync->isEnabled());
    QCOMPARE(till.pill()->queuedText(), QStringLiteral("· 1 queued"));
    QTRY_COMPARE(till.snack(), QStringLiteral("Synced 1 sale(s)."));
    QVERIFY(!till.busy());
    QVERIFY(sync->isEnabled());
    QCOMPARE(paths(), (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1",
                                   "POST /api/v1/pos/sync"}));
    QCOMPARE(till.pill()->label(), QStringLiteral("Online"));
    QCOMPARE(till.pill()->queuedText(), QString());
    QCOMPARE(till.find<QLabel>("statusOutbox")->text(), QStringLiteral("All sales synced"));
  }

  // Ctrl+S, the sync button and "Sync now" each refresh, never while one a
  // person started still runs.
  void refreshByHand_data() {
    QTest::addColumn<int>("how");  // 0 Ctrl+S, 1 sync button, 2 "Sync now"
    QTest::newRow("Ctrl+S") << 0;
    QTest::newRow("sync button") << 1;
    QTest::newRow("Sync now") << 2;
  }
  void refreshByHand() {
    QFETCH(int, how);
    Till till;
    QVERIFY(till.ready());
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 100;
    server_.on("GET", "/api/v1/health", slow);
    server_.clearRequests();
    auto start = [&] {
      if (how == 0) QTest::keyClick(till.edit(), Qt::Key_S, Qt::ControlModifier);
      if (how == 1) QTest::mouseClick(till.find<ZtkButton>("syncButton"), Qt::LeftButton);
      if (how == 2) {
        QMenu* menu = till.probe().connectionMenu();
        menu->actions().at(0)->trigger();
        delete menu;
      }
    };
    start();
    QVERIFY(till.busy());
    start();  // while it runs: nothing more
    QTRY_VERIFY(!till.busy());
    QCOMPARE(till.snack(), QStringLiteral("Already up to date."));
    QCOMPARE(count("/api/v1/health"), 1);
    QCOMPARE(count("/api/v1/pos/catalog"), 1);
  }

  // The pill's menu and the Sync entry: sync, then the queue.
  void theSyncEntry() {
    Till till;
    QVERIFY(till.ready());
    QVERIFY(till.store->addOperation(Json{{"total", 500}}, "late"));
    QMenu* menu = till.probe().connectionMenu();
    QCOMPARE(texts(menu), (QStringList{"Sync now", "Sync status (1 queued)", "Work offline"}));
    delete menu;
    server_.on("POST", "/api/v1/pos/sync",
               Response::json(200, {{"results", Json::array({{{"client_id", "late"},
                                                              {"status", "rejected"},
                                                              {"error", "Stock changed"}}})}}));
    server_.clearRequests();
    QTest::mouseClick(till.find("railSync"), Qt::LeftButton);
    QVERIFY(till.busy());
    QCOMPARE(till.nav()->depth(), 1);
    QTRY_COMPARE(till.nav()->top()->objectName(), QStringLiteral("statusScreen"));
    // The register's own sync went before the page opened.
    QCOMPARE(paths().value(0), QStringLiteral("POST /api/v1/pos/sync"));
    QCOMPARE(till.store->outbox()[0].status, QStringLiteral("conflict"));
    QVERIFY(!till.busy());
  }

  // The sync status page's quiet refresh: the page's message comes once the
  // refresh (catalogue included) has ended.
  void theStatusPageWaitsForTheQuietRefresh() {
    Till till;
    QVERIFY(till.ready());
    Response slow = Response::json(200, {{"unchanged", true}});
    slow.headDelayMs = 150;
    server_.on("GET", "/api/v1/pos/catalog", slow);
    server_.clearRequests();
    QMenu* menu = till.probe().connectionMenu();
    menu->actions().at(1)->trigger();
    delete menu;
    auto* page = qobject_cast<StatusScreen*>(till.nav()->top());
    QVERIFY(page);
    QTRY_VERIFY(count("/api/v1/pos/catalog") == 1);
    QVERIFY(page->state().syncing());
    QTRY_VERIFY(!page->state().syncing());
    QCOMPARE(till.snack(), QStringLiteral("Everything is already synced."));
    // The page's sync, then the register's quiet refresh.
    QCOMPARE(paths(), (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1"}));
  }

  // A changed catalogue is on sale at once: grid, search and version.
  void aCatalogueUpdateOnScreen() {
    Till till;
    QVERIFY(till.ready());
    auto* catalog = till.pos()->findChild<CatalogPanel*>();
    QCOMPARE(catalog->countText(), QStringLiteral("2 products"));
    std::weak_ptr<const BootData> old = till.probe().boot();
    server_.on(
        "GET", "/api/v1/pos/catalog",
        Response::json(200, {{"catalog_version", "v2"},
                             {"products", Json::array({product(7, "Balm", 900).toJson(),
                                                       product(8, "Toner", 650).toJson(),
                                                       product(9, "Oil", 1200).toJson()})}}));
    QTest::keyClick(till.edit(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!till.busy());
    QCOMPARE(till.probe().boot()->catalogVersion, QStringLiteral("v2"));
    QCOMPARE(till.probe().products().size(), 3);
    QCOMPARE(till.store->boot()->catalogVersion, QStringLiteral("v2"));
    QCOMPARE(catalog->countText(), QStringLiteral("3 products"));
    QCOMPARE(till.probe().boot()->staff.name, QStringLiteral("Amina"));
    // The old bundle is let go after the update, not during it.
    QTRY_VERIFY(old.expired());
    till.edit()->setText("tone");
    QCOMPARE(catalog->countText(), QStringLiteral("1 product"));
  }

  // A refresh that brings new stock for the same products shows it: the
  // tiles are drawn afresh, not taken from those of the old catalogue.
  void aStockChangeOnScreen() {
    BootData b = boot();
    b.products[0].trackStock = true;
    b.products[0].stock = 59;
    Till till(b);
    QVERIFY(till.ready());
    auto* catalog = till.pos()->findChild<CatalogPanel*>();
    auto tile = [catalog] {
      const QRect r = catalog->grid()->visualRect(catalog->gridModel()->index(0));
      return catalog->grid()->viewport()->grab(r).toImage();
    };
    const QImage before = tile();
    auto refreshWith = [&](const char* version, qint64 stock) {
      Product serum = b.products[0];
      serum.stock = stock;
      server_.on("GET", "/api/v1/pos/catalog",
                 Response::json(
                     200, {{"catalog_version", version},
                           {"products", Json::array({serum.toJson(), b.products[1].toJson()})}}));
      QTest::keyClick(till.edit(), Qt::Key_S, Qt::ControlModifier);
      QTRY_COMPARE(till.probe().boot()->catalogVersion, QString::fromLatin1(version));
      QTRY_VERIFY(!till.busy());
    };
    refreshWith("v2", 56);  // three sold elsewhere
    QCOMPARE(till.probe().products()[0].stock, 56);
    const QImage after = tile();
    QVERIFY(after != before);
    // The same stock again draws the same tile: the change above is the stock.
    refreshWith("v3", 56);
    QCOMPARE(tile(), after);
  }

  // While a changed catalogue is being prepared, the catalogue on screen
  // keeps answering searches and scans; once swapped in, the text typed
  // meanwhile filters the new one and a scan finds the new one's product.
  void searchesAndScansWhileACatalogueIsPrepared() {
    BootData b = boot();
    b.products[0].barcodes = {Barcode{"C-100", "ean13"}};  // Serum
    Till till(b);
    QVERIFY(till.ready());
    Product balm = product(7, "Balm", 900);
    balm.barcodes = {Barcode{"C-100", "ean13"}};
    Json list = Json::array({balm.toJson()});
    for (int i = 0; i < 2000; ++i)
      list.push_back(product(100 + i, QStringLiteral("Filler %1").arg(i), 10).toJson());
    server_.on("GET", "/api/v1/pos/catalog",
               Response::json(200, {{"catalog_version", "v2"}, {"products", list}}));
    SlicedWork::setOneStepPerSliceForTests(true);
    auto* catalog = till.pos()->findChild<CatalogPanel*>();
    bool preparing = false, busy = false, acted = false;
    QString version, countWhileTyped;
    QStringList lines;
    const auto names = [&] {
      QStringList out;
      for (const CartLine& l : till.pos()->order().lines()) out << l.product.name;
      return out;
    };
    QObject::connect(till.probe().connection(), &RegisterConnection::catalogueReplaced, till.pos(),
                     [&] {
                       // A later turn: the new catalogue's index is being prepared.
                       QTimer::singleShot(0, till.pos(), [&] {
                         preparing = till.probe().preparing();
                         busy = till.busy();
                         version = till.probe().boot()->catalogVersion;
                         QTest::keyClicks(till.edit(), "C-100");
                         QTest::keyClick(till.edit(), Qt::Key_Return);
                         QTest::keyClicks(till.edit(), "balm");
                         countWhileTyped = catalog->countText();
                         lines = names();
                         acted = true;
                       });
                     });
    QTest::keyClick(till.edit(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(acted);
    QVERIFY(preparing);
    QVERIFY(busy);  // the refresh ends once the new catalogue is on sale
    QCOMPARE(version, QStringLiteral("v1"));
    QCOMPARE(lines, QStringList{"Serum"});
    QCOMPARE(countWhileTyped, QStringLiteral("0 products"));

    QTRY_COMPARE(till.probe().boot()->catalogVersion, QStringLiteral("v2"));
    SlicedWork::setOneStepPerSliceForTests(false);
    QVERIFY(!till.probe().preparing());
    QCOMPARE(till.edit()->text(), QStringLiteral("balm"));
    QCOMPARE(catalog->countText(), QStringLiteral("1 product"));
    QCOMPARE(till.probe().products().size(), 2001);
    QTRY_VERIFY(!till.busy());
    till.edit()->clear();
    QTest::keyClicks(till.edit(), "C-100");
    QTest::keyClick(till.edit(), Qt::Key_Return);
    QCOMPARE(names(), (QStringList{"Serum", "Balm"}));
  }

  // Signed out while a new catalogue is being prepared: the register closes
  // without swapping it in, and the session stays cleared.
  void signedOutWhileACatalogueIsPrepared() {
    Till till;
    QVERIFY(till.ready());
    Json list = Json::array();
    for (int i = 0; i < 2000; ++i)
      list.push_back(product(100 + i, QStringLiteral("Filler %1").arg(i), 10).toJson());
    server_.on("GET", "/api/v1/pos/catalog",
               Response::json(200, {{"catalog_version", "v2"}, {"products", list}}));
    SlicedWork::setOneStepPerSliceForTests(true);
    bool preparing = false;
    QObject::connect(till.probe().connection(), &RegisterConnection::catalogueReplaced, till.pos(),
                     [&] {
                       QTimer::singleShot(0, till.pos(), [&] {
                         preparing = till.probe().preparing();
                         till.probe().signOut(true);
                       });
                     });
    QTest::keyClick(till.edit(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(till.signedOut());
    QTest::qWait(100);
    SlicedWork::setOneStepPerSliceForTests(false);
    QVERIFY(preparing);
    QVERIFY(till.signedOut());
    QVERIFY(!till.store->boot());
    QVERIFY(!till.store->token());
  }

  // Going offline: a confirmation or a manager's approval, as the branch
  // and the staff member's rights say.
  void goingOffline_data() {
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("requireManager");
    QTest::addColumn<bool>("approval");  // a manager is asked (else a confirmation)
    QTest::addColumn<bool>("yes");       // the answer
    QTest::newRow("permission, confirmed") << QStringList{"offline"} << true << false << true;
    QTest::newRow("permission, cancelled") << QStringList{"offline"} << true << false << false;
    QTest::newRow("branch without manager rule") << QStringList{} << false << false << true;
    QTest::newRow("manager approves") << QStringList{} << true << true << true;
    QTest::newRow("approval cancelled") << QStringList{} << true << true << false;
  }
  void goingOffline() {
    QFETCH(QStringList, permissions);
    QFETCH(bool, requireManager);
    QFETCH(bool, approval);
    QFETCH(bool, yes);
    confirmAnswer_ = yes;
    if (yes) approvalAnswer_ = ManagerApproval{4, "Wanjiru", QStringLiteral("apt")};
    Till till(boot(permissions, requireManager));
    QVERIFY(till.ready());
    server_.clearRequests();
    QMenu* menu = till.probe().connectionMenu();
    QCOMPARE(texts(menu).last(), QStringLiteral("Work offline"));
    menu->actions().last()->trigger();
    delete menu;
    QTRY_COMPARE(confirms_.size() + approvals_.size(), 1);
    if (approval) {
      QCOMPARE(approvals_[0].permission, QStringLiteral("offline"));
      QCOMPARE(approvals_[0].ref, QString());
      QCOMPARE(approvals_[0].title, QStringLiteral("Work offline"));
      QCOMPARE(approvals_[0].message,
               QStringLiteral("Sales will be saved on this till and synced when you go back "
                              "online. A manager must approve."));
      QCOMPARE(approvals_[0].api, till.pos()->findChild<ApiClient*>());
    } else {
      QCOMPARE(confirms_[0].title, QStringLiteral("Work offline?"));
      QCOMPARE(confirms_[0].message,
               QStringLiteral("Sales will be saved on this till and synced when you go back "
                              "online. Do not clear the app data while sales are queued."));
      QCOMPARE(confirms_[0].confirmLabel, QStringLiteral("Work offline"));
    }
    QTRY_COMPARE(till.store->offline(), yes);
    QTest::qWait(20);
    QCOMPARE(till.store->offline(), yes);
    QCOMPARE(till.store->text(QStringLiteral("offline_since")).has_value(), yes);
    QCOMPARE(till.pill()->label(), yes ? QStringLiteral("Offline mode") : QStringLiteral("Online"));
    QCOMPARE(server_.requests().size(), 0);
    QTRY_VERIFY(till.edit()->hasFocus());
  }

  // Going back online asks nothing and refreshes at once, catalogue
  // included.
  void goingBackOnline() {
    Till till;
    QVERIFY(till.store->setOffline(true));
    QVERIFY(till.ready());
    // Offline mode: the first refresh did not ask for the catalogue.
    QCOMPARE(count("/api/v1/pos/catalog"), 0);
    server_.on(
        "GET", "/api/v1/pos/catalog",
        Response::json(200, {{"catalog_version", "v2"},
                             {"products", Json::array({product(7, "Balm", 900).toJson()})}}));
    server_.clearRequests();
    QMenu* menu = till.probe().connectionMenu();
    QCOMPARE(texts(menu).last(), QStringLiteral("Go back online"));
    menu->actions().last()->trigger();
    delete menu;
    QVERIFY(!till.store->offline());
    QVERIFY(till.busy());
    QTRY_VERIFY(!till.busy());
    QCOMPARE(confirms_.size() + approvals_.size(), 0);
    QCOMPARE(paths(), (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1"}));
    QCOMPARE(till.probe().products().size(), 1);
    QCOMPARE(till.pill()->label(), QStringLiteral("Online"));
  }

  // The first check after a failed one says the server is back; the pill
  // follows each check.
  void theCheckOnScreen() {
    Till till;
    QVERIFY(till.ready());
    server_.on("GET", "/api/v1/health", Response::lost());
    till.ticker->fire();
    QTRY_COMPARE(till.pill()->label(), QStringLiteral("No connection"));
    QVERIFY(till.pos()->_offlineNow());
    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
    till.ticker->fire();
    QTRY_COMPARE(till.pill()->label(), QStringLiteral("Online"));
    QCOMPARE(till.snack(), QStringLiteral("Back online — syncing queued sales."));
  }

  // A 401 from the catalogue in the first refresh: the open order is held,
  // the session goes, queued sales stay, the sign-in screen shows, and
  // nothing more is sent (no sync, no sign-out call).
  void expiredInTheFirstRefresh() {
    Response slow = Response::json(200, {{"ok", true}});
    slow.headDelayMs = 100;
    server_.on("GET", "/api/v1/health", slow);
    server_.on("GET", "/api/v1/pos/catalog", Response::json(401, {{"error", "Expired"}}));
    Till till(boot(), {Json{{"total", 500}}});
    QVERIFY(till.show());
    QPointer<PosScreen> pos = till.pos();
    till.probe().setOrder({line(1, "Serum", 2, 500)});
    QTRY_VERIFY(till.signedOut());
    QVERIFY(!till.store->token());
    QVERIFY(!till.store->boot());
    QCOMPARE(till.store->parkedSales().size(), 1);
    QCOMPARE(till.store->parkedSales()[0].lines.size(), 1);
    QCOMPARE(till.store->outbox().size(), 1);
    QCOMPARE(till.store->outbox()[0].status, QStringLiteral("pending"));
    QTest::qWait(50);
    QCOMPARE(paths(), (QStringList{"GET /api/v1/health", "GET /api/v1/pos/catalog?since=v1"}));
    QTRY_VERIFY(pos.isNull());
  }

  // A 401 from the check's quiet sync while the payment page is open, or
  // while the done dialog of the sale it queued is open. The root closes
  // page and dialog with the register. An order not yet paid is held; the
  // lines of the queued sale are spent and never held as well, or the
  // customer could pay twice.
  void expiredWhilePaying_data() {
    QTest::addColumn<bool>("paid");
    QTest::newRow("payment page open") << false;
    QTest::newRow("done dialog open") << true;
  }
  void expiredWhilePaying() {
    QFETCH(bool, paid);
    Till till;
    QVERIFY(till.ready());
    till.probe().setOrder({line(1, "Serum", 2, 500)});
    QTest::keyClick(till.edit(), Qt::Key_F12);
    auto* page = qobject_cast<TenderScreen*>(till.nav()->top());
    QVERIFY(page);
    QPointer<TenderScreen> pageAlive = page;
    server_.on("POST", "/api/v1/pos/sync", Response::json(401, {{"error", "Expired"}}));
    QString queued;
    if (paid) {
      // M-Pesa waits for verification: the done dialog. The sale's own send
      // meets the 401 and leaves it queued.
      page->_addMethod("mpesa_manual");
      QTest::keyClicks(page->findChild<ZtkTextField*>("referenceField")->lineEdit(), "SKL4ABC123");
      page->_complete();
      QTRY_VERIFY(till.dialog<DoneDialog>());
      QCOMPARE(till.store->outbox().size(), 1);
      queued = till.store->outbox()[0].clientId;
    } else {
      // A sale queued earlier, still waiting.
      QVERIFY(till.store->addOperation(Json{{"total", 700}}, "earlier"));
      queued = "earlier";
    }
    QVERIFY(!till.signedOut());
    server_.clearRequests();
    till.ticker->fire();
    QTRY_VERIFY(till.signedOut());
    QCOMPARE(till.nav()->depth(), 1);
    QVERIFY(till.nav()->openDialogs().isEmpty());
    QTRY_VERIFY(pageAlive.isNull());
    QCOMPARE(till.store->parkedSales().size(), paid ? 0 : 1);
    if (!paid) QCOMPARE(till.store->parkedSales()[0].lines[0].qty, 2);
    // The sign-in screen tells where the sale went: held, or recorded under
    // the number its receipt shows.
    QCOMPARE(till.login()->notice(),
             paid ? "Sale " + queued.left(8).toUpper() +
                        " of KES 1,000 was recorded on this till and will be sent after you sign "
                        "in. Do not ring it up again."
                  : QStringLiteral("Sale held. Resume it from Held sales (F9)."));
    QCOMPARE(till.store->outbox().size(), 1);
    QCOMPARE(till.store->outbox()[0].clientId, queued);
    QVERIFY(!till.store->token());
    QTest::qWait(30);
    QCOMPARE(paths(), (QStringList{"GET /api/v1/health", "POST /api/v1/pos/sync"}));
  }

  // The server ends the session while the payment page sends the sale it
  // has just recorded (the cashier sees only its progress circle), or while
  // the done dialog shows a sale the server has taken. The sign-in screen
  // says the sale was recorded, with its number and total, so that it is
  // not rung up again and charged twice; it is not held as well.
  void aSaleRecordedAsTheSessionEndsIsShownAsRecorded_data() {
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("earlier");  // a sale queued before this one
    QTest::newRow("its send under way") << false << false;
    // The notice names the sale being sent, not the first one queued.
    QTest::newRow("its send under way, an earlier sale queued") << false << true;
    QTest::newRow("taken, done dialog open") << true << false;
  }
  void aSaleRecordedAsTheSessionEndsIsShownAsRecorded() {
    QFETCH(bool, taken);
    QFETCH(bool, earlier);
    Till till(boot(), earlier ? QList<Json>{Json{{"total", 700}}} : QList<Json>{});
    QVERIFY(till.ready());
    till.probe().setOrder({line(1, "Serum", 2, 500), line(2, "Mist", 1, 300)});
    QTest::keyClick(till.edit(), Qt::Key_F12);
    auto* page = qobject_cast<TenderScreen*>(till.nav()->top());
    QVERIFY(page);
    server_.clearRequests();
    QString ref;
    if (taken) {
      // The server takes it and numbers it.
      server_.on("POST", "/api/v1/pos/sync",
                 Response::json(
                     200, {{"results", Json::array({{{"client_id", "x"},
                                                     {"status", "applied"},
                                                     {"result", {{"sale_no", "WL-000042"}}}}})}}));
      // M-Pesa waits for verification: the done dialog shows the number.
      page->_addMethod("mpesa_manual");
      QTest::keyClicks(page->findChild<ZtkTextField*>("referenceField")->lineEdit(), "SKL4ABC123");
      page->_complete();
      QTRY_VERIFY(till.dialog<DoneDialog>());
      QVERIFY(till.store->outbox().isEmpty());
      // A sale queued earlier goes with the next check.
      QVERIFY(till.store->addOperation(Json{{"total", 700}}, "earlier"));
    } else {
      // The sale's own send: slow, the page shows its progress circle.
      Response slow = Response::json(200, {{"results", Json::array()}});
      slow.headDelayMs = 5000;
      server_.on("POST", "/api/v1/pos/sync", slow);
      page->_complete();
      QTRY_COMPARE(count("/api/v1/pos/sync"), 1);
      QVERIFY(page->state().busy());
      QCOMPARE(till.store->outbox().size(), earlier ? 2 : 1);
      ref = till.store->outbox().last().clientId;
      if (earlier) QCOMPARE(till.store->outbox()[0].clientId, QStringLiteral("old-0"));
    }
    // The register's 20 s check sends the queue and hears 401.
    server_.on("POST", "/api/v1/pos/sync", Response::json(401, {{"error", "Expired"}}));
    till.ticker->fire();
    QTRY_VERIFY(till.signedOut());
    QCOMPARE(till.nav()->depth(), 1);
    QVERIFY(!ZtkSnack::current(till.app.get()));
    QVERIFY(till.store->parkedSales().isEmpty());
    if (taken) {
      QCOMPARE(
          till.login()->notice(),
          QStringLiteral("Sale WL-000042 of KES 1,300 was recorded. Do not ring it up again."));
      QCOMPARE(till.store->outbox().size(), 1);
      QCOMPARE(till.store->outbox()[0].clientId, QStringLiteral("earlier"));
    } else {
      QCOMPARE(till.login()->notice(),
               "Sale " + ref.left(8).toUpper() +
                   " of KES 1,300 was recorded on this till and will be sent after you sign in. "
                   "Do not ring it up again.");
      QCOMPARE(till.store->outbox().size(), earlier ? 2 : 1);
      QCOMPARE(till.store->outbox().last().clientId, ref);
    }
  }

  // The three forms of that notice: queued on the till (under the number
  // its receipt shows), taken by the server under its number, and taken
  // while its receipt was still being made (printing), number unknown.
  void recordedSaleNoticeForms_data() {
    QTest::addColumn<QString>("saleNo");  // "" none
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("notice");
    QTest::newRow("queued") << "1A2B3C4D" << true
                            << "Sale 1A2B3C4D of KES 12,500 was recorded on this till and will be "
                               "sent after you sign in. Do not ring it up again.";
    QTest::newRow("taken") << "WL-000042" << false
                           << "Sale WL-000042 of KES 12,500 was recorded. Do not ring it up again.";
    QTest::newRow("taken, number not known yet")
        << "" << false << "The sale of KES 12,500 was recorded. Do not ring it up again.";
  }
  void recordedSaleNoticeForms() {
    QFETCH(QString, saleNo);
    QFETCH(bool, queued);
    QFETCH(QString, notice);
    QCOMPARE(PosScreen::recordedSaleNotice(
                 saleNo.isEmpty() ? std::nullopt : std::optional<QString>(saleNo), 12500, queued),
             notice);
  }

  // A notice of the sync status page ("Everything is already synced.") is
  // gone once a Retry's sync meets 401 and the till signs out: the sign-in
  // screen shows nothing of the old session, and the page's sign-out says
  // nothing either.
  void theStatusPageNoticeEndsWithTheSession() {
    Till till;
    QVERIFY(till.ready());
    for (const char* id : {"c1", "c2"}) {
      QVERIFY(till.store->addOperation(Json{{"total", 500}}, id));
      QVERIFY(till.store->updateOperation(id, QStringLiteral("Stock changed")));
    }
    QMenu* menu = till.probe().connectionMenu();
    menu->actions().at(1)->trigger();
    delete menu;
    auto* page = qobject_cast<StatusScreen*>(till.nav()->top());
    QVERIFY(page);
    QTRY_COMPARE(till.snack(), QStringLiteral("Everything is already synced."));
    QTRY_VERIFY(!page->state().syncing());
    server_.on("POST", "/api/v1/pos/sync", Response::json(401, {{"error", "Expired"}}));
    const QRect retry = page->operationList()->retryRect(0);
    QVERIFY(!retry.isEmpty());
    QTest::mouseClick(page->operationList()->viewport(), Qt::LeftButton, {}, retry.center());
    QTRY_VERIFY(till.signedOut());
    QCOMPARE(till.snack(), QString());
    QCOMPARE(till.login()->notice(), QString());
    QCOMPARE(till.store->pendingCount(), 1);
    QCOMPARE(till.store->conflictCount(), 1);
  }

  // Signing out by hand waits for the server's sign-out (up to 20 s): the
  // register says meanwhile that it is signing out, over a screen that
  // takes nothing, and the held order's notice reaches the sign-in screen.
  void signingOutByHandShowsItIsSigningOut() {
    Till till;
    QVERIFY(till.ready());
    till.probe().setOrder({line(1, "Serum", 1, 500)});
    Response slow = Response::json(200, Json::object());
    slow.headDelayMs = 1500;
    server_.on("POST", "/api/v1/pos/auth/logout", slow);
    QVERIFY(!till.find("signingOutCover"));
    QTest::mouseClick(till.find("railSignOut"), Qt::LeftButton);
    QTRY_COMPARE(count("/api/v1/pos/auth/logout"), 1);
    QVERIFY(!till.signedOut());
    auto* cover = till.find("signingOutCover");
    QVERIFY(cover && cover->isVisible());
    QCOMPARE(cover->accessibleName(), QStringLiteral("Signing out…"));
    QCOMPARE(cover->geometry(), till.pos()->rect());
    // On top of everything the register shows, which takes nothing now.
    const QPoint middle = till.pos()->rect().center();
    QWidget* under = till.pos()->childAt(middle);
    QVERIFY(under == cover || cover->isAncestorOf(under));
    QVERIFY(!till.pos()->isEnabled());
    QCOMPARE(till.snack(), QStringLiteral("Sale held. Resume it from Held sales (F9)."));
    QTRY_VERIFY(till.signedOut());
    QCOMPARE(till.login()->notice(), QStringLiteral("Sale held. Resume it from Held sales (F9)."));
    QCOMPARE(till.store->parkedSales().size(), 1);
  }

  // Signing out by hand: the server is told, the session goes, nothing of
  // the till's own does.
  void signingOutByHand() {
    Till till(boot(), {});
    ParkedSale held;
    held.id = "h1";
    held.lines = {line(1, "Serum", 1, 500)};
    QVERIFY(till.store->parkSale(held));
    held.id = "h2";
    QVERIFY(till.store->parkSale(held));
    QVERIFY(till.ready());
    QVERIFY(till.store->setOffline(true));
    server_.clearRequests();
    QTest::mouseClick(till.find("railSignOut"), Qt::LeftButton);
    QTRY_VERIFY(till.signedOut());
    QCOMPARE(confirms_.size(), 1);
    QCOMPARE(confirms_[0].message, QStringLiteral("2 held sale(s) stay on this till."));
    QCOMPARE(paths(), QStringList{"POST /api/v1/pos/auth/logout"});
    QVERIFY(!till.store->token());
    QVERIFY(!till.store->offline());
    QCOMPARE(till.store->parkedSales().size(), 2);
  }
};

QTEST_MAIN(TestRegisterOnline)
#include "tst_register_online.moc"
