// The boot bundle (the branch catalogue) is written away from the UI thread,
// in a file of its own: a till ended in the middle of the write starts with
// the old catalogue or the new one and keeps every queued sale; a sale queued
// while the catalogue is being written is stored without waiting for it; a
// bundle of the earlier form (among the store's values) is read until a newer
// one is in the file. The kills run a child process: this test program
// started again with --write-catalogues.
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>

#include "store/boot_file.h"
#include "store/data_protection.h"
#include "support/temp_store.h"

namespace {
const char* const kChildFlag = "--write-catalogues";
constexpr int kProducts = 3000;  // a few megabytes: the write takes a while

// Catalogue `n`: its version and every price tell which one it is, so that a
// mix of two would show.
BootData catalogue(int n) {
  BootData b;
  b.staff.id = 4;
  b.staff.name = QStringLiteral("Amina");
  b.permissions = {QStringLiteral("*")};
  b.catalogVersion = QStringLiteral("cat-%1").arg(n);
  for (int i = 0; i < kProducts + n; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product %1 of a branch catalogue").arg(i);
    p.price = 1000 * n + i % 7;
    p.shades = {Shade{i * 10,
                      QStringLiteral("Shade"),
                      "#a0b0c0",
                      p.price,
                      1,
                      {Barcode{QStringLiteral("C%1").arg(i), "ean13"}}}};
    b.products.append(p);
  }
  return b;
}

// Which whole catalogue `boot` is; -1 when it is none of them whole.
int whichCatalogue(const std::shared_ptr<const BootData>& boot) {
  if (!boot || !boot->catalogVersion.startsWith(QStringLiteral("cat-"))) return -1;
  const int n = boot->catalogVersion.mid(4).toInt();
  if (boot->products.size() != kProducts + n) return -1;
  for (const Product& p : boot->products)
    if (p.price / 1000 != n || p.shades.size() != 1 || p.shades[0].price != p.price) return -1;
  return n;
}

QString saleId(int n) {
  return QStringLiteral("sale-%1").arg(n);
}

void say(const char* what, int n) {
  std::printf("%s %d\n", what, n);
  std::fflush(stdout);
}

// The child: stores catalogues 1 to `count` in turn, queuing a sale while
// each is being written; catalogue `holdAt` is held just before it replaces
// the old one (until the child is killed). Then it waits to be killed.
int writeCatalogues(const QString& db, const QString& key, int count, int holdAt) {
  PosStore store(std::make_unique<SqliteKeyValueStore>(db),
                 std::make_unique<KeyFileDataProtector>(key));
  QString error;
  if (!store.init(&error)) {
    std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(error));
    return 2;
  }
  std::atomic<int> writing{0};
  BootFile::setBeforeReplaceForTests([&] {
    if (writing == holdAt) {
      say("holding", holdAt);
      QThread::sleep(60);
    }
  });
  for (int n = 1; n <= count; ++n) {
    writing = n;
    if (!store.setBoot(catalogue(n))) return 3;
    say("handed", n);
    if (!store.addOperation(Json{{"n", n}}, saleId(n))) return 4;
    say("queued", n);
    store.waitForBootWrites();
    say("stored", n);
  }
  QThread::sleep(60);
  return 5;
}

// The lines the child printed that begin with `what`: their numbers.
QList<int> said(const QByteArray& out, const QByteArray& what) {
  QList<int> numbers;
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith(what + ' ')) numbers << line.mid(what.size() + 1).toInt();
  return numbers;
}
}  // namespace

class TestCatalogueWrite : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { BootFile::setBeforeReplaceForTests({}); }

  // The child is killed (SIGKILL) at a given moment of its writes: the store
  // then opens on a whole catalogue, the one before the write that was cut
  // short or the one last written, and every sale whose queuing had
  // returned.
  void killedWhileWriting_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("holdAt");
    QTest::addColumn<QByteArray>("killOn");  // the child's line the kill follows
    QTest::addColumn<int>("expected");       // the catalogue found afterwards; 0: none
    QTest::newRow("the first write cut short") << 1 << 1 << QByteArray("holding 1") << 0;
    QTest::newRow("the third write cut short") << 3 << 3 << QByteArray("holding 3") << 2;
    QTest::newRow("after the third write") << 3 << 0 << QByteArray("stored 3") << 3;
    QTest::newRow("as the second is handed over") << 3 << 0 << QByteArray("handed 2") << -1;
  }
  void killedWhileWriting() {
    QFETCH(int, count);
    QFETCH(int, holdAt);
    QFETCH(QByteArray, killOn);
    QFETCH(int, expected);
    TempStore t;
    t.close();  // the child is the till now
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildFlag), t.dbPath(), t.keyPath(), QString::number(count),
                 QString::number(holdAt)});
    QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
    QByteArray out;
    while (!out.contains(killOn + '\n')) {
      if (!child.waitForReadyRead(60000)) break;
      out += child.readAllStandardOutput();
    }
    QVERIFY2(out.contains(killOn + '\n'), child.readAllStandardError().constData());
    child.kill();  // no clean-up of any kind
    QVERIFY(child.waitForFinished(30000));
    out += child.readAllStandardOutput();

    t.reopen();
    const int found = whichCatalogue(t->boot());
    if (expected > 0) {
      QCOMPARE(found, expected);
    } else if (expected == 0) {
      QVERIFY(!t->boot());
    } else {
      // Killed at no set moment: a whole catalogue of those handed over, at
      // least the last one known stored.
      const QList<int> stored = said(out, "stored");
      const int least = stored.isEmpty() ? 0 : stored.last();
      if (least > 0 || t->boot())
        QVERIFY2(found >= std::max(least, 1) && found <= said(out, "handed").last(),
                 qPrintable(QString::number(found)));
    }
    // Every sale whose queuing had returned is there.
    QStringList queued;
    for (const OutboxOp& op : t->outbox()) queued << op.clientId;
    for (int n : said(out, "queued")) QVERIFY2(queued.contains(saleId(n)), qPrintable(saleId(n)));
  }

  // A sale completed while the catalogue is being written is stored at
  // once: its write does not wait for the catalogue's, which is held here
  // until the sale is on disk. The register sells from the new catalogue
  // meanwhile; once written, it is what the till starts with.
  void aSaleIsNotHeldUpByTheCatalogueWrite() {
    TempStore t;
    QVERIFY(t->setBoot(catalogue(1)));
    t->waitForBootWrites();
    QSemaphore entered, go;
    std::atomic<bool> onUiThread{false};
    std::atomic<bool> released{false};
    QThread* ui = QThread::currentThread();
    BootFile::setBeforeReplaceForTests([&] {
      onUiThread = QThread::currentThread() == ui;
      entered.release();
      go.tryAcquire(1, 20000);
    });
    QVERIFY(t->setBoot(catalogue(2)));
    QVERIFY(entered.tryAcquire(1, 20000));
    QVERIFY2(!onUiThread, "the catalogue was written on the UI thread");
    // The write is under way and held: the sale goes to disk all the same.
    QVERIFY(t->bootWritePending());
    QVERIFY(t->addOperation(Json{{"total", 900}}, QStringLiteral("during")));
    QVERIFY(!released);
    QVERIFY(t.rowsOnDisk().join('\n').contains(QStringLiteral("during")));
    QCOMPARE(whichCatalogue(t->boot()), 2);
    released = true;
    go.release();
    t->waitForBootWrites();
    BootFile::setBeforeReplaceForTests({});
    t.reopen();
    QCOMPARE(whichCatalogue(t->boot()), 2);
    QCOMPARE(t->outbox().size(), 1);
  }

  // A bundle stored among the values, as earlier versions kept it, is read
  // until the file holds one; from then on the file's counts, also when the
  // values' copy is still there (a till ended before it was removed).
  void theEarlierFormIsReadUntilTheFileHoldsANewer() {
    TempStore t;
    t.putBehindTheStore(QStringLiteral("boot"), catalogue(1).toJsonText());
    QCOMPARE(whichCatalogue(t->boot()), 1);
    QVERIFY(t->setBoot(catalogue(2)));
    t->waitForBootWrites();
    QCoreApplication::processEvents();
    t.reopen();
    QCOMPARE(whichCatalogue(t->boot()), 2);
    t.putBehindTheStore(QStringLiteral("boot"), catalogue(1).toJsonText());
    QCOMPARE(whichCatalogue(t->boot()), 2);
    // Signing out removes both.
    QVERIFY(t->setBoot(std::nullopt));
    QVERIFY(!t->boot());
    t->waitForBootWrites();
    QCoreApplication::processEvents();
    t.reopen();
    QVERIFY(!t->boot());
  }
};

int main(int argc, char** argv) {
  if (argc == 6 && QByteArray(argv[1]) == kChildFlag) {
    QCoreApplication app(argc, argv);
    return writeCatalogues(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt());
  }
  QCoreApplication app(argc, argv);
  TestCatalogueWrite test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogue_write.moc"
