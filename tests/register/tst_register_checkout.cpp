// The register's work on the sale as a whole, driven by its keys: customer
// details, holding and resuming (also when the store fails), the held sales
// list, charging with the discount guardrail, what each checkout outcome
// does, reprinting the last receipt, and a sign-out forced while a sale is
// being paid.
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "screens/pos_screen/customer_dialog.h"
#include "screens/pos_screen/held_sales.h"
#include "screens/pos_screen/held_sales_dialog.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/register_connection.h"
#include "screens/receipt_preview/receipt_preview.h"
#include "screens/tender_screen/done_dialog.h"
#include "screens/tender_screen/tender_screen.h"
#include "support/fake_backoffice.h"
#include "support/full_disk.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/confirm.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/money.h"

// Lets the tests read and set the sale's fields directly instead of going through keys and
// dialogs. It holds a plain pointer, so it is made afresh for each use by Register::probe() and
// must not outlive the screen. order() and approval() return references, so tests also write
// through them.
struct PosScreenProbe {
  PosScreen* pos;
  SaleOrder& order() { return pos->_order; }
  // Replaces the lines and the discount, then rebuilds the order, since writing to the order alone
  // would leave the screen showing the previous one. The discount is an amount in the same unit as
  // the prices, not a percentage: 2500 on a line of 10000 is 25 %.
  void setOrder(const QList<CartLine>& lines, qint64 discount = 0) {
    pos->_order.restore(lines, discount);
    pos->_rebuildOrder();
  }
  QString saleRef() const { return pos->_saleRef; }
  std::optional<ManagerApproval>& approval() { return pos->_approval; }
  const std::optional<ReceiptData>& lastReceipt() const { return pos->_lastReceipt; }
  QString customerName() const { return pos->_customerName; }
  QString customerPhone() const { return pos->_customerPhone; }
  QString note() const { return pos->_note; }
  // Sets the fields without rebuilding the order, so labels that depend on them may lag behind.
  // The tests that use it read the fields back through the probe.
  void setCustomer(const QString& name, const QString& phone, const QString& note) {
    pos->_customerName = name;
    pos->_customerPhone = phone;
    pos->_note = note;
  }
  void signOut(bool force) { pos->_signOut(force); }
  bool busy() const { return pos->connection_->_busy; }
  void rebuildOrder() { pos->_rebuildOrder(); }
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

// Builds a line whose unit price equals the product's own price, so it carries no price change. A
// shade goes both into the product's list and onto the line as the chosen one, with ten times the
// product's id: product 1 gets shade 10. Without a name the line has no shade.
CartLine line(qint64 id, const QString& name, qint64 qty, qint64 price, const QString& shade = {}) {
  CartLine l;
  l.product = product(id, name, price);
  if (!shade.isEmpty()) {
    Shade s;
    s.id = id * 10;
    s.name = shade;
    l.product.shades = {s};
    l.shade = s;
  }
  l.qty = qty;
  l.unitPrice = price;
  return l;
}

// The creation time is fixed so that the list's "held 5 Mar 2026 · 10:04" can be compared word for
// word. Sales built here share that time, so it cannot tell them apart; the id does.
ParkedSale held(const QString& id, const QString& customer, QList<CartLine> lines,
                qint64 discount = 0) {
  ParkedSale s;
  s.id = id;
  s.createdAt = QStringLiteral("2026-03-05T10:04:00.000");
  s.customerName = customer;
  s.orderDiscount = discount;
  s.lines = std::move(lines);
  return s;
}

// With the default empty permissions a discount above 20 % has to be approved by a manager. Tests
// that want to reach the payment page with a larger discount pass "price_override".
BootData boot(const QStringList& permissions = {}) {
  BootData b;
  b.staff.name = "Amina";
  b.permissions = permissions;
  b.location = Json{{"name", "Westlands"}};
  b.guardrails.maxDiscountPct = 20;
  return b;
}

// The register as the root shows it, over a store of its own with a session.
struct Register {
  // Declared before the window because members are destroyed in reverse order: the widgets go
  // first, while the store they work on still exists.
  TempStore store;
  QWidget window;
  Navigator* nav;
  // Turns null by itself if the navigator or the window deletes the screen, so it does not dangle.
  QPointer<PosScreen> pos;
  // Counts the screen's session callback. The sign-out tests read it as the moment the session
  // ended: 0 while the server's answer is awaited, 1 afterwards.
  int sessionChanges = 0;

  // The token, the boot data and the held sales are written before the screen is created, so it
  // starts with a session in place. A failed write aborts with qFatal, because QVERIFY would only
  // return from the constructor and let the test run on with a half-built register.
  explicit Register(const BootData& b = boot(), const QList<ParkedSale>& parked = {}) {
    if (!store->setToken(QStringLiteral("tok")) || !store->setBoot(b)) qFatal("store");
    for (const ParkedSale& s : parked)
      if (!store->parkSale(s)) qFatal("store");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    pos = new PosScreen(store.store(), [this] { ++sessionChanges; });
    nav->setHome(pos);
    window.resize(1280, 800);
    window.show();
  }
  // Active, the keyboard in the search box, and the refresh the register
  // runs when first shown over (with its notice).
  bool ready() {
    // The waits run in this order and stop at the first that fails. Waiting for the first refresh
    // to end and its notice to appear matters to tests that read snack(): a late notice could
    // otherwise replace the message they expect.
    return QTest::qWaitForWindowActive(&window) &&
           QTest::qWaitFor([this] { return edit()->hasFocus(); }) &&
           QTest::qWaitFor([this] { return ZtkSnack::current(pos) && !probe().busy(); });
  }
  PosScreenProbe probe() { return {pos}; }
  QLineEdit* edit() const {
    return pos->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
  }
  // Sends the key to the search box whatever has the focus, so each shortcut is tried from where
  // the cashier's cursor normally rests.
  void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(edit(), key, mods);
  }
  QString snack() const {
    ZtkSnack* s = ZtkSnack::current(pos);
    return s ? s->text() : QString();
  }
  // Gives an empty string for a label that is missing or hidden as well as for an empty one, so
  // comparing with QString() checks that nothing is shown.
  QString text(const char* name) const {
    auto* l = pos->findChild<QLabel*>(QString::fromLatin1(name));
    return l && l->isVisibleTo(pos) ? l->text() : QString();
  }
  template <typename T>
  T* dialog() const {
    // The first open dialog of the type asked for, or null. Tests use the null both to check that
    // a dialog did not open and to wait for one to close, so a pointer taken earlier must not be
    // used after that wait.
    for (QDialog* d : nav->openDialogs())
      if (auto* t = qobject_cast<T*>(d)) return t;
    return nullptr;
  }
  // Null unless the payment page is on top, which makes it the check for whether charging opened
  // the page.
  TenderScreen* payment() const { return qobject_cast<TenderScreen*>(nav->top()); }
  const QList<CartLine>& lines() const { return pos->order().lines(); }
};

QAbstractButton* button(QWidget* in, const char* name) {
  return in->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// Keeps the order of the sales, so comparing two lists of ids checks their sequence as well as
// their content.
QStringList ids(const QList<ParkedSale>& sales) {
  QStringList out;
  for (const ParkedSale& s : sales) out << s.id;
  return out;
}
}  // namespace

// The tests share one fake server and one approval hook, while each test builds its own Register
// with its own store. What is shared is put back in init(), so a refusal or an approval set up by
// one test does not reach the next.
class TestRegisterCheckout : public QObject {
  Q_OBJECT
  FakeBackOffice server_;
  // The approval requests made during the current test, in order. The answer below is what the
  // hook returns to them; an empty one stands for a manager dialog that was cancelled.
  QList<ManagerApprovalRequest> asked_;
  std::optional<ManagerApproval> approvalAnswer_;

 private Q_SLOTS:
  void initTestCase() {
    installZtkTheme();
    ApiClient::setOriginForTests(server_.origin());
    // Takes the place of the manager dialog. It reads the answer at the moment of asking, so a
    // test can first let a request be cancelled and then approve the next one. It captures this
    // object and is therefore removed in cleanupTestCase().
    setApprovalAnswerForTests([this](const ManagerApprovalRequest& r) {
      asked_ << r;
      return approvalAnswer_;
    });
  }
  // Runs before each test and each data row. Setting the sync reply again matters because some
  // tests replace it with a refusal; by default the server applies the sale as WL-77 with no
  // change due.
  void init() {
    server_.clearRequests();
    asked_.clear();
    approvalAnswer_.reset();
    server_.on(
        "POST", "/api/v1/pos/sync",
        Response::json(
            200, {{"results",
                   {{{"status", "applied"}, {"result", {{"sale_no", "WL-77"}, {"change", 0}}}}}}}));
  }
  void cleanupTestCase() { setApprovalAnswerForTests({}); }

  void customerDetails() {
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 1, 500)});
    r.press(Qt::Key_F4);
    auto* d = r.dialog<CustomerDialog>();
    QVERIFY(d);
    QCOMPARE(d->title(), QStringLiteral("Customer"));
    // The dialog offers "Remove" only when there is something to remove, and the accessor returns
    // null otherwise.
    QVERIFY(!d->removeButton());  // nothing set yet
    QTRY_VERIFY(d->nameField()->lineEdit()->hasFocus());
    // Spaces alone are trimmed to nothing on saving, so the name stays empty and the order still
    // shows "Walk-in customer", although a phone number and a note are stored.
    QTest::keyClicks(d->nameField()->lineEdit(), "   ");
    QTest::keyClicks(d->phoneField()->lineEdit(), " 0712 345 678 ");
    QTest::keyClicks(d->noteField()->lineEdit(), "  Gift wrap ");
    QTest::keyClick(d->noteField()->lineEdit(), Qt::Key_Return);  // Enter in the note saves
    QTRY_VERIFY(!r.dialog<CustomerDialog>());
    QCOMPARE(r.probe().customerName(), QString());
    QCOMPARE(r.probe().customerPhone(), QStringLiteral("0712 345 678"));
    QCOMPARE(r.probe().note(), QStringLiteral("Gift wrap"));
    QCOMPARE(r.text("orderCustomer"), QStringLiteral("Walk-in customer"));
    QTRY_VERIFY(r.edit()->hasFocus());

    // A name gets its capitals as typed; "Remove" clears all three.
    r.press(Qt::Key_F4);
    d = r.dialog<CustomerDialog>();
    // The phone number and the note are enough for "Remove" to appear; no name has been saved yet.
    QVERIFY(d->removeButton());
    QTest::keyClicks(d->nameField()->lineEdit(), "mary atieno");
    QCOMPARE(d->nameField()->text(), QStringLiteral("Mary Atieno"));
    QTest::mouseClick(button(d, "customerSave"), Qt::LeftButton);
    QTRY_COMPARE(r.text("orderCustomer"), QStringLiteral("Mary Atieno"));
    r.press(Qt::Key_F4);
    d = r.dialog<CustomerDialog>();
    QCOMPARE(d->nameField()->text(), QStringLiteral("Mary Atieno"));
    QTest::mouseClick(button(d, "customerCancel"), Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<CustomerDialog>());
    QCOMPARE(r.probe().customerName(), QStringLiteral("Mary Atieno"));
    r.press(Qt::Key_F4);
    QTest::mouseClick(r.dialog<CustomerDialog>()->removeButton(), Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<CustomerDialog>());
    // The three joined strings are empty only if each of them is.
    QCOMPARE(r.probe().customerName() + r.probe().customerPhone() + r.probe().note(), QString());
  }

  // Return saves from whichever field holds the cursor, so the cashier's
  // next keys reach the register, never the name.
  void returnSavesFromEveryCustomerField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    // Qt reports the main Return key and the keypad's Enter as different keys, so each field is
    // tried with both, which makes 3 × 2 = 6 rows. The field column holds the widget's object
    // name, by which the test finds it.
    for (const char* field : {"customerName", "customerPhone", "customerNote"}) {
      QTest::addRow("%s, Return", field) << QString::fromLatin1(field) << int(Qt::Key_Return);
      QTest::addRow("%s, keypad Enter", field) << QString::fromLatin1(field) << int(Qt::Key_Enter);
    }
  }
  void returnSavesFromEveryCustomerField() {
    QFETCH(QString, field);
    QFETCH(int, key);
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 1, 500)});
    r.press(Qt::Key_F4);
    auto* d = r.dialog<CustomerDialog>();
    QVERIFY(d);
    QTRY_VERIFY(d->nameField()->lineEdit()->hasFocus());
    QTest::keyClicks(d->nameField()->lineEdit(), "amina wanjiru");
    QTest::keyClicks(d->phoneField()->lineEdit(), "0712 345 678");
    QTest::keyClicks(d->noteField()->lineEdit(), "Gift wrap");
    auto* edit = d->findChild<ZtkTextField*>(field)->lineEdit();
    // The cursor starts in the name field, so it has to be moved for the rows that press the key
    // in the phone or note field.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key(key));
    QTRY_VERIFY(!r.dialog<CustomerDialog>());
    QCOMPARE(r.probe().customerName(), QStringLiteral("Amina Wanjiru"));
    QCOMPARE(r.probe().customerPhone(), QStringLiteral("0712 345 678"));
    QCOMPARE(r.probe().note(), QStringLiteral("Gift wrap"));
    QTRY_VERIFY(r.edit()->hasFocus());
  }

  // A line of quantity 0 is held, comes back, and is not charged.
  void holdAndResumeALineOfQuantityZero() {
    Register r;
    QVERIFY(r.ready());
    r.press(Qt::Key_F8);
    QCOMPARE(r.snack(), QStringLiteral("Nothing to hold — the order is empty."));
    r.press(Qt::Key_F9);
    QCOMPARE(r.snack(), QStringLiteral("No held sales on this till."));
    QVERIFY(!r.dialog<HeldSalesDialog>());

    // With a quantity of 0 the subtotal is 0, so any capping would turn this discount into 0.
    // Finding 1000 in the held sale below shows that holding stores it as it was set.
    r.probe().setOrder({line(1, "Serum", 0, 500)}, 1000);
    r.probe().setCustomer("Jane", "0712", "Later");
    const QString before = r.probe().saleRef();
    r.press(Qt::Key_F8);
    QCOMPARE(r.snack(), QStringLiteral("Sale held. Resume it from Held sales (F9)."));
    QVERIFY(r.lines().isEmpty());
    QCOMPARE(r.probe().customerName(), QString());
    // Holding ends the current sale on screen, so the next one needs a reference of its own. The
    // held sale's id is checked further down to be different from the old reference too.
    QVERIFY(r.probe().saleRef() != before);
    const QList<ParkedSale> parked = r.store->parkedSales();
    QCOMPARE(parked.size(), 1);
    QCOMPARE(parked[0].lines.size(), 1);
    QCOMPARE(parked[0].lines[0].qty, 0);
    QCOMPARE(parked[0].orderDiscount, 1000);  // as set, not capped
    QCOMPARE(parked[0].customerName, QStringLiteral("Jane"));
    QVERIFY(parked[0].id != before);

    r.press(Qt::Key_F9);
    auto* d = r.dialog<HeldSalesDialog>();
    QVERIFY(d);
    QTest::mouseClick(button(d, "heldResume"), Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<HeldSalesDialog>());
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.lines()[0].qty, 0);
    // The selection is an index, so 0 means that the resumed line is selected and the keypad has a
    // line to work on.
    QCOMPARE(r.probe().order().selected(), 0);
    QCOMPARE(r.probe().customerName(), QStringLiteral("Jane"));
    QCOMPARE(r.probe().note(), QStringLiteral("Later"));
    QVERIFY(r.store->parkedSales().isEmpty());
    // The order is not empty, but no line has a quantity above 0, so charging is refused. A depth
    // of 1 means that only the register is on the navigator.
    r.press(Qt::Key_F12);
    QCOMPARE(r.snack(), QStringLiteral("Add at least one item to the order."));
    QCOMPARE(r.nav->depth(), 1);
  }

  // Resuming over an open order is a swap: the open order is held and the chosen sale leaves the
  // store. The count goes from 1 through one added and one removed back to 1, so the test looks at
  // the product names to tell which sale is where.
  void resumingWhileAnOrderIsOpen() {
    Register r(boot(), {held("a", "Ann", {line(2, "Mist", 1, 980)})});
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    // The approval was given for the order that is about to be put away. It is set here so that
    // the test can see it disappear instead of passing to the resumed sale.
    r.probe().approval() = ManagerApproval{1, "Wanjiru", QStringLiteral("t")};
    const QString before = r.probe().saleRef();
    r.press(Qt::Key_F9);
    auto* d = r.dialog<HeldSalesDialog>();
    QVERIFY(d);
    QTest::mouseClick(button(d, "heldResume"), Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<HeldSalesDialog>());
    // The open order is the newest held sale; the resumed one is on screen.
    const QList<ParkedSale> parked = r.store->parkedSales();
    QCOMPARE(parked.size(), 1);
    QCOMPARE(parked[0].lines[0].product.name, QStringLiteral("Serum"));
    QCOMPARE(r.snack(), QStringLiteral("Sale held. Resume it from Held sales (F9)."));
    QCOMPARE(r.lines().size(), 1);
    QCOMPARE(r.lines()[0].product.name, QStringLiteral("Mist"));
    QCOMPARE(r.probe().customerName(), QStringLiteral("Ann"));
    QVERIFY(!r.probe().approval());
    QVERIFY(r.probe().saleRef() != before);
    QCOMPARE(r.text("orderApproval"), QString());
  }

  void aResumeThatCannotBeStoredChangesNothing_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("with an open order") << true;
    QTest::newRow("with an empty order") << false;
  }
  void aResumeThatCannotBeStoredChangesNothing() {
    QFETCH(bool, open);
    Register r(boot(), {held("a", "Ann", {line(2, "Mist", 1, 980)})});
    QVERIFY(r.ready());
    if (open) r.probe().setOrder({line(1, "Serum", 2, 500)});
    const QString before = r.probe().saleRef();
    r.press(Qt::Key_F9);
    auto* d = r.dialog<HeldSalesDialog>();
    QVERIFY(d);
    // No write succeeds from here on. It comes after the dialog has opened, so the failure hits
    // the resume itself and not the steps leading up to it.
    r.store.failWritesAfter(0);
    QTest::mouseClick(button(d, "heldResume"), Qt::LeftButton);
    QTRY_VERIFY(!r.dialog<HeldSalesDialog>());
    QCOMPARE(r.lines().size(), open ? 1 : 0);
    if (open) QCOMPARE(r.lines()[0].product.name, QStringLiteral("Serum"));
    // The same reference shows that the sale on screen was not ended and restarted on the way to
    // the failure.
    QCOMPARE(r.probe().saleRef(), before);
    QCOMPARE(r.snack(), QStringLiteral("The held sale could not be resumed. Nothing was changed."));
    r.store.failWritesAfter(-1);
    // The store is opened again before the check, so the held sale has to be found in what was
    // stored and not merely in memory.
    r.store.reopen();
    QCOMPARE(ids(r.store->parkedSales()), QStringList{"a"});
  }

  // Holding on a store that cannot be written says that the sale could not
  // be held, and why when the disk is full; the order stays on screen.
  void holdingThatCannotBeStoredKeepsTheOrder_data() {
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("says");
    QTest::newRow("the store refuses writes")
        << false << "The sale could not be held on this till. Try again.";
    QTest::newRow("the disk is full") << true
                                      << "The sale could not be held on this till because the "
                                         "disk is full. Free some space on this computer, then "
                                         "try again.";
  }
  void holdingThatCannotBeStoredKeepsTheOrder() {
    QFETCH(bool, diskFull);
    QFETCH(QString, says);
    // The store hears a full disk as such.
    std::optional<FullDisk> room;
    // Created before the register, so it is in place when the store is opened, and declared before
    // it, so it is destroyed afterwards. The second FullDisk further down then takes the remaining
    // room away.
    if (diskFull) room.emplace(FullDisk::kRoom);
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    {
      // Its scope is the inner block: the disk is full only for the first F8 and has room again
      // when the block ends. The other row gets the same effect from failWritesAfter(0) and its
      // later reset to -1.
      std::optional<FullDisk> full;
      if (diskFull)
        full.emplace(0);
      else
        r.store.failWritesAfter(0);
      r.press(Qt::Key_F8);
      QCOMPARE(r.lines().size(), 1);
      QCOMPARE(r.snack(), says);
    }
    r.store.failWritesAfter(-1);
    // The same key now succeeds without the order being entered again, which shows that the failed
    // attempt left it complete.
    r.press(Qt::Key_F8);
    QVERIFY(r.lines().isEmpty());
    QCOMPARE(r.store->parkedSales().size(), 1);
  }

  // Closing the till while the payment page shows the sale does what a
  // sign-out does: a sale the page has recorded is never held as well; one
  // not yet recorded is held.
  void closingTheTillTreatsThePaymentPageAsASignOutDoes_data() {
    QTest::addColumn<bool>("recorded");
    QTest::newRow("payment under way, the sale recorded") << true;
    QTest::newRow("payment page open, nothing recorded") << false;
  }
  void closingTheTillTreatsThePaymentPageAsASignOutDoes() {
    QFETCH(bool, recorded);
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    r.press(Qt::Key_F12);
    TenderScreen* page = r.payment();
    QVERIFY(page);
    if (recorded) {
      page->_addMethod("mpesa_manual");
      QTest::keyClicks(page->findChild<ZtkTextField*>("referenceField")->lineEdit(),
                       "SKL4ABC123");
      page->_complete();
      // The dialog is the sign that the sale has been recorded. Closing the till before it appears
      // would test a payment still in progress instead.
      QTRY_VERIFY(r.dialog<DoneDialog>());  // the M-Pesa payment is pending
    }
    // True in both rows: it reports that the till may close, not that a sale was held. What was
    // held is read from the store: nothing for a recorded sale, one sale otherwise.
    QVERIFY(r.pos->holdOnClosing());
    QCOMPARE(r.store->parkedSales().size(), recorded ? 0 : 1);
    if (!recorded) QCOMPARE(r.store->parkedSales()[0].lines.size(), 1);
  }

  void theHeldSalesList() {
    // Four sales are what makes the search field appear; with three it is hidden, as checked after
    // the first deletion. Sale "b" has no customer, "a" has a shade to search for, and "c" has two
    // lines and a discount larger than their sum.
    const QList<ParkedSale> four{
        held("a", "Ann", {line(1, "Lipstick", 2, 400, "Nairobi Rose")}),
        held("b", "", {line(2, "Mist", 1, 980)}),
        held("c", "Cy", {line(3, "Serum", 1, 500), line(4, "Wrap", 3, 100)}, 1000),
        held("d", "Dee", {line(5, "Powder", 1, 1750)})};
    Register r(boot(), four);
    QVERIFY(r.ready());
    r.press(Qt::Key_F9);
    auto* d = r.dialog<HeldSalesDialog>();
    QVERIFY(d);
    QCOMPARE(d->title(), QStringLiteral("Held sales (4)"));
    QVERIFY(d->searchField()->isVisibleTo(d));
    QTRY_VERIFY(d->searchField()->lineEdit()->hasFocus());
    QCOMPARE(ids(d->listed()), (QStringList{"a", "b", "c", "d"}));
    QList<QLabel*> labels = d->findChildren<QLabel*>("heldLabel");
    QCOMPARE(labels[1]->text(), QStringLiteral("Walk-in customer"));
    const QList<QLabel*> details = d->findChildren<QLabel*>("heldDetail");
    // Items are counted by quantity and not by line: one Serum and three Wraps make 4.
    QCOMPARE(details[2]->text(), QStringLiteral("4 items · held 5 Mar 2026 · 10:04"));
    // Lines of 800 less a discount of 1,000.
    QCOMPARE(d->findChildren<QLabel*>("heldTotal")[2]->text(), money(0));

    // The leading space and the capitals are ignored, and the match is in the shade "Nairobi
    // Rose", not in the product's name.
    QTest::keyClicks(d->searchField()->lineEdit(), " ROSE");
    QCOMPARE(ids(d->listed()), QStringList{"a"});
    // Sale "b" is found by the label the list shows for it, although its stored customer name is
    // empty.
    d->searchField()->setText(QStringLiteral("walk-in"));
    QCOMPARE(ids(d->listed()), QStringList{"b"});
    d->searchField()->setText(QStringLiteral("zebra"));
    QVERIFY(d->listed().isEmpty());
    QCOMPARE(d->emptyText(), QStringLiteral("No held sales match \"zebra\"."));
    // The search has to be cleared first: with "zebra" in it the list is empty and there would be
    // no delete button to click.
    d->searchField()->setText(QString());

    // Deleting needs no confirmation; the dialog stays and follows the store.
    QTest::mouseClick(d->findChildren<QAbstractButton*>("heldDelete")[0], Qt::LeftButton);
    QCOMPARE(d->title(), QStringLiteral("Held sales (3)"));
    QVERIFY(!d->searchField()->isVisibleTo(d));
    QCOMPARE(ids(r.store->parkedSales()), (QStringList{"b", "c", "d"}));
    // The first id is read again on each pass because the list shrinks as it goes: it is "b", then
    // "c", then "d".
    for (int i = 0; i < 3; ++i) d->deleteHeld(d->listed().first().id);
    QCOMPARE(d->title(), QStringLiteral("Held sales (0)"));
    // An empty store has its own text, distinct from the one for a search without a match.
    QCOMPARE(d->emptyText(), QStringLiteral("No held sales."));
    QVERIFY(r.dialog<HeldSalesDialog>());
    QTest::keyClick(d, Qt::Key_Escape);
    QTRY_VERIFY(!r.dialog<HeldSalesDialog>());
    QVERIFY(r.lines().isEmpty());
    QTRY_VERIFY(r.edit()->hasFocus());
  }

  void findingHeldSales() {
    const ParkedSale s = held("x", "  Jane Doe ", {line(1, "Lipstick", 1, 400, "Ruby")});
    QVERIFY(heldSaleText(s).contains(QStringLiteral("lipstick — ruby")));
    // A sale without a customer name and without lines, so the phone number and the note are the
    // only things it can be found by.
    ParkedSale phone = held("y", "", {});
    phone.customerPhone = "0712 345";
    phone.note = "Pick up Friday";
    const QList<ParkedSale> all{s, phone};
    // The result holds positions in the list passed in, not ids. A search of spaces only counts as
    // no search and gives them all.
    QCOMPARE(matchHeldSales(all, "  "), (QList<int>{0, 1}));
    QCOMPARE(matchHeldSales(all, "RUBY"), QList<int>{0});
    QCOMPARE(matchHeldSales(all, "friday"), QList<int>{1});
    QCOMPARE(matchHeldSales(all, "0712"), QList<int>{1});
  }

  void theDiscountGuardrail_data() {
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<bool>("asked");
    // 2500 of 10000 is 25 %, above the limit of 20; 2000 is exactly 20 % and passes, so the limit
    // itself is allowed. The ll suffix makes the values match the qint64 column, since Qt Test
    // requires the exact type.
    QTest::newRow("25 %") << 2500ll << true;
    QTest::newRow("20 % passes") << 2000ll << false;
  }
  void theDiscountGuardrail() {
    QFETCH(qint64, discount);
    QFETCH(bool, asked);
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Palette", 1, 10000)}, discount);
    r.press(Qt::Key_F12);
    QTRY_COMPARE(asked_.size(), asked ? 1 : 0);
    if (!asked) {
      QVERIFY(r.payment());
      return;
    }
    QCOMPARE(asked_[0].title, QStringLiteral("Approve discount"));
    QCOMPARE(asked_[0].message,
             "This sale has 25% off (" + money(2500) + "). Discounts above 20% need a manager.");
    QCOMPARE(asked_[0].permission, QStringLiteral("price_override"));
    // The request carries the sale's reference, which ties the manager's approval to this sale.
    QCOMPARE(asked_[0].ref, r.probe().saleRef());
    // Cancelled: the order stays and no page opens.
    QTest::qWait(30);
    QVERIFY(!r.payment());
    QCOMPARE(r.lines().size(), 1);
    // Approved: the page opens with the approval.
    approvalAnswer_ = ManagerApproval{4, "Wanjiru", QStringLiteral("tok-4")};
    // Ctrl+Return charges just as F12 does. The first attempt left no approval behind, so the
    // manager is asked again and this time the hook has an answer.
    r.press(Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(r.payment());
    QVERIFY(r.probe().approval());
    // 10000 less the approved 2500.
    QCOMPARE(r.payment()->state().total(), 7500);
  }

  // The page gets the lines above 0 and the discount as applied; a completed
  // sale starts a new one and keeps its receipt for reprinting.
  void aCompletedCheckout() {
    Register r(boot({"price_override"}));  // the discount needs no approval
    QVERIFY(r.ready());
    r.press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(r.snack(),
             QStringLiteral("No receipt yet in this session. Reprint older sales from Sales."));
    // The subtotal is 2 × 500 = 1000, as the Mist has quantity 0. The discount of 1200 is
    // therefore cut to 1000 and the total is 0, never negative.
    r.probe().setOrder({line(1, "Serum", 2, 500), line(2, "Mist", 0, 980)}, 1200);
    r.probe().setCustomer("Jane", "0712", "Gift");
    // Taken before charging, because the completed sale replaces it. It is compared below with the
    // client_id the server received.
    const QString ref = r.probe().saleRef();
    r.press(Qt::Key_F12);
    TenderScreen* page = r.payment();
    QVERIFY(page);
    QCOMPARE(page->state().items().size(), 1);
    QCOMPARE(page->state().discount(), 1000);  // capped at the subtotal
    QCOMPARE(page->state().total(), 0);
    page->_padKey("5");
    page->_complete();
    QTRY_COMPARE(r.nav->depth(), 1);
    QVERIFY(r.lines().isEmpty());
    QCOMPARE(r.probe().customerName(), QString());
    QVERIFY(r.probe().saleRef() != ref);
    QVERIFY(r.probe().lastReceipt());
    QCOMPARE(r.probe().lastReceipt()->saleNo, QStringLiteral("WL-77"));
    QCOMPARE(r.snack(), QStringLiteral("Sale WL-77 recorded · no printer set up (Ctrl+P)"));
    // The sale as the payment page sent it (the quiet refresh may follow).
    Json payload;
    // Only the first sync request is kept: once the payload is filled it is no longer null, and
    // later requests are passed over.
    for (const FakeBackOffice::Request& req : server_.requests())
      if (req.path() == QByteArray("/api/v1/pos/sync") && payload.is_null())
        payload = req.json()["operations"][0];
    QCOMPARE(payload["client_id"], json::utf8(ref));
    // The JSON size is a size_t, and QCOMPARE needs both sides to have the same type.
    QCOMPARE(payload["payload"]["items"].size(), size_t(1));
    QCOMPARE(payload["payload"]["customer_name"], "Jane");
    QTRY_VERIFY(r.edit()->hasFocus());

    r.press(Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(r.nav->openDialogs().size() == 1);
  }

  // Refused: the order stays for correction under a new reference, without
  // the approval, the keypad back on quantities.
  void aRefusedCheckout() {
    server_.on("POST", "/api/v1/pos/sync",
               Response::json(200, {{"results", {{{"status", "rejected"}, {"error", "No"}}}}}));
    Register r(boot({"price_override"}));
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    r.probe().approval() = ManagerApproval{1, "Wanjiru", std::nullopt};
    // Price mode is set only so that the return to quantities after the refusal can be seen; with
    // the mode left alone the later check might pass without anything having happened.
    r.probe().order().setMode(PadMode::price);
    // The approval was written straight into the screen, so its label appears only once the order
    // is rebuilt.
    r.probe().rebuildOrder();
    QCOMPARE(r.text("orderApproval"), QStringLiteral("Price/discount approved by Wanjiru"));
    const QString ref = r.probe().saleRef();
    r.press(Qt::Key_F12);
    TenderScreen* page = r.payment();
    QVERIFY(page);
    page->_complete();
    // The refusal arrives with the server's answer. Going back earlier would be leaving a payment
    // that has no outcome yet.
    QTRY_VERIFY(page->state().rejected());
    page->_back();
    QTRY_COMPARE(r.nav->depth(), 1);
    QCOMPARE(r.lines().size(), 1);
    QVERIFY(r.probe().saleRef() != ref);
    QVERIFY(!r.probe().approval());
    QCOMPARE(r.probe().order().mode(), PadMode::qty);
    QCOMPARE(r.text("orderApproval"), QString());
    QVERIFY(!r.probe().lastReceipt());
    // A refused sale must not stay in the queue either, or it would be sent again beside the
    // corrected one.
    QVERIFY(r.store->outbox().isEmpty());

    // Going back without completing changes nothing.
    const QString kept = r.probe().saleRef();
    r.press(Qt::Key_F12);
    QVERIFY(r.payment());
    r.payment()->_back();
    QTRY_COMPARE(r.nav->depth(), 1);
    // The reference changes only with an outcome. Here nothing was sent, so the sale keeps it
    // along with its lines.
    QCOMPARE(r.probe().saleRef(), kept);
    QCOMPARE(r.lines().size(), 1);
  }

  // Once the sale is queued its lines are spent: a forced sign-out (an
  // expired session) while the done dialog is open must not hold them too,
  // or the customer could be charged twice.
  void aForcedSignOutNeverHoldsAQueuedSale() {
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    r.press(Qt::Key_F12);
    TenderScreen* page = r.payment();
    QVERIFY(page);
    page->_addMethod("mpesa_manual");
    QTest::keyClicks(page->findChild<ZtkTextField*>("referenceField")->lineEdit(), "SKL4ABC123");
    page->_complete();
    QTRY_VERIFY(r.dialog<DoneDialog>());  // the M-Pesa payment is pending
    r.probe().signOut(true);
    // Compared without waiting: a forced sign-out ends the session within the call, unlike the one
    // by hand, which waits for the server.
    QCOMPARE(r.sessionChanges, 1);
    QVERIFY(r.store->parkedSales().isEmpty());
    QVERIFY(!r.store->token());
    // The sale itself went to the server once.
    int sent = 0;
    // The comparison adds 1 for a match and 0 otherwise. A count of 1 shows that signing out did
    // not send the sale a second time.
    for (const FakeBackOffice::Request& req : server_.requests())
      sent += req.path() == QByteArray("/api/v1/pos/sync");
    QCOMPARE(sent, 1);
  }

  void aForcedSignOutHoldsAnOrderNotYetPaid_data() {
    QTest::addColumn<bool>("refused");
    QTest::newRow("payment page open") << false;
    QTest::newRow("after a refusal") << true;
  }
  void aForcedSignOutHoldsAnOrderNotYetPaid() {
    QFETCH(bool, refused);
    // Only the row with a refusal reaches this reply; in the other row the page is open and
    // nothing is sent.
    server_.on("POST", "/api/v1/pos/sync",
               Response::json(200, {{"results", {{{"status", "rejected"}, {"error", "No"}}}}}));
    Register r;
    QVERIFY(r.ready());
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    r.press(Qt::Key_F12);
    TenderScreen* page = r.payment();
    QVERIFY(page);
    if (refused) {
      page->_complete();
      QTRY_VERIFY(page->state().rejected());
    }
    r.probe().signOut(true);
    QCOMPARE(r.sessionChanges, 1);
    // In both rows the lines are still owed, whether payment never started or was refused, so they
    // are held once and the queue stays empty.
    QCOMPARE(r.store->parkedSales().size(), 1);
    QCOMPARE(r.store->parkedSales()[0].lines.size(), 1);
    QVERIFY(r.store->outbox().isEmpty());
  }

  // Once a sign-out by hand has held the order it waits for the server's
  // sign-out; nothing scanned, typed or tapped meanwhile may reach an order
  // that the closing session would drop, nor open the payment page.
  void nothingTypedDuringASignOutIsLost() {
    Product mist = product(2, "Hydrating Face Mist", 980);
    // The product is in the till's own catalogue, so scanning 2001 would normally add it at once.
    // That is what gives the empty order below its meaning.
    mist.barcodes = {Barcode{"2001", "ean13"}};
    BootData b = boot();
    b.products = {mist};
    Register r(b);
    QVERIFY(r.ready());
    Response slowLogout = Response::json(200, Json::object());
    // Keeps the sign-out waiting for 1.2 seconds, the window in which all the keys and clicks
    // below are sent.
    slowLogout.headDelayMs = 1200;
    server_.on("POST", "/api/v1/pos/auth/logout", slowLogout);
    setConfirmAnswerForTests([](const ConfirmRequest&) { return true; });
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    QTest::mouseClick(button(r.pos, "railSignOut"), Qt::LeftButton);
    QTRY_VERIFY(r.pos->signingOut());
    QCOMPARE(r.store->parkedSales().size(), 1);
    QVERIFY(r.lines().isEmpty());
    QCOMPARE(r.sessionChanges, 0);  // the server has not answered yet

    // The scanner types into whatever has the keyboard.
    auto keyboard = [&]() -> QWidget* {
      // Looked up again for each use, since the focus may move between keys. The window stands in
      // when no widget has the focus, because QTest needs one to send to.
      QWidget* focus = QApplication::focusWidget();
      return focus ? focus : &r.window;
    };
    QTest::keyClicks(keyboard(), "2001");
    QTest::keyClick(keyboard(), Qt::Key_Return);
    // Sent straight to the search box as well, so the code is turned away even if the box still
    // receives keys and not only because the focus has moved.
    QTest::keyClicks(r.edit(), "2001");
    QTest::keyClick(r.edit(), Qt::Key_Return);
    QTest::keyClick(keyboard(), Qt::Key_F12);
    QTest::keyClick(keyboard(), Qt::Key_F9);
    QTest::mouseClick(button(r.pos, "paymentButton"), Qt::LeftButton);
    QTest::mouseClick(button(r.pos, "railSales"), Qt::LeftButton);
    QVERIFY(r.lines().isEmpty());
    QCOMPARE(r.nav->depth(), 1);
    QVERIFY(r.nav->openDialogs().isEmpty());

    QTRY_COMPARE(r.sessionChanges, 1);
    QVERIFY(!r.store->token());
    const QList<ParkedSale> kept = r.store->parkedSales();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].lines.size(), 1);
    QCOMPARE(kept[0].lines[0].product.name, QStringLiteral("Serum"));
    QVERIFY(r.store->outbox().isEmpty());
    setConfirmAnswerForTests({});
  }

  // A code the server was still looking up when the sign-out held the order
  // never shows up as a line that would leave with the session.
  void aLookUpAnsweredDuringASignOutAddsNothing() {
    Response slowLookup =
        Response::json(200, {{"product", product(90, "Server Serum", 2100).toJson()}});
    // The look-up answers after 600 ms and the sign-out after 1500 ms, so the product arrives
    // while the sign-out is still waiting. With the delays the other way round the session would
    // be gone first.
    slowLookup.headDelayMs = 600;
    server_.on("GET", "/api/v1/pos/barcode/SRV-0001", slowLookup);
    Response slowLogout = Response::json(200, Json::object());
    slowLogout.headDelayMs = 1500;
    server_.on("POST", "/api/v1/pos/auth/logout", slowLogout);
    Register r;
    QVERIFY(r.ready());
    setConfirmAnswerForTests([](const ConfirmRequest&) { return true; });
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    QTest::keyClicks(r.edit(), "SRV-0001");
    r.press(Qt::Key_Return);
    QTest::mouseClick(button(r.pos, "railSignOut"), Qt::LeftButton);
    QTRY_VERIFY(r.pos->signingOut());
    // Makes sure the look-up really reached the server; without this the test would also pass if
    // the code had never been sent.
    QVERIFY(QTest::qWaitFor(
        [this] {
          for (const FakeBackOffice::Request& q : server_.requests())
            if (q.path().startsWith("/api/v1/pos/barcode/")) return true;
          return false;
        },
        5000));
    QTRY_COMPARE(r.sessionChanges, 1);
    QVERIFY(r.lines().isEmpty());
    const QList<ParkedSale> kept = r.store->parkedSales();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].lines.size(), 1);
    QCOMPARE(kept[0].lines[0].product.name, QStringLiteral("Serum"));
    setConfirmAnswerForTests({});
  }

  // Signing out by hand holds the order first; when that cannot be stored,
  // the till stays signed in rather than lose the order.
  void aSignOutThatCannotHoldTheOrderStaysSignedIn() {
    Register r;
    QVERIFY(r.ready());
    setConfirmAnswerForTests([](const ConfirmRequest&) { return true; });
    r.probe().setOrder({line(1, "Serum", 2, 500)});
    r.store.failWritesAfter(0);
    // false is the sign-out by hand, which asks for confirmation (answered yes above) and has to
    // hold the order before it goes on. With the store refusing writes it stops there, and the
    // session callback is not called.
    r.probe().signOut(false);
    QTRY_COMPARE(r.snack(), QStringLiteral("The order could not be held on this till, so you are "
                                           "still signed in."));
    QCOMPARE(r.sessionChanges, 0);
    QCOMPARE(r.lines().size(), 1);
    r.store.failWritesAfter(-1);
    server_.on("POST", "/api/v1/pos/auth/logout", Response::json(200, Json::object()));
    // The second attempt differs only in that the store accepts writes again, so the order kept by
    // the first one is now held and the session ends.
    r.probe().signOut(false);
    QTRY_COMPARE(r.sessionChanges, 1);
    QCOMPARE(r.store->parkedSales().size(), 1);
    setConfirmAnswerForTests({});
  }
};

// Supplies main() with a QApplication and runs the private slots as tests. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRegisterCheckout)
#include "tst_register_checkout.moc"
