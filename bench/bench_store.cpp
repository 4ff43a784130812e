// Device store figures on a large boot bundle: decode, init, and the cost of a
// small write with the bundle stored against the same write on an empty store.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"

namespace {
BootData bigBoot(int products) {
  BootData b;
  b.staff.name = "Bench";
  b.permissions = {"*"};
  b.catalogVersion = "bench";
  b.products.reserve(products);
  for (int i = 0; i < products; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product number %1 with a longer descriptive name").arg(i);
    p.slug = QStringLiteral("product-number-%1").arg(i);
    p.price = 100 + i % 5000;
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
    p.barcodes = {Barcode{QStringLiteral("P%1").arg(i), "internal"},
                  Barcode{QStringLiteral("Q%1").arg(i), "internal"}};
    b.products.append(p);
  }
  return b;
}

std::unique_ptr<PosStore> open(const QTemporaryDir& dir, const QString& name) {
  auto s = std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(dir.filePath(name)),
                                      std::make_unique<KeyFileDataProtector>(dir.filePath("key")));
  QString error;
  if (!s->init(&error)) qFatal("init: %s", qPrintable(error));
  return s;
}

double smallWrites(PosStore& s, int n) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) s.setPrinterPort(9100 + i % 7);
  return double(t.nsecsElapsed()) / 1e6 / n;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const BootData boot = bigBoot(20000);
  {
    auto s = open(dir, "big.sqlite");
    QElapsedTimer t;
    t.start();
    s->setBoot(boot);
    std::printf("setBoot (20,000 products):        %8.1f ms, %.1f MB of JSON\n",
                t.nsecsElapsed() / 1e6, s->text("boot")->toUtf8().size() / 1e6);
  }
  QElapsedTimer t;
  t.start();
  auto big = open(dir, "big.sqlite");
  std::printf("init with the bundle stored:      %8.1f ms\n", t.nsecsElapsed() / 1e6);
  t.restart();
  auto decoded = big->boot();
  std::printf("first boot() decode:              %8.1f ms (%lld products)\n",
              t.nsecsElapsed() / 1e6, static_cast<long long>(decoded->products.size()));
  t.restart();
  for (int i = 0; i < 1000; ++i) big->boot();
  std::printf("cached boot() read:               %8.4f ms\n", t.nsecsElapsed() / 1e6 / 1000);

  auto empty = open(dir, "empty.sqlite");
  const int n = 200;
  smallWrites(*empty, 10);
  smallWrites(*big, 10);
  const double e = smallWrites(*empty, n);
  const double b = smallWrites(*big, n);
  std::printf("small write, empty store:         %8.3f ms\n", e);
  std::printf("small write, bundle stored:       %8.3f ms\n", b);
  std::printf("ratio (should stay under 1.5):    %8.2f\n", b / e);
  return 0;
}
