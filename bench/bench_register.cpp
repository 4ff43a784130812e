// Register figures on a catalogue of 20,000 products (3 shades, each shade
// and product with 2 barcodes): one search keystroke to updated results, and
// one scanned code (Enter) to the new order line, through the real register
// on the offscreen platform (filtering, the grid's model and layout, painting).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "screens/pos_screen/catalog_filter.h"
#include "screens/pos_screen/pos_screen.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/text_field.h"

namespace {
const char* const kWords[] = {"Velvet", "Matte", "Lipstick", "Satin", "Gloss",    "Liner",
                              "Mist",   "Serum", "Cream",    "Oil",   "Powder",   "Blush",
                              "Glow",   "Nuru",  "Kilima",   "Amani", "Maridadi", "Pwani"};
const char* const kShades[] = {"Nairobi Rose", "Mahogany",  "Coral Reef", "Ruby",  "Hibiscus",
                               "Nude Sand",    "Plum Dusk", "Mango",      "Cocoa", "Onyx"};

// Makes a 13-digit code from 616, seven digits of product index and three of slot: code(4321, 12)
// is 6160004321012. Slots 0 and 1 are the product's own barcodes, and shade s has 10 + 2 * s and
// 11 + 2 * s, so no two barcodes in the catalogue are equal.
QString code(int product, int slot) {
  return QStringLiteral("616%1%2").arg(product, 7, 10, QChar('0')).arg(slot, 3, 10, QChar('0'));
}

QList<Product> catalogue(int n) {
  // A fixed seed gives the same catalogue in each run, which keeps figures comparable.
  QRandomGenerator rng(7);
  QList<Product> out;
  out.reserve(n);
  auto word = [&] { return QString::fromLatin1(kWords[rng.bounded(int(std::size(kWords)))]); };
  for (int i = 0; i < n; ++i) {
    Product p;
    // Ids start at 1, but barcodes and shade ids use the index i from 0: code(4321, 12) is on the
    // product with id 4322, on its shade 43211.
    p.id = i + 1;
    p.brand = word();
    p.name = p.brand + ' ' + word() + ' ' + word() + QStringLiteral(" %1 ml").arg(i % 200);
    p.slug = p.name.toLower().replace(' ', '-');
    p.price = 300 + rng.bounded(5000);
    p.trackStock = true;
    p.category = word();
    // The .invalid domain is reserved and never resolves, so no picture can come from a real
    // server.
    p.image = QStringLiteral("https://cdn.invalid/p/%1.jpg").arg(i);
    p.barcodes = {Barcode{code(i, 0), "ean13"}, Barcode{code(i, 1), "internal"}};
    for (int s = 0; s < 3; ++s) {
      Shade sh;
      sh.id = i * 10 + s;
      // Takes three neighbouring names, wrapping at the end, so a product's shades all differ:
      // index 9 gets Onyx, Nairobi Rose and Mahogany.
      sh.name = QString::fromLatin1(kShades[(i + s) % std::size(kShades)]);
      sh.stock = 5 + rng.bounded(40);
      sh.barcodes = {Barcode{code(i, 10 + 2 * s), "ean13"},
                     Barcode{code(i, 11 + 2 * s), "internal"}};
      p.shades.append(sh);
    }
    out.append(p);
  }
  return out;
}

struct Figures {
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  // Sorts in place, then takes the value at q * n, held to the last index: of 200 values, 0.99
  // gives index 198 and 1.0 would give 200 but is held to 199. Needs at least one value.
  double at(double q) {
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
  }
  void print(const char* what) {
    std::printf("%-44s n=%4zu  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", what, ms.size(),
                at(0.50), at(0.99), at(1.0));
  }
};

double since(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  installZtkTheme();
  const QList<Product> products = catalogue(20000);
  // Mixes words from product names, words from shade names and two whole barcodes, 86 characters
  // in all; three rounds give 258 samples. code(19999, 0) is on the last product, so it depends on
  // the catalogue's size.
  const QStringList typed = {"velvet rose",   "nairobi",      code(4321, 12), "kilima lip",
                             "glow serum 15", code(19999, 0), "ruby",         "amani cream oil"};

  // The filter alone, every prefix of every query.
  {
    // Built outside the timer, so the figure leaves out what constructing the filter costs.
    const CatalogFilter filter(products);
    Figures f;
    for (int round = 0; round < 3; ++round)
      for (const QString& q : typed)
        for (int len = 1; len <= q.size(); ++len) {
          QElapsedTimer t;
          t.start();
          const QList<int> rows = filter.filter({.search = q.left(len)});
          f.add(since(t));
          if (rows.size() > products.size()) return 1;
        }
    f.print("filter only, per keystroke");
  }

  TempStore store;
  BootData boot;
  boot.staff.name = "Bench";
  boot.permissions = {"*"};
  boot.location = Json{{"name", "Bench"}};
  boot.products = products;
  // The session and catalogue are stored before the register is created on this store.
  if (!store->setToken(QStringLiteral("bench")) || !store->setBoot(boot)) return 1;

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(&window);
  layout->addWidget(nav);
  auto* pos = new PosScreen(store.store(), [] {});
  nav->setHome(pos);
  window.resize(1366, 768);
  window.show();
  // Lets the window's first layout and painting finish, so the first keystroke is not charged for
  // them.
  QTest::qWait(200);
  QLineEdit* edit = pos->findChild<ZtkTextField*>(QStringLiteral("searchField"))->lineEdit();
  edit->setFocus();

  // One keystroke: the key, then everything the event loop has to do for it
  // (filter, model, grid layout, painting).
  {
    Figures f;
    for (int round = 0; round < 3; ++round)
      for (const QString& q : typed) {
        for (QChar c : q) {
          QElapsedTimer t;
          t.start();
          QTest::keyClick(edit, c.toLatin1());
          // The key is delivered inside keyClick; this call then handles the events it left
          // pending, such as layout and paint requests.
          QCoreApplication::processEvents();
          f.add(since(t));
        }
        // Empties the field outside the timer, so the next query does not continue the last one.
        edit->clear();
        QCoreApplication::processEvents();
      }
    f.print("search keystroke to updated grid");
    // Only reported: a missed target does not change the exit code.
    std::printf("  p99 target 16 ms: %s\n", f.at(0.99) <= 16 ? "met" : "NOT MET");
  }

  // One scan: the code is typed, then Enter until the line is on screen.
  {
    Figures typing, enter;
    QRandomGenerator rng(11);
    for (int i = 0; i < 200; ++i) {
      // The bound must match the catalogue's size, or some codes would belong to no product.
      const int p = rng.bounded(20000);
      // Slot 10, 12 or 14, which is the first barcode of one of the three shades.
      const QString c = code(p, 10 + 2 * rng.bounded(3));
      // The order is not emptied between scans, so later ones are timed with a longer order. Nor
      // is the field cleared here: the register has to make room for the next code itself after
      // Enter.
      const qint64 before = pos->cartCount();
      for (QChar ch : c) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(edit, ch.toLatin1());
        QCoreApplication::processEvents();
        typing.add(since(t));
      }
      QElapsedTimer t;
      t.start();
      QTest::keyClick(edit, Qt::Key_Return);
      QCoreApplication::processEvents();
      enter.add(since(t));
      // The count must rise by exactly one, so a scan that was ignored or counted twice ends the
      // run with 1 instead of adding a misleading time.
      if (pos->cartCount() != before + 1) {
        std::fprintf(stderr, "scan %d of %s was lost\n", i, qPrintable(c));
        return 1;
      }
    }
    typing.print("scanner keystroke (digit) to updated grid");
    enter.print("scan (Enter) to the new line");
  }
  return 0;
}
