// The register selling: a filled catalogue with pictures, badges and stock
// lines; an order of several lines with a shade, a price changed under a
// manager's approval, line and whole-sale discounts and an oversold line;
// the shade chooser, the discount dialog, the order actions, filters and
// empty results, wide and narrow. The order is built the way a cashier
// builds it: scans, taps and keypad keys.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "approval/approval_dialog.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/pos_screen/catalog_panel.h"
#include "screens/pos_screen/discount_dialog.h"
#include "screens/pos_screen/order_panel.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/product_grid.h"
#include "screens/pos_screen/shade_dialog.h"
#include "store/pos_store.h"
#include "ui/navigator.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {
using Response = FakeBackOffice::Response;

// Paints a 240 by 240 product picture in memory and returns it as PNG bytes, which servePictures()
// hands to the scripted server. Shape 0 is a tube, 1 a bottle and any other number a jar. Later
// strokes cover earlier ones, so the order runs backdrop, shadow, object.
QByteArray picture(const QColor& backdrop, const QColor& object, int shape) {
  QImage image(240, 240, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 240);
  g.setColorAt(0, backdrop.lighter(106));
  g.setColorAt(1, backdrop.darker(106));
  p.fillRect(image.rect(), g);
  p.setPen(Qt::NoPen);
  // The shadow is black at an alpha of 26 out of 255. It goes in before the object, so that the
  // object's lower edge, at y 194, covers the upper part of the ellipse, which spans 188 to 204.
  p.setBrush(QColor(0, 0, 0, 26));
  p.drawEllipse(QRectF(70, 188, 100, 16));
  p.setBrush(object);
  if (shape == 0) {  // a tube
    // The dark base is painted first and the brush then goes back to the object's colour. The
    // upper part reaches y 124 while the base starts at 120, so the 4 pixel overlap leaves no gap
    // between the two rounded shapes.
    p.setBrush(QColor(0x2B, 0x24, 0x22));
    p.drawRoundedRect(QRectF(98, 120, 44, 74), 6, 6);
    p.setBrush(object);
    p.drawRoundedRect(QRectF(102, 62, 36, 62), 8, 8);
  } else if (shape == 1) {  // a bottle
    // The body starts at y 90 and the darker neck, painted after it, ends at 94, so the neck
    // overlaps the body instead of floating above it. The jar's lid overlaps its body in the same
    // way, 88 to 118 over 112 to 194.
    p.drawRoundedRect(QRectF(80, 90, 80, 104), 18, 18);
    p.setBrush(object.darker(140));
    p.drawRoundedRect(QRectF(104, 52, 32, 42), 5, 5);
  } else {  // a jar
    p.drawRoundedRect(QRectF(68, 112, 104, 82), 14, 14);
    p.setBrush(object.darker(140));
    p.drawRoundedRect(QRectF(62, 88, 116, 30), 8, 8);
  }
  // Ends painting before the image is encoded. Otherwise the painter would stay active on the
  // image until the function returned, after save() had already read it.
  p.end();
  QByteArray bytes;
  // The buffer writes straight into bytes, so the PNG never touches the disk.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The scripted back office serves a few pictures; returns their addresses.
QStringList servePictures() {
  // Filled on the first call only. Later calls return the same addresses without painting the
  // pictures or registering their routes again, so the server must keep the same origin between
  // pages.
  static QStringList urls;
  if (!urls.isEmpty()) return urls;
  const struct {
    QColor backdrop, object;
    int shape;
  } looks[] = {{QColor(0xF6, 0xE1, 0xE5), QColor(0xB4, 0x3A, 0x55), 0},
               {QColor(0xE3, 0xF1, 0xEA), QColor(0x3E, 0x8E, 0x6C), 2},
               {QColor(0xFA, 0xF0, 0xD9), QColor(0xD4, 0xA3, 0x41), 1},
               {QColor(0xE7, 0xE3, 0xEE), QColor(0x5E, 0x2A, 0x4A), 1},
               {QColor(0xF4, 0xE7, 0xDC), QColor(0xC9, 0x9A, 0x86), 2}};
  // The index serves twice: it names the path, such as /gallery/pictures/2.png, and it is the
  // address's place in the returned list. catalogue() picks pictures by that place, so reordering
  // the looks changes which product gets which picture.
  for (int i = 0; i < int(std::size(looks)); ++i) {
    const QByteArray path = "/gallery/pictures/" + QByteArray::number(i) + ".png";
    galleryServer().on("GET", path,
                       Response::raw(200, "image/png",
                                     picture(looks[i].backdrop, looks[i].object, looks[i].shape)));
    urls << galleryServer().origin() + QString::fromLatin1(path);
  }
  return urls;
}

// Builds a shade with exactly one barcode. The price stays 0 unless one is given; Ruby is given
// 1550 where its lipstick costs 1450.
Shade shade(qint64 id, const QString& name, const QString& hex, qint64 stock, const QString& code,
            qint64 price = 0) {
  Shade s;
  s.id = id;
  s.name = name;
  s.hex = hex;
  s.stock = stock;
  s.price = price;
  s.barcodes = {Barcode{code, "ean13"}};
  return s;
}

// Builds the products that the scripts below scan and search for. Codes, names and stock figures
// are relied on there: the face mist has 1 left so that two scans oversell it, and the argan oil
// has 0 for the offline page. Changing them changes what those pages show.
QList<Product> catalogue() {
  const QStringList pics = servePictures();
  QList<Product> out;
  // Appends a product and returns a pointer into the list, for fields that few products need. The
  // next append may move the elements, so the pointer must be used before add() is called again. A
  // pic of -1 means no picture, and an empty code leaves the product without a barcode.
  auto add = [&](qint64 id, const QString& name, const QString& brand, const QString& category,
                 qint64 price, bool tracked, qint64 stock, int pic, const QString& code) {
    Product p;
    p.id = id;
    p.name = name;
    p.brand = brand;
    // Lower-cases the name and turns spaces into hyphens, leaving other characters alone: "Brow
    // Pencil" becomes "brow-pencil".
    p.slug = name.toLower().replace(' ', '-');
    p.category = category;
    p.price = price;
    p.trackStock = tracked;
    p.stock = stock;
    // The check also keeps -1 from being used as an index into the list.
    if (pic >= 0) p.image = pics[pic];
    if (!code.isEmpty()) p.barcodes = {Barcode{code, "ean13"}};
    out << p;
    return &out.last();
  };
  // The lipstick has no barcode and a stock of 0 of its own; both are on the shades, whose stocks
  // of 12, 0, 3 and 7 come to 22. The sold-out shade and the one with its own price are there for
  // the shade chooser to show.
  Product* lipstick = add(1, "Velvet Matte Lipstick", "Zentika", "Lips", 1450, true, 0, 0, "");
  lipstick->shades = {shade(11, "Nairobi Rose", "#C2566B", 12, "6161234000017"),
                      shade(12, "Mahogany", "#6E2B25", 0, "6161234000024"),
                      shade(13, "Coral Reef", "#E5735C", 3, "6161234000031"),
                      shade(14, "Ruby", "#9B1B30", 7, "6161234000048", 1550)};
  // Higher than the selling price of 1450, and set before the next add() while the pointer still
  // holds.
  lipstick->comparePrice = 1700;
  add(2, "Hydrating Face Mist 100 ml", "Kilima", "Skincare", 980, true, 1, 1, "6161234000055");
  add(3, "Vitamin C Serum 30 ml", "Savanna Glow", "Skincare", 2900, true, 14, 1, "6161234000062");
  add(4, "Eau de Parfum 50 ml", "Lumière Paris", "Fragrance", 5400, true, 6, 2, "6161234000079");
  add(5, "Argan Hair Oil 100 ml", "Maridadi", "Hair", 1250, true, 0, 2, "6161234000086");
  // Like the lipstick, the palette keeps its barcodes and stock on its shades, here 2 and 1.
  Product* palette = add(6, "Eyeshadow Palette Sunset", "Nuru", "Eyes", 3200, true, 0, 3, "");
  palette->shades = {shade(61, "Warm", "#B4643A", 2, "6161234000093"),
                     shade(62, "Cool", "#5B2B4D", 1, "6161234000109")};
  add(7, "Shea Body Butter 200 ml", "Pwani", "Skincare", 1100, true, 22, 4, "6161234000116");
  // The two services are not stock-tracked, so their 0 is not a shortage as it is for the argan
  // oil.
  add(8, "Gift Wrapping", "Zentika", "Services", 150, false, 0, -1, "ZTK-00008");
  add(9, "Express Makeover Session", "Zentika", "Services", 2500, false, 0, -1, "ZTK-00009");
  add(10, "Volume Mascara", "Amani", "Eyes", 1300, true, 4, 3, "6161234000123")->comparePrice =
      1500;
  add(11, "Brow Pencil", "Amani", "Eyes", 650, true, 31, -1, "6161234000130");
  add(12, "Liquid Foundation 30 ml", "Savanna Glow", "Face", 2650, true, 9, 4, "6161234000147");
  add(13, "Loose Setting Powder", "Nuru", "Face", 1750, true, 2, 4, "6161234000154");
  add(14, "Nail Polish 12 ml Flamingo", "Kilima", "Nails", 450, true, 18, 0, "6161234000161");
  add(15, "Makeup Brush Set", "Zentika", "Tools", 3100, true, 5, -1, "6161234000178");
  add(16, "Gentle Cleanser 150 ml", "Pwani", "Skincare", 1200, true, 40, 1, "6161234000185");
  // A picture that never arrives, and an address of a kind that is never opened.
  add(17, "Sunscreen SPF 50", "Kilima", "Skincare", 1900, true, 11, -1, "6161234000192")->image =
      galleryServer().origin() + "/gallery/pictures/missing.png";
  add(18, "Curl Defining Cream", "Maridadi", "Hair", 990, true, 7, -1, "6161234000208")->image =
      "file:///etc/hosts";
  return out;
}

// The options of till(). A page names only what differs, as in till({.offline = true}), and the
// rest keep these defaults.
struct Fixture {
  QSize size{1280, 800};
  bool offline = false;
  bool order = true;
  // The cashier may only sell. buildOrder() counts on this when it expects a manager's approval to
  // be asked for before a price change.
  QStringList permissions = {"sell"};
};

// Builds a register window with its store filled. The clock, boot data and device settings are in
// place before the screen is created, so the screen finds them from the start. The caller gets the
// window without a parent; the layout and navigator belong to the window.
QWidget* till(const Fixture& f) {
  galleryServer();
  // A fixed time, so that what is read from Clock is the same on every run.
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(11, 42)); });
  PosStore& store = newGalleryStore();
  BootData b;
  b.staff.id = 7;
  b.staff.name = QStringLiteral("Brian Otieno");
  b.staff.roleLabel = QStringLiteral("Cashier");
  b.permissions = f.permissions;
  b.location = Json{{"name", "Westlands Mall"}};
  b.receipt.businessName = QStringLiteral("Zentika Beauty");
  // The discount dialog page types the same figure, 15, which puts its entry exactly on this
  // limit.
  b.guardrails.maxDiscountPct = 15;
  b.products = catalogue();
  store.setToken(QStringLiteral("gallery-token"));
  store.setBoot(b);
  store.setDeviceName(QStringLiteral("Front counter"));
  store.setOffline(f.offline);
  store.setPrinterAddress(QStringLiteral("192.168.1.40"));
  store.setPrinterName(QStringLiteral("EPSON TM-T20III"));
  // The answer is fixed, so the approval goes through whatever e-mail and PIN buildOrder() types.
  galleryServer().on("POST", "/api/v1/pos/auth/verify-manager",
                     Response::json(200, {{"approver", {{"id", 1}, {"name", "Wanjiru Kamau"}}},
                                          {"token", "gallery-approval"}}));

  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  // Created last, when the store is complete. The callback does nothing, as the gallery has
  // nowhere to go from here.
  nav->setHome(new PosScreen(store, [] {}));
  return window;
}

// The result is used unchecked, so the window must already hold the register screen with its
// searchField.
QLineEdit* searchBox(QWidget* window) {
  return window->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
}

// Types the characters and then Return, as a barcode scanner does. The text need not be a barcode:
// the shade chooser pages pass part of a name. The short wait runs the event loop so that one scan
// is handled before the next begins.
void scan(QWidget* window, const QString& code) {
  QLineEdit* edit = searchBox(window);
  QTest::keyClicks(edit, code);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::qWait(20);
}

// Clicks a key of the order's keypad by name, such as "key_00" or "mode_price". An unknown name is
// skipped, but the order panel itself must exist.
void key(QWidget* window, const QString& name) {
  if (PadKey* k = window->findChild<OrderPanel*>()->key(name)) k->click();
  QTest::qWait(10);
}

Navigator* navigatorOf(QWidget* window) {
  return window->findChild<Navigator*>();
}

template <typename T>
T* openDialog(QWidget* window) {
  // Looks only at the dialogs the navigator reports as open, and returns the first of type T or
  // null. The null result also serves buildOrder() as the sign that the approval dialog has
  // closed.
  for (QDialog* d : navigatorOf(window)->openDialogs())
    if (auto* t = qobject_cast<T*>(d)) return t;
  return nullptr;
}

// The order of the pictures: a shade chosen by scanning, a price changed
// with a manager's approval, a line discount, an oversold line and a
// whole-sale discount.
void buildOrder(QWidget* window) {
  // The same code is scanned twice for two pieces. It belongs to a shade, so no shade chooser is
  // needed.
  scan(window, "6161234000017");  // Nairobi Rose
  scan(window, "6161234000017");
  scan(window, "6161234000062");  // serum: 1,900 after an approved price change
  key(window, "mode_price");
  // Gives the approval dialog time to open. If it were looked for too soon, the block below would
  // be skipped and the digits typed without an approval.
  QTest::qWait(60);
  if (auto* approval = openDialog<ApprovalDialog>(window)) {
    approval->findChild<ZtkTextField*>("approvalEmail")->setText("manager@demo.test");
    approval->findChild<ZtkTextField*>("approvalPin")->setText("2468");
    // The check goes to the scripted server, so the dialog closes only after the answer. The wait
    // allows 3 seconds for that, and the digits that follow must not be typed before it.
    approval->submit();
    (void)QTest::qWaitFor([&] { return !openDialog<ApprovalDialog>(window); }, 3000);
    QTest::qWait(30);
  }
  // The keys spell 2600, against a catalogue price of 2900. They act on the serum because it was
  // scanned last and the keypad is in price mode.
  for (const char* k : {"key_2", "key_6", "key_00"}) key(window, k);
  scan(window, "6161234000055");  // mist: one left, two sold
  scan(window, "6161234000055");
  scan(window, "ZTK-00008");  // gift wrapping with a discount of 50
  // The keypad now takes a discount for the line just scanned: 5 then 0 gives 50 off the 150 for
  // gift wrapping.
  key(window, "mode_disc");
  for (const char* k : {"key_5", "key_0"}) key(window, k);
  // F6 in the search field opens the discount for the whole sale. It comes after the line
  // discount, so the two kinds appear together in the order.
  QTest::keyClick(searchBox(window), Qt::Key_F6);
  QTest::qWait(30);
  if (auto* dialog = openDialog<DiscountDialog>(window)) {
    // Typed without touching the kind of discount, so the dialog's initial kind applies to the
    // 200. Return then confirms it.
    QTest::keyClicks(dialog->field()->lineEdit(), "200");
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    QTest::qWait(30);
  }
  // The serum's row selected in price mode, as the cashier left it.
  if (OrderRow* row = window->findChild<OrderPanel*>()->row(1))
    QTest::mouseClick(row, Qt::LeftButton);
  QTest::qWait(250);  // pictures and the scroll settle
}

void withOrder(QWidget* window) {
  buildOrder(window);
}
}  // namespace

// An entry holds a name, a function that builds the window, a function that then works on that
// window, and an optional size. Leaving the size out takes the page's default.
ZTK_GALLERY_PAGE({"register/selling-wide", [] { return till({}); }, withOrder});
ZTK_GALLERY_PAGE({"register/selling-wide-1920", [] { return till({}); }, withOrder, {1920, 1080}});
// Nothing is scanned; the wait only gives the pictures time to arrive.
ZTK_GALLERY_PAGE({"register/selling-wide-1366-empty-order",
                  [] { return till({}); },
                  [](QWidget*) { QTest::qWait(250); },
                  {1366, 768}});
// The window stays on the products while the order holds two lines, so the narrow layout is seen
// with a sale under way.
ZTK_GALLERY_PAGE({"register/selling-narrow-products",
                  [] { return till({}); },
                  [](QWidget* window) {
                    scan(window, "6161234000062");
                    scan(window, "ZTK-00008");
                    QTest::qWait(250);
                  },
                  {800, 900}});
ZTK_GALLERY_PAGE({"register/selling-narrow-order",
                  [] { return till({}); },
                  [](QWidget* window) {
                    buildOrder(window);
                    // In the narrow layout the order is reached through this button. The click is
                    // skipped where the button does not exist.
                    if (auto* nav = window->findChild<QAbstractButton*>("navOrder")) nav->click();
                    QTest::qWait(50);
                  },
                  {800, 900}});
ZTK_GALLERY_PAGE({"register/selling-shade-chooser", [] { return till({}); },
                  [](QWidget* window) {
                    QTest::qWait(200);
                    // Part of a name, not a code. It fits one product, and that product has four
                    // shades, so scanning cannot settle which one is meant and the chooser opens.
                    scan(window, "Velvet Matte");
                  }});
ZTK_GALLERY_PAGE({"register/selling-shade-chooser-offline", [] { return till({.offline = true}); },
                  [](QWidget* window) {
                    QTest::qWait(200);
                    scan(window, "Velvet Matte");
                  }});
ZTK_GALLERY_PAGE({"register/selling-discount-dialog", [] { return till({}); },
                  [](QWidget* window) {
                    scan(window, "6161234000062");
                    scan(window, "6161234000079");
                    QTest::keyClick(searchBox(window), Qt::Key_F6);
                    QTest::qWait(30);
                    if (auto* dialog = openDialog<DiscountDialog>(window)) {
                      auto* kind = dialog->findChild<ZtkSegmented*>("discountKind");
                      // Clicks the middle of the second segment, as segments count from 0, to
                      // change the kind of discount before typing. No Return follows, so the
                      // dialog stays open with its entry, unlike in buildOrder().
                      QTest::mouseClick(kind, Qt::LeftButton, {}, kind->segmentRect(1).center());
                      QTest::keyClicks(dialog->field()->lineEdit(), "15");
                    }
                  }});
ZTK_GALLERY_PAGE({"register/selling-order-actions", [] { return till({}); },
                  [](QWidget* window) {
                    scan(window, "6161234000062");
                    // One line is scanned first so that the actions have an order to work on.
                    if (auto* b = window->findChild<QAbstractButton*>("orderActions")) b->click();
                  }});
ZTK_GALLERY_PAGE({"register/selling-filters-low-skincare", [] { return till({}); },
                  [](QWidget* window) {
                    if (auto* chip = window->findChild<QAbstractButton*>("chip_low")) chip->click();
                    QTest::qWait(250);
                  }});
ZTK_GALLERY_PAGE({"register/selling-category-menu", [] { return till({}); },
                  [](QWidget* window) {
                    if (auto* b = window->findChild<QAbstractButton*>("categoryButton")) b->click();
                    QTest::qWait(100);
                    if (auto* menu = window->findChild<QMenu*>("categoryMenu")) {
                      // Takes the last entry, whatever category that is, so the page does not
                      // depend on category names. Triggering an action from code does not close a
                      // QMenu, hence the explicit close().
                      menu->actions().last()->trigger();
                      menu->close();
                    }
                    QTest::qWait(100);
                    // Open again, showing the category chosen.
                    if (auto* b = window->findChild<QAbstractButton*>("categoryButton")) b->click();
                    QTest::qWait(150);
                  }});
ZTK_GALLERY_PAGE({"register/selling-no-results", [] { return till({}); },
                  [](QWidget* window) {
                    // No product's name, brand or category contains this word. Return is not
                    // pressed; typing alone narrows the results.
                    QTest::keyClicks(searchBox(window), "glitter");
                    QTest::qWait(50);
                  }});
ZTK_GALLERY_PAGE({"register/selling-offline-oversold",
                  [] { return till({.offline = true}); },
                  [](QWidget* window) {
                    scan(window, "6161234000086");  // argan oil: none left, sold offline
                    // The mist has one left and one is sold, so it stands beside the oversold oil
                    // as a line that stock still covers.
                    scan(window, "6161234000055");
                    QTest::qWait(250);
                  },
                  {1000, 720}});
