// A till killed (kill -9) in the middle of queuing sales loses none whose
// adding had returned and keeps nothing half-written. The queuing runs in a
// child process: this test program started again with --queue-until-killed,
// which opens the store given to it and queues sales one after the other,
// printing the number of each one once addOperation has returned.
#include <QProcess>
#include <QtTest>
#include <cstdio>

#include "api/api_client.h"
#include "store/data_protection.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "sync_service/outbox_flush.h"

namespace {
const char* const kChildFlag = "--queue-until-killed";

Json payload(int n) {
  Json items = Json::array();
  for (int i = 0; i < 5; ++i)
    items.push_back(Json{{"product_id", n * 10 + i},
                         {"name", "Line of sale " + std::to_string(n)},
                         {"qty", 1 + i},
                         {"unit_price", 850 + i}});
  return Json{{"items", items}, {"n", n}, {"note", std::string(300, char('a' + n % 26))}};
}

QString clientId(int n) {
  return QStringLiteral("kill-%1").arg(n);
}

// The child: queues sales until it is killed (or gives up after a while, so
// that it never outlives a test that failed to kill it).
int queueUntilKilled(const QString& db, const QString& key) {
  PosStore store(std::make_unique<SqliteKeyValueStore>(db),
                 std::make_unique<KeyFileDataProtector>(key));
  QString error;
  if (!store.init(&error)) {
    std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(error));
    return 2;
  }
  QElapsedTimer alive;
  alive.start();
  for (int n = 0; alive.elapsed() < 60000; ++n) {
    if (!store.addOperation(payload(n), clientId(n))) return 3;
    std::printf("%d\n", n);
    std::fflush(stdout);
  }
  return 4;
}
}  // namespace

class TestOutboxKill : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void killedWhileQueuing_data() {
    QTest::addColumn<int>("killAfter");  // adds that returned before the kill
    QTest::newRow("first sale") << 1;
    QTest::newRow("a few") << 7;
    QTest::newRow("a busy hour") << 60;
    QTest::newRow("a long queue") << 250;
  }
  void killedWhileQueuing() {
    QFETCH(int, killAfter);
    TempStore t;
    t.close();  // the child is the till now
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildFlag), t.dbPath(), t.keyPath()});
    QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
    QByteArray out;
    auto returned = [&out] { return int(out.count('\n')); };
    while (returned() < killAfter) {
      if (!child.waitForReadyRead(30000)) break;
      out += child.readAllStandardOutput();
    }
    QVERIFY2(returned() >= killAfter, child.readAllStandardError().constData());
    child.kill();  // SIGKILL: no clean-up of any kind
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    out += child.readAllStandardOutput();
    // Only whole lines are adds known to have returned.
    const int done = returned();

    t.reopen();
    const QList<OutboxOp> ops = t->outbox();
    // Every add that returned is there, in order; the one under way at the
    // kill may be there too, whole, or not at all.
    QVERIFY2(ops.size() == done || ops.size() == done + 1,
             qPrintable(QStringLiteral("%1 returned, %2 queued").arg(done).arg(ops.size())));
    for (int n = 0; n < ops.size(); ++n) {
      QCOMPARE(ops[n].clientId, clientId(n));
      QCOMPARE(ops[n].payload, payload(n));
      QCOMPARE(ops[n].status, QStringLiteral("pending"));
    }
    QVERIFY(!t->hasUnreadableData(PosStore::StoredList::Outbox));
    QCOMPARE(t.rowsOnDisk().size(), ops.size());

    // Sent once each, under its own client id.
    FakeBackOffice server;
    server.setHandler(
        [](const FakeBackOffice::Request& r) { return FakeBackOffice::takeEverySale(r); });
    ApiClient client(server.origin());
    QObject context;
    std::optional<SyncOutcome> outcome;
    flushOutbox(t.store(), client, &context, [&](const SyncOutcome& o) { outcome = o; });
    QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    QVERIFY2(!outcome->error, qPrintable(outcome->error.value_or(QString())));
    QCOMPARE(outcome->synced, ops.size());
    QCOMPARE(server.requests().size(), 1);
    const Json sent = server.requests()[0].json().at("operations");
    QCOMPARE(int(sent.size()), int(ops.size()));
    for (int n = 0; n < ops.size(); ++n)
      QCOMPARE(sent[n].at("client_id"), Json(clientId(n).toStdString()));
    QVERIFY(t->outbox().isEmpty());
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], kChildFlag) == 0) {
    QCoreApplication app(argc, argv);
    return queueUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  QCoreApplication app(argc, argv);
  TestOutboxKill test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_outbox_kill.moc"
