// Taking the payment: the payment page wide (1280, 1366 and 1920) and
// narrow, split tenders with a pending M-Pesa line, a missing reference, a
// refused sale, the done dialog; and on the register the held sales list and
// the customer dialog. Lines and payments are entered the way a cashier
// enters them: keys and taps.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/pos_screen/customer_dialog.h"
#include "screens/pos_screen/held_sales_dialog.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/tender_screen/done_dialog.h"
#include "screens/tender_screen/tender_screen.h"
#include "store/pos_store.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {
using Response = FakeBackOffice::Response;

Product product(qint64 id, const QString& name, qint64 price) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.trackStock = true;
  p.stock = 20;
  return p;
}

// The price is passed apart from the product, so a line can differ from the product's own price.
// An empty shade leaves the line without one; otherwise the shade id is made from the product's,
// so product 1 gets shade 11 and two products never share an id.
CartLine line(const Product& p, qint64 qty, qint64 price, qint64 discount = 0,
              const QString& shade = {}) {
  CartLine l;
  l.product = p;
  if (!shade.isEmpty()) {
    Shade s;
    s.id = p.id * 10 + 1;
    s.name = shade;
    l.shade = s;
  }
  l.qty = qty;
  l.unitPrice = price;
  l.discount = discount;
  return l;
}

// The lines come to 2,900 + 5,400 + 2,900 + 1,000 + 150 + 2,650 = 15,000, the body butter counted
// after its discount of 100. payment() takes 500 off the order, which leaves 14,500; the amounts
// typed by the pages below are chosen against that sum. registerWithHeld() cuts its sales out of
// this list by position, so adding or moving a line changes those pictures too.
QList<CartLine> order() {
  return {line(product(1, "Velvet Matte Lipstick", 1450), 2, 1450, 0, "Nairobi Rose"),
          line(product(4, "Eau de Parfum 50 ml", 5400), 1, 5400),
          line(product(3, "Vitamin C Serum 30 ml", 2900), 1, 2900),
          line(product(7, "Shea Body Butter 200 ml", 1100), 1, 1100, 100),
          line(product(8, "Gift Wrapping", 150), 1, 150),
          line(product(12, "Liquid Foundation 30 ml", 2650), 1, 2650)};
}

// The server is asked for first because its first call points the API client at it, before
// payment() makes a client. The clock is fixed so that times taken from it are the same in every
// run. Each call returns a new store, so nothing saved for one page shows up in the next.
PosStore& store(bool printer) {
  galleryServer();
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(11, 42)); });
  PosStore& s = newGalleryStore();
  BootData b;
  b.staff.name = QStringLiteral("Brian Otieno");
  b.location = Json{{"name", "Westlands Mall"}};
  b.receipt.businessName = QStringLiteral("Zentika Beauty");
  s.setToken(QStringLiteral("gallery-token"));
  s.setBoot(b);
  if (printer) s.setPrinterAddress(QStringLiteral("192.168.1.40"));
  return s;
}

// Pages name only the fields they change, and the rest keep these values. Such initialisers must
// follow the order of declaration, so moving a field here can stop a page from compiling.
struct Sale {
  bool offline = false;
  bool printer = false;
  QString customer = QStringLiteral("Achieng Odhiambo");
  QString phone = QStringLiteral("0722 418 903");
  QString note = QStringLiteral("Gift — wrap the lipsticks separately");
};

// The navigator and the API client belong to the window and go with it after the shot. The store
// does not: the application owns it, so the pointer in the parameters stays valid even for work
// that ends after the window is gone.
QWidget* payment(const Sale& sale) {
  PosStore& s = store(sale.printer);
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  // An empty widget serves as the home page, with the payment page pushed on top of it.
  nav->setHome(new QWidget);
  TenderScreen::Params p;
  p.store = &s;
  p.api = new ApiClient(window);
  p.items = order();
  p.orderDiscount = 500;
  p.customerName = sale.customer;
  p.customerPhone = sale.phone;
  p.note = sale.note;
  p.saleRef = QStringLiteral("3f2b8c1e-9a4d-4c7e-8f10-2b6d9e5a7c31");
  p.offline = sale.offline;
  // A print that fails, for the done dialog.
  p.print = [](PosStore&, const ReceiptData&, QObject*, PrintDone done) {
    done(QStringLiteral("Cannot reach the printer: Cannot connect to 192.168.1.40:9100"));
  };
  nav->push(new TenderScreen(std::move(p)));
  return window;
}

// Looks the page up on each call instead of keeping a pointer, because it can go away while its
// window stays. The result is null then.
TenderScreen* tender(QWidget* window) {
  return window->findChild<TenderScreen*>();
}

// Sends the keys to the payment page itself, not to whichever field has the focus, so the page
// must be there. Characters outside Latin-1 cannot be typed this way.
void keys(QWidget* window, const QString& typed) {
  for (QChar c : typed) QTest::keyClick(tender(window), c.toLatin1());
}

// Cash 5,000, then the rest by M-Pesa with its code.
void split(QWidget* window) {
  TenderScreen* t = tender(window);
  keys(window, "5000");
  // With 14,500 to pay, 5,000 in cash leaves 9,500 for this second payment.
  QTest::keyClick(t, Qt::Key_F2);
  QTest::qWait(30);
  // The field is looked for only after the key and a short wait. If it is not there, the code is
  // left out and the picture is still taken.
  if (auto* ref = window->findChild<ZtkTextField*>("referenceField"))
    QTest::keyClicks(ref->lineEdit(), "skl4abc123");
  QTest::qWait(30);
}

QWidget* registerWithHeld() {
  galleryServer();
  PosStore& s = store(false);
  const QList<CartLine> lines = order();
  // Each entry takes a run of lines from order(): from 1, count 3 gives the perfume, the serum and
  // the body butter. Empty names, phones and notes are there to show sales with those details
  // missing.
  const struct {
    const char* name;
    const char* phone;
    const char* note;
    int from, count;
    const char* at;
  } held[] = {{"Achieng Odhiambo", "0722 418 903", "Coming back after lunch", 0, 2,
               "2026-03-05T09:12:40.000"},
              {"", "", "", 2, 1, "2026-03-05T10:03:11.000"},
              {"Wanjiru Mwangi", "0712 554 210", "", 1, 3, "2026-03-05T10:47:58.000"},
              {"Faith Njeri", "", "Waiting for M-Pesa", 3, 2, "2026-03-05T11:20:05.000"},
              {"Grace Mutua", "0701 337 642", "", 0, 5, "2026-03-05T11:38:30.000"}};
  int n = 0;
  for (const auto& h : held) {
    ParkedSale p;
    // The counter goes up before use, so the ids run from held-1 to held-5.
    p.id = QStringLiteral("held-%1").arg(++n);
    p.createdAt = QString::fromLatin1(h.at);
    p.customerName = QString::fromUtf8(h.name);
    p.customerPhone = QString::fromLatin1(h.phone);
    p.note = QString::fromUtf8(h.note);
    p.lines = lines.mid(h.from, h.count);
    (void)s.parkSale(p);
  }
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  // The register is built after the sales are parked, so it starts with all of them in its store.
  nav->setHome(new PosScreen(s, [] {}));
  return window;
}
}  // namespace

// Even a short step matters: the runner waits another 250 ms after a page that has one, so the
// picture is taken about 300 ms later than without it.
ZTK_GALLERY_PAGE({"checkout/payment-wide", [] { return payment({}); },
                  [](QWidget*) { QTest::qWait(50); }});
ZTK_GALLERY_PAGE({"checkout/payment-wide-1366",
                  [] { return payment({.offline = true}); },
                  [](QWidget*) { QTest::qWait(50); },
                  {1366, 768}});
ZTK_GALLERY_PAGE(
    {"checkout/payment-wide-1920-split", [] { return payment({}); }, split, {1920, 1080}});
ZTK_GALLERY_PAGE({"checkout/payment-narrow",
                  [] { return payment({}); },
                  [](QWidget*) { QTest::qWait(50); },
                  {900, 900}});
ZTK_GALLERY_PAGE({"checkout/payment-narrow-split",
                  [] { return payment({.offline = true}); },
                  split,
                  {760, 1000}});
ZTK_GALLERY_PAGE({"checkout/payment-split", [] { return payment({}); }, split});
ZTK_GALLERY_PAGE({"checkout/payment-reference-missing", [] { return payment({}); },
                  [](QWidget* window) {
                    // 3,000 in cash leaves 11,500 for the second payment. No reference is typed
                    // before Return, which is the case this picture shows.
                    keys(window, "3000");
                    QTest::keyClick(tender(window), Qt::Key_F2);
                    QTest::qWait(30);
                    tender(window)->setFocus();
                    QTest::keyClick(tender(window), Qt::Key_F1);
                    QTest::keyClick(tender(window), Qt::Key_Return);
                    QTest::qWait(30);
                  }});
ZTK_GALLERY_PAGE({"checkout/payment-quick-cash-walk-in",
                  [] { return payment({.customer = {}, .phone = {}, .note = {}}); },
                  [](QWidget* window) {
                    keys(window, "2000");
                    QTest::qWait(30);
                  }});
ZTK_GALLERY_PAGE({"checkout/payment-refused",
                  [] {
                    // Scripted before the page is built, so the reply is in place when Return
                    // sends the sale. The server is shared and the done dialog's page scripts the
                    // same path with an accepted sale, so this page sets its own answer.
                    galleryServer().on(
                        "POST", "/api/v1/pos/sync",
                        Response::json(200,
                                       {{"results",
                                         {{{"client_id", "x"},
                                           {"status", "rejected"},
                                           {"error", "Serum is out of stock at this branch"}}}}}));
                    return payment({});
                  },
                  [](QWidget* window) {
                    // Return starts the sale, and the wait ends as soon as it is refused. The null
                    // test comes first because the payment page may be gone by then, and asking it
                    // for its state would crash. The result is dropped: after three seconds the
                    // picture is taken whatever the page shows.
                    QTest::keyClick(tender(window), Qt::Key_Return);
                    (void)QTest::qWaitFor(
                        [&] { return !tender(window) || tender(window)->state().rejected(); },
                        3000);
                    QTest::qWait(30);
                  }});
ZTK_GALLERY_PAGE({"checkout/done-dialog",
                  [] {
                    galleryServer().on(
                        "POST", "/api/v1/pos/sync",
                        Response::json(
                            200, {{"results",
                                   {{{"client_id", "x"},
                                     {"status", "applied"},
                                     {"result", {{"sale_no", "WL-000731"}, {"change", 400}}}}}}}));
                    return payment({.printer = true});
                  },
                  [](QWidget* window) {
                    split(window);
                    // split() ends by typing into the reference field, so the focus goes back to
                    // the payment page before the next keys.
                    tender(window)->setFocus();
                    QTest::keyClick(tender(window), Qt::Key_F1);
                    // The cash amount is entered again: 5,400 with 9,500 by M-Pesa is 14,900,
                    // which is 400 over the 14,500 due and agrees with the change in the scripted
                    // reply. Altering the order or the discount means altering that reply as well.
                    keys(window, "5400");
                    QTest::keyClick(tender(window), Qt::Key_Return);
                    (void)QTest::qWaitFor(
                        [&] { return window->findChild<DoneDialog*>() != nullptr; }, 3000);
                    QTest::qWait(60);
                  }});
ZTK_GALLERY_PAGE({"checkout/done-dialog-offline",
                  [] { return payment({.offline = true}); },
                  [](QWidget* window) {
                    split(window);
                    // Return goes to the reference field's editor here, not to the payment page,
                    // so the sale is finished from inside the field. The field has to exist once
                    // split() has run.
                    QTest::keyClick(window->findChild<ZtkTextField*>("referenceField")->lineEdit(),
                                    Qt::Key_Return);
                    (void)QTest::qWaitFor(
                        [&] { return window->findChild<DoneDialog*>() != nullptr; }, 3000);
                    QTest::qWait(60);
                  },
                  {1366, 768}});
ZTK_GALLERY_PAGE({"checkout/held-sales", registerWithHeld, [](QWidget* window) {
                    QTest::qWait(100);
                    // The key is sent to the search field's editor, so this also shows that the
                    // shortcut works while the cashier is in that field.
                    QTest::keyClick(window->findChild<ZtkTextField*>("searchField")->lineEdit(),
                                    Qt::Key_F9);
                    QTest::qWait(60);
                  }});
ZTK_GALLERY_PAGE({"checkout/held-sales-search", registerWithHeld, [](QWidget* window) {
                    QTest::qWait(100);
                    QTest::keyClick(window->findChild<ZtkTextField*>("searchField")->lineEdit(),
                                    Qt::Key_F9);
                    QTest::qWait(60);
                    // Three of the five held sales contain the serum, the third line of order():
                    // those with from 2, count 1; from 1, count 3; and from 0, count 5. The word
                    // is in none of the names or notes.
                    if (auto* d = window->findChild<HeldSalesDialog*>())
                      QTest::keyClicks(d->searchField()->lineEdit(), "serum");
                    QTest::qWait(30);
                  }});
ZTK_GALLERY_PAGE({"checkout/customer-dialog", registerWithHeld, [](QWidget* window) {
                    QTest::qWait(100);
                    QTest::keyClick(window->findChild<ZtkTextField*>("searchField")->lineEdit(),
                                    Qt::Key_F4);
                    QTest::qWait(60);
                    // If the dialog did not open, nothing is typed and the picture shows the
                    // register alone.
                    if (auto* d = window->findChild<CustomerDialog*>()) {
                      QTest::keyClicks(d->nameField()->lineEdit(), "mary atieno");
                      QTest::keyClicks(d->phoneField()->lineEdit(), "0727 881 390");
                    }
                    QTest::qWait(30);
                  }});
