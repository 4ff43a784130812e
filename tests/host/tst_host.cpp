// The host program for Linux as a user starts it (a missing library or
// entry point, no display, a normal start), and the same host driven step by
// step through host_driver: the engine's C interface in the order the
// Windows host uses, on a virtual X display of each test's own.
#include <QtTest>

#include "host/host_fixtures.h"
#include "host/x_session.h"

namespace {
// Sets the display's resource database (what xrdb does); defined below.
bool setXResources(const QString& display, const QByteArray& resources);

// Bounds on each stage of a run: a working till takes a second or two even
// beside a full test run, but a loaded machine may be many times slower. A
// stage that does not end in time fails with what the run said so far.
constexpr int kFirstFrameMs = 60000;
constexpr int kStageMs = 60000;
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
    XSession x;
    QVERIFY(x.start(false));
    const QString name = x.name();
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

  void startsAndKeepsRunning() {
    XSession x;
    QVERIFY(x.start(false));
    const QString name = x.name();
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

  // The view is a top-level window for Qt inside the host's: moved with the
  // host's window, it still learns where it is, so that Qt puts pop-ups,
  // menus and tool tips beside it.
  void qtKnowsWhereTheViewIsOnScreen() {
    XSession x;
    QVERIFY(x.start(false));
    QTemporaryDir data;
    TillProcess p(hostEnvironment(x.name(), data.path()));
    p.start(ZTK_DRIVER_PATH, {"watch", ZTK_TEST_APP_PATH, "keys_main"});
    OutputLines out(p);
    VERIFY_RUN(out.next("first-frame", kFirstFrameMs), out, "no first frame");
    const QRect other = rectOf(out.next("at other ", kStageMs).value_or(QString()));
    const XWindowId host = out.next("host ", 0).value_or(QString()).section(' ', 1).toULong();
    QVERIFY(other.isValid() && host);
    const QPoint from = x.screenRect(host).topLeft();
    for (const QPoint& to : {QPoint(120, 70), QPoint(-40, 30)}) {
      x.move(host, to);
      QTRY_COMPARE_WITH_TIMEOUT(x.screenRect(host).topLeft(), to, kStageMs);
      // The host passes the news on once it has its own: asked until then.
      const QPoint expected = other.topLeft() - from + to;
      const QString answer = QString("app other-at %1 %2").arg(expected.x()).arg(expected.y());
      QString said;
      const QDeadlineTimer deadline(kStageMs);
      while (said != answer && !deadline.hasExpired()) {
        out.mark();
        x.key("F9");
        said = out.next("app other-at ", kStageMs).value_or(QString());
      }
      QCOMPARE(said, answer);
    }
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
    QTest::addColumn<QString>("mode");    // the driver's
    const QString app = ZTK_APP_PATH;
    const QString standIn = ZTK_TEST_APP_PATH;
    // The window gets another size between being shown and the first frame:
    // the frame is reported only once the view is at that size and drawn
    // there, not on an earlier paint at the old one.
    QTest::newRow("the till, resized before its first frame")
        << app << QByteArray() << QByteArray() << 96 << "10,10 1280x800"
        << "resize-before-frame";
    // Drawn over on the screen after each of Qt's paints: the first frame
    // is reported only once the view is drawn again.
    QTest::newRow("the stand-in, drawn over before its first frame")
        << standIn << QByteArray() << QByteArray() << 96 << "10,10 1280x800"
        << "scribble-before-frame";
    QTest::newRow("the stand-in, resized before its first frame, forced DPI")
        << standIn << QByteArray("144") << QByteArray() << 144 << "15,15 1920x1200"
        << "resize-before-frame";
    QTest::newRow("the till, nothing set")
        << app << QByteArray() << QByteArray() << 96 << "10,10 1280x800"
        << "close-after-frame";
    QTest::newRow("the till, forced DPI")
        << app << QByteArray("144") << QByteArray() << 144 << "15,15 1920x1200"
        << "close-after-frame";
    QTest::newRow("the display's Xft.dpi")
        << standIn << QByteArray() << QByteArray("Xft.antialias:\t1\nXft.dpi:\t120\n") << 120
        << "12,12 1600x1000"
        << "close-after-frame";
    QTest::newRow("forced DPI over the display's")
        << standIn << QByteArray("144") << QByteArray("Xft.dpi:\t120\n") << 144 << "15,15 1920x1200"
        << "close-after-frame";
    QTest::newRow("a fraction is rounded")
        << standIn << QByteArray() << QByteArray("Xft.dpi:\t119.6\n") << 120 << "12,12 1600x1000"
        << "close-after-frame";
    // Qt reads only the form xrdb writes; the answer follows Qt.
    QTest::newRow("a form Qt does not read")
        << standIn << QByteArray() << QByteArray("Xft.dpi: 120\n") << 96 << "10,10 1280x800"
        << "close-after-frame";
    // A mistaken setting would ask for a window of gigabytes (or of a few
    // pixels): the nearer bound of 48 to 480 holds, and Qt draws with it.
    QTest::newRow("a huge Xft.dpi is kept to 480")
        << standIn << QByteArray() << QByteArray("Xft.dpi:\t960000\n") << 480 << "50,50 6400x4000"
        << "close-after-frame";
    QTest::newRow("a tiny Xft.dpi is kept to 48")
        << standIn << QByteArray() << QByteArray("Xft.dpi:\t12\n") << 48 << "5,5 640x400"
        << "close-after-frame";
    QTest::newRow("a huge forced DPI is kept to 480")
        << standIn << QByteArray("960000") << QByteArray() << 480 << "50,50 6400x4000"
        << "close-after-frame";
  }
  void drivesTheEngineInTheWindowsHostsOrder() {
    QFETCH(QString, library);
    QFETCH(QByteArray, forcedDpi);
    QFETCH(QByteArray, xResources);
    QFETCH(int, dpi);
    QFETCH(QString, normal);
    QFETCH(QString, mode);
    XSession x;
    QVERIFY(x.start(false));
    if (!xResources.isEmpty()) QVERIFY(setXResources(x.name(), xResources));
    QTemporaryDir data;
    QProcessEnvironment env = hostEnvironment(x.name(), data.path());
    if (!forcedDpi.isEmpty()) env.insert("QT_FONT_DPI", QString::fromLatin1(forcedDpi));
    TillProcess p(env);
    p.start(ZTK_DRIVER_PATH, {mode, library});
    OutputLines out(p);
    // Each stage in its own time, and a stage that never ends says which.
    VERIFY_RUN(out.next("first-frame", kFirstFrameMs), out, "the first frame never came");
    VERIFY_RUN(out.next("exit ", kStageMs), out, "the host did not end after its first frame");
    VERIFY_RUN(p.waitForFinished(kStageMs), out, "the driver did not end");
    const QByteArray output = out.all().toUtf8();
    const QMap<QString, QString> seen = report(output);
    VERIFY_RUN(p.exitCode() == 0, out, "the driver failed");
    if (mode == "resize-before-frame")
      VERIFY_RUN(seen.contains("resized"), out, "the window was not resized before the frame");
    const QString expected = QString::number(dpi);
    QCOMPARE(seen.value("dpi-before"), expected + " application=0");
    QCOMPARE(seen.value("dpi-after"), expected);
    QCOMPARE(seen.value("qt-dpi"), expected);  // what Qt draws with
    QCOMPARE(seen.value("normal"), normal);
    // Told of the first frame only once the view is in the host's window on
    // screen and painted there.
    QCOMPARE(seen.value("first-frame-in-host"), QString("1"));
    QCOMPARE(seen.value("first-frame-painted"), QString("1"));
    QCOMPARE(seen.value("view-visible"), QString("1"));
    QCOMPARE(seen.value("view-parent-is-host"), QString("1"));
    QCOMPARE(seen.value("view-fills-and-has-keyboard"), QString("1"));
    QCOMPARE(seen.value("redrawn"), QString("1"));
    QCOMPARE(seen.value("frames"), QString("1"));
    QCOMPARE(seen.value("application-after"), QString("0"));  // the engine was released
    QCOMPARE(seen.value("exit"), QString("0"));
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
