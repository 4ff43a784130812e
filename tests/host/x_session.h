#pragma once

// A virtual X display of a test's own, with or without a window manager,
// driven with real input (XTest) the way a person at the till would, and the
// till's output read line by line as it comes. No Xlib type shows here, so
// that tests include Qt freely.
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

using XWindowId = unsigned long;

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  enum class WindowManager { none, openbox, icewm };
  // Starts Xvfb on a free display number of its own and the window manager
  // asked for; false when either did not come up. The numbers tried lie
  // from 1000 on, away from the displays people start by hand, and a
  // number another server holds is passed over (Xvfb's lock), so tests
  // running side by side never share a display.
  bool start(WindowManager windowManager, const QString& screen = QStringLiteral("1366x768"));
  bool start(bool windowManager, const QString& screen = QStringLiteral("1366x768")) {
    return start(windowManager ? WindowManager::openbox : WindowManager::none, screen);
  }
  // Ends the window manager (SIGTERM), as when it fails or is replaced.
  bool stopWindowManager();
  // The window the root window names in _NET_SUPPORTING_WM_CHECK; 0: none.
  XWindowId supportingWindow() const;
  QString name() const { return name_; }
  bool hasWindowManager() const { return windowManager_; }
  // Ends the X server, as a log-out does.
  void endServer();

  // Real input. `keys` as xdotool writes them: "F12", "ctrl+s", "Return".
  void key(const QString& keys);
  void click(const QPoint& onScreen);

  // A window of another program, shown and given the keyboard.
  XWindowId openOtherWindow();
  // The keyboard to `window` (xdotool windowfocus).
  void focus(XWindowId window);
  // Asks the window manager to activate `window` (xdotool windowactivate).
  void activate(XWindowId window);
  // Moves `window`, keeping its size, as a window manager would.
  void move(XWindowId window, const QPoint& to);
  // What the window manager sends when the user closes `window`.
  void askToClose(XWindowId window);
  // Cuts off the program that made `window` (xdotool windowkill).
  void killClientOf(XWindowId window);

  XWindowId inputFocus() const;
  // The window manager's clients, bottom to top (_NET_CLIENT_LIST_STACKING).
  QList<XWindowId> clientStacking() const;
  XWindowId transientFor(XWindowId window) const;
  // The children of the root window that show on the screen, bottom to top.
  QList<XWindowId> stackingOrder() const;
  // The child of the root window that holds `window` (its frame, when a
  // window manager frames it).
  XWindowId topLevelOf(XWindowId window) const;
  QRect screenRect(XWindowId window) const;
  // Whether the display is still there.
  bool serverRuns() const;

 private:
  struct Connection;
  QString name_;
  bool windowManager_ = false;
  QProcess server_;
  QProcess manager_;
  std::unique_ptr<QTemporaryDir> managerHome_;
  std::unique_ptr<Connection> connection_;
};

// A process's standard output, line by line as it comes.
class OutputLines {
 public:
  explicit OutputLines(QProcess& process) : process_(process) {}
  // From here on: later waits look only at lines that come after what has
  // come so far (call it before an action whose answers are awaited).
  void mark();
  // A line since the mark that starts with `prefix`, waiting up to `ms` for
  // it; nothing when none came in time or the process ended without it.
  std::optional<QString> next(const QString& prefix, int ms);
  // Every line so far.
  QString all();
  // Everything the process wrote on its standard error stream so far.
  QString errors();
  // `what` went wrong, with what the process said and wrote on its way.
  QString story(const QString& what);

 private:
  void take();
  QProcess& process_;
  QStringList lines_;
  QByteArray partial_;
  QByteArray errors_;
  qsizetype from_ = 0;
};
