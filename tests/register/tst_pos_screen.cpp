/*
 * Runs the whole register screen in a real window against a fake back office and a temporary
 * store, and checks what a cashier would see: layout, banner, rail, menus, status bar, shortcuts,
 * focus and signing out. A test first fills a TempStore, then builds a Register over it, which
 * puts the screen into a navigator and shows it. PosScreenProbe reaches past the widgets to set or
 * read private state, and a state set that way shows only after a rebuild. The refresh that starts
 * with the screen runs alongside the test, so tests whose checks its replies could disturb call
 * settle() first. The fake server is shared by the tests, while the store and the window are new
 * in each.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "icons/icons.h"
#include "screens/pos_screen/connection_pill.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_grid.h"
#include "screens/pos_screen/rail_item.h"
#include "screens/pos_screen/register_connection.h"
#include "screens/sales_screen/sales_screen.h"
#include "support/api_wait.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/colors.h"
#include "theme/theme.h"
#include "ui/confirm.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/clock.h"

// Reaches into the register's state where no widget shows it yet.
struct PosScreenProbe {
  // A plain pointer copied out of the Register's QPointer, so it does not turn null when the
  // screen is deleted. A probe must not be used after another home page has replaced the register.
  PosScreen* pos;
  // Gives the live order for changing in place. Nothing is redrawn by that, unlike setLines() and
  // select(), which rebuild the order's widgets themselves.
  SaleOrder& order() { return pos->_order; }
  const QList<CartLine>& lines() const { return pos->_order.lines(); }
  std::optional<int> selected() const { return pos->_order.selected(); }
  // Puts an order in place as a resumed sale would, then shows it.
  void setLines(const QList<CartLine>& lines) {
    pos->_order.restore(lines, 0);
    pos->_rebuildOrder();
  }
  // The index counts from 0, so select(2) on three lines picks the last one.
  void select(int index) {
    pos->_order.select(index);
    pos->_rebuildOrder();
  }
  // On the narrow layout 0 is the products tab and 1 the order tab.
  int tab() const { return pos->_tab; }
  // A reference, so a test can set the flag without a failed request. A connection check that ends
  // later could set it again, so settle() comes before writing it, and rebuild() after it to bring
  // the change to the widgets.
  bool& online() { return pos->connection_->_online; }
  QString saleRef() const { return pos->_saleRef; }
  ApiClient* api() const { return pos->api; }
  RegisterConnection* connection() const { return pos->connection_; }
  QTimer* clockTimer() const { return pos->_clockTimer; }
  // Hands over the menu without opening it, so that a test can read its entries and trigger them
  // directly instead of clicking through a popup.
  QMenu* moreMenu() { return pos->_moreMenu(); }
  QMenu* connectionMenu() { return pos->_connectionMenu(); }
  // Does the clock's step at once. Waiting for the timer itself would take up to 15 seconds.
  void tick() { pos->_tick(); }
  std::optional<ManagerApproval>& approval() { return pos->_approval; }
  qint64 orderDiscount() const { return pos->_order.orderDiscount(); }
  QString& customerName() { return pos->_customerName; }
  PadMode mode() const { return pos->_order.mode(); }
  void resetSale() { pos->_resetSale(); }
  // Redraws the screen as a whole, where setLines() and select() redraw just the order. Tests call
  // it after changing the store or the connection flag behind the screen's back.
  void rebuild() { pos->_rebuild(); }
};

using Response = FakeBackOffice::Response;

namespace {
// Leaves the product list empty and sets only the names the rail and status bar show. An empty
// permission list stands for staff with no extra rights, and "*" for all rights.
BootData bootWith(const QStringList& permissions) {
  BootData b;
  b.staff.name = "Amina Wanjiru";
  b.staff.roleLabel = "Cashier";
  b.permissions = permissions;
  b.location = Json{{"name", "Westlands"}};
  b.receipt.businessName = "Glow Beauty";
  return b;
}

// `b` with `count` products, more than a window's grid shows at once.
BootData withProducts(BootData b, int count) {
  // `b` is a copy, so the caller's data stays as it was. Ids start at 1 and match the number in
  // the name; with a count of 80 the last product is "Product 80" at a price of 8000.
  for (int i = 1; i <= count; ++i) {
    Product p;
    p.id = i;
    p.name = QStringLiteral("Product %1").arg(i);
    p.price = 100 * i;
    b.products.append(p);
  }
  return b;
}

// Product price and unit price are the same, so a line comes to qty × price: line(1, 2, 500) adds
// 1000 to the order.
CartLine line(qint64 id, qint64 qty, qint64 price) {
  CartLine l;
  l.product.id = id;
  l.product.name = QStringLiteral("Product %1").arg(id);
  l.product.price = price;
  l.qty = qty;
  l.unitPrice = price;
  return l;
}

// The register as the root shows it: the home page of a navigator.
struct Register {
  // Owns the rest through Qt's parent chain: destroying the window destroys the navigator and the
  // pages in it. That is why `nav` and `pos` are not deleted here.
  QWidget window;
  Navigator* nav;
  // The navigator deletes the screen when another home page takes its place, and the QPointer then
  // turns null, which lets a test see that the screen has gone.
  QPointer<PosScreen> pos;
  // Counts the calls of the callback given to the screen, which runs when a sign-out has gone
  // through.
  int sessionChanges = 0;

  // The screen keeps working with the store while it lives, so a test declares its TempStore
  // before the Register; locals are destroyed in reverse order, and the store then goes last. The
  // default width gives the wide layout; tests of the narrow one pass 800.
  explicit Register(PosStore& store, int width = 1280, int height = 800) {
    auto* layout = new QVBoxLayout(&window);
    // Without margins the screen is exactly as wide as the window, which the tests at 999 and 1000
    // pixels depend on.
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    pos = new PosScreen(store, [this] { ++sessionChanges; });
    nav->setHome(pos);
    // Sized before it is shown, so the first layout chosen is already the one for the width asked
    // for.
    window.resize(width, height);
    window.show();
  }
  PosScreenProbe probe() { return {pos}; }
  template <typename T>
  T* find(const char* name) const {
    // Searches all descendants and needs both the name and the type to fit; otherwise the result
    // is nullptr. The screen must still exist.
    return pos->findChild<T*>(QString::fromLatin1(name));
  }
  ZtkTextField* search() const { return find<ZtkTextField>("searchField"); }
  QLineEdit* searchEdit() const { return search()->lineEdit(); }
  RailItem* rail(const char* name) const { return find<RailItem>(name); }
  QWidget* rail() const { return find<QWidget>("rail"); }
  // The banner in the layout shown, or nullptr.
  InlineAlert* banner() const {
    // The two layouts have a banner slot each, so the one to search depends on the layout in use
    // now, not on the one the window opened with.
    QWidget* slot = find<QWidget>(pos->wideLayout() ? "wideBannerSlot" : "narrowBannerSlot");
    // isVisibleTo() asks whether the alert itself is hidden within its slot, whatever the state of
    // the window around it. An alert that is still a child but hidden therefore does not count as
    // a banner.
    for (auto* alert : slot->findChildren<InlineAlert*>("attentionBanner"))
      if (alert->isVisibleTo(slot)) return alert;
    return nullptr;
  }
  QString topName() const { return nav->top() ? nav->top()->objectName() : QString(); }
  // The refresh the register runs when first shown has ended (with its
  // notice), so that its replies no longer change what a test looks at.
  bool settle() {
    // Needs both conditions: `_busy` alone cannot tell a refresh that has ended from one that has
    // not begun, and the notice marks that one did run. The wait keeps the event loop turning and
    // gives false on a timeout, so callers put it in QVERIFY.
    return QTest::qWaitFor(
        [this] { return ZtkSnack::current(pos) && !pos->findChild<RegisterConnection*>()->_busy; });
  }
};

// Keeps the order of the menu, so a position in this list is also the position of the action in
// menu->actions(); the test of the narrow tabs finds "Settings" that way.
QStringList texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

QColor textColor(QLabel* label) {
  return label->palette().color(QPalette::WindowText);
}

// Sends the key in by way of the window, as the platform would, so shortcuts are matched before
// the focused widget gets it, and lets the caller mark it as a repeat, which QTest::keyClick()
// cannot. The window must have been shown, since it has no window handle before that.
void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods, bool repeat) {
  qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, key, mods, QString(), repeat);
  QCoreApplication::processEvents();
}
}  // namespace

// One fake server serves all the tests, so a reply registered in one test is still there in the
// next. Between tests only the request log and the health reply are set anew; a test that needs
// another reply registers it itself.
class TestPosScreen : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  void initTestCase() {
    // Runs once before the first test, so the theme is in place before a register is built.
    installZtkTheme();
    // Nothing the register sends may leave this machine.
    ApiClient::setOriginForTests(server_.origin());
  }
  void init() {
    // Runs before each test and each data row. Registering the health reply again matters after
    // closingBreaksOffTheClientsCalls(), which puts a reply delayed by 3 seconds in its place.
    server_.clearRequests();
    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
  }
  void cleanup() {
    // Runs after a failed test as well. The three overrides outlive a test, and the answer set in
    // signingOutAsksFirst() refers to that test's local variables, so it must be gone before
    // another test can ask for a confirmation.
    setConfirmAnswerForTests({});
    setApprovalAnswerForTests({});
    Clock::setSourceForTests({});
  }

  void opensWithItsOwnClientTimersAndSaleReference() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok-1")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    auto probe = r.probe();
    QCOMPARE(probe.api()->token(), std::optional<QString>(QStringLiteral("tok-1")));
    QVERIFY(!probe.api()->isClosed());
    const QUuid ref = QUuid::fromString(probe.saleRef());
    // 32 hex digits and 4 hyphens make 36, so the reference is stored without the braces that
    // QUuid::toString() adds by default. A text that is no UUID would parse to the null one and
    // fail the version check below.
    QCOMPARE(probe.saleRef().size(), 36);
    QCOMPARE(ref.version(), QUuid::Random);
    QVERIFY(probe.connection()->ticker().active());
    QCOMPARE(probe.connection()->ticker().interval(), std::chrono::milliseconds(20000));
    QVERIFY(probe.clockTimer()->isActive());
    // The clock shows minutes only, so with a step of 15 seconds it is at most about that much
    // late in changing.
    QCOMPARE(probe.clockTimer()->interval(), 15000);
    // The search box takes the keyboard focus when first shown.
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    QVERIFY(r.search()->isVisible());
  }

  void aNewSaleDrawsANewReferenceAndDropsTheApproval() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store(), 800, 900);
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    auto probe = r.probe();
    const QString first = probe.saleRef();
    // Gives the parts of the sale values that differ from those of a new one, so that a part the
    // reset leaves out shows up below.
    probe.setLines({line(1, 2, 500)});
    probe.select(0);
    probe.approval() = ManagerApproval{4, "Grace", "apt"};
    probe.order().setOrderDiscount(100);
    probe.customerName() = "Njeri";
    probe.order().setMode(PadMode::price);
    // The tab buttons belong to the narrow layout, which is why this window is 800 wide.
    QTest::mouseClick(r.find<QAbstractButton>("navOrder"), Qt::LeftButton);
    r.search()->setText("lip");

    probe.resetSale();
    QVERIFY(probe.saleRef() != first);
    QCOMPARE(QUuid::fromString(probe.saleRef()).version(), QUuid::Random);
    QVERIFY(!probe.approval());
    QVERIFY(probe.lines().isEmpty());
    QVERIFY(!probe.selected());
    QCOMPARE(probe.orderDiscount(), 0);
    QCOMPARE(probe.customerName(), QString());
    QCOMPARE(probe.mode(), PadMode::qty);
    // The total has left the tab's text along with the lines; with lines it would read like "Order
    // · KES 1,300".
    QCOMPARE(r.find<QAbstractButton>("navOrder")->text(), QStringLiteral("Order"));
    // What is not part of the sale stays.
    QCOMPARE(r.search()->text(), QStringLiteral("lip"));
    QCOMPARE(probe.tab(), 1);
    QVERIFY(r.searchEdit()->hasFocus());
  }

  void closingBreaksOffTheClientsCalls() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Response slow = Response::json(200, {{"ok", true}});
    // Longer than the 1000 ms the test later waits for the outcome, so an outcome within that time
    // can only come from the call being broken off, not from the server's answer.
    slow.headDelayMs = 3000;
    server_.on("GET", "/api/v1/health", slow);
    Register r(t.store());
    // Lies outside the register, so closing the screen does not take the watcher away and the
    // outcome can still arrive.
    QObject context;
    auto outcome = watch(r.probe().api()->health(), &context);
    // The screen is closed only once the server has a request, so that a call is really under way
    // by then.
    QVERIFY(server_.waitForRequests(1));
    QPointer<RegisterConnection> ping = r.probe().connection();
    r.nav->setHome(new QWidget);  // the root replaces the register
    QVERIFY(waitDelivered(outcome, 1000));
    // Status 0 means that no HTTP answer came, which is how a call that was broken off is
    // reported.
    QCOMPARE(outcome->status(), 0);
    // Retried because the old page may be deleted on a later turn of the event loop. The
    // connection is checked without a retry: it must be gone together with the screen.
    QTRY_VERIFY(r.pos.isNull());
    QVERIFY(ping.isNull());
  }
  // The rows sit on both sides of the two limits: 999 and 1000 for the layout, 1399 and 1400 for
  // the order panel's width. The 0 of the narrow row is a filler, as that width is checked in the
  // wide layout only.
  void layoutFollowsTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("orderWidth");
    QTest::newRow("999: narrow") << 999 << false << 0;
    QTest::newRow("1000: wide") << 1000 << true << 410;
    QTest::newRow("1399") << 1399 << true << 410;
    QTest::newRow("1400") << 1400 << true << 460;
  }
  void layoutFollowsTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(int, orderWidth);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store(), width, 800);
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QCOMPARE(r.pos->width(), width);
    QCOMPARE(r.pos->wideLayout(), wide);
    QWidget* wideView = r.find<QWidget>("wideLayout");
    QWidget* narrowView = r.find<QWidget>("narrowLayout");
    QCOMPARE(wideView->isVisible(), wide);
    QCOMPARE(narrowView->isVisible(), !wide);
    QWidget* shown = wide ? wideView : narrowView;
    // The lookup goes by name over the whole screen and returns the first match. Search box and
    // panels must therefore move to the layout shown; with a second copy left in the hidden
    // layout, either the wide or the narrow rows would fail here.
    QVERIFY(shown->isAncestorOf(r.search()));
    QVERIFY(shown->isAncestorOf(r.find<QWidget>("catalogPanel")));
    QVERIFY(shown->isAncestorOf(r.find<QWidget>("orderPanel")));
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    // Retried because the panel gets its final width in a layout pass after the window is shown.
    if (wide) QTRY_COMPARE(r.find<QWidget>("orderPanel")->width(), orderWidth);

    // Every resize chooses again; the focus stays in the search box.
    r.window.resize(wide ? 900 : 1400, 800);
    QTRY_COMPARE(r.pos->wideLayout(), !wide);
    QTRY_VERIFY(r.search()->isVisible());
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    if (!wide) QTRY_COMPARE(r.find<QWidget>("orderPanel")->width(), 460);
  }

  // The catalogue never moves under a finger. Without a banner its slot
  // takes no room, before a banner has come as after it has gone. While the
  // banner comes or goes, a scrolled grid scrolls with it, so its tiles keep
  // their place on screen; a grid at its top stays there (its first row
  // whole) and its tiles move with the banner.
  void theCatalogueHoldsStillUnderTheBanner_data() {
    // The scrolled rows include an offset smaller than the banner (20, where the banner is more
    // than 40 high), so that both following it down and coming back are tested near the top. The
    // last column picks which of two causes brings the banner, as they reach the screen by
    // different ways: the store's setting or the connection's flag.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("scrolled");
    QTest::addColumn<bool>("offlineSwitch");  // else the connection check failed
    QTest::newRow("1366x768, scrolled, no connection") << QSize(1366, 768) << 300 << false;
    QTest::newRow("1366x768, scrolled a little, offline mode") << QSize(1366, 768) << 20 << true;
    QTest::newRow("1920x1080, scrolled, no connection") << QSize(1920, 1080) << 300 << false;
    QTest::newRow("1280x800, scrolled, offline mode") << QSize(1280, 800) << 450 << true;
    QTest::newRow("narrow, scrolled, no connection") << QSize(800, 900) << 300 << false;
    QTest::newRow("1366x768, at the top") << QSize(1366, 768) << 0 << false;
    QTest::newRow("narrow, at the top") << QSize(800, 900) << 0 << true;
  }
  void theCatalogueHoldsStillUnderTheBanner() {
    QFETCH(QSize, window);
    QFETCH(int, scrolled);
    QFETCH(bool, offlineSwitch);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(withProducts(bootWith({}), 80)));
    Register r(t.store(), window.width(), window.height());
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    // The refresh must be over first: its replies could replace the connection flag set below or
    // move the grid while it is measured.
    QVERIFY(r.settle());
    QCOMPARE(r.pos->wideLayout(), window.width() >= PosScreen::kWideFrom);
    auto* grid = r.pos->findChild<ProductGridView*>();
    QTRY_COMPARE(grid->model()->rowCount(), 80);
    QWidget* slot = r.find<QWidget>(r.pos->wideLayout() ? "wideBannerSlot" : "narrowBannerSlot");
    QWidget* chips = r.find<QWidget>("chip_all");
    // Positions are taken in window coordinates, because what has to hold still is the place on
    // screen, not the place within a parent that moves itself.
    const auto at = [&r](QWidget* w, QPoint p = {}) { return w->mapTo(&r.window, p); };
    QVERIFY(!slot->isVisible());
    const QPoint chipsAtStart = at(chips);

    grid->verticalScrollBar()->setValue(scrolled);
    // A scroll bar cuts a value to its range. This makes sure that the list is long enough for the
    // offset asked for, as the sums below count on it.
    QCOMPARE(grid->scrollOffset(), scrolled);
    // A tile in the middle of the grid's view, where a finger may be.
    const QModelIndex tile = grid->indexAt(QPoint(40, grid->viewport()->height() / 2));
    // The point could fall in the gap between tiles, where there is no index and nothing to
    // follow.
    QVERIFY(tile.isValid());
    const auto tileOnScreen = [&] {
      return at(grid->viewport(), grid->tileRect(tile.row()).topLeft());
    };
    const QPoint before = tileOnScreen();

    // The banner comes.
    if (offlineSwitch)
      QVERIFY(t->setOffline(true));
    else
      r.probe().online() = false;
    r.probe().rebuild();
    // Lets pending layout work run, so that the slot has its height and the panels below have
    // moved before they are measured.
    QCoreApplication::processEvents();
    QVERIFY(r.banner());
    QVERIFY(slot->isVisible());
    const int banner = slot->height();
    QVERIFY(banner > 40);
    // The chips above the grid do move, by exactly the banner's height. With a banner of 60 the
    // grid moves down 60 as well, and its offset goes from 300 to 360, which lifts the tiles by
    // 60: on screen they stay where they were.
    QCOMPARE(at(chips), chipsAtStart + QPoint(0, banner));
    if (scrolled > 0) {
      QCOMPARE(tileOnScreen(), before);
      QCOMPARE(grid->scrollOffset(), scrolled + banner);
    } else {
      // At offset 0 the grid is not scrolled along, as that would push its first row partly out of
      // view; the tiles go down with the banner instead.
      QCOMPARE(tileOnScreen(), before + QPoint(0, banner));
      QCOMPARE(grid->scrollOffset(), 0);
    }

    // It goes: everything is back where it was, the slot takes no room.
    if (offlineSwitch)
      QVERIFY(t->setOffline(false));
    else
      r.probe().online() = true;
    r.probe().rebuild();
    QCoreApplication::processEvents();
    QVERIFY(!r.banner());
    QVERIFY(!slot->isVisible());
    QCOMPARE(at(chips), chipsAtStart);
    QCOMPARE(tileOnScreen(), before);
    // The way back takes off what was added, 300 + 60 − 60 in the example, so a banner that comes
    // and goes leaves no drift.
    QCOMPARE(grid->scrollOffset(), scrolled);
  }

  // Switching layouts while a banner shows moves everything: the grid does
  // not scroll for the banner then.
  void aLayoutSwitchIsNoBannerMove() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(withProducts(bootWith({}), 80)));
    Register r(t.store(), 800, 900);
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    QVERIFY(r.settle());
    auto* grid = r.pos->findChild<ProductGridView*>();
    QTRY_COMPARE(grid->model()->rowCount(), 80);
    r.probe().online() = false;
    r.probe().rebuild();
    QVERIFY(r.banner());
    // Set after the banner has come, so 300 is the offset with the banner already counted in.
    grid->verticalScrollBar()->setValue(300);
    r.window.resize(1366, 768);
    QTRY_VERIFY(r.pos->wideLayout());
    QVERIFY(r.banner());
    // The wide layout's own slot goes from hidden to shown during the switch. If that counted as a
    // banner coming, its height would be added and the offset would end above 300.
    QCOMPARE(grid->scrollOffset(), 300);
  }

  // A grid scrolled by less than the banner's height goes back to its top,
  // and no further, when the banner goes.
  void theGridGoesBackNoFurtherThanItsTop() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(withProducts(bootWith({}), 80)));
    Register r(t.store(), 1366, 768);
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    QVERIFY(r.settle());
    auto* grid = r.pos->findChild<ProductGridView*>();
    QTRY_COMPARE(grid->model()->rowCount(), 80);
    grid->verticalScrollBar()->setValue(100);
    r.probe().online() = false;
    r.probe().rebuild();
    // Height and offset are read straight after rebuild(), without a turn of the event loop, so
    // rebuild() has to finish the layout and the scrolling before it returns.
    const int banner = r.find<QWidget>("wideBannerSlot")->height();
    QCOMPARE(grid->scrollOffset(), 100 + banner);
    // The cashier scrolls up meanwhile, to less than the banner's height.
    grid->verticalScrollBar()->setValue(banner / 2);
    r.probe().online() = true;
    r.probe().rebuild();
    QCOMPARE(grid->scrollOffset(), 0);
  }

  void bannerBadgeAndCounts_data() {
    QTest::addColumn<QStringList>("ops");  // status of each queued operation
    QTest::addColumn<bool>("offlineSwitch");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("banner");  // "" none
    QTest::addColumn<QColor>("bannerColor");
    QTest::addColumn<QColor>("badgeColor");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("outbox");
    const QString offlineText =
        "Offline mode — sales are saved on this till and sync when you go back online. "
        "Don’t clear the app data.";
    const QString noConnection =
        "No connection — selling from the saved catalogue. Sales will sync automatically when "
        "the connection returns.";
    using namespace ZtkColors;
    QTest::newRow("all synced") << QStringList{} << false << true << "" << QColor() << warning
                                << "Online"
                                << "All sales synced";
    QTest::newRow("two pending") << QStringList{"pending", "pending"} << false << true << ""
                                 << QColor() << warning << "Online"
                                 << "2 waiting to sync";
    // Rejected sales are counted twice over: the banner counts them alone (1), while the badge and
    // the status bar count the whole queue, rejected and pending together (2).
    QTest::newRow("one conflict") << QStringList{"conflict", "pending"} << false << true
                                  << "1 queued sale was rejected by the server and need review."
                                  << danger << danger << "Online"
                                  << "2 waiting to sync";
    // Of the possible banners, the one for rejected sales comes first. The connection text does
    // not follow it: it says "Offline mode", although the connection flag is true, because the
    // switch goes before the flag.
    QTest::newRow("conflicts win over offline mode")
        << QStringList{"conflict", "conflict"} << true << true
        << "2 queued sales were rejected by the server and need review." << danger << danger
        << "Offline mode"
        << "2 waiting to sync";
    QTest::newRow("offline mode") << QStringList{"pending"} << true << true << offlineText
                                  << warning << warning << "Offline mode"
                                  << "1 waiting to sync";
    QTest::newRow("no connection")
        << QStringList{} << false << false << noConnection << warning << warning << "No connection"
        << "All sales synced";
  }
  void bannerBadgeAndCounts() {
    QFETCH(QStringList, ops);
    QFETCH(bool, offlineSwitch);
    QFETCH(bool, online);
    QFETCH(QString, banner);
    QFETCH(QColor, bannerColor);
    QFETCH(QColor, badgeColor);
    QFETCH(QString, connection);
    QFETCH(QString, outbox);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    QVERIFY(t->setOffline(offlineSwitch));
    for (int i = 0; i < ops.size(); ++i) {
      const QString id = QStringLiteral("op-%1").arg(i);
      QVERIFY(t->addOperation(Json{{"total", 100}}, id));
      // An operation starts out pending; recording a reason for its refusal turns it into a
      // conflict.
      if (ops[i] == "conflict") QVERIFY(t->updateOperation(id, QStringLiteral("Stock changed")));
    }
    Register r(t.store());
    // Has to come before the flag is set, since the refresh reaches the fake server and would
    // report the till as online again.
    QVERIFY(r.settle());
    r.probe().online() = online;
    r.probe().rebuild();
    QCOMPARE(r.pos->pendingCount(), ops.size());

    // The same state is shown in both layouts, because each has its own banner slot. A row without
    // a banner goes on to the next width, as there is no alert to look at.
    for (int width : {1280, 800}) {
      r.window.resize(width, 800);
      QTRY_COMPARE(r.pos->wideLayout(), width >= 1000);
      r.probe().rebuild();
      InlineAlert* alert = r.banner();
      if (banner.isEmpty()) {
        QVERIFY(!alert);
        continue;
      }
      QVERIFY(alert);
      QCOMPARE(alert->message(), banner);
      QCOMPARE(alert->color(), bannerColor);
      QCOMPARE(alert->background(),
               bannerColor == ZtkColors::danger ? ZtkColors::dangerSoft : ZtkColors::warningSoft);
      // The review button belongs to the banner about rejected sales only; the offline banners
      // offer nothing to review.
      QCOMPARE(alert->findChild<QAbstractButton*>("bannerReview") != nullptr,
               bannerColor == ZtkColors::danger);
    }

    // The loop ends on the narrow width, and the rail and status bar checked from here on belong
    // to the wide layout.
    r.window.resize(1280, 800);
    QTRY_VERIFY(r.pos->wideLayout());
    RailItem* sync = r.rail("railSync");
    QCOMPARE(sync->badge(), int(ops.size()));
    QCOMPARE(sync->badgeColor(), badgeColor);
    QCOMPARE(r.find<QLabel>("statusConnection")->text(), connection);
    QCOMPARE(r.find<QLabel>("statusOutbox")->text(), outbox);
    auto* pill = r.find<ConnectionPill>("connectionPill");
    QCOMPARE(pill->label(), connection);
    QCOMPARE(pill->queued(), int(ops.size()));
    QCOMPARE(pill->color(), r.pos->_connection().color);
    QCOMPARE(textColor(r.find<QLabel>("statusConnection")), r.pos->_connection().color);

    if (bannerColor == ZtkColors::danger) {
      r.window.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&r.window));
      QTest::mouseClick(r.banner()->findChild<QAbstractButton*>("bannerReview"), Qt::LeftButton);
      QCOMPARE(r.topName(), QStringLiteral("statusScreen"));
    }
  }

  // Payments needs "reconcile", and the manager page opens with either "reports" or "reconcile";
  // "*" grants both. A permission that concerns neither, such as "void", shows neither entry.
  void railAndMenuFollowPermissions_data() {
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<bool>("payments");
    QTest::newRow("cashier") << QStringList{"void"} << false << false;
    QTest::newRow("reports") << QStringList{"reports"} << true << false;
    QTest::newRow("reconcile") << QStringList{"reconcile"} << true << true;
    QTest::newRow("everything") << QStringList{"*"} << true << true;
  }
  void railAndMenuFollowPermissions() {
    QFETCH(QStringList, permissions);
    QFETCH(bool, manager);
    QFETCH(bool, payments);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith(permissions)));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QVERIFY(r.settle());
    QWidget* rail = r.rail();
    QVERIFY(r.rail("railRegister")->isVisibleTo(rail));
    QVERIFY(r.rail("railRegister")->active());
    QVERIFY(r.rail("railSales")->isVisibleTo(rail));
    // Visibility is asked relative to the rail, so the answer tells whether the entry was hidden
    // for lack of a permission and not whether the rail itself is on screen.
    QCOMPARE(r.rail("railManager")->isVisibleTo(rail), manager);
    QCOMPARE(r.rail("railPayments")->isVisibleTo(rail), payments);
    QVERIFY(r.rail("railSync")->isVisibleTo(rail));
    QVERIFY(r.rail("railSettings")->isVisibleTo(rail));
    QVERIFY(r.rail("railSignOut")->isVisibleTo(rail));

    // The order counts too, since whole lists are compared: the two optional entries go between
    // the sales page and the sync status.
    QStringList expected{"Held sales", "Sales & returns"};
    if (manager) expected << "Manager";
    if (payments) expected << "Payments";
    expected << "Sync status"
             << "Settings"
             << "Sign out";
    QMenu* menu = r.probe().moreMenu();
    QCOMPARE(texts(menu), expected);
    // The menu is built anew on each call and was never opened, so the test disposes of it itself.
    delete menu;

    // Rail entries open their pages, and closing one brings the focus back.
    const QList<QPair<const char*, const char*>> pages = {
        {"railSales", "salesScreen"},
        {"railSync", "statusScreen"},
        {"railSettings", "settingsScreen"},
        {manager ? "railManager" : nullptr, "managerScreen"},
        {payments ? "railPayments" : nullptr, "reconciliationScreen"}};
    for (const auto& [entry, page] : pages) {
      // A page the staff may not open has nullptr for its entry and is passed over; its absence
      // from the rail was checked above.
      if (!entry) continue;
      QTest::mouseClick(r.rail(entry), Qt::LeftButton);
      // "Sync" sends the queue first.
      QTRY_COMPARE(r.topName(), QString::fromLatin1(page));
      if (auto* sales = qobject_cast<SalesScreen*>(r.nav->top()))
        QCOMPARE(sales->showReports(),
                 permissions.contains("reports") || permissions.contains("*"));
      r.nav->pop();
      // The register is the navigator's first page, so a depth of 1 means that nothing lies on top
      // of it.
      QCOMPARE(r.nav->depth(), 1);
      QTRY_VERIFY(r.searchEdit()->hasFocus());
    }
  }

  // With a token but no boot data the screen falls back to fixed texts and treats missing
  // permissions as none granted: the manager and payments entries stay away and the staff label is
  // hidden. The narrow title, otherwise the branch name, becomes "Till".
  void withoutBootDataTheRegisterStillOpens() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QCOMPARE(r.find<QLabel>("railBusiness")->text(), QStringLiteral("Zentika"));
    QCOMPARE(r.find<QLabel>("railBranch")->text(), QStringLiteral("Point of sale"));
    QVERIFY(!r.rail("railManager")->isVisibleTo(r.rail()));
    QVERIFY(!r.rail("railPayments")->isVisibleTo(r.rail()));
    QVERIFY(!r.find<QLabel>("statusStaff")->isVisibleTo(r.pos));
    QVERIFY(!texts(r.probe().moreMenu()).contains("Manager"));
    r.window.resize(800, 800);
    QTRY_VERIFY(!r.pos->wideLayout());
    QCOMPARE(r.find<QLabel>("appBarTitle")->text(), QStringLiteral("Till"));
  }

  // The address decides whether there is a printer; the name only changes the text. An address of
  // blanks counts as none even when a name is saved, and an address without a name gives "Printer
  // ready".
  void statusBarAndRailHeader_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QColor>("color");
    QTest::newRow("address of blanks") << "   "
                                       << "EPSON"
                                       << "No printer" << ZtkColors::warning;
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "No printer" << ZtkColors::warning;
    QTest::newRow("unnamed printer") << "192.168.1.40"
                                     << ""
                                     << "Printer ready" << ZtkColors::muted;
    QTest::newRow("named printer") << "192.168.1.40"
                                   << "EPSON TM-T20"
                                   << "EPSON TM-T20" << ZtkColors::muted;
  }
  void statusBarAndRailHeader() {
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, printer);
    QFETCH(QColor, color);
    // Fixed before the register is built, so that its first status bar already uses this time.
    // 9:41:30 shows as "09:41": two digits for the hour, and seconds dropped, not rounded.
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(9, 41, 30)); });
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    QVERIFY(t->setDeviceName(QStringLiteral("Counter 2")));
    QVERIFY(t->setPrinterAddress(address));
    QVERIFY(t->setPrinterName(name));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    auto* text = r.find<QLabel>("statusPrinterText");
    QCOMPARE(text->text(), printer);
    QCOMPARE(textColor(text), color);
    QCOMPARE(r.find<QWidget>("statusPrinter")->findChild<IconView*>()->color(), color);
    QCOMPARE(r.find<QLabel>("statusStaff")->text(), QStringLiteral("Amina Wanjiru · Cashier"));
    QCOMPARE(r.find<QLabel>("statusTill")->text(), QStringLiteral("Counter 2"));
    QCOMPARE(r.find<QLabel>("statusClock")->text(), QStringLiteral("09:41"));
    QCOMPARE(r.find<QLabel>("railBusiness")->text(), QStringLiteral("Glow Beauty"));
    QCOMPARE(r.find<QLabel>("railBranch")->text(), QStringLiteral("Westlands"));

    // The clock moves on with its timer.
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(9, 56, 0)); });
    r.probe().tick();
    QCOMPARE(r.find<QLabel>("statusClock")->text(), QStringLiteral("09:56"));

    // The printer line opens the printer settings.
    QTest::mouseClick(r.find<QWidget>("statusPrinter"), Qt::LeftButton);
    QCOMPARE(r.topName(), QStringLiteral("settingsScreen"));
  }

  void ctrlBTogglesTheRailAndTheNextRegisterKeepsIt() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({"*"})));
    {
      Register r(t.store());
      QVERIFY(QTest::qWaitForWindowActive(&r.window));
      QCOMPARE(r.rail()->width(), 212);
      QVERIFY(r.rail("railSales")->fullForm());
      QCOMPARE(r.rail("railCollapse")->label(), QStringLiteral("Collapse  ·  Ctrl+B"));
      QCOMPARE(r.rail("railCollapse")->iconName(), QStringLiteral("chevron-left"));
      QTRY_VERIFY(r.searchEdit()->hasFocus());
      QTest::keyClick(r.searchEdit(), Qt::Key_B, Qt::ControlModifier);
      // The choice is in the store as soon as the key has been handled, while the rail's width is
      // given time to follow.
      QVERIFY(!t->railExpanded());
      QTRY_COMPARE(r.rail()->width(), 68);
      QVERIFY(!r.rail("railSales")->fullForm());
      QCOMPARE(r.rail("railSales")->toolTip(), QStringLiteral("Sales"));
      QCOMPARE(r.rail("railCollapse")->label(), QStringLiteral("Expand sidebar (Ctrl+B)"));
      QCOMPARE(r.rail("railCollapse")->iconName(), QStringLiteral("chevron-right"));
      QVERIFY(!r.find<QWidget>("railBusiness")->isVisibleTo(r.rail()));
    }
    // The first register has been destroyed at the end of its block, so none is using the store
    // when it is reopened. The second can then know the narrow rail only from what was saved.
    t.reopen();
    {
      Register r(t.store());
      QVERIFY(QTest::qWaitForWindowActive(&r.window));
      QCOMPARE(r.rail()->width(), 68);
      QCOMPARE(r.rail("railCollapse")->label(), QStringLiteral("Expand sidebar (Ctrl+B)"));
      // The collapse entry toggles too.
      QTest::mouseClick(r.rail("railCollapse"), Qt::LeftButton);
      QTRY_COMPARE(r.rail()->width(), 212);
      QVERIFY(t->railExpanded());
      QTRY_VERIFY(r.rail("railSales")->fullForm());
      QVERIFY(r.searchEdit()->hasFocus());
    }
  }

  void aPageOpenedByAShortcutGivesTheFocusBack() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    QTest::keyClicks(r.searchEdit(), "lip");
    QTest::keyClick(r.searchEdit(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(r.topName(), QStringLiteral("settingsScreen"));
    // The new page must take the focus, or the Esc below would go to the search box and test the
    // wrong thing.
    QVERIFY(!r.searchEdit()->hasFocus());
    // Esc closes the page (its own back action), not the register's Esc.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(r.nav->depth(), 1);
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    // The text is the proof that Esc went to the page alone: in the register, Esc empties the
    // search box.
    QCOMPARE(r.search()->text(), QStringLiteral("lip"));
  }

  void aHeldShortcutOpensOnePage() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    // The key goes down and the keyboard repeats it while it is held.
    pressKey(&r.window, Qt::Key_P, Qt::ControlModifier, false);
    // The register and one page make a depth of 2; a repeat that acted would put a further page on
    // top.
    QCOMPARE(r.nav->depth(), 2);
    for (int i = 0; i < 5; ++i) pressKey(&r.window, Qt::Key_P, Qt::ControlModifier, true);
    qt_handleKeyEvent(r.window.windowHandle(), QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(r.nav->depth(), 2);
    // Nor does a repeat that still reaches the search box act.
    QTest::simulateEvent(r.searchEdit(), true, Qt::Key_P, Qt::ControlModifier, QString(), true);
    QCOMPARE(r.nav->depth(), 2);
    r.nav->pop();
    QTRY_VERIFY(r.searchEdit()->hasFocus());
  }

  void shortcutsNeedTheirExactKeysAndTheRegistersFocus() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    QTest::keyClick(r.searchEdit(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(r.searchEdit(), Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    // Ctrl+Shift+P has opened no page, and the rail, checked next, was not collapsed by
    // Ctrl+Alt+B: an extra modifier makes it a different key.
    QCOMPARE(r.nav->depth(), 1);
    QVERIFY(t->railExpanded());

    // Over an open dialog the register's keys do nothing.
    QPointer<ApprovalDialog> dialog = requestManagerApproval(
        r.pos, {.api = r.probe().api(), .permission = "offline", .title = "Work offline"},
        [](const std::optional<ManagerApproval>&) {});
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // The keys below go to whatever widget has the focus. Until that is inside the dialog they
    // would reach the register, where these shortcuts do work.
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(r.nav->depth(), 1);
    QVERIFY(t->railExpanded());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The dialog deletes itself after Esc, perhaps on a later turn, and the QPointer shows when
    // that has happened.
    QTRY_VERIFY(dialog.isNull());
  }

  void deleteRemovesTheSelectedLineOnlyWithAnEmptySearch_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("linesAfter");
    QTest::addColumn<int>("selectedAfter");  // -1 none
    // Removing the last of three lines leaves two and moves the selection to index 1, the line
    // that is last now, so a further Delete would have a line to act on.
    QTest::newRow("empty search") << "" << true << 2 << 1;
    QTest::newRow("text in the search box") << "lip" << true << 3 << 2;
    QTest::newRow("no line selected") << "" << false << 3 << -1;
  }
  void deleteRemovesTheSelectedLineOnlyWithAnEmptySearch() {
    QFETCH(QString, search);
    QFETCH(bool, selected);
    QFETCH(int, linesAfter);
    QFETCH(int, selectedAfter);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store());
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    auto probe = r.probe();
    probe.setLines({line(1, 1, 500), line(2, 1, 300), line(3, 2, 100)});
    // Putting lines in place selects none of them, which the row without a selection depends on.
    if (selected) probe.select(2);
    QTRY_VERIFY(r.searchEdit()->hasFocus());
    QTest::keyClicks(r.searchEdit(), search);
    // Delete removes the character after the cursor, so the cursor goes to the start: "lip"
    // becomes "ip". At the end of the text there would be nothing for the box to delete.
    r.searchEdit()->setCursorPosition(0);
    QTest::keyClick(r.searchEdit(), Qt::Key_Delete);
    QCOMPARE(probe.lines().size(), linesAfter);
    QCOMPARE(probe.selected().value_or(-1), selectedAfter);
    // The box itself still deletes text.
    if (!search.isEmpty()) QCOMPARE(r.search()->text(), search.mid(1));
  }

  void escapeAndTheNarrowTabs() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    Register r(t.store(), 800, 900);
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    auto probe = r.probe();
    QCOMPARE(r.find<QLabel>("appBarTitle")->text(), QStringLiteral("Westlands"));
    auto* products = r.find<QAbstractButton>("navProducts");
    auto* order = r.find<QAbstractButton>("navOrder");
    QCOMPARE(products->text(), QStringLiteral("Products"));
    QCOMPARE(order->text(), QStringLiteral("Order"));
    QVERIFY(products->isChecked());

    probe.setLines({line(1, 2, 500), line(2, 1, 300)});
    probe.rebuild();
    // 2 × 500 + 1 × 300 = 1300. The cart count below adds quantities, 2 + 1 = 3, and not the two
    // lines.
    QCOMPARE(order->text(), QStringLiteral("Order · KES 1,300"));
    QCOMPARE(r.pos->cartCount(), 3);
    QTest::mouseClick(order, Qt::LeftButton);
    QCOMPARE(probe.tab(), 1);
    QVERIFY(order->isChecked());
    QVERIFY(r.find<QWidget>("orderPanel")->isVisible());
    QVERIFY(!r.find<QWidget>("catalogPanel")->isVisible());

    // Esc first empties the search box, then goes back to the products.
    r.searchEdit()->setFocus();
    QTest::keyClicks(r.searchEdit(), "glow");
    QTest::keyClick(r.searchEdit(), Qt::Key_Escape);
    QCOMPARE(r.search()->text(), QString());
    // One press does one thing: while there was text to clear, the tab had to stay. The next press
    // finds an empty box and goes back to the products, and a third has nothing left to do.
    QCOMPARE(probe.tab(), 1);
    QTest::keyClick(r.searchEdit(), Qt::Key_Escape);
    QCOMPARE(probe.tab(), 0);
    QVERIFY(r.find<QWidget>("catalogPanel")->isVisible());
    QVERIFY(!r.find<QWidget>("orderPanel")->isVisible());
    QTest::keyClick(r.searchEdit(), Qt::Key_Escape);
    QCOMPARE(probe.tab(), 0);

    // F2 brings the focus back and selects what is typed.
    QTest::keyClicks(r.searchEdit(), "rose");
    r.find<QWidget>("moreButton")->setFocus();
    // Sent to another widget of the register, since the shortcut has to work from outside the
    // search box too.
    QTest::keyClick(r.find<QWidget>("moreButton"), Qt::Key_F2);
    QVERIFY(r.searchEdit()->hasFocus());
    QCOMPARE(r.searchEdit()->selectedText(), QStringLiteral("rose"));

    // The More menu opens pages like the rail does.
    QMenu* menu = probe.moreMenu();
    menu->actions().at(texts(menu).indexOf("Settings"))->trigger();
    QCOMPARE(r.topName(), QStringLiteral("settingsScreen"));
    r.nav->pop();
    QTRY_VERIFY(r.searchEdit()->hasFocus());
  }

  void connectionMenuEntries() {
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    QVERIFY(t->addOperation(Json{{"total", 1}}, "a"));
    Register r(t.store());
    QMenu* menu = r.probe().connectionMenu();
    QCOMPARE(texts(menu), (QStringList{"Sync now", "Sync status (1 queued)", "Work offline"}));
    delete menu;
    QVERIFY(t->setOffline(true));
    // Built again, because the entries are made from the store's state at the time of the call;
    // the first menu would still say "Work offline".
    menu = r.probe().connectionMenu();
    QCOMPARE(texts(menu).last(), QStringLiteral("Go back online"));
    menu->actions().at(1)->trigger();
    QCOMPARE(r.topName(), QStringLiteral("statusScreen"));
  }

  // The message names what matters most: an open order comes before sales already held, as in the
  // row with one of each, and the plain reminder is left for when there is neither.
  void signingOutAsksFirst_data() {
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing held") << 0 << false << true
                                  << "You will need to sign in again to use this till.";
    QTest::newRow("two held") << 2 << false << true << "2 held sale(s) stay on this till.";
    QTest::newRow("open order") << 1 << true << false
                                << "The current order will be held on this till so nothing is "
                                   "lost.";
    QTest::newRow("cancelled") << 0 << false << false
                               << "You will need to sign in again to use this till.";
  }
  void signingOutAsksFirst() {
    QFETCH(int, held);
    QFETCH(bool, lines);
    QFETCH(bool, confirm);
    QFETCH(QString, message);
    TempStore t;
    QVERIFY(t->setToken(QStringLiteral("tok")));
    QVERIFY(t->setBoot(bootWith({})));
    for (int i = 0; i < held; ++i) {
      ParkedSale s;
      s.id = QStringLiteral("held-%1").arg(i);
      s.lines = {line(1, 1, 100)};
      QVERIFY(t->parkSale(s));
    }
    QList<ConfirmRequest> asked;
    // Stands in for the dialog: it notes each question and gives the row's answer. It refers to
    // this test's locals, and cleanup() takes it away.
    setConfirmAnswerForTests([&](const ConfirmRequest& q) {
      asked << q;
      return confirm;
    });
    server_.on("POST", "/api/v1/pos/auth/logout", Response::json(200, Json::object()));
    Register r(t.store());
    QVERIFY(r.settle());
    // Drops the requests of the opening refresh, so that the counts below cover the sign-out
    // alone.
    server_.clearRequests();
    if (lines) r.probe().setLines({line(1, 1, 100)});
    QTest::mouseClick(r.rail("railSignOut"), Qt::LeftButton);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Sign out?"));
    QCOMPARE(asked[0].message, message);
    QCOMPARE(asked[0].confirmLabel, QStringLiteral("Sign out"));
    QVERIFY(!asked[0].destructive);
    if (confirm) {
      QTRY_COMPARE(r.sessionChanges, 1);
      QCOMPARE(server_.requests().size(), 1);
      QCOMPARE(server_.requests()[0].path(), QByteArray("/api/v1/pos/auth/logout"));
      // Signing out takes the token and the boot data from the till, but sales on hold must
      // outlast it, as the message in the dialog promises.
      QVERIFY(!t->token());
      QVERIFY(!t->boot());
      QCOMPARE(t->parkedSales().size(), held);
    } else {
      // There is no event to wait for when nothing should happen, so a request or callback that
      // came late after all gets 100 ms to show itself.
      QTest::qWait(100);
      QCOMPARE(r.sessionChanges, 0);
      QCOMPARE(server_.requests().size(), 0);
      QVERIFY(t->token());
    }
  }
};

// Creates a full QApplication, which the widgets here need; QTEST_GUILESS_MAIN would not do.
QTEST_MAIN(TestPosScreen)
#include "tst_pos_screen.moc"
