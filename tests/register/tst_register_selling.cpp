// The register selling, driven through its widgets: the catalogue panel and
// its filters, taps and the shade chooser, scans (also in a fast burst), the
// server look-up, the keypad, price changes under approval, the whole-sale
// discount and clearing the order.
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "screens/pos_screen/catalog_panel.h"
#include "screens/pos_screen/discount_dialog.h"
#include "screens/pos_screen/order_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_grid.h"
#include "screens/pos_screen/register_connection.h"
#include "screens/pos_screen/shade_dialog.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "support/tooltip_text.h"
#include "theme/theme.h"
#include "ui/confirm.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/navigator.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/text_field.h"

struct PosScreenProbe {
  PosScreen* pos;
  bool& online() { return pos->connection_->_online; }
  QString saleRef() const { return pos->_saleRef; }
  std::optional<ManagerApproval>& approval() { return pos->_approval; }
  void newSaleRef() { pos->_newSaleRef(); }
  void rebuild() { pos->_rebuild(); }
};

using Response = FakeBackOffice::Response;

namespace {
Shade shade(qint64 id, const QString& name, qint64 stock, const QString& code, qint64 price = 0) {
  Shade s;
  s.id = id;
  s.name = name;
  s.stock = stock;
  s.price = price;
  s.hex = "#C2566B";
  if (!code.isEmpty()) s.barcodes = {Barcode{code, "ean13"}};
  return s;
}

Product product(qint64 id, const QString& name, qint64 price, bool tracked, qint64 stock,
                const QString& code = {}) {
  Product p;
  p.id = id;
  p.name = name;
  p.slug = name.toLower().replace(' ', '-');
  p.price = price;
  p.trackStock = tracked;
  p.stock = stock;
  if (!code.isEmpty()) p.barcodes = {Barcode{code, "ean13"}};
  return p;
}

// A small branch catalogue.
QList<Product> catalogue() {
  Product lipstick = product(1, "Velvet Matte Lipstick", 1200, true, 0, "LIP-BOX-1");
  lipstick.category = "Lips";
  lipstick.brand = "Zentika";
  lipstick.shades = {shade(11, "Nairobi Rose", 4, "1001"), shade(12, "Ruby", 0, "1002", 1350),
                     shade(13, "Coral", -2, "1003")};
  Product mist = product(2, "Hydrating Face Mist", 980, true, 1, "2001");
  mist.category = "Skincare";
  Product wrap = product(3, "Gift Wrapping", 150, false, 0, "ZTK-00003");
  wrap.category = "Services";
  Product serum = product(4, "Vitamin C Serum", 2900, true, 12, "4001");
  serum.category = "Skincare";
  Product sold = product(5, "Sold Out Palette", 3400, true, 0, "5001");
  sold.category = "Eyes";
  return {lipstick, mist, wrap, serum, sold};
}

BootData boot(const QList<Product>& products, const QStringList& permissions = {}) {
  BootData b;
  b.staff.name = "Amina";
  b.permissions = permissions;
  b.location = Json{{"name", "Westlands"}};
  b.guardrails.maxDiscountPct = 20;
  b.products = products;
  return b;
}

// The register as the root shows it, over a store of its own holding a
// session and `boot`.
struct Register {
  TempStore store;
  QWidget window;
  Navigator* nav;
  QPointer<PosScreen> pos;
  bool seeded = false;

  explicit Register(const BootData& boot, bool offline = false, QSize size = {1280, 800}) {
    seeded = store->setToken(QStringLiteral("tok")) && store->setBoot(boot) &&
             store->setOffline(offline);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    pos = new PosScreen(store.store(), [] {});
    nav->setHome(pos);
    window.resize(size);
    window.show();
  }
  // On screen, active, the keyboard in the search box, and the refresh the
  // register runs when first shown over (with its notice).
  bool ready() {
    return seeded && QTest::qWaitForWindowActive(&window) &&
           QTest::qWaitFor([this] { return edit()->hasFocus(); }) && QTest::qWaitFor([this] {
             return ZtkSnack::current(pos) && !pos->findChild<RegisterConnection*>()->_busy;
           });
  }
  PosScreenProbe probe() { return {pos}; }
  template <typename T>
  T* find(const char* name) const {
    return pos->findChild<T*>(QString::fromLatin1(name));
  }
  QLineEdit* edit() const { return find<ZtkTextField>("searchField")->lineEdit(); }
  CatalogPanel* catalog() const { return pos->findChild<CatalogPanel*>(); }
  ProductGridView* grid() const { return find<ProductGridView>("productGrid"); }
  OrderPanel* order() const { return pos->findChild<OrderPanel*>(); }
  const QList<CartLine>& lines() const { return pos->order().lines(); }
  QString snack() const {
    ZtkSnack* s = ZtkSnack::current(pos);
    return s ? s->text() : QString();
  }
  // Product ids shown by the grid, in order.
  QList<qint64> shown() const {
    QList<qint64> out;
    ProductGridModel* m = grid()->gridModel();
    for (int r = 0; r < m->rowCount(); ++r) out << m->product(r).id;
    return out;
  }
  void tapTile(qint64 productId) {
    ProductGridModel* m = grid()->gridModel();
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->product(r).id != productId) continue;
      grid()->scrollTo(m->index(r));
      QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                        grid()->visualRect(m->index(r)).center());
      return;
    }
    QFAIL("no such tile");
  }
  template <typename T>
  T* dialog() const {
    for (QDialog* d : nav->openDialogs())
      if (auto* t = qobject_cast<T*>(d)) return t;
    return nullptr;
  }
  void scan(const QString& code, int delayMs = -1) {
    QTest::keyClicks(edit(), code, Qt::NoModifier, delayMs);
    QTest::keyClick(edit(), Qt::Key_Return, Qt::NoModifier, delayMs);
  }
  void click(const char* name) {
    auto* w = find<QWidget>(name);
    QVERIFY2(w, name);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  void key(const QString& label) {
    PadKey* k = order()->key(label);
    QVERIFY2(k, qPrintable(label));
    QTest::mouseClick(k, Qt::LeftButton);
  }
};

// The menu of that name opened last.
QMenu* openMenu(QWidget* parent, const char* name) {
  QMenu* found = nullptr;
  for (QMenu* m : parent->findChildren<QMenu*>(QString::fromLatin1(name)))
    if (m->isVisible()) found = m;
  return found;
}

QStringList texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text() + (a->isEnabled() ? "" : " (off)");
  return out;
}
}  // namespace

class TestRegisterSelling : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  void initTestCase() {
    installZtkTheme();
    ApiClient::setOriginForTests(server_.origin());
    server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
  }
  void init() { server_.clearRequests(); }
  // Barcode look-ups the server was asked for.
  int lookups() const {
    int n = 0;
    for (const FakeBackOffice::Request& r : server_.requests())
      n += r.path().startsWith("/api/v1/pos/barcode/");
    return n;
  }
  void cleanup() {
    setConfirmAnswerForTests({});
    setApprovalAnswerForTests({});
  }

  void catalogueFiltersAndEmptyStates() {
    Register r(boot(catalogue()));
    QVERIFY(r.ready());
    QCOMPARE(r.shown(), (QList<qint64>{1, 2, 3, 4, 5}));
    QCOMPARE(r.catalog()->countText(), QStringLiteral("5 products"));

    // Chips: low stock with the default threshold (1 to 5).
    r.click("chip_low");
    QCOMPARE(r.shown(), (QList<qint64>{1, 2}));
    QCOMPARE(r.pos->filtered().size(), 2);
    r.click("chip_low");  // tapping the chosen chip keeps it
    QVERIFY(r.find<QAbstractButton>("chip_low")->isChecked());
    r.click("chip_out");
    QCOMPARE(r.shown(), QList<qint64>{5});
    QCOMPARE(r.catalog()->countText(), QStringLiteral("1 product"));
    r.click("chip_instock");
    QCOMPARE(r.shown(), (QList<qint64>{1, 2, 3, 4}));
    r.click("chip_all");

    // Categories from the whole catalogue, sorted; choosing one filters.
    r.click("categoryButton");
    auto* menu = openMenu(r.pos, "categoryMenu");
    QVERIFY(menu);
    QCOMPARE(texts(menu), (QStringList{"All categories", "Eyes", "Lips", "Services", "Skincare"}));
    QVERIFY(menu->actions().first()->isChecked());
    menu->actions().last()->trigger();
    QCOMPARE(r.shown(), (QList<qint64>{2, 4}));
    QCOMPARE(r.find<QAbstractButton>("categoryButton")->text(), QStringLiteral("Skincare"));
    menu->close();

    // The search follows every keystroke; the filters stay.
    QTest::keyClicks(r.edit(), "vit");
    QCOMPARE(r.shown(), QList<qint64>{4});
    QTest::keyClicks(r.edit(), "zz");
    auto* none = r.find<EmptyState>("noProducts");
    QVERIFY(none->isVisible());
    QCOMPARE(none->titleLabel()->text(), QStringLiteral("No products found"));
    QCOMPARE(none->messageLabel()->text(),
             QStringLiteral("Try another name or barcode, or change the filter."));
    QVERIFY(!r.grid()->isVisible());
    // Focus stayed in the search box through every tap.
    QVERIFY(r.edit()->hasFocus());
  }

  // Names from the server that look like markup: a tile's tooltip and the
  // order's subtitle (the branch, cut short) read them as they stand, and
  // the tile draws the name without its control characters.
  void tooltipsShowNamesAsTheyStand() {
    const QString name = "<b>Jane</b><span style='font-size:1px'>'s Glow Kit</span>";
    const QString branch = "<i>Westlands</i><span style='font-size:1px'>" +
                           QString("Sarit Centre, second floor ").repeated(4) + "</span>";
    BootData b = boot({product(1, name, 500, false, 0), product(2, "Mist\a Spray", 300, false, 0)});
    b.location = Json{{"name", json::utf8(branch)}};
    Register r(b);
    QVERIFY(r.ready());
    ProductGridModel* m = r.grid()->gridModel();
    QCOMPARE(toolTipAsShown(m->index(0).data(Qt::ToolTipRole).toString()), name);
    QCOMPARE(toolTipAsShown(m->index(1).data(Qt::ToolTipRole).toString()), "Mist  Spray");
    auto* subtitle = r.find<ElidedLabel>("orderSubtitle");
    QTRY_VERIFY(subtitle->isVisible() && subtitle->text() != subtitle->fullText());
    QCOMPARE(toolTipAsShown(subtitle->toolTip()), branch);
    // The tooltip Qt shows on pointing at it is that one.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), subtitle->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(subtitle, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(toolTipAsShown(QToolTip::text()), branch);
    QToolTip::hideText();
  }

  void emptyCatalogue() {
    Register r(boot({}));
    QVERIFY(r.ready());
    auto* empty = r.find<EmptyState>("emptyCatalogue");
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->titleLabel()->text(), QStringLiteral("The catalogue is empty"));
    QCOMPARE(empty->messageLabel()->text(),
             QStringLiteral("Sync to download this branch’s catalogue."));
    QVERIFY(r.find<QAbstractButton>("syncCatalogue")->isVisible());
    QVERIFY(!r.find<QWidget>("categoryButton")->isVisible());
    QCOMPARE(r.catalog()->countText(), QStringLiteral("0 products"));
  }

  void tapsAndTheShadeChooser_data() {
    QTest::addColumn<bool>("offline");
    QTest::newRow("online") << false;
    QTest::newRow("offline mode") << true;
  }
  void tapsAndTheShadeChooser() {
    QFETCH(bool, offline);
    Register r(boot(catalogue()), offline);
    QVERIFY(r.ready());

    r.tapTile(3);  // no shades: straight in
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.lines()[0].product.id, 3);
    QCOMPARE(r.lines()[0].barcode, QString());
    QTRY_VERIFY(r.edit()->hasFocus());

    r.tapTile(1);  // shades: choose one
    auto* dialog = r.dialog<ShadeDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>("shadeTitle")->text(),
             QStringLiteral("Velvet Matte Lipstick"));
    QCOMPARE(dialog->findChild<QLabel*>("shadePrice")->text(), QStringLiteral("KES 1,200"));
    const QList<ShadeCard*> cards = dialog->cards();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards[0]->detail(), QStringLiteral("KES 1,200 · 4 left"));
    // Without stock: out of stock online, chosen as it is while offline.
    QCOMPARE(cards[1]->available(), offline);
    QCOMPARE(cards[1]->isEnabled(), offline);
    QCOMPARE(cards[1]->detail(),
             offline ? QStringLiteral("KES 1,350 · 0 left") : QStringLiteral("Out of stock"));
    QCOMPARE(cards[2]->detail(),
             offline ? QStringLiteral("KES 1,200 · -2 left") : QStringLiteral("Out of stock"));
    QTest::mouseClick(cards[1], Qt::LeftButton);  // nothing happens online
    if (!offline) {
      QVERIFY(r.dialog<ShadeDialog>());
      QTest::mouseClick(cards[0], Qt::LeftButton);
    }
    QTRY_VERIFY(!r.dialog<ShadeDialog>());
    QCOMPARE(r.lines().size(), 2);
    QCOMPARE(r.lines()[1].shade->id, offline ? 12 : 11);
    QCOMPARE(r.lines()[1].unitPrice, offline ? 1350 : 1200);
    QCOMPARE(r.pos->order().selected(), 1);
    QTRY_VERIFY(r.edit()->hasFocus());
    // The tile shows how many are in the order, all shades together.
    QCOMPARE(r.grid()->gridModel()->inOrder(1), 1);

    // Cancel adds nothing and gives the focus back.
    r.tapTile(1);
    dialog = r.dialog<ShadeDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!r.dialog<ShadeDialog>());
    QCOMPARE(r.lines().size(), 2);
    QTRY_VERIFY(r.edit()->hasFocus());
  }

  void scansOfTheSavedCatalogue() {
    Register r(boot(catalogue()));
    QVERIFY(r.ready());

    // A shade's code: that shade, the code on the line, the box emptied.
    r.scan("1001");
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.lines()[0].shade->name, QStringLiteral("Nairobi Rose"));
    QCOMPARE(r.lines()[0].barcode, QStringLiteral("1001"));
    QCOMPARE(r.edit()->text(), QString());
    QCOMPARE(r.shown().size(), 5);

    // A code on the product only: choose the shade; the code goes on the line.
    r.scan("LIP-BOX-1");
    auto* dialog = r.dialog<ShadeDialog>();
    QVERIFY(dialog);
    QCOMPARE(r.edit()->text(), QString());
    QTest::mouseClick(dialog->cards()[0], Qt::LeftButton);
    QTRY_COMPARE(r.lines()[0].qty, 2);  // the same shade: the line grows
    QCOMPARE(r.lines().size(), 1);

    // Online, a tracked product without stock is refused as a new line.
    r.scan("5001");
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.snack(), QStringLiteral("Sold Out Palette is out of stock at this branch."));
    // One left of the mist: the second scan warns, the line stays.
    r.scan("2001");
    r.scan("2001");
    QCOMPARE(r.lines()[1].qty, 2);
    QCOMPARE(r.snack(), QStringLiteral("Only 1 of Hydrating Face Mist in stock — the sale will "
                                       "be flagged as oversold."));
    QVERIFY(r.order()->row(1)->texts().contains("Only 1 in stock"));

    // A typed search with one product adds it; several show a notice.
    r.scan("vitamin");
    QCOMPARE(r.lines().last().product.id, 4);
    QCOMPARE(r.edit()->text(), QString());
    r.scan("mist serum");
    QCOMPARE(r.snack(), QStringLiteral("Nothing matches \"mist serum\"."));
    QCOMPARE(r.edit()->selectedText(), QStringLiteral("mist serum"));
    r.scan("i");
    QCOMPARE(r.snack(), QStringLiteral("4 products match — tap the one you want."));
    QCOMPARE(r.edit()->text(), QStringLiteral("i"));
    QCOMPARE(lookups(), 0);
  }

  void unknownCodesAskTheServerOnlyOnline() {
    server_.on(
        "GET", "/api/v1/pos/barcode/SRV-0001",
        Response::json(
            200, {{"product", product(90, "Server Serum", 2100, true, 3, "SRV-0001").toJson()}}));
    Register r(boot(catalogue()));
    QVERIFY(r.ready());

    r.scan("SRV-0001");
    QTRY_COMPARE(r.lines().size(), 1);
    QCOMPARE(r.lines()[0].product.name, QStringLiteral("Server Serum"));
    QCOMPARE(r.lines()[0].barcode, QStringLiteral("SRV-0001"));
    QCOMPARE(r.edit()->text(), QString());
    QCOMPARE(r.shown().size(), 5);  // not added to the saved catalogue
    QCOMPARE(lookups(), 1);

    // Unknown to the server too: the box is free while it is asked, and the
    // code comes back, selected for the next scan.
    r.scan("NOPE-404");
    QCOMPARE(r.edit()->text(), QString());
    QTRY_COMPARE(r.snack(), QStringLiteral("Nothing matches \"NOPE-404\"."));
    QCOMPARE(r.edit()->text(), QStringLiteral("NOPE-404"));
    QCOMPARE(r.edit()->selectedText(), QStringLiteral("NOPE-404"));
    QCOMPARE(lookups(), 2);

    // Not code-like: never sent.
    for (const char* text : {"abc", "ab 12"}) r.scan(text);
    QTest::qWait(50);
    QCOMPARE(lookups(), 2);

    // Offline: not sent; the code is named in the notice.
    r.probe().online() = false;
    r.scan("SRV-0001");
    QTest::qWait(50);
    QCOMPARE(lookups(), 2);
    QCOMPARE(r.snack(), QStringLiteral("Nothing matches \"SRV-0001\"."));
    QCOMPARE(r.lines().size(), 1);
  }

  void anUnreachableServerTurnsTheTillOffline() {
    QString deadOrigin;
    {
      FakeBackOffice gone;
      deadOrigin = gone.origin();
    }
    ApiClient::setOriginForTests(deadOrigin);
    Register r(boot(catalogue()));
    ApiClient::setOriginForTests(server_.origin());
    QVERIFY(r.ready());
    // Whatever the first refresh found: a look-up that cannot reach the
    // server says so by itself.
    r.probe().online() = true;
    QVERIFY(!r.pos->_offlineNow());
    r.scan("abc123");
    QTRY_COMPARE(r.snack(), QStringLiteral("Nothing matches \"abc123\"."));
    QVERIFY(r.pos->_offlineNow());
    QCOMPARE(r.pos->_connection().label, QStringLiteral("No connection"));
    QVERIFY(r.find<QWidget>("totalOffline")->isVisibleTo(r.pos));
    QVERIFY(r.lines().isEmpty());
  }

  // A scanner types fast and ends with Enter: every code is one line change,
  // also while look-ups answer in between.
  void aBurstOfScansLosesNothing() {
    for (int i = 0; i < 5; ++i) {
      Response reply = Response::json(
          200, {{"product",
                 product(100 + i, QStringLiteral("Remote %1").arg(i), 500, false, 0).toJson()}});
      reply.headDelayMs = 20 + 15 * i;
      server_.on("GET", QByteArray("/api/v1/pos/barcode/RMT-") + QByteArray::number(i), reply);
    }
    Register r(boot(catalogue()));
    QVERIFY(r.ready());

    const QStringList codes = {"1001", "4001",  "RMT-0",     "ZTK-00003", "2001",
                               "4001", "RMT-1", "1001",      "2001",      "RMT-2",
                               "4001", "2001",  "ZTK-00003", "RMT-3",     "4001",
                               "1001", "RMT-4", "4001",      "ZTK-00003", "1001"};
    QCOMPARE(codes.size(), 20);
    for (const QString& code : codes) r.scan(code, 8);
    QTRY_COMPARE_WITH_TIMEOUT(r.pos->cartCount(), qint64(20), 3000);
    QHash<QString, qint64> expected, got;
    for (const QString& c : codes) ++expected[c];
    for (const CartLine& l : r.lines()) got[l.barcode] += l.qty;
    // Merged lines keep their first code; the order groups by product and shade.
    QCOMPARE(got.value("1001"), expected["1001"]);
    QCOMPARE(got.value("4001"), expected["4001"]);
    QCOMPARE(got.value("ZTK-00003"), expected["ZTK-00003"]);
    QCOMPARE(got.value("2001"), expected["2001"]);
    for (int i = 0; i < 5; ++i) QCOMPARE(got.value(QStringLiteral("RMT-%1").arg(i)), 1);
    QCOMPARE(r.edit()->text(), QString());
    QCOMPARE(lookups(), 5);
  }

  void keypadAndRows() {
    Register r(boot(catalogue()));
    QVERIFY(r.ready());

    // Without a line the keypad only says so.
    r.key("key_5");
    QCOMPARE(r.snack(), QStringLiteral("Select a line in the order first."));
    QVERIFY(!r.find<QAbstractButton>("paymentButton")->isEnabled());

    r.scan("4001");
    r.scan("ZTK-00003");
    QVERIFY(r.find<QAbstractButton>("paymentButton")->isEnabled());
    QCOMPARE(r.find<QLabel>("orderSubtitle")->text(), QStringLiteral("2 items · Westlands"));
    // Quantity of the selected (last) line: replace, append, back.
    r.key("key_7");
    r.key("key_2");
    QCOMPARE(r.lines()[1].qty, 72);
    r.key("key_back");
    QCOMPARE(r.lines()[1].qty, 7);
    QVERIFY(r.order()->key("mode_qty")->active());
    // Discount mode on the first row.
    QTest::mouseClick(r.order()->row(0), Qt::LeftButton);
    QCOMPARE(r.pos->order().selected(), 0);
    r.key("mode_disc");
    QVERIFY(r.order()->key("mode_disc")->active());
    r.key("key_3");
    r.key("key_00");
    QCOMPARE(r.lines()[0].discount, 300);
    QCOMPARE(r.order()->row(0)->texts(),
             (QStringList{"Vitamin C Serum", "1 × KES 2,900", "Discount - KES 300", "KES 2,600"}));
    QCOMPARE(r.find<QLabel>("orderDiscounts")->text(), QStringLiteral("Discounts - KES 300"));
    QCOMPARE(r.find<QLabel>("orderTotal")->text(), QStringLiteral("KES 3,650"));
    // The row's plus and minus.
    QTest::mouseClick(r.order()->row(0)->plusButton(), Qt::LeftButton);
    QCOMPARE(r.lines()[0].qty, 2);
    QTest::mouseClick(r.order()->row(0)->minusButton(), Qt::LeftButton);
    QTest::mouseClick(r.order()->row(0)->minusButton(), Qt::LeftButton);
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.lines()[0].product.id, 3);
    // The remove key takes the selected line off.
    r.key("key_remove");
    QVERIFY(r.lines().isEmpty());
    // Minus on a last line of one takes it off too (its row goes with it).
    r.scan("4001");
    QTest::mouseClick(r.order()->row(0)->minusButton(), Qt::LeftButton);
    QVERIFY(r.lines().isEmpty());
    QVERIFY(r.find<QWidget>("emptyOrder")->isVisible());
    QVERIFY(r.edit()->hasFocus());
  }

  // The notice stands over the keypad's bottom row; a tap there still
  // reaches the key beneath.
  void keysUnderANoticeStillWork() {
    Register r(boot(catalogue()));
    QVERIFY(r.ready());
    r.scan("4001");
    r.scan("nothing like it");
    QCOMPARE(r.snack(), QStringLiteral("Nothing matches \"nothing like it\"."));
    ZtkSnack* notice = ZtkSnack::current(r.pos);
    // Taps at the window, where the cashier's finger lands.
    auto tap = [&](const QString& label) {
      PadKey* key = r.order()->key(label);
      const QRect onWindow(key->mapTo(&r.window, QPoint(0, 0)), key->size());
      const QRect covered = onWindow.intersected(notice->geometry());
      QTest::mouseClick(r.window.windowHandle(), Qt::LeftButton, {},
                        covered.isEmpty() ? onWindow.center() : covered.center());
      return !covered.isEmpty();
    };
    QVERIFY(!tap("key_2"));
    QVERIFY(tap("key_0"));  // under the notice
    QCOMPARE(r.lines()[0].qty, 20);
    QVERIFY(tap("key_00"));
    QCOMPARE(r.lines()[0].qty, 1000);  // held at the most
    QVERIFY(tap("key_back"));
    QCOMPARE(r.lines()[0].qty, 100);
    QVERIFY(notice->isVisible());
  }

  // A new line is drawn at its full height from the start: a label that
  // wraps and the stock warning under it are not cut off until the row is
  // drawn again.
  void aNewRowHasItsFullHeight_data() {
    QTest::addColumn<QString>("shadeName");
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<QString>("warning");
    QTest::newRow("out of stock, name wraps") << "Nairobi Rose" << qint64(0) << "Only 0 in stock";
    QTest::newRow("out of stock, one line") << "Ruby" << qint64(0) << "Only 0 in stock";
    QTest::newRow("in stock, name wraps") << "Nairobi Rose" << qint64(4) << "";
  }
  void aNewRowHasItsFullHeight() {
    QFETCH(QString, shadeName);
    QFETCH(qint64, stock);
    QFETCH(QString, warning);
    Product lipstick = product(1, "Velvet Matte Lipstick", 1200, true, 0);
    lipstick.shades = {shade(11, shadeName, stock, "1001")};
    Register r(boot({lipstick, product(4, "Vitamin C Serum", 2900, true, 12, "4001")}),
               true);  // offline: a line without stock is taken
    QVERIFY(r.ready());
    r.scan("4001");
    r.scan("1001");
    QCOMPARE(r.lines().size(), 2);
    OrderRow* row = r.order()->row(1);
    QTRY_VERIFY(row->isVisible());
    QCOMPARE(row->texts().contains(warning), !warning.isEmpty());
    // Its whole height at once, the same as after the row is drawn again.
    QTRY_COMPARE(row->height(), row->heightForWidth(row->width()));
    const int first = row->height();
    QTest::mouseClick(r.order()->row(0), Qt::LeftButton);
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_COMPARE(row->height(), row->heightForWidth(row->width()));
    QCOMPARE(first, row->height());
  }

  void priceModeNeedsAnApproval_data() {
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("priceMode");
    QTest::newRow("approved") << QStringList{} << true << true << true;
    QTest::newRow("refused") << QStringList{} << false << true << false;
    QTest::newRow("has the right") << QStringList{"price_override"} << false << false << true;
    QTest::newRow("everything") << QStringList{"*"} << false << false << true;
  }
  void priceModeNeedsAnApproval() {
    QFETCH(QStringList, permissions);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, priceMode);
    Register r(boot(catalogue(), permissions));
    QVERIFY(r.ready());
    QList<ManagerApprovalRequest> requests;
    setApprovalAnswerForTests([&](const ManagerApprovalRequest& q) -> std::optional<ManagerApproval> {
      requests << q;
      if (!answer) return std::nullopt;
      return ManagerApproval{4, "Grace", "tok-9"};
    });
    r.scan("4001");
    r.key("mode_price");
    QTest::qWait(20);
    QCOMPARE(requests.size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(requests[0].permission, QStringLiteral("price_override"));
      QCOMPARE(requests[0].title, QStringLiteral("Change a price"));
      QCOMPARE(requests[0].message,
               QStringLiteral("Changing a price needs the price-override right. A manager can "
                              "approve it for this sale."));
      QCOMPARE(requests[0].ref, r.probe().saleRef());
    }
    QCOMPARE(r.pos->order().mode(), priceMode ? PadMode::price : PadMode::qty);
    QVERIFY(r.edit()->hasFocus());
    if (!priceMode) return;
    if (asked) {
      QCOMPARE(r.snack(), QStringLiteral("Approved by Grace for this sale."));
      QCOMPARE(r.find<QLabel>("orderApproval")->text(),
               QStringLiteral("Price/discount approved by Grace"));
    }
    r.key("key_2");
    r.key("key_5");
    r.key("key_00");
    QCOMPARE(r.lines()[0].unitPrice, 2500);
    QCOMPARE(r.order()->row(0)->texts().at(1), QStringLiteral("1 × KES 2,500  (was KES 2,900)"));
    // One approval covers the sale: no second question.
    r.key("mode_qty");
    r.key("mode_price");
    QTest::qWait(20);
    QCOMPARE(requests.size(), asked ? 1 : 0);
    // A new sale reference drops it, and price mode with it.
    r.probe().newSaleRef();
    QCOMPARE(r.pos->order().mode(), asked ? PadMode::qty : PadMode::price);
  }

  void theDiscountGuardrail() {
    Register r(boot({product(1, "Big", 10000, false, 0, "B-1")}));
    QVERIFY(r.ready());
    r.scan("B-1");
    r.key("mode_disc");
    for (const char* k : {"2", "0", "0", "0"}) r.key(QStringLiteral("key_%1").arg(k));
    QVERIFY(!r.pos->_discountNeedsApproval());             // exactly 20 %
    QTest::mouseClick(r.order()->row(0), Qt::LeftButton);  // the next key replaces
    for (const char* k : {"2", "0", "0", "1"}) r.key(QStringLiteral("key_%1").arg(k));
    QCOMPARE(r.lines()[0].discount, 2001);
    QVERIFY(r.pos->_discountNeedsApproval());
    r.probe().approval() = ManagerApproval{4, "Grace", std::nullopt};
    QVERIFY(!r.pos->_discountNeedsApproval());
  }

  void wholeSaleDiscount() {
    Register r(boot(catalogue()));
    QVERIFY(r.ready());
    // Nothing while the order is empty.
    QTest::keyClick(r.edit(), Qt::Key_F6);
    QVERIFY(!r.dialog<DiscountDialog>());

    r.scan("4001");  // 2,900
    r.scan("2001");  // 980
    QTest::keyClick(r.edit(), Qt::Key_F6);
    auto* dialog = r.dialog<DiscountDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Discount on whole sale"));
    QVERIFY(!dialog->findChild<QWidget*>("discountRemove"));
    QCOMPARE(dialog->field()->label(), QStringLiteral("KES off"));
    QCOMPARE(dialog->findChild<QLabel*>("discountNote")->text(),
             QStringLiteral("Discounts above 20% of the sale need manager approval."));
    QTRY_VERIFY(dialog->field()->lineEdit()->hasFocus());
    QTest::keyClicks(dialog->field()->lineEdit(), "1x5");  // digits only
    QCOMPARE(dialog->field()->text(), QStringLiteral("15"));
    QCOMPARE(dialog->proposal(), 15);
    // Switching keeps the number and reads it as a percentage of 3,880.
    auto* kind = dialog->findChild<ZtkSegmented*>("discountKind");
    QTest::mouseClick(kind, Qt::LeftButton, {}, kind->segmentRect(1).center());
    QCOMPARE(dialog->field()->label(), QStringLiteral("Percent off"));
    QCOMPARE(dialog->proposal(), 582);
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY(!r.dialog<DiscountDialog>());
    QCOMPARE(r.pos->order().orderDiscount(), 582);
    QCOMPARE(r.find<QLabel>("orderTotal")->text(), QStringLiteral("KES 3,298"));
    QTRY_VERIFY(r.edit()->hasFocus());

    // Opened again: it starts with the amount, "Remove discount" clears it.
    r.pos->findChild<QAbstractButton*>("discountTap")->click();
    dialog = r.dialog<DiscountDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->field()->text(), QStringLiteral("582"));
    auto* cancel = dialog->findChild<QAbstractButton*>("discountCancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<DiscountDialog>());
    QCOMPARE(r.pos->order().orderDiscount(), 582);
    QTest::keyClick(r.edit(), Qt::Key_F6);
    dialog = r.dialog<DiscountDialog>();
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("discountRemove"), Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<DiscountDialog>());
    QCOMPARE(r.pos->order().orderDiscount(), 0);
  }

  // After every change of "Amount (KES)" / "Percent (%)", by click or by
  // key, what the cashier types goes into the amount, and Enter applies it.
  void theDiscountAmountKeepsTheKeyboard_data() {
    QTest::addColumn<QList<int>>("clicks");  // segments clicked, in order
    QTest::addColumn<bool>("byKey");         // Shift+Tab to the choice, then Right
    QTest::addColumn<qint64>("applied");
    QTest::newRow("percent") << QList<int>{1} << false << qint64(194);  // 5 % of 3,880
    QTest::newRow("percent, then amount") << QList<int>{1, 0} << false << qint64(5);
    QTest::newRow("the chosen one again") << QList<int>{0} << false << qint64(5);
    QTest::newRow("by key") << QList<int>{} << true << qint64(194);
  }
  void theDiscountAmountKeepsTheKeyboard() {
    QFETCH(QList<int>, clicks);
    QFETCH(bool, byKey);
    QFETCH(qint64, applied);
    Register r(boot(catalogue()));
    QVERIFY(r.ready());
    r.scan("4001");  // 2,900
    r.scan("2001");  // 980
    QTest::keyClick(r.window.windowHandle(), Qt::Key_F6);
    auto* dialog = r.dialog<DiscountDialog>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->field()->lineEdit()->hasFocus());
    auto* kind = dialog->findChild<ZtkSegmented*>("discountKind");
    for (int segment : clicks)
      QTest::mouseClick(kind, Qt::LeftButton, {}, kind->segmentRect(segment).center());
    if (byKey) {
      QTest::keyClick(r.window.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
      QTRY_VERIFY(kind->hasFocus());
      QTest::keyClick(r.window.windowHandle(), Qt::Key_Right);
    }
    QTRY_VERIFY(dialog->field()->lineEdit()->hasFocus());
    QTest::keyClick(r.window.windowHandle(), '5');
    QTest::keyClick(r.window.windowHandle(), Qt::Key_Return);
    QTRY_VERIFY(!r.dialog<DiscountDialog>());
    QCOMPARE(r.pos->order().orderDiscount(), applied);
  }

  void orderActionsAndClearing() {
    Register r(boot(catalogue()));
    QVERIFY(r.ready());
    r.click("orderActions");
    auto* menu = openMenu(r.pos, "orderActionsMenu");
    QVERIFY(menu);
    QCOMPARE(texts(menu), (QStringList{"Discount whole sale (off)", "Hold sale (off)", "Held sales",
                                       "Reprint last receipt", "Clear order (off)"}));
    menu->close();

    QList<ConfirmRequest> asked;
    bool confirm = false;
    setConfirmAnswerForTests([&](const ConfirmRequest& q) {
      asked << q;
      return confirm;
    });
    r.scan("4001");
    r.scan("2001");
    const QString ref = r.probe().saleRef();
    r.click("orderActions");
    menu = openMenu(r.pos, "orderActionsMenu");
    QCOMPARE(texts(menu), (QStringList{"Discount whole sale", "Hold sale", "Held sales",
                                       "Reprint last receipt", "Clear order"}));
    menu->actions().last()->trigger();
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Clear this sale?"));
    QCOMPARE(asked[0].message, QStringLiteral("All 2 lines will be removed."));
    QCOMPARE(asked[0].confirmLabel, QStringLiteral("Clear sale"));
    QVERIFY(asked[0].destructive);
    QTest::qWait(20);
    QCOMPARE(r.lines().size(), 2);  // not confirmed
    confirm = true;
    r.click("orderActions");
    openMenu(r.pos, "orderActionsMenu")->actions().last()->trigger();
    QTRY_VERIFY(r.lines().isEmpty());
    QVERIFY(r.probe().saleRef() != ref);
  }

  void theNewLineIsScrolledIntoView() {
    QList<Product> many;
    for (int i = 1; i <= 30; ++i)
      many << product(i, QStringLiteral("Item %1").arg(i), 100, false, 0,
                      QStringLiteral("C-%1").arg(i, 3, 10, QChar('0')));
    Register r(boot(many), false, {1280, 720});
    QVERIFY(r.ready());
    for (int i = 1; i <= 30; ++i) r.scan(QStringLiteral("C-%1").arg(i, 3, 10, QChar('0')));
    QScrollArea* rows = r.order()->rowsArea();
    OrderRow* last = r.order()->row(29);
    QTRY_VERIFY(rows->verticalScrollBar()->value() > 0);
    QTRY_VERIFY(rows->viewport()->rect().contains(
        last->mapTo(rows->viewport(), QPoint(0, last->height() - 1))));
  }
};

QTEST_MAIN(TestRegisterSelling)
#include "tst_register_selling.moc"
