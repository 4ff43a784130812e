// Two tills on one device store (the till started twice on one computer).
// The second process is refused while the first holds the store, and gets it
// once the first has ended, however it ended. With the lock taken away (its
// file removed), the two can open the same store; then neither writes over a
// sale of the other's: a clash is reported as a failed change, and every
// sale that was reported queued or held is there.
//
// The second till is this test program started again with --till, which
// opens the store given to it, says how that went and then follows commands
// on its standard input, one a line, answering each on its standard output.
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

// The second till: "queue ID", "hold ID" and "quit".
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
    if (command.startsWith("queue "))
      ok = store.addOperation(payload(id), id).has_value();
    else if (command.startsWith("hold "))
      ok = store.parkSale(heldSale(id));
    else if (command == "quit")
      return 0;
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

  // With the lock taken away, two tills on one store that both read it at
  // start: each numbers its next queued sale alike, and each holds a sale
  // on the list as it read it. The second to write is told that it failed,
  // and nothing either was told is kept goes.
  void withTheLockTakenAwayNothingIsLost() {
    TempStore t;
    QVERIFY(t->addOperation(payload("first"), "first"));
    QVERIFY(t->parkSale(heldSale("h0")));
    t.dropLock();
    SecondTill second(t.dbPath(), t.keyPath());
    QCOMPARE(second.next(), QStringLiteral("open"));

    QCOMPARE(second.ask("queue B"), QStringLiteral("done queue B"));
    QVERIFY(!t->addOperation(payload("A"), "A"));
    QCOMPARE(second.ask("hold hB"), QStringLiteral("done hold hB"));
    QVERIFY(!t->parkSale(heldSale("hA")));
    // What this till did not queue or hold, it does not show.
    QCOMPARE(clientIds(t.store()), QStringList{"first"});
    QCOMPARE(heldIds(t.store()), QStringList{"h0"});
    // Sending its own sale removes that sale only.
    QVERIFY(t->removeOperation("first"));
    QCOMPARE(second.quit(), 0);

    t.reopen();
    QCOMPARE(clientIds(t.store()), QStringList{"B"});
    QCOMPARE(heldIds(t.store()), (QStringList{"h0", "hB"}));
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
