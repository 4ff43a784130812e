// The device store's boot bundle: what setBoot keeps decoded is what reading
// the stored text gives, and the stored text is the tree writer's.
#include <sqlite3.h>

#include <QDir>
#include <QtTest>

#include "store/data_protection.h"
#include "support/temp_store.h"

namespace {

// The content depends on the count alone, so a test can call this again with the same number and
// compare against an equal bundle instead of holding on to the first one. With 0 the product list
// is empty, but staff, permissions, location and receipt are still filled.
BootData catalogue(int products) {
  BootData b;
  b.staff.id = 4;
  b.staff.name = QStringLiteral("Amina");
  b.permissions = {QStringLiteral("void"), QStringLiteral("*")};
  b.location = json::parse(QByteArray(R"({"name":"Westlands","id":3})"));
  b.catalogVersion = QStringLiteral("v7");
  b.receipt.businessName = QStringLiteral("Glow Cosmetics");
  for (int i = 0; i < products; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Matte Lipstick %1").arg(i);
    p.price = 1000 + i;
    // Alternates so that both values of the flag occur from two products on: true for i = 0, false
    // for i = 1.
    p.trackStock = i % 2 == 0;
    p.image = QStringLiteral("img/%1.png").arg(i);
    Shade s;
    s.id = 100 + i;
    s.name = QStringLiteral("Ruby");
    s.stock = i;
    s.barcodes = {Barcode{QStringLiteral("6001%1").arg(i), QStringLiteral("ean13")}};
    p.shades = {s};
    p.barcodes = {Barcode{QStringLiteral("L-%1").arg(i), QStringLiteral("internal")}};
    b.products.append(p);
  }
  return b;
}

// What the tree reader makes of the tree writer's text; none when it fails.
std::optional<BootData> readBackByTree(const BootData& b) {
  // Only a FormatError counts as "does not read back"; any other exception leaves the function.
  try {
    return BootData::fromJson(json::parse(json::dump(b.toJson())));
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

int pageSize(const QString& dbPath) {
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr);
  // A database that yields no row gives 0, which matches neither size the tests expect.
  const int size = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return size;
}

}  // namespace

// Lets QtTest carry a BootData in a data column, as addColumn and QFETCH do below.
Q_DECLARE_METATYPE(BootData)

class TestBootStore : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Stored with setBoot(bundle), or with its text written beforehand in
  // slices (setBoot(BootText)): the same text, the same bundle kept.
  void keptBundleIsWhatTheTextReadsAs_data() {
    QTest::addColumn<BootData>("boot");
    QTest::addColumn<bool>("sliced");
    // Each bundle gives two rows, one for each way of storing it, so the eight bundles below make
    // sixteen runs.
    const auto row = [](const char* name, const BootData& b) {
      QTest::newRow(name) << b << false;
      QTest::addRow("%s, written in slices", name) << b << true;
    };
    row("catalogue", catalogue(3));
    BootData untrimmed = catalogue(1);
    untrimmed.receipt.businessName = QStringLiteral("   ");
    untrimmed.receipt.branch = QStringLiteral("  CBD  ");
    row("receipt written untrimmed", untrimmed);
    BootData lone = catalogue(2);
    // 0xD83D is the first half of a surrogate pair; without its second half it has no valid UTF-8
    // form. It goes into products[1], hence a catalogue of two.
    lone.products[1].name = QStringLiteral("Gloss ") + QChar(0xD83D);
    row("unpaired surrogate in a product", lone);
    BootData staffLone = catalogue(1);
    staffLone.staff.name = QString(QChar(0xDC84));
    row("unpaired surrogate in the staff name", staffLone);
    BootData nullLocation = catalogue(1);
    nullLocation.location = Json(nullptr);
    row("location null", nullLocation);
    BootData badLocation = catalogue(1);
    badLocation.staff.location = Json(5);
    row("staff location not an object", badLocation);
    BootData badText = catalogue(1);
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    badText.location = Json{{"name", std::string("\xff\xfe")}};
    row("location with bytes that are not UTF-8", badText);
    row("empty bundle", BootData{});
  }
  void keptBundleIsWhatTheTextReadsAs() {
    QFETCH(BootData, boot);
    QFETCH(bool, sliced);
    TempStore t;
    if (sliced) {
      BootTextWriter writer(boot);
      // write returns true once the text is complete, and only then is it taken.
      while (!writer.write(1)) {
      }
      QVERIFY(t->setBoot(writer.take()));
    } else {
      QVERIFY(t->setBoot(boot));
    }
    QCOMPARE(t->text("boot").value_or(QString()), json::dump(boot.toJson()));
    const auto kept = t->boot();
    const std::optional<BootData> expected = readBackByTree(boot);
    // When the text does not read back, expected is empty and the store must give no bundle
    // either; the contents are compared only when there is one.
    QCOMPARE(bool(kept), expected.has_value());
    if (kept) QVERIFY(*kept == *expected);
    // The reopened store has to get its bundle from disk, so the same comparison now covers
    // decoding, not just what setBoot kept.
    t.reopen();
    const auto decoded = t->boot();
    QCOMPARE(bool(decoded), expected.has_value());
    if (decoded) QVERIFY(*decoded == *expected);
  }

  void sameBundleUntilTheTextChanges() {
    TempStore t;
    QVERIFY(t->setBoot(catalogue(2)));
    const auto first = t->boot();
    QVERIFY(first);
    QCOMPARE(t->boot().get(), first.get());
    QVERIFY(t->setBoot(catalogue(3)));
    const auto second = t->boot();
    // first is still held here, so its address cannot have been reused and differing pointers do
    // mean different bundles.
    QVERIFY(second.get() != first.get());
    QCOMPARE(second->products.size(), 3);
    QCOMPARE(first->products.size(), 2);  // a holder keeps its own bundle
    QVERIFY(t->clearSession());
    QVERIFY(!t->boot());
    QVERIFY(!t->text("boot"));
  }

  void textsOfEverySizeFollowEachOther() {
    TempStore t;
    // QString shares its buffer between copies, so a later write into that buffer in place would
    // show up in held. The lambda returns a value, which rules out QVERIFY inside it; a failure is
    // only logged.
    const QString held = [&] {
      if (!t->setBoot(catalogue(5))) qWarning("setBoot failed");
      return *t->text("boot");
    }();
    // Starting from 5 products, the text grows, shrinks, loses all products, grows again, is
    // stored twice unchanged (41, 41) and shrinks to 12, the bundle expected after reopening.
    for (int n : {40, 3, 0, 41, 41, 12}) {
      const BootData b = catalogue(n);
      QVERIFY(t->setBoot(b));
      QCOMPARE(*t->text("boot"), json::dump(b.toJson()));
      QCOMPARE(t->boot()->products.size(), n);
    }
    // A text someone still holds is never written over.
    QCOMPARE(held, json::dump(catalogue(5).toJson()));
    t.reopen();
    QVERIFY(*t->boot() == *readBackByTree(catalogue(12)));
  }

  // A write of the bundle that fails (its new file cannot be made here)
  // keeps the new bundle for the run; the till starts with the one before.
  void failedWriteKeepsTheNewBundleForTheRun() {
    TempStore t;
    QVERIFY(t->setBoot(catalogue(1)));
    // The first bundle must be in its file before the way is blocked, or there would be none to
    // fall back to.
    t->waitForBootWrites();
    // A directory under the new file's name makes opening that file for writing fail.
    QVERIFY(QDir().mkpath(t.dbPath() + QStringLiteral(".boot.new")));
    QVERIFY(t->setBoot(catalogue(4)));  // handed over to the background
    t->waitForBootWrites();
    QCOMPARE(t->boot()->products.size(), 4);
    t.reopen();
    QCOMPARE(t->boot()->products.size(), 1);
  }

  void storeMadeBeforeLargePagesStillWorks() {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sqlite");
    {
      // A store as made before: small pages, the bundle already in it.
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
      // The page size has to come first: SQLite fixes it once the database has content and does
      // not change it in WAL mode.
      QCOMPARE(sqlite3_exec(db,
                            "PRAGMA page_size=4096; PRAGMA journal_mode=WAL;"
                            "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL,"
                            " kind INTEGER NOT NULL, value)",
                            nullptr, nullptr, nullptr),
               SQLITE_OK);
      const QByteArray text = json::dump(catalogue(2).toJson()).toUtf8();
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO kv VALUES('boot', 0, ?1)", -1, &s, nullptr);
      sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      QCOMPARE(sqlite3_step(s), SQLITE_DONE);
      sqlite3_finalize(s);
      sqlite3_close(db);
    }
    // Each call opens the same database with the same key file, so a later store can read what an
    // earlier one wrote.
    const auto open = [&] {
      auto store =
          std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(path),
                                     std::make_unique<KeyFileDataProtector>(dir.filePath("key")));
      QString error;
      if (!store->init(&error)) qWarning("init: %s", qPrintable(error));
      return store;
    };
    {
      auto store = open();
      QCOMPARE(store->boot()->products.size(), 2);
      // Nothing waits for the write here; the comparison after reopening needs it finished by the
      // time this store is destroyed.
      QVERIFY(store->setBoot(catalogue(300)));
    }
    // An existing database keeps its page size even after a much larger bundle; only a newly made
    // one, checked at the end, gets 65536.
    QCOMPARE(pageSize(path), 4096);
    auto store = open();
    QVERIFY(*store->boot() == *readBackByTree(catalogue(300)));

    TempStore fresh;
    QCOMPARE(pageSize(fresh.dbPath()), 65536);
  }
};

QTEST_GUILESS_MAIN(TestBootStore)
#include "tst_boot_store.moc"
