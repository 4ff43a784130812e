// How the Linux host's till ends when its display goes or its session ends,
// with a queued sale in its store: a display lost while running (the window
// killed by another program, Qt's own connection cut off, the X server
// ended) ends it with 1 and never with a crash; SIGTERM ends it as closing
// the window does, with the engine released and 0. Afterwards the store
// opens with the sale in it.
#include <QtTest>
#include <memory>

#include "host/host_fixtures.h"
#include "host/x_session.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"

namespace {
constexpr int kStartMs = 60000;
constexpr int kEndMs = 30000;
const QString kSale = QStringLiteral("sale-queued-before-the-end");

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

bool queueASale(const QString& dataDir) {
  std::unique_ptr<PosStore> store = openStore(dataDir);
  const Json sale = {{"items", Json::array({Json{{"product_id", 7}, {"qty", 2}}})},
                     {"total", 1960}};
  return store && store->addOperation(sale, kSale).has_value();
}

bool holdsTheSale(const QString& dataDir) {
  std::unique_ptr<PosStore> store = openStore(dataDir);
  if (!store) return false;
  for (const OutboxOp& op : store->outbox()) {
    if (op.clientId == kSale && op.status == QLatin1String("pending")) return true;
  }
  return false;
}
}  // namespace

class TestHostEnding : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void endsWithoutACrashAndKeepsTheSale_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("released");  // the engine released before the end
    QTest::newRow("the host's window killed (xdotool windowkill)") << "kill host" << 1 << true;
    QTest::newRow("Qt's own connection cut off") << "kill view" << 1 << false;
    QTest::newRow("the X server ended") << "end server" << 1 << false;
    QTest::newRow("SIGTERM") << "SIGTERM" << 0 << true;
  }
  void endsWithoutACrashAndKeepsTheSale() {
    QFETCH(QString, end);
    QFETCH(int, exitCode);
    QFETCH(bool, released);
    XSession x;
    QVERIFY2(x.start(false), "Xvfb did not start");
    QTemporaryDir data;
    QVERIFY(queueASale(data.path()));
    TillProcess till(hostEnvironment(x.name(), data.path()));
    till.start(ZTK_DRIVER_PATH, {"watch", ZTK_APP_PATH});
    OutputLines out(till);
    VERIFY_RUN(out.next("first-frame", kStartMs), out, "no first frame");
    const XWindowId host = out.next("host ", 0).value_or(QString()).section(' ', 1).toULong();
    const XWindowId view = out.next("view ", 0).value_or(QString()).section(' ', 1).toULong();
    QVERIFY(host && view);

    if (end == "kill host")
      x.killClientOf(host);
    else if (end == "kill view")
      x.killClientOf(view);
    else if (end == "end server")
      x.endServer();
    else
      till.terminate();
    VERIFY_RUN(till.waitForFinished(kEndMs), out, "the till did not end");
    VERIFY_RUN(till.exitStatus() == QProcess::NormalExit, out, "the till crashed");
    QCOMPARE(till.exitCode(), exitCode);
    // Where the host's loop saw the end first, it returned the same code
    // (where Qt saw it first, Qt ended the program with 1 itself).
    const std::optional<QString> hostSaid = out.next("exit ", 0);
    VERIFY_RUN(!hostSaid || *hostSaid == QString("exit %1").arg(exitCode), out,
               "the host ended with another code than the program");
    // Where the host's loop ended, the engine went before the program did.
    if (released) VERIFY_RUN(out.next("application-after 0", 0), out, "engine");
    QVERIFY(holdsTheSale(data.path()));
  }

  // The program itself, as a person's session ends it.
  void theProgramEndsAsClosedOnSigterm() {
    XSession x;
    QVERIFY2(x.start(true), "Xvfb or openbox did not start");
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    QVERIFY(queueASale(data.path()));
    TillProcess till(hostEnvironment(x.name(), data.path()));
    till.start(install.host(), {});
    // Up once its window has the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(x.inputFocus() > 1 && !x.stackingOrder().isEmpty(), kStartMs);
    till.terminate();
    QVERIFY(till.waitForFinished(kEndMs));
    QCOMPARE(till.exitStatus(), QProcess::NormalExit);
    QCOMPARE(till.exitCode(), 0);
    QVERIFY(holdsTheSale(data.path()));
  }
};

QTEST_GUILESS_MAIN(TestHostEnding)
#include "tst_host_ending.moc"
