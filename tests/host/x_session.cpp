/*
 * Runs a private Xvfb server, with a window manager if asked for, and lets a test act on it and
 * inspect it through its own Xlib connection. start() must succeed first: the other calls that
 * talk to the display use the connection it opens without checking it. Actions end in XSync, so
 * the server has handled them on return, though the programs that receive the events may not have
 * reacted yet. Separately, OutputLines turns a process's output into whole lines that a test can
 * wait for.
 */
#include "x_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The null check matters because start() creates this struct before XOpenDisplay, which may fail.
struct XSession::Connection {
  Display* display = nullptr;
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
};

namespace {
// The test's connection must survive the server it watches ending.
int IgnoreLostDisplay(Display*) {
  return 0;
}
// Xlib calls this after the I/O error handler returns; its default ends the process.
void KeepGoing(Display*, void*) {}
// Xlib's default handler exits on any protocol error. Windows can vanish between two requests, so
// errors are dropped here and callers go by the return values instead.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// Asks with SIGTERM first and kills only after 10 seconds. If the process ended in time, the last
// wait returns at once; otherwise it collects the killed process.
void stopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(5000);
}

Window namedWindow(Display* display, Window on, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  // Reads one 32-bit item and insists on exactly one of type WINDOW; anything else leaves 0. Xlib
  // hands format 32 data over as an array of longs, even where a long has 64 bits, hence the cast.
  if (XGetWindowProperty(display, on, XInternAtom(display, property, False), 0, 1, False, XA_WINDOW,
                         &type, &format, &items, &remaining, &data) == Success &&
      type == XA_WINDOW && items == 1 && data)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return named;
}

// Up once its window exists and names itself (EWMH).
bool supportingWindowManager(Display* display) {
  const Window named = namedWindow(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
  // An ended manager can leave its property on the root window. The window it names is then gone,
  // this second lookup gives 0, and the comparison fails.
  return named && namedWindow(display, named, "_NET_SUPPORTING_WM_CHECK") == named;
}

void sendToRoot(Display* display, Window window, const char* message, long first, long second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  // Sent to the root window with these masks, the message reaches the window manager, which
  // selects for them there, and not the window it is about.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
}
}  // namespace

XSession::XSession() = default;

XSession::~XSession() {
  // The order matters: the connection and the manager go while the server still runs. Stopping the
  // manager here also means it has ended before the members are destroyed, when its temporary home
  // is deleted.
  connection_.reset();
  stopProcess(manager_);
  stopProcess(server_);
}

bool XSession::start(WindowManager windowManager, const QString& screen) {
  const QDeadlineTimer deadline(60000);
  // Where to start looking differs from one test process to the next, so
  // that tests starting together seldom try the same numbers.
  const int first = 1000 + static_cast<int>(QCoreApplication::applicationPid() % 4000);
  QByteArray number;
  // Process 12345 starts at 1000 + 345 and tries :1345 to :1544 at most. The one deadline covers
  // this search and the wait for the window manager below.
  for (int tried = 0; tried < 200 && number.isEmpty() && !deadline.hasExpired(); ++tried) {
    const QString display = ":" + QString::number(first + tried);
    // With -displayfd 1 the server writes its number and a newline to standard output once it
    // accepts connections, so that line doubles as the ready signal. -noreset keeps the server
    // from resetting when its last client leaves.
    server_.start("Xvfb", {display, "-displayfd", "1", "-screen", "0", screen + "x24", "-nolisten",
                           "tcp", "-noreset"});
    if (!server_.waitForStarted(10000)) return false;
    QByteArray said;
    while (!said.contains('\n') && server_.state() == QProcess::Running && !deadline.hasExpired()) {
      server_.waitForReadyRead(100);
      said += server_.readAllStandardOutput();
    }
    // A server that ended at once found the number taken.
    if (said.contains('\n')) number = said.trimmed();
    // The same QProcess is started again on the next try, which Qt refuses while the former
    // process still runs.
    if (number.isEmpty()) stopProcess(server_);
  }
  if (number.isEmpty()) return false;
  name_ = ":" + QString::fromLatin1(number);

  connection_ = std::make_unique<Connection>();
  connection_->display = XOpenDisplay(name_.toLatin1().constData());
  if (!connection_->display) return false;
  // This handler and the one for protocol errors hold for the whole process, while the exit
  // handler is set for this display only.
  XSetIOErrorHandler(IgnoreLostDisplay);
  XSetIOErrorExitHandler(connection_->display, KeepGoing, nullptr);
  XSetErrorHandler(IgnoreXError);

  windowManager_ = windowManager != WindowManager::none;
  if (!windowManager_) return true;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", name_);
  manager_.setProcessEnvironment(env);
  manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (windowManager == WindowManager::openbox) {
    manager_.start("openbox", {"--sm-disable"});
  } else {
    // Its own settings only, none of the machine's user's.
    managerHome_ = std::make_unique<QTemporaryDir>();
    env.insert("HOME", managerHome_->path());
    // QProcess took a copy of the environment above, so the changed HOME must be handed over again
    // before the start.
    manager_.setProcessEnvironment(env);
    manager_.start("icewm", {});
  }
  if (!manager_.waitForStarted(10000)) return false;
  // Up once it announces itself on the root window.
  while (!supportingWindowManager(connection_->display) && !deadline.hasExpired() &&
         manager_.state() == QProcess::Running) {
    QThread::msleep(50);
  }
  // Asked once more because the loop also ends when time runs out or the manager exits.
  return supportingWindowManager(connection_->display);
}

// False also when the manager had already ended. Unlike stopProcess() it never kills: a manager
// still running after 20 seconds is left to the destructor.
bool XSession::stopWindowManager() {
  if (manager_.state() == QProcess::NotRunning) return false;
  manager_.terminate();
  return manager_.waitForFinished(20000);
}

XWindowId XSession::supportingWindow() const {
  return namedWindow(connection_->display, DefaultRootWindow(connection_->display),
                     "_NET_SUPPORTING_WM_CHECK");
}

QList<XWindowId> XSession::clientStacking() const {
  Display* display = connection_->display;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  QList<XWindowId> clients;
  // Reads up to 4096 windows; a missing or empty property gives an empty list.
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &items, &remaining, &data) == Success &&
      type == XA_WINDOW && data) {
    const auto* windows = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < items; ++i) clients.append(windows[i]);
  }
  if (data) XFree(data);
  return clients;
}

XWindowId XSession::transientFor(XWindowId window) const {
  Window parent = 0;
  return XGetTransientForHint(connection_->display, window, &parent) ? parent : 0;
}

// The connection object stays, so later calls on it meet a lost display, which the handlers set in
// start() let the test survive.
void XSession::endServer() {
  stopProcess(server_);
}

void XSession::key(const QString& keys) {
  Display* display = connection_->display;
  QList<KeyCode> codes;
  for (const QString& part : keys.split('+')) {
    QString name = part;
    if (name == "ctrl")
      name = "Control_L";
    else if (name == "alt")
      name = "Alt_L";
    else if (name == "shift")
      name = "Shift_L";
    const KeySym symbol = XStringToKeysym(name.toLatin1().constData());
    // A keycode names a key, not a character, so no Shift is added for a capital letter: that
    // takes "shift+s".
    codes.append(XKeysymToKeycode(display, symbol));
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  // Released in reverse, as a hand would: "ctrl+s" gives Control down, s down, s up, Control up.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
}

void XSession::click(const QPoint& onScreen) {
  Display* display = connection_->display;
  // Button events go to whatever lies under the pointer, so the pointer has to move first. -1
  // means the screen it is on.
  XTestFakeMotionEvent(display, -1, onScreen.x(), onScreen.y(), CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

XWindowId XSession::openOtherWindow() {
  Display* display = connection_->display;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  const Window window =
      XCreateWindow(display, DefaultRootWindow(display), 40, 40, 300, 200, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel, &attributes);
  XStoreName(display, window, "Another program");
  XMapRaised(display, window);
  XSync(display, False);
  // Viewable before it can take the keyboard.
  const QDeadlineTimer deadline(20000);
  XWindowAttributes state{};
  // A window manager may intercept the mapping and do it later, so XSync alone does not make the
  // window viewable. Focusing it too early would be an error that IgnoreXError() swallows.
  while (XGetWindowAttributes(display, window, &state) && state.map_state != IsViewable &&
         !deadline.hasExpired()) {
    QThread::msleep(20);
  }
  if (windowManager_)
    activate(window);
  else
    focus(window);
  return window;
}

void XSession::focus(XWindowId window) {
  XSetInputFocus(connection_->display, window, RevertToParent, CurrentTime);
  XSync(connection_->display, False);
}

void XSession::activate(XWindowId window) {
  // Source 2: a pager or a person's tool, which window managers obey.
  sendToRoot(connection_->display, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

// A window manager may intercept this request and decide itself, so the return does not prove that
// the window has moved.
void XSession::move(XWindowId window, const QPoint& to) {
  XMoveWindow(connection_->display, window, to.x(), to.y());
  XSync(connection_->display, False);
}

void XSession::askToClose(XWindowId window) {
  Display* display = connection_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the message goes to the client that created the window, which may still
  // decline to close.
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
}

// Closes the client's whole connection, not just this window, and gives it no chance to react.
void XSession::killClientOf(XWindowId window) {
  XKillClient(connection_->display, window);
  XSync(connection_->display, False);
}

// May also be 0 (None) or 1 (PointerRoot), which are not windows.
XWindowId XSession::inputFocus() const {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(connection_->display, &focus, &revert);
  return focus;
}

QList<XWindowId> XSession::stackingOrder() const {
  Display* display = connection_->display;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  QList<XWindowId> shown;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return shown;
  const Screen* screen = DefaultScreenOfDisplay(display);
  const QRect onScreen(0, 0, WidthOfScreen(screen), HeightOfScreen(screen));
  for (unsigned i = 0; i < count; ++i) {
    // A window that vanished since the query fails the attributes call and is skipped. Positions
    // are relative to the root here: x = -100 with width 50 is off the screen, x = -20 is partly
    // on it.
    XWindowAttributes attributes{};
    // Off the screen (a window manager's own window kept out of sight) or of
    // no size, a window shows nothing.
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1 &&
        onScreen.intersects(QRect(attributes.x, attributes.y, attributes.width, attributes.height)))
      shown.append(children[i]);
  }
  if (children) XFree(children);
  return shown;
}

XWindowId XSession::topLevelOf(XWindowId window) const {
  Display* display = connection_->display;
  Window current = window;
  // Climbs until the parent is the root, so an unframed window returns itself. A window that is
  // gone gives 0.
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

QRect XSession::screenRect(XWindowId window) const {
  Display* display = connection_->display;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, perhaps a frame, so the window's own
  // origin is translated to the root instead.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return QRect(x, y, attributes.width, attributes.height);
}

// Qt notices the server's end in its event loop or a waitFor call, so a loop polling this must
// process events.
bool XSession::serverRuns() const {
  return server_.state() == QProcess::Running;
}

void OutputLines::take() {
  partial_ += process_.readAllStandardOutput();
  qsizetype end = 0;
  // Only whole lines are decoded, so a UTF-8 character split between two reads stays intact.
  // "ab\ncd" yields "ab" and keeps "cd" for later.
  while ((end = partial_.indexOf('\n')) >= 0) {
    lines_.append(QString::fromUtf8(partial_.left(end)));
    partial_.remove(0, end + 1);
  }
}

QString OutputLines::all() {
  take();
  return lines_.join('\n');
}

QString OutputLines::errors() {
  // Reading empties the process's buffer, so the bytes are collected here for repeated calls.
  errors_ += process_.readAllStandardError();
  return QString::fromLocal8Bit(errors_);
}

QString OutputLines::story(const QString& what) {
  return what + "\n--- it said:\n" + all() + "\n--- its errors:\n" + errors();
}

void OutputLines::mark() {
  // Output that has arrived but was not read yet must count as before the mark.
  take();
  from_ = lines_.size();
}

std::optional<QString> OutputLines::next(const QString& prefix, int ms) {
  const QDeadlineTimer deadline(ms);
  // Starts at the mark and does not move it: asking again for the same prefix returns the same
  // line.
  qsizetype looked = from_;
  for (;;) {
    take();
    for (; looked < lines_.size(); ++looked) {
      if (lines_[looked].startsWith(prefix)) return lines_[looked];
    }
    if (deadline.hasExpired()) return std::nullopt;
    if (process_.state() == QProcess::NotRunning) {
      // Output may have come between the last read and the process's end, so it is read once more
      // before giving up.
      take();
      if (looked == lines_.size()) return std::nullopt;
      continue;
    }
    // Waits in short slices: 250 ms left waits 100, 30 left waits 30. The lower bound of 1 keeps a
    // negative value, which would wait without limit, from getting through.
    process_.waitForReadyRead(qMin<qint64>(100, qMax<qint64>(1, deadline.remainingTime())));
  }
}
