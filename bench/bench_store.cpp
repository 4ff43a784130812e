// Device store figures on a large boot bundle (20,000 products, 3 shades with
// 2 codes each, about 18 MB of JSON): writing it, decoding the stored text
// into records against the raw JSON parse of the same bytes (each in a fresh
// process, as when the till starts), replacing it with a changed catalogue,
// and the cost of a small write with the bundle stored against the same
// write on an empty store.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#ifdef ZTK_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"

namespace {
constexpr int kProducts = 20000;

// `round` changes prices and stock and the number of products, as a
// catalogue update from the back office would.
BootData bigBoot(int products, int round = 0) {
  BootData b;
  b.staff.name = "Bench";
  b.permissions = {"*"};
  b.catalogVersion = QStringLiteral("bench-%1").arg(round);
  b.products.reserve(products);
  for (int i = 0; i < products; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product number %1 with a longer descriptive name").arg(i);
    p.slug = QStringLiteral("product-number-%1").arg(i);
    p.price = 100 + (i + round) % 5000;
    p.comparePrice = p.price + 50;
    p.trackStock = i % 3 == 0;
    p.image = QStringLiteral("https://cdn.example.com/images/products/%1/main-photo.jpg").arg(i);
    p.stock = (i + round) % 40;
    p.category = QStringLiteral("Category %1").arg(i % 30);
    p.brand = QStringLiteral("Brand %1").arg(i % 50);
    for (int s = 0; s < 3; ++s) {
      Shade sh;
      sh.id = i * 10 + s;
      sh.name = QStringLiteral("Shade %1 %2").arg(i).arg(s);
      sh.hex = "#a0b0c0";
      sh.price = p.price + s;
      sh.stock = (s + round) % 7;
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

double ms(const QElapsedTimer& t) {
  return t.nsecsElapsed() / 1e6;
}

double timed(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return ms(t);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// First run and median of `runs`.
struct Figure {
  double first = 0;
  double median = 0;
};

Figure measure(int runs, const std::function<double()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(run());
  return {times.front(), median(times)};
}

void print(const char* label, const Figure& f, const char* note = "") {
  std::printf("%-44s %8.1f ms first, %8.1f ms median%s\n", label, f.first, f.median, note);
}

double smallWrites(PosStore& s, int n) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) s.setPrinterPort(9100 + i % 7);
  return double(t.nsecsElapsed()) / 1e6 / n;
}

// One measurement in a process of its own, as the till starts: the store
// opened on `db` and one of the reads below timed. Prints milliseconds.
int child(const QString& what, const QString& db) {
  PosStore s(std::make_unique<SqliteKeyValueStore>(db),
             std::make_unique<KeyFileDataProtector>(QFileInfo(db).dir().filePath("key")));
  double t = 0;
  if (what == "init") {
    // The till's own start: the store opened in a fresh process.
    bool opened = false;
    t = timed([&] { opened = s.init(); });
    if (!opened) qFatal("init failed");
    std::printf("%.3f\n", t);
    return 0;
  }
  if (!s.init()) qFatal("init failed");
  if (what == "decode") {
    std::shared_ptr<const BootData> decoded;
    t = timed([&] { decoded = s.boot(); });
    if (!decoded || decoded->products.size() != kProducts) qFatal("the bundle did not decode");
  } else {
    const QString stored = *s.text("boot");
    const QByteArray bytes = stored.toUtf8();
#ifdef ZTK_BENCH_SIMDJSON
    if (what == "simdjson") {
      simdjson::dom::parser parser;
      t = timed([&] {
        if (parser.parse(bytes.constData(), std::size_t(bytes.size())).error())
          qFatal("simdjson refused the text");
      });
    }
#endif
    if (what == "nlohmann") {
      Json j;
      t = timed([&] { j = Json::parse(bytes.constBegin(), bytes.constEnd()); });
    } else if (what == "former") {
      // As before: the text to UTF-8, the library's parser, the tree readers.
      t = timed([&] { (void)BootData::fromJson(json::parse(stored.toUtf8())); });
    }
  }
  std::printf("%.3f\n", t);
  return 0;
}

// `runs` measurements, each in a fresh process.
Figure fresh(const QString& what, const QString& db, int runs) {
  return measure(runs, [&] {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {"--child", what, db});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) qFatal("the measurement failed");
    return p.readAllStandardOutput().trimmed().toDouble();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc == 4 && QByteArray(argv[1]) == "--child") return child(argv[2], argv[3]);
  QTemporaryDir dir;
  const BootData boot = bigBoot(kProducts);
  {
    auto s = open(dir, "big.sqlite");
    const double first = timed([&] { s->setBoot(boot); });
    std::printf("setBoot at sign-in (empty store):            %8.1f ms, %.1f MB of JSON\n", first,
                s->text("boot")->toUtf8().size() / 1e6);
  }

  // The first read of the stored bundle when the till starts, each in a
  // process of its own; against it, parsing the same bytes (the floor) and
  // the former path, also in fresh processes.
  const QString db = dir.filePath("big.sqlite");
  std::printf("init with the bundle stored:                 %8.1f ms median\n",
              fresh("init", db, 3).median);
  const Figure decode = fresh("decode", db, 5);
  print("decode stored bundle into records (boot())", decode);
#ifdef ZTK_BENCH_SIMDJSON
  const Figure simd = fresh("simdjson", db, 5);
  print("floor: raw parse, simdjson DOM", simd, " (same bytes)");
#endif
  print("raw parse, nlohmann tree", fresh("nlohmann", db, 3), " (same bytes)");
  print("tree parse + tree readers (the former path)", fresh("former", db, 3));
#ifdef ZTK_BENCH_SIMDJSON
  std::printf("decode / simdjson floor:                     %8.2f first, %8.2f median\n",
              decode.first / simd.first, decode.median / simd.median);
#endif

  auto big = open(dir, "big.sqlite");
  {
    big->boot();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 1000; ++i) big->boot();
    std::printf("cached boot() read:                          %8.4f ms\n", ms(t) / 1000);
  }

  // Replacing the catalogue, as a refresh does: the register still holds the
  // old bundle while the new one is stored, and lets go of it afterwards.
  std::vector<double> replace, release;
  for (int round = 1; round <= 7; ++round) {
    const BootData changed = bigBoot(kProducts + round % 3, round);
    auto held = big->boot();
    replace.push_back(timed([&] {
      if (!big->setBoot(changed)) qFatal("setBoot failed");
    }));
    release.push_back(timed([&] { held.reset(); }));
  }
  std::printf("setBoot with a changed catalogue:            %8.1f ms first, %8.1f ms median\n",
              replace.front(), median(replace));
  std::printf("  then letting go of the old bundle:         %8.1f ms median\n", median(release));
  // As the till stores a changed catalogue: its text written beforehand (a
  // slice at a time, or away from the UI thread); the event loop's part of
  // setBoot is the hand-over, the write to disk runs in the background. The
  // register holds the old bundle meanwhile and lets go of it in slices.
  std::vector<double> handed, onDisk;
  for (int round = 8; round <= 12; ++round) {
    BootText written;
    written.boot = bigBoot(kProducts + round % 3, round);
    written.text = written.boot.toJsonText(&written.lossless);
    auto held = big->boot();
    handed.push_back(timed([&] {
      if (!big->setBoot(std::move(written))) qFatal("setBoot failed");
    }));
    onDisk.push_back(timed([&] { big->waitForBootWrites(); }));
    held.reset();
  }
  std::sort(handed.begin(), handed.end());
  std::printf(
      "setBoot, text written beforehand (UI thread): %7.2f / %.2f / %.2f ms min / median / max "
      "(target 50 ms)\n",
      handed.front(), median(handed), handed.back());
  std::printf("  then on disk, in the background:           %8.1f ms median\n", median(onDisk));
  std::printf("  read after it (kept decoded):              %8.4f ms\n",
              timed([&] { big->boot(); }));

  auto empty = open(dir, "empty.sqlite");
  const int n = 200;
  smallWrites(*empty, 10);
  smallWrites(*big, 10);
  const double e = smallWrites(*empty, n);
  const double b = smallWrites(*big, n);
  std::printf("small write, empty store:                    %8.3f ms\n", e);
  std::printf("small write, bundle stored:                  %8.3f ms\n", b);
  std::printf("ratio (should stay under 1.5):               %8.2f\n", b / e);
  return 0;
}
