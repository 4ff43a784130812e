// Closing the Linux host's till with an order on the register: its window
// closed, SIGTERM (a session ending) or SIGHUP (its terminal gone). The till
// ends with 0 and, before it ends, holds the order as a sign-out does, so
// that the next start finds it in Held sales; nothing else of the store
// changes. The order is rung up with real input on a display of the test's
// own, the real application in the real host.
#include <sqlite3.h>

#include <QtTest>
#include <csignal>
#include <memory>

#include "host/host_fixtures.h"
#include "host/x_session.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"

namespace {
constexpr int kStartMs = 120000;
constexpr int kAnswerMs = 30000;
const QString kQueued = QStringLiteral("sale-queued-before");

std::unique_ptr<PosStore> openStore(const QString& dataDir) {
  auto store = std::make_unique<PosStore>(
      std::make_unique<SqliteKeyValueStore>(QDir(dataDir).filePath("device-store.sqlite")),
      std::make_unique<KeyFileDataProtector>(QDir(dataDir).filePath("device-store.key")));
  QString error;
  if (!store->init(&error)) {
    qWarning("cannot open the store: %s", qPrintable(error));
    return nullptr;
  }
  return store;
}

// A signed-in till with one product to scan and a sale queued.
bool signedInTill(const QString& dataDir) {
  std::unique_ptr<PosStore> store = openStore(dataDir);
  if (!store) return false;
  BootData boot;
  boot.staff.name = "Amina";
  Product mist;
  mist.id = 2;
  mist.name = "Hydrating Face Mist";
  mist.price = 980;
  mist.barcodes = {Barcode{"2001", "ean13"}};
  boot.products = {mist};
  return store->setToken(QStringLiteral("tok")) && store->setBoot(boot) &&
         store->addOperation(Json{{"items", Json::array()}, {"total", 980}}, kQueued).has_value();
}
// A value in the store file as it is now, read beside the running till
// (its lock keeps another till off, not a reader); none when absent.
std::optional<QString> storedNow(const QString& dataDir, const char* key) {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  std::optional<QString> value;
  const QByteArray path = QFile::encodeName(QDir(dataDir).filePath("device-store.sqlite"));
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1", -1, &select, nullptr) ==
          SQLITE_OK) {
    sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW)
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return value;
}
}  // namespace

class TestHostClosing : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void closingHoldsTheOpenOrder_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("the window closed") << "close";
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("SIGHUP") << "SIGHUP";
  }
  void closingHoldsTheOpenOrder() {
    QFETCH(QString, end);
    XSession x;
    QVERIFY2(x.start(true), "Xvfb or openbox did not start");
    QTemporaryDir data;
    QVERIFY(signedInTill(data.path()));
    TillProcess till(hostEnvironment(x.name(), data.path()));
    till.start(ZTK_DRIVER_PATH, {"watch", ZTK_APP_PATH});
    OutputLines out(till);
    VERIFY_RUN(out.next("first-frame", kStartMs), out, "no first frame");
    const XWindowId host = out.next("host ", 0).value_or(QString()).section(' ', 1).toULong();
    const XWindowId view = out.next("view ", 0).value_or(QString()).section(' ', 1).toULong();
    QVERIFY(host && view);
    VERIFY_RUN(out.next("focus view", kAnswerMs), out, "the view never had the keyboard");
    QDeadlineTimer inView(kAnswerMs);
    while (x.inputFocus() != view && !inView.hasExpired()) QTest::qWait(20);
    VERIFY_RUN(x.inputFocus() == view, out, "the keyboard is not in the view");

    // The scanner types the code into the search box. The keys before
    // Ctrl+B have been handled once the rail it folds is stored folded.
    for (const char* key : {"2", "0", "0", "1", "Return", "ctrl+b"}) x.key(key);
    QDeadlineTimer folded(kAnswerMs);
    while (storedNow(data.path(), "rail_expanded") != QStringLiteral("0") && !folded.hasExpired())
      QTest::qWait(50);
    VERIFY_RUN(storedNow(data.path(), "rail_expanded") == QStringLiteral("0"), out,
               "the keys did not reach the register");

    if (end == "close")
      x.askToClose(host);
    else if (end == "SIGTERM")
      till.terminate();
    else
      ::kill(pid_t(till.processId()), SIGHUP);
    VERIFY_RUN(till.waitForFinished(kAnswerMs), out, "the till did not end");
    VERIFY_RUN(till.exitStatus() == QProcess::NormalExit, out, "the till crashed");
    QCOMPARE(till.exitCode(), 0);

    // The next start finds the order held, and all else as it was.
    std::unique_ptr<PosStore> store = openStore(data.path());
    QVERIFY(store);
    const QList<ParkedSale> held = store->parkedSales();
    VERIFY_RUN(held.size() == 1, out, "the order was not held");
    QCOMPARE(held[0].lines.size(), 1);
    QCOMPARE(held[0].lines[0].product.name, QStringLiteral("Hydrating Face Mist"));
    QCOMPARE(held[0].lines[0].qty, 1);
    QCOMPARE(store->token(), QStringLiteral("tok"));
    QCOMPARE(store->outbox().size(), 1);
    QCOMPARE(store->outbox()[0].clientId, kQueued);
  }
};

QTEST_GUILESS_MAIN(TestHostClosing)
#include "tst_host_closing.moc"
