// The keyboard follows the till's window on the Linux host: whatever gave
// the window the keyboard, the view holds it and Qt takes the view's window
// as active, so that the register's shortcuts work. Driven with real input
// on a display of the test's own, under openbox and without a window
// manager, with a stand-in register whose shortcuts say what they did.
#include <QtTest>

#include "host/host_fixtures.h"
#include "host/x_session.h"

namespace {
// Long enough for a loaded machine; a working till answers in milliseconds.
constexpr int kAnswerMs = 20000;
constexpr int kStartMs = 150000;

QProcessEnvironment driverEnvironment(const QString& display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.remove("QT_QPA_PLATFORM");  // the host runs on X11, whatever the tests use
  env.remove("QT_FONT_DPI");
  return env;
}

}  // namespace

class TestHostKeyboard : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keyboardFollowsTheWindow_data() {
    QTest::addColumn<bool>("windowManager");
    QTest::newRow("openbox") << true;
    QTest::newRow("no window manager") << false;
  }
  void keyboardFollowsTheWindow() {
    QFETCH(bool, windowManager);
    XSession x;
    QVERIFY2(x.start(windowManager), "Xvfb or openbox did not start");
    TillProcess till(driverEnvironment(x.name()));
    till.start(ZTK_DRIVER_PATH, {"watch", ZTK_TEST_APP_PATH, "keys_main"});
    OutputLines out(till);
    auto story = [&](const QString& what) {
      return out.story(
          QString("%1 (the display's keyboard is on window %2)").arg(what).arg(x.inputFocus()));
    };
    // Empty when `line` came in time, else the story of why not.
    auto waitFor = [&](const QString& line, const QString& when) {
      return out.next(line, kAnswerMs) ? QString() : story(QString("no \"%1\" %2").arg(line, when));
    };
    XWindowId view = 0;
    // F12 opens the payment page and Esc closes it, F2 takes the keyboard to
    // the search box, Ctrl+S refreshes; each only while the view is active.
    // First the keyboard must be in the view on the display, not only in
    // Qt's mind: keys typed while the focus is on the host's window still
    // reach the view under the pointer, and Qt keeps the view active a
    // moment before it lets go.
    auto shortcutsFail = [&](const QString& when) {
      QDeadlineTimer deadline(kAnswerMs);
      while (x.inputFocus() != view && !deadline.hasExpired()) QTest::qWait(20);
      if (x.inputFocus() != view) return story("the keyboard is not in the view " + when);
      QTest::qWait(600);  // longer than Qt keeps a window active without it
      if (x.inputFocus() != view) return story("the keyboard left the view " + when);
      const QList<std::pair<QString, QString>> keys = {{"F12", "app payment-open"},
                                                       {"Escape", "app page-closed"},
                                                       {"F2", "app search-focused"},
                                                       {"ctrl+s", "app refresh"}};
      for (const auto& [key, answer] : keys) {
        out.mark();
        x.key(key);
        const QString error = waitFor(answer, QString("after %1 %2").arg(key, when));
        if (!error.isEmpty()) return error;
      }
      return QString();
    };
#define EXPECT(line, when) VERIFY_NO_STORY(waitFor(line, when))
#define SHORTCUTS_WORK(when) VERIFY_NO_STORY(shortcutsFail(when))

    VERIFY_NO_STORY((out.next("first-frame", kStartMs)) ? QString() : story("no first frame"));
    const XWindowId host = out.next("host ", 0).value_or(QString()).section(' ', 1).toULong();
    view = out.next("view ", 0).value_or(QString()).section(' ', 1).toULong();
    QVERIFY(host && view);
    const QRect other = rectOf(out.next("at other ", kAnswerMs).value_or(QString()));
    VERIFY_NO_STORY((other.isValid()) ? QString()
                                      : story("the stand-in's button is not on screen"));

    EXPECT("focus view", "at start-up");
    SHORTCUTS_WORK("at start-up");

    // A click anywhere in the till (here on a button, which Qt places on
    // the screen where the view is).
    out.mark();
    x.click(other.center());
    EXPECT("app other-clicked", "after a click on the till's button");
    SHORTCUTS_WORK("after a click in the till");

    // Another program has the keyboard; the till is clicked again.
    out.mark();
    x.openOtherWindow();
    EXPECT("focus none", "when another window took the keyboard");
    out.mark();
    x.click(other.center());
    EXPECT("focus view", "when the till was clicked again");
    SHORTCUTS_WORK("after another window had the keyboard and the till was clicked");

    // ... or activated again (through the window manager where one runs).
    out.mark();
    x.openOtherWindow();
    EXPECT("focus none", "when another window took the keyboard");
    out.mark();
    if (windowManager)
      x.activate(host);
    else
      x.focus(host);
    EXPECT("focus view", "when the till was activated again");
    SHORTCUTS_WORK("after another window had the keyboard and the till was activated");

    // A message box of the till's own, answered with Return.
    out.mark();
    x.key("F8");
    EXPECT("focus dialog", "when the message box opened");
    out.mark();
    x.key("Return");
    EXPECT("app box-closed", "after Return on the message box");
    EXPECT("focus view", "after the message box closed");
    SHORTCUTS_WORK("after a message box closed");

    // The save dialog of an export, left with Esc.
    out.mark();
    x.key("F7");
    EXPECT("focus dialog", "when the save dialog opened");
    out.mark();
    x.key("Escape");
    EXPECT("app save-closed", "after Esc on the save dialog");
    EXPECT("focus view", "after the save dialog closed");
    SHORTCUTS_WORK("after the save dialog closed");

    // The host's own window is given the keyboard (xdotool windowfocus).
    x.focus(host);
    SHORTCUTS_WORK("after the host's window itself was given the keyboard");

    out.mark();
    x.askToClose(host);
    VERIFY_NO_STORY((till.waitForFinished(kAnswerMs)) ? QString()
                                                      : story("the till did not end when closed"));
    QCOMPARE(till.exitStatus(), QProcess::NormalExit);
    QCOMPARE(till.exitCode(), 0);
    QVERIFY2(!out.errors().contains("must be a top level window"), qPrintable(out.errors()));
#undef EXPECT
#undef SHORTCUTS_WORK
  }
};

QTEST_GUILESS_MAIN(TestHostKeyboard)
#include "tst_host_keyboard.moc"
