// The host program for Linux as a user starts it (a missing library or
// entry point, a damaged device store, a normal start), and the same host
// driven step by step through host_driver: the engine's C interface in the
// order the Windows host uses, on a virtual X display of each test's own.
#include <QtTest>

namespace {
// Sets the display's resource database (what xrdb does); defined below.
bool setXResources(const QString& display, const QByteArray& resources);

// A virtual X display of the test's own: Xvfb picks a free number, so tests
// running side by side never share a display or its settings.
class VirtualDisplay {
 public:
  ~VirtualDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) server_.kill();
    server_.waitForFinished(5000);
  }
  // Empty when the server did not start.
  QString start() {
    server_.start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset"});
    if (!server_.waitForStarted(10000)) return {};
    QByteArray number;
    const QDeadlineTimer deadline(30000);
    while (!number.contains('\n') && server_.state() == QProcess::Running &&
           !deadline.hasExpired()) {
      server_.waitForReadyRead(100);
      number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) return {};
    name_ = ":" + QString::fromLatin1(number.trimmed());
    return name_;
  }

 private:
  QProcess server_;
  QString name_;
};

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

QProcessEnvironment hostEnvironment(const QString& display, const QString& dataDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.remove("QT_QPA_PLATFORM");  // the host runs on X11, whatever the tests use
  env.remove("QT_FONT_DPI");
  env.insert("ZTK_DATA_DIR", dataDir);
  return env;
}

// A device store that cannot be opened.
QByteArray damageStore(const QString& path) {
  const QByteArray garbage(8192, '\x5a');
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(garbage);
  return garbage;
}

QByteArray fileContents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The driver's report: "key value" lines.
QMap<QString, QString> report(const QByteArray& output) {
  QMap<QString, QString> lines;
  for (const QByteArray& line : output.split('\n')) {
    const qsizetype space = line.indexOf(' ');
    if (space > 0)
      lines.insert(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)));
  }
  return lines;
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
    VirtualDisplay display;
    const QString name = display.start();
    QVERIFY(!name.isEmpty());
    Install install;
    install.putHost();
    if (!library.isEmpty()) install.putLibrary(library);
    QTemporaryDir data;
    QProcess p;
    p.setProcessEnvironment(hostEnvironment(name, data.path()));
    p.start(install.host(), {});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    const QStringList err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed().split('\n');
    // The reason, then the host's own line, and nothing else.
    QCOMPARE(err.size(), 2);
    QVERIFY2(err[0].contains(message), qPrintable(err[0]));
    QCOMPARE(err[1], QStringLiteral("Failed to create view controller."));
  }

  void noDisplaySaysSo() {
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = hostEnvironment(":9999", data.path());
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(install.host(), {});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
             QStringLiteral("zentika_pos: cannot open the X display"));
    QVERIFY(!QFile::exists(data.filePath("device-store.sqlite")));
  }

  void damagedStoreIsReportedAndKept() {
    VirtualDisplay display;
    const QString name = display.start();
    QVERIFY(!name.isEmpty());
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    const QString db = data.filePath("device-store.sqlite");
    const QByteArray garbage = damageStore(db);
    QProcess p;
    p.setProcessEnvironment(hostEnvironment(name, data.path()));
    p.start(install.host(), {});
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += p.readAllStandardError()).contains("cannot open the device store"), 30000);
    // The message box waits for the user; the store must not have been touched.
    QVERIFY(!p.waitForFinished(500));
    p.kill();
    p.waitForFinished();
    QCOMPARE(fileContents(db), garbage);
  }

  void startsAndKeepsRunning() {
    VirtualDisplay display;
    const QString name = display.start();
    QVERIFY(!name.isEmpty());
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    QProcess p;
    p.setProcessEnvironment(hostEnvironment(name, data.path()));
    p.start(install.host(), {});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.filePath("device-store.sqlite")), 30000);
    QVERIFY(!p.waitForFinished(1500));  // still running: the event loop is up
    p.kill();
    p.waitForFinished();
  }

  // The engine's C interface in the Windows host's order: the DPI before the
  // controller (no Qt application yet), the view embedded in the host's own
  // window and shown there, the window shown again on the first frame, which
  // is reported once, and the exit code when the user closes the window.
  void drivesTheEngineInTheWindowsHostsOrder_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("forcedDpi");   // QT_FONT_DPI; empty: unset
    QTest::addColumn<QByteArray>("xResources");  // the display's; empty: none
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("normal");  // 1280 x 800 at 10, 10, scaled
    const QString app = ZTK_APP_PATH;
    const QString standIn = ZTK_TEST_APP_PATH;
    QTest::newRow("the till, nothing set")
        << app << QByteArray() << QByteArray() << 96 << "10,10 1280x800";
    QTest::newRow("the till, forced DPI")
        << app << QByteArray("144") << QByteArray() << 144 << "15,15 1920x1200";
    QTest::newRow("the display's Xft.dpi")
        << standIn << QByteArray() << QByteArray("Xft.antialias:\t1\nXft.dpi:\t120\n") << 120
        << "12,12 1600x1000";
    QTest::newRow("forced DPI over the display's")
        << standIn << QByteArray("144") << QByteArray("Xft.dpi:\t120\n") << 144
        << "15,15 1920x1200";
    QTest::newRow("a fraction is rounded")
        << standIn << QByteArray() << QByteArray("Xft.dpi:\t119.6\n") << 120 << "12,12 1600x1000";
    // Qt reads only the form xrdb writes; the answer follows Qt.
    QTest::newRow("a form Qt does not read")
        << standIn << QByteArray() << QByteArray("Xft.dpi: 120\n") << 96 << "10,10 1280x800";
  }
  void drivesTheEngineInTheWindowsHostsOrder() {
    QFETCH(QString, library);
    QFETCH(QByteArray, forcedDpi);
    QFETCH(QByteArray, xResources);
    QFETCH(int, dpi);
    QFETCH(QString, normal);
    VirtualDisplay display;
    const QString name = display.start();
    QVERIFY(!name.isEmpty());
    if (!xResources.isEmpty()) QVERIFY(setXResources(name, xResources));
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = hostEnvironment(name, data.path());
    if (!forcedDpi.isEmpty()) env.insert("QT_FONT_DPI", QString::fromLatin1(forcedDpi));
    p.setProcessEnvironment(env);
    p.start(ZTK_DRIVER_PATH, {"close-after-frame", library});
    QVERIFY(p.waitForFinished(90000));
    const QByteArray output = p.readAllStandardOutput();
    const QMap<QString, QString> seen = report(output);
    QVERIFY2(p.exitCode() == 0, output + p.readAllStandardError());
    const QString expected = QString::number(dpi);
    QCOMPARE(seen.value("dpi-before"), expected + " application=0");
    QCOMPARE(seen.value("dpi-after"), expected);
    QCOMPARE(seen.value("qt-dpi"), expected);  // what Qt draws with
    QCOMPARE(seen.value("normal"), normal);
    QCOMPARE(seen.value("view-visible"), QString("1"));
    QCOMPARE(seen.value("view-parent-is-host"), QString("1"));
    QCOMPARE(seen.value("view-fills-and-has-keyboard"), QString("1"));
    QCOMPARE(seen.value("redrawn"), QString("1"));
    QCOMPARE(seen.value("frames"), QString("1"));
    QCOMPARE(seen.value("exit"), QString("0"));
  }

  // The application's request to quit is the host's exit code: a damaged
  // store ends with 1 once the user has read the message, store untouched.
  void damagedStoreEndsWithOneThroughTheQuitRequest() {
    VirtualDisplay display;
    const QString name = display.start();
    QVERIFY(!name.isEmpty());
    QTemporaryDir data;
    const QString db = data.filePath("device-store.sqlite");
    const QByteArray garbage = damageStore(db);
    QProcess p;
    p.setProcessEnvironment(hostEnvironment(name, data.path()));
    p.start(ZTK_DRIVER_PATH, {"answer-message-box", ZTK_APP_PATH});
    QVERIFY(p.waitForFinished(90000));
    const QByteArray output = p.readAllStandardOutput();
    const QMap<QString, QString> seen = report(output);
    QVERIFY2(seen.value("box").startsWith("The till cannot open its saved data"), output);
    QCOMPARE(seen.value("box-answered"), QString("1"));
    QCOMPARE(seen.value("exit"), QString("1"));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("cannot open the device store"));
    QCOMPARE(fileContents(db), garbage);
  }
};

QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
bool setXResources(const QString& display, const QByteArray& resources) {
  Display* connection = XOpenDisplay(display.toLatin1().constData());
  if (!connection) return false;
  XChangeProperty(connection, DefaultRootWindow(connection), XA_RESOURCE_MANAGER, XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(resources.constData()),
                  static_cast<int>(resources.size()));
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}
}  // namespace
