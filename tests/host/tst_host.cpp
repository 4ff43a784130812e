// The host program as a user starts it: a missing library or entry point,
// a damaged device store, and a normal start.
#include <QtTest>

namespace {
// A folder holding a copy of the host and, optionally, a data/app.so.
struct Install {
  QTemporaryDir dir;
  QString host() const { return dir.filePath("zentika_pos"); }
  void putHost() { QVERIFY(QFile::copy(ZTK_HOST_PATH, host())); }
  void putLibrary(const QString& from) {
    QVERIFY(QDir(dir.path()).mkpath("data"));
    QVERIFY(QFile::copy(from, dir.filePath("data/app.so")));
  }
};

QProcessEnvironment envWithData(const QString& dataDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZTK_DATA_DIR", dataDir);
  return env;
}
}  // namespace

class TestHost : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void missingLibraryOrEntryPoint_data() {
    QTest::addColumn<QString>("library");  // empty: no library at all
    QTest::addColumn<QString>("message");
    QTest::newRow("no library") << QString() << "cannot load";
    // Any shared library without our entry point.
    QTest::newRow("no entry point")
        << QString(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Test.so.6")
        << "no entry point ztk_main";
  }
  void missingLibraryOrEntryPoint() {
    QFETCH(QString, library);
    QFETCH(QString, message);
    Install install;
    install.putHost();
    if (!library.isEmpty()) install.putLibrary(library);
    QTemporaryDir data;
    QProcess p;
    p.setProcessEnvironment(envWithData(data.path()));
    p.start(install.host(), {});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().split('\n');
    // The reason, then the host's own line, and nothing else.
    QCOMPARE(err.size(), 2);
    QVERIFY2(err[0].contains(message), qPrintable(err[0]));
    QCOMPARE(err[1], QStringLiteral("Failed to create view controller."));
  }

  void damagedStoreIsReportedAndKept() {
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    const QString db = data.filePath("device-store.sqlite");
    QFile f(db);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, '\x5a'));
    f.close();
    QProcess p;
    p.setProcessEnvironment(envWithData(data.path()));
    p.start(install.host(), {});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += p.readAllStandardError()).contains("cannot open the device store"), 10000);
    // The message box waits for the user; the store must not have been touched.
    p.kill();
    p.waitForFinished();
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(8192, '\x5a'));
  }

  void startsAndKeepsRunning() {
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    QProcess p;
    p.setProcessEnvironment(envWithData(data.path()));
    p.start(install.host(), {});
    QVERIFY(p.waitForStarted());
    QVERIFY(!p.waitForFinished(1500));  // still running: the event loop is up
    QVERIFY(QFile::exists(data.filePath("device-store.sqlite")));
    p.kill();
    p.waitForFinished();
  }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
