// Two tills on one device store (the till started twice on one computer).
// The second process is refused while the first holds the store, under
// whatever name it opens it, and gets it once the first has ended, however
// it ended. With the lock taken away, two can open the same store; then
// neither changes nor removes a sale of the other's: a row is changed only
// as it was read, a row's number is never used twice, a clash is reported as
// a failed change that changes nothing, and the till that clashed reads the
// outbox and held sales afresh, so that its next change goes through.
//
// The second till is this test program started again with --till, which
// opens the store given to it, says how that went and then follows commands
// on its standard input, one a line, answering each on its standard output.
#include <unistd.h>

#include <QProcess>
#include <QtTest>
#include <cstdio>
#include <iostream>
#include <string>

#include "store/data_protection.h"
#include "support/temp_store.h"

namespace {
const char* const kChildFlag = "--till";

ParkedSale heldSale(const QString& id) {
  ParkedSale s;
  s.id = id;
  s.createdAt = QStringLiteral("2026-03-05T14:07:09.120");
  s.customerName = QStringLiteral("Customer ") + id;
  return s;
}

Json payload(const QString& name) {
  return Json{{"items", Json::array()}, {"note", name.toStdString()}};
}

QString failureName(PosStore::OpenFailure f) {
  switch (f) {
    case PosStore::OpenFailure::InUse:
      return QStringLiteral("in-use");
    case PosStore::OpenFailure::DiskFull:
      return QStringLiteral("disk-full");
    case PosStore::OpenFailure::KeyMissing:
      return QStringLiteral("key-missing");
    case PosStore::OpenFailure::Unreadable:
      break;
  }
  return QStringLiteral("unreadable");
}

// The second till: "queue ID", "hold ID", "remove ID" (the server took
// it), "refuse ID" (the server refused it), "retry ID", "list" and "quit".
int till(const QString& db, const QString& key) {
  PosStore store(std::make_unique<SqliteKeyValueStore>(db),
                 std::make_unique<KeyFileDataProtector>(key));
  if (!store.init()) {
    std::printf("refused %s\n", qPrintable(failureName(store.openFailure())));
    return 3;
  }
  std::printf("open\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    const QString command = QString::fromStdString(line);
    const QString id = command.section(' ', 1);
    bool ok = false;
    if (command.startsWith("queue ")) {
      ok = store.addOperation(payload(id), id).has_value();
    } else if (command.startsWith("hold ")) {
      ok = store.parkSale(heldSale(id));
    } else if (command.startsWith("remove ")) {
      ok = store.removeOperation(id);
    } else if (command.startsWith("refuse ")) {
      ok = store.updateOperation(id, QStringLiteral("Out of stock"));
    } else if (command.startsWith("retry ")) {
      ok = store.retryOperations({id});
    } else if (command == "list") {
      QStringList ops;
      for (const OutboxOp& op : store.outbox()) ops << op.clientId + ':' + op.status;
      std::printf("%s\n", qPrintable(ops.join(' ')));
      std::fflush(stdout);
      continue;
    } else if (command == "quit") {
      return 0;
    }
    std::printf("%s %s\n", ok ? "done" : "failed", qPrintable(command));
    std::fflush(stdout);
  }
  return 0;
}

// The second till, driven a line at a time.
class SecondTill {
 public:
  SecondTill(const QString& db, const QString& key) {
    p_.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), db, key});
  }
  ~SecondTill() {
    if (p_.state() != QProcess::NotRunning) {
      p_.kill();
      p_.waitForFinished(10000);
    }
  }
  // The next line it says.
  QString next() {
    while (!p_.canReadLine())
      if (!p_.waitForReadyRead(30000)) return QStringLiteral("(nothing: %1)").arg(errors());
    return QString::fromUtf8(p_.readLine()).trimmed();
  }
  QString ask(const QString& command) {
    p_.write((command + '\n').toUtf8());
    return next();
  }
  // Tells it to end and waits; its exit code.
  int quit() {
    p_.write("quit\n");
    return end();
  }
  // Waits for it to end; its exit code.
  int end() {
    p_.closeWriteChannel();
    if (!p_.waitForFinished(30000)) return -1;
    return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -2;
  }
  void kill() {
    p_.kill();
    p_.waitForFinished(10000);
  }
  QString errors() { return QString::fromLocal8Bit(p_.readAllStandardError()); }

 private:
  QProcess p_;
};

QStringList clientIds(const PosStore& s) {
  QStringList ids;
  for (const OutboxOp& op : s.outbox()) ids << op.clientId;
  return ids;
}

// The outbox as a till shows it: client id and status of each operation.
QStringList shown(const PosStore& s) {
  QStringList ops;
  for (const OutboxOp& op : s.outbox()) ops << op.clientId + ':' + op.status;
  return ops;
}

QStringList heldIds(const PosStore& s) {
  QStringList ids;
  for (const ParkedSale& h : s.parkedSales()) ids << h.id;
  return ids;
}
}  // namespace

class TestTwoTills : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A second till is refused while the first has the store open, and
  // changes nothing: the first one goes on as before.
  void aSecondTillIsRefused() {
    TempStore t;
    QVERIFY(t->addOperation(payload("A"), "A"));
    QVERIFY(t->parkSale(heldSale("hA")));
    {
      SecondTill second(t.dbPath(), t.keyPath());
      QCOMPARE(second.next(), QStringLiteral("refused in-use"));
      QVERIFY(second.end() != 0);
    }
    QVERIFY(t->addOperation(payload("B"), "B"));
    QVERIFY(t->parkSale(heldSale("hB")));
    t.reopen();
    QCOMPARE(clientIds(t.store()), (QStringList{"A", "B"}));
    QCOMPARE(heldIds(t.store()), (QStringList{"hA", "hB"}));
  }

  // The lock goes with the till that held it, however it ended.
  void theLockGoesWithTheTill_data() {
    QTest::addColumn<bool>("killed");
    QTest::newRow("quits") << false;
    QTest::newRow("killed") << true;
  }
  void theLockGoesWithTheTill() {
    QFETCH(bool, killed);
    QTemporaryDir dir;
    const QString db = dir.filePath("store.sqlite"), key = dir.filePath("store.key");
    auto open = [&] {
      return std::make_unique<PosStore>(std::make_unique<SqliteKeyValueStore>(db),
                                        std::make_unique<KeyFileDataProtector>(key));
    };
    SecondTill first(db, key);
    QCOMPARE(first.next(), QStringLiteral("open"));
    QCOMPARE(first.ask("queue A"), QStringLiteral("done queue A"));

    auto refused = open();
    QVERIFY(!refused->init());
    QCOMPARE(refused->openFailure(), PosStore::OpenFailure::InUse);

    if (killed)
      first.kill();
    else
      QCOMPARE(first.quit(), 0);
    auto store = open();
    QVERIFY(store->init());
    QCOMPARE(clientIds(*store), QStringList{"A"});
  }

  // The store opened under another name than the first till's is refused
  // all the same: the lock is the store file's, not a name's.
  void aSecondTillIsRefusedUnderAnyName_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("the same name") << "same";
    QTest::newRow("a symbolic link") << "symlink";
    QTest::newRow("a hard link") << "hardlink";
    QTest::newRow("a path through another folder") << "detour";
  }
  void aSecondTillIsRefusedUnderAnyName() {
    QFETCH(QString, name);
    TempStore t;
    QVERIFY(t->addOperation(payload("A"), "A"));
    QTemporaryDir elsewhere;
    QString path = t.dbPath();
    if (name == "symlink") {
      path = elsewhere.filePath("link.sqlite");
      QVERIFY(QFile::link(t.dbPath(), path));
    } else if (name == "hardlink") {
      path = elsewhere.filePath("hard.sqlite");
      QCOMPARE(
          ::link(QFile::encodeName(t.dbPath()).constData(), QFile::encodeName(path).constData()),
          0);
    } else if (name == "detour") {
      QVERIFY(QDir(QFileInfo(t.dbPath()).path()).mkdir("sub"));
      path = QFileInfo(t.dbPath()).path() + "/sub/../" + QFileInfo(t.dbPath()).fileName();
    }
    SecondTill second(path, t.keyPath());
    QCOMPARE(second.next(), QStringLiteral("refused in-use"));
    QVERIFY(second.end() != 0);
    QVERIFY(t->addOperation(payload("B"), "B"));
    t.reopen();
    QCOMPARE(clientIds(t.store()), (QStringList{"A", "B"}));
  }

  // With the lock taken away: a till that still shows a sale another till
  // has sent, never removes, refuses or retries what now lies in its place.
  // The number of a removed row is never given out again, so a sale queued
  // meanwhile never takes it; each of the first till's changes reports a
  // clash and changes nothing, and the till then shows the outbox as it is.
  void aTillNeverActsOnAnotherSalesRow() {
    TempStore t;
    QVERIFY(t->addOperation(payload("X0"), "X0"));
    QVERIFY(t->addOperation(payload("X1"), "X1"));
    t.dropLock();
    {
      SecondTill p2(t.dbPath(), t.keyPath());
      QCOMPARE(p2.next(), QStringLiteral("open"));
      QCOMPARE(p2.ask("remove X1"), QStringLiteral("done remove X1"));
      QCOMPARE(p2.quit(), 0);
    }
    {
      SecondTill p3(t.dbPath(), t.keyPath());
      QCOMPARE(p3.next(), QStringLiteral("open"));
      QCOMPARE(p3.ask("queue Z"), QStringLiteral("done queue Z"));
      QCOMPARE(p3.quit(), 0);
    }
    const QStringList onDisk = t.rowsOnDisk();
    QCOMPARE(onDisk.size(), 2);
    // The first till still shows X1.
    QCOMPARE(clientIds(t.store()), (QStringList{"X0", "X1"}));
    QVERIFY(!t->removeOperation("X1"));
    QCOMPARE(t->lastWriteFailure(), KeyValueStore::WriteFailure::Clash);
    QCOMPARE(t.rowsOnDisk(), onDisk);
    // Read afresh: what the store holds now.
    QCOMPARE(shown(t.store()), (QStringList{"X0:pending", "Z:pending"}));

    // The same sequences on a till that read the outbox before the change.
    for (const QString& change : {"refuse", "retry", "remove"}) {
      TempStore u;
      QVERIFY(u->addOperation(payload("X0"), "X0"));
      QVERIFY(u->addOperation(payload("X1"), "X1"));
      u.dropLock();
      for (const QString& step : {"remove X1", "queue Z"}) {
        SecondTill other(u.dbPath(), u.keyPath());
        QCOMPARE(other.next(), QStringLiteral("open"));
        QCOMPARE(other.ask(step), "done " + step);
        QCOMPARE(other.quit(), 0);
      }
      const QStringList before = u.rowsOnDisk();
      bool ok = true;
      if (change == "refuse")
        ok = u->updateOperation("X1", QStringLiteral("Out of stock"));
      else if (change == "retry")
        ok = u->retryOperation("X1");
      else
        ok = u->applyVerdicts({{"X0", true, std::nullopt}, {"X1", true, std::nullopt}});
      QVERIFY2(!ok, qPrintable(change));
      QCOMPARE(u.rowsOnDisk(), before);
      QCOMPARE(shown(u.store()), (QStringList{"X0:pending", "Z:pending"}));
      // Its next change goes through.
      QVERIFY(u->removeOperation("X0"));
      u.reopen();
      QCOMPARE(shown(u.store()), QStringList{"Z:pending"});
    }
  }

  // A refused sale retried on both tills goes back in the queue once: the
  // second retry finds the row changed, reports a clash and shows the
  // retried sale.
  void aSaleRetriedOnBothTillsIsQueuedOnce() {
    TempStore t;
    QVERIFY(t->addOperation(payload("X"), "X"));
    QVERIFY(t->updateOperation("X", QStringLiteral("Out of stock")));
    t.dropLock();
    SecondTill second(t.dbPath(), t.keyPath());
    QCOMPARE(second.next(), QStringLiteral("open"));
    QCOMPARE(second.ask("retry X"), QStringLiteral("done retry X"));
    QVERIFY(!t->retryOperations({"X"}));
    QCOMPARE(t->outboxCount(), 1);
    QCOMPARE(t->pendingCount(), 1);
    const QString retried = t->outbox()[0].clientId;
    QVERIFY(retried != "X");
    QCOMPARE(second.ask("list"), retried + ":pending");
    QCOMPARE(second.quit(), 0);
    t.reopen();
    QCOMPARE(shown(t.store()), QStringList{retried + ":pending"});
  }

  // With the lock taken away, two tills on one store that both read it at
  // start queue and hold sales in turn: queued sales never meet, and a hold
  // on a list another till changed meanwhile is told that it failed, after
  // which the till shows the list as it is and its next hold goes through.
  // Nothing either was told is kept goes.
  void withTheLockTakenAwayNothingIsLost() {
    TempStore t;
    QVERIFY(t->addOperation(payload("first"), "first"));
    QVERIFY(t->parkSale(heldSale("h0")));
    t.dropLock();
    SecondTill second(t.dbPath(), t.keyPath());
    QCOMPARE(second.next(), QStringLiteral("open"));

    QStringList queuedIds{"first"}, held{"h0"};
    for (int round = 0; round < 8; ++round) {
      const QString b = QStringLiteral("B%1").arg(round), a = QStringLiteral("A%1").arg(round);
      QCOMPARE(second.ask("queue " + b), "done queue " + b);
      QVERIFY(t->addOperation(payload(a), a));
      queuedIds << b << a;
      // The other till clashes with this one's last hold the same way.
      QString answer = second.ask("hold h" + b);
      if (answer.startsWith("failed")) answer = second.ask("hold h" + b);
      QCOMPARE(answer, "done hold h" + b);
      held << "h" + b;
      if (!t->parkSale(heldSale("h" + a))) {
        QCOMPARE(t->lastWriteFailure(), KeyValueStore::WriteFailure::Clash);
        // It shows what the other till held, and holds its own on that.
        QVERIFY(heldIds(t.store()).contains("h" + b));
        QVERIFY(t->parkSale(heldSale("h" + a)));
      }
      held << "h" + a;
      QCOMPARE(heldIds(t.store()), held);
    }
    // Sending its own sale removes that sale only.
    QVERIFY(t->removeOperation("first"));
    queuedIds.removeFirst();
    QCOMPARE(second.quit(), 0);

    t.reopen();
    QCOMPARE(clientIds(t.store()), queuedIds);
    QCOMPARE(heldIds(t.store()), held);
  }
};

int main(int argc, char** argv) {
  if (argc == 4 && qstrcmp(argv[1], kChildFlag) == 0) {
    QCoreApplication app(argc, argv);
    return till(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  }
  QCoreApplication app(argc, argv);
  TestTwoTills test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_two_tills.moc"
