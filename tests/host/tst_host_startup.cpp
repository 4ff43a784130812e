// A start-up message of the Linux host's till (here: a device store that
// cannot be opened) as a person meets it, with and without a window manager:
// it shows on top of everything, inside the till's window, has the keyboard,
// and however it is answered the till ends with 1 and never touches the
// store. Answered with real input on a display of the test's own.
#include <QtTest>

#include "host/host_fixtures.h"
#include "host/x_session.h"

namespace {
// Long enough for a loaded machine; a working till answers in milliseconds.
constexpr int kStartMs = 60000;
constexpr int kAnswerMs = 30000;

XWindowId windowOf(OutputLines& out, const QString& which) {
  return out.next(which + " ", 0).value_or(QString()).section(' ', 1).toULong();
}
}  // namespace

class TestHostStartup : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void startupMessageShowsAndEndsTheTill_data() {
    QTest::addColumn<bool>("windowManager");
    QTest::addColumn<QString>("answer");
    for (const bool manager : {true, false}) {
      const char* where = manager ? "openbox" : "no window manager";
      for (const char* answer : {"Return", "Escape", "click OK", "close the window", "SIGTERM"})
        QTest::addRow("%s, %s", where, answer) << manager << QString(answer);
    }
  }
  void startupMessageShowsAndEndsTheTill() {
    QFETCH(bool, windowManager);
    QFETCH(QString, answer);
    XSession x;
    QVERIFY2(x.start(windowManager), "Xvfb or openbox did not start");
    QTemporaryDir data;
    const QString db = data.filePath("device-store.sqlite");
    const QByteArray garbage = damageStore(db);
    TillProcess till(hostEnvironment(x.name(), data.path()));
    till.start(ZTK_DRIVER_PATH, {"watch", ZTK_APP_PATH});
    OutputLines out(till);
    VERIFY_RUN(out.next("first-frame", kStartMs), out, "no first frame");
    const QRect message = rectOf(out.next("at startupMessage ", kAnswerMs).value_or(QString()));
    const QRect ok = rectOf(out.next("at startupMessageOk ", kAnswerMs).value_or(QString()));
    VERIFY_RUN(message.isValid() && ok.isValid(), out, "no start-up message");
    VERIFY_RUN(out.next("keyboard-in startupMessage", kAnswerMs), out,
               "the message does not have the keyboard");
    const XWindowId host = windowOf(out, "host");
    const XWindowId view = windowOf(out, "view");

    // Nothing lies over the till's window, and the message is inside it;
    // the keyboard is in the view on the display, not only in Qt's mind.
    QDeadlineTimer settled(kAnswerMs);
    while ((x.stackingOrder().value(x.stackingOrder().size() - 1) != x.topLevelOf(host) ||
            x.inputFocus() != view) &&
           !settled.hasExpired()) {
      QTest::qWait(20);
    }
    QCOMPARE(x.stackingOrder().constLast(), x.topLevelOf(host));
    VERIFY_RUN(x.screenRect(host).contains(message), out, "message outside");
    QCOMPARE(x.inputFocus(), view);

    if (answer == "click OK")
      x.click(ok.center());
    else if (answer == "close the window")
      x.askToClose(host);
    else if (answer == "SIGTERM")
      till.terminate();
    else
      x.key(answer);
    VERIFY_RUN(till.waitForFinished(kAnswerMs), out, "the till did not end");
    QCOMPARE(till.exitStatus(), QProcess::NormalExit);
    QCOMPARE(till.exitCode(), 1);
    QVERIFY(out.errors().contains("cannot open the device store"));
    QCOMPARE(fileContents(db), garbage);
  }

  // The program itself, as a person starts it.
  void theProgramEndsWithOneToo_data() {
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("openbox") << true;
    QTest::newRow("no window manager") << false;
  }
  void theProgramEndsWithOneToo() {
    QFETCH(bool, windowManager);
    XSession x;
    QVERIFY2(x.start(windowManager), "Xvfb or openbox did not start");
    Install install;
    install.putHost();
    install.putLibrary(ZTK_APP_PATH);
    QTemporaryDir data;
    const QString db = data.filePath("device-store.sqlite");
    const QByteArray garbage = damageStore(db);
    TillProcess till(hostEnvironment(x.name(), data.path()));
    till.start(install.host(), {});
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += till.readAllStandardError()).contains("cannot open the device store"), kStartMs);
    // The message waits for the person, on top and with the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(x.stackingOrder().size() > 0 && x.inputFocus() != 0 &&
                                 x.inputFocus() > 1 &&
                                 x.topLevelOf(x.inputFocus()) == x.stackingOrder().constLast(),
                             kAnswerMs);
    QVERIFY(!till.waitForFinished(500));
    x.key("Return");
    QVERIFY(till.waitForFinished(kAnswerMs));
    QCOMPARE(till.exitStatus(), QProcess::NormalExit);
    QCOMPARE(till.exitCode(), 1);
    QCOMPARE(fileContents(db), garbage);
  }
};

QTEST_GUILESS_MAIN(TestHostStartup)
#include "tst_host_startup.moc"
