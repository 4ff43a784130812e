// The keyboard follows the till's window on the Linux host: whatever gave
// the window the keyboard, the view holds it and Qt takes the view's window
// as active, so that the register's shortcuts work. Driven with real input
// on a display of the test's own, under openbox and without a window
// manager, with a stand-in register whose shortcuts say what they did.
#include <QtTest>
#include <csignal>
#include <memory>

#include "host/host_fixtures.h"
#include "host/x_session.h"

Q_DECLARE_METATYPE(XSession::WindowManager)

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

using WindowManager = XSession::WindowManager;

// The desktops each case runs on.
const QList<std::pair<QString, WindowManager>> kDesktops = {
    {"openbox", WindowManager::openbox},
    {"icewm", WindowManager::icewm},
    {"no window manager", WindowManager::none}};

void addDesktops() {
  for (const auto& [name, desktop] : kDesktops) QTest::newRow(qPrintable(name)) << desktop;
}

// The stand-in register running in the host on a display of its own, up to
// its first frame with the keyboard in the view.
struct Till {
  XSession x;
  std::unique_ptr<TillProcess> process;
  std::unique_ptr<OutputLines> out;
  XWindowId host = 0;
  XWindowId view = 0;

  // Empty when up, else why not.
  QString start(WindowManager windowManager, bool stopManagerFirst = false) {
    if (!x.start(windowManager)) return "Xvfb or the window manager did not start";
    if (stopManagerFirst && !x.stopWindowManager()) return "the window manager did not end";
    process = std::make_unique<TillProcess>(driverEnvironment(x.name()));
    process->start(ZTK_DRIVER_PATH, {"watch", ZTK_TEST_APP_PATH, "keys_main"});
    out = std::make_unique<OutputLines>(*process);
    if (!out->next("first-frame", kStartMs)) return story("no first frame");
    host = out->next("host ", 0).value_or(QString()).section(' ', 1).toULong();
    view = out->next("view ", 0).value_or(QString()).section(' ', 1).toULong();
    if (!host || !view) return story("no host or view named");
    return keyboardIn(view, "at start-up");
  }
  QString story(const QString& what) {
    return out ? out->story(QString("%1 (the display's keyboard is on window %2)")
                                .arg(what)
                                .arg(x.inputFocus()))
               : what;
  }
  // Empty when `line` came in time, else the story of why not.
  QString waitFor(const QString& line, const QString& when) {
    return out->next(line, kAnswerMs) ? QString() : story(QString("no \"%1\" %2").arg(line, when));
  }
  QString keyboardIn(XWindowId window, const QString& when) {
    const QDeadlineTimer deadline(kAnswerMs);
    while (x.inputFocus() != window && !deadline.hasExpired()) QTest::qWait(20);
    return x.inputFocus() == window
               ? QString()
               : story(QString("the keyboard is not in window %1 %2").arg(window).arg(when));
  }
  // Sends the host's process a signal.
  void signal(int number) { ::kill(static_cast<pid_t>(process->processId()), number); }
  // Returns once the host has handled every message it had.
  QString catchUp(const QString& when) {
    out->mark();
    process->write("sync\n");
    return waitFor("synced", when);
  }
};

// Whether `upper` shows above `lower`: by the window manager's stacking of
// its clients where one runs, else by the screen's own.
bool above(const XSession& x, XWindowId upper, XWindowId lower) {
  const QList<XWindowId> order = x.hasWindowManager() ? x.clientStacking() : x.stackingOrder();
  if (!x.hasWindowManager()) {
    upper = x.topLevelOf(upper);
    lower = x.topLevelOf(lower);
  }
  const qsizetype up = order.indexOf(upper), low = order.indexOf(lower);
  return up >= 0 && low >= 0 && up > low;
}
}  // namespace

class TestHostKeyboard : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void keyboardFollowsTheWindow_data() {
    QTest::addColumn<WindowManager>("desktop");
    addDesktops();
  }
  void keyboardFollowsTheWindow() {
    QFETCH(WindowManager, desktop);
    const bool windowManager = desktop != WindowManager::none;
    XSession x;
    QVERIFY2(x.start(desktop), "Xvfb or the window manager did not start");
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

  // The till's own windows belong to the host's top-level window, which the
  // window manager manages: a click on the till outside an open dialog
  // leaves the dialog above it, and the keyboard goes to the dialog, not to
  // the view it blocks (where the till would look frozen).
  void dialogsStayAboveTheTill_data() {
    QTest::addColumn<WindowManager>("desktop");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("closed");
    for (const auto& [name, desktop] : kDesktops) {
      QTest::newRow(qPrintable(name + ", message box")) << desktop << "F8"
                                                        << "app box-closed";
      QTest::newRow(qPrintable(name + ", save dialog")) << desktop << "F7"
                                                        << "app save-closed";
    }
  }
  void dialogsStayAboveTheTill() {
    QFETCH(WindowManager, desktop);
    QFETCH(QString, key);
    QFETCH(QString, closed);
    Till till;
    VERIFY_NO_STORY(till.start(desktop));
    till.out->mark();
    till.x.key(key);
    const std::optional<QString> opened = till.out->next("focus dialog ", kAnswerMs);
    VERIFY_NO_STORY(opened ? QString() : till.story("the dialog did not take the keyboard"));
    const XWindowId dialog = opened->section(' ', 2).toULong();
    VERIFY_NO_STORY(till.keyboardIn(dialog, "when the dialog opened"));
    QCOMPARE(till.x.transientFor(dialog), till.host);

    // A click on the till, outside the dialog.
    const QRect dialogRect = till.x.screenRect(till.x.topLevelOf(dialog));
    const QRect hostRect = till.x.screenRect(till.host);
    QPoint outside;
    for (const QPoint& corner :
         {hostRect.bottomLeft() + QPoint(30, -30), hostRect.topLeft() + QPoint(30, 30),
          hostRect.bottomRight() + QPoint(-30, -30)}) {
      if (!dialogRect.contains(corner)) {
        outside = corner;
        break;
      }
    }
    QVERIFY2(!outside.isNull(), "the dialog covers the till");
    till.out->mark();
    till.x.click(outside);
    // A window manager raises what it raises at once; the dialog stays
    // above the till all along.
    const QDeadlineTimer settle(1500);
    while (!settle.hasExpired()) {
      VERIFY_NO_STORY(above(till.x, dialog, till.host)
                          ? QString()
                          : till.story("the till was raised over its dialog by a click"));
      QTest::qWait(50);
    }
    VERIFY_NO_STORY(till.catchUp("after the click"));
    VERIFY_NO_STORY(till.keyboardIn(dialog, "after a click on the till"));
    QTest::qWait(300);  // where the keyboard ends up after the click
    VERIFY_NO_STORY(till.keyboardIn(dialog, "a moment after a click on the till"));
    VERIFY_NO_STORY(above(till.x, dialog, till.host) ? QString()
                                                     : till.story("the dialog is under the till"));

    // Esc reaches the dialog, and the keyboard returns to the view.
    till.out->mark();
    till.x.key("Escape");
    VERIFY_NO_STORY(till.waitFor(closed, "after Esc on the dialog"));
    VERIFY_NO_STORY(till.keyboardIn(till.view, "after the dialog closed"));
    QTest::qWait(600);  // longer than Qt keeps a window active without it
    till.out->mark();
    till.x.key("F12");
    VERIFY_NO_STORY(till.waitFor("app payment-open", "after F12 once the dialog closed"));
  }

  // The till busy (stopped) while the person activates it and then another
  // program: when it catches up, the notice that it had the keyboard is
  // old, and the other program keeps the keyboard.
  void aLateNoticeLeavesTheKeyboardWhereItWent_data() {
    QTest::addColumn<WindowManager>("desktop");
    addDesktops();
  }
  void aLateNoticeLeavesTheKeyboardWhereItWent() {
    QFETCH(WindowManager, desktop);
    Till till;
    VERIFY_NO_STORY(till.start(desktop));
    const XWindowId other = till.x.openOtherWindow();
    VERIFY_NO_STORY(till.keyboardIn(other, "when another program took it"));
    VERIFY_NO_STORY(till.catchUp("after another program took the keyboard"));
    auto give = [&](XWindowId window) {
      if (desktop == WindowManager::none)
        till.x.focus(window);
      else
        till.x.activate(window);
    };
    till.signal(SIGSTOP);
    give(till.host);
    const QString toTill = till.keyboardIn(till.host, "when the busy till was activated");
    give(other);
    const QString toOther = till.keyboardIn(other, "when the other program was activated");
    till.signal(SIGCONT);
    VERIFY_NO_STORY(toTill);
    VERIFY_NO_STORY(toOther);
    VERIFY_NO_STORY(till.catchUp("after the till caught up"));
    const QDeadlineTimer watch(1000);
    while (!watch.hasExpired()) {
      VERIFY_NO_STORY(till.x.inputFocus() == other
                          ? QString()
                          : till.story("the till took the keyboard back from the other program"));
      QTest::qWait(50);
    }
  }

  // A window manager that ended leaves the root window naming its window,
  // which is gone: the till takes it as none, fills the screen itself, and
  // takes the keyboard back to the view when one of its windows closes.
  void aWindowManagerThatEndedIsNone() {
    Till till;
    VERIFY_NO_STORY(till.start(WindowManager::openbox, true));
    QVERIFY2(till.x.supportingWindow() != 0,
             "openbox left no property naming its window: nothing stale to test with");
    const QRect screen(0, 0, 1366, 768);
    QTRY_COMPARE_WITH_TIMEOUT(till.x.screenRect(till.host), screen, kAnswerMs);
    for (const auto& [key, closed] : {std::pair<QString, QString>{"F8", "app box-closed"},
                                      std::pair<QString, QString>{"F7", "app save-closed"}}) {
      till.out->mark();
      till.x.key(key);
      const std::optional<QString> opened = till.out->next("focus dialog ", kAnswerMs);
      VERIFY_NO_STORY(opened ? QString() : till.story("the dialog did not take the keyboard"));
      VERIFY_NO_STORY(till.keyboardIn(opened->section(' ', 2).toULong(), "when the dialog opened"));
      till.out->mark();
      till.x.key("Escape");
      VERIFY_NO_STORY(till.waitFor(closed, "after Esc on the dialog"));
      VERIFY_NO_STORY(till.keyboardIn(till.view, "after the dialog closed"));
      QTest::qWait(600);  // longer than Qt keeps a window active without it
      till.out->mark();
      till.x.key("F12");
      VERIFY_NO_STORY(till.waitFor("app payment-open", "after F12 once the dialog closed"));
      till.out->mark();
      till.x.key("Escape");
      VERIFY_NO_STORY(till.waitFor("app page-closed", "after Esc on the payment page"));
    }
  }
};

QTEST_GUILESS_MAIN(TestHostKeyboard)
#include "tst_host_keyboard.moc"
