// The till's start on a store it must not open: another till has it open,
// its key is missing while it holds sealed values, the key in place opens
// none of them, the disk is full, or it is damaged. Each time the till says why in its message box, ends with a code
// other than 0 once the message is answered, and leaves the store as it was.
//
// The till runs in a child process: this test program started again with
// --start, which starts the application on the store in $ZTK_DATA_DIR, reads
// out the message box it shows (or says that the till started) and answers
// it, and ends with the application's exit code.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <optional>

#include "main/pos_app.h"
#include "main/startup.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"
#include "support/full_disk.h"

namespace {
const char* const kChildFlag = "--start";
const char* const kFullDiskFlag = "--full-disk";

int startTill(int argc, char** argv, bool fullDisk) {
  QApplication app(argc, argv);
  std::optional<FullDisk> disk;
  if (fullDisk) disk.emplace(0);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&watch] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        watch.stop();
        std::printf("box %s\n", qPrintable(box->text().replace('\n', "\\n")));
        std::fflush(stdout);
        box->buttons().first()->click();
        return;
      }
      if (qobject_cast<PosApp*>(w)) {
        watch.stop();
        std::printf("started\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
        return;
      }
    }
  });
  watch.start(20);
  if (const int rc = startApplication(); rc != 0) return rc;
  return app.exec();
}

std::unique_ptr<PosStore> storeIn(const QString& dir) {
  return std::make_unique<PosStore>(
      std::make_unique<SqliteKeyValueStore>(dir + "/device-store.sqlite"),
      std::make_unique<KeyFileDataProtector>(dir + "/device-store.key"));
}

QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void refusesAStoreItMustNotOpen_data() {
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("says");  // "{key}" stands for the key file's path
    QTest::addColumn<int>("exitCode");
    QTest::newRow("already open")
        << "open elsewhere"
        << "This till is already open on this computer. Use the window that is open, or close "
           "it before starting the till again."
        << 1;
    QTest::newRow("key missing")
        << "key missing"
        << "This till's key to its saved data is missing, so queued sales cannot be read. Put "
           "the key file back ({key}), or ask your administrator."
        << 1;
    QTest::newRow("another till's key")
        << "wrong key"
        << "This till's key does not open its saved data, so queued sales cannot be read. Put "
           "this till's own key file back ({key}), or ask your administrator."
        << 1;
    QTest::newRow("disk full")
        << "disk full"
        << "The till cannot open its saved data because the disk is full. Free some space on "
           "this computer, then start the till again. Queued sales are kept."
        << 1;
    QTest::newRow("damaged") << "damaged"
                             << "The till cannot open its saved data, so it will close. Queued "
                                "sales are kept. Ask your administrator for help.\\n\\nDetails: "
                                "file is not a database"
                             << 1;
    QTest::newRow("a store that opens") << "fine"
                                        << "" << 0;
  }
  void refusesAStoreItMustNotOpen() {
    QFETCH(QString, store);
    QFETCH(QString, says);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString db = dir.filePath("device-store.sqlite");
    const QString key = dir.filePath("device-store.key");
    std::unique_ptr<PosStore> first;
    if (store == "damaged") {
      QFile f(db);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(4096, 'x'));
    } else {
      first = storeIn(dir.path());
      QVERIFY(first->init());
      QVERIFY(first->setToken(QStringLiteral("tok")));
      QVERIFY(first->addOperation(Json::object(), QStringLiteral("queued")));
      if (store != "open elsewhere") first.reset();
    }
    if (store == "key missing") QVERIFY(QFile::remove(key));
    if (store == "wrong key") {
      // A valid key of another store in its place.
      QTemporaryDir elsewhere;
      auto other = storeIn(elsewhere.path());
      QVERIFY(other->init());
      QVERIFY(other->setToken(QStringLiteral("theirs")));
      QVERIFY(QFile::remove(key));
      QVERIFY(QFile::copy(elsewhere.filePath("device-store.key"), key));
    }
    const QByteArray before = contents(db);
    const QByteArray keyBefore = contents(key);

    QProcess till;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZTK_DATA_DIR", dir.path());
    till.setProcessEnvironment(env);
    QStringList args{QString::fromLatin1(kChildFlag)};
    if (store == "disk full") args << QString::fromLatin1(kFullDiskFlag);
    till.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(till.waitForFinished(60000));
    const QString out = QString::fromUtf8(till.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(till.readAllStandardError());
    if (says.isEmpty()) {
      QCOMPARE(out, QStringLiteral("started"));
    } else {
      QCOMPARE(out, QStringLiteral("box ") + QString(says).replace("{key}", key));
      QVERIFY2(err.contains("cannot open the device store"), qPrintable(err));
      // The store is left as it was; no key is made for it.
      QCOMPARE(contents(db), before);
      QCOMPARE(QFile::exists(key), store != "key missing" && store != "damaged");
      QCOMPARE(contents(key), keyBefore);
    }
    QCOMPARE(till.exitStatus(), QProcess::NormalExit);
    QCOMPARE(till.exitCode(), exitCode);
  }
};

int main(int argc, char** argv) {
  if (argc >= 2 && qstrcmp(argv[1], kChildFlag) == 0)
    return startTill(argc, argv, argc >= 3 && qstrcmp(argv[2], kFullDiskFlag) == 0);
  QCoreApplication app(argc, argv);
  TestStartup test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
