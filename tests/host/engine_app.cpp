// A stand-in application for the engine's and the host's tests: its entry
// points fill the engine's view, refuse to start or ask to quit, count their
// runs on the application object, or answer keys.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
QPointer<QObject> g_engine;

int countRun(const char* name) {
  const int runs = qApp->property(name).toInt() + 1;
  qApp->setProperty(name, runs);
  return runs;
}

QWidget* engineView() {
  g_engine = qApp->property("ztkEngine").value<QObject*>();
  return qobject_cast<QWidget*>(qApp->property("ztkEngineView").value<QObject*>());
}
}  // namespace

STAND_IN_EXPORT int ztk_main() {
  countRun("mainRuns");
  QWidget* view = engineView();
  if (!view) return 2;
  auto* layout = new QVBoxLayout(view);
  layout->addWidget(new QLabel(QStringLiteral("Application"), view));
  return 0;
}

// A page that paints all of the view, as the till's screens do: the view
// itself then gets no paint of its own.
STAND_IN_EXPORT int opaque_main() {
  QWidget* view = engineView();
  if (!view) return 2;
  auto* page = new QWidget(view);
  page->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  return 0;
}

STAND_IN_EXPORT int second_main() {
  countRun("secondRuns");
  return 0;
}

STAND_IN_EXPORT int refusing_main() {
  return 3;
}

// Asks to quit while it starts, before the host can listen.
STAND_IN_EXPORT int quitting_main() {
  engineView();
  return QMetaObject::invokeMethod(g_engine, "requestQuit", Q_ARG(int, 7)) ? 0 : 4;
}

// The application asks the engine that started it to end the program.
STAND_IN_EXPORT bool stand_in_request_quit(int exitCode) {
  return g_engine && QMetaObject::invokeMethod(g_engine, "requestQuit", Q_ARG(int, exitCode));
}

namespace {
void report(const char* what) {
  std::printf("app %s\n", what);
  std::fflush(stdout);
}
}  // namespace

// A register in small: a search box and a button, and a page over it, with
// the register's kind of shortcuts (acting while the keyboard is inside it),
// a message box and a save dialog. Says on the standard output what each key
// did, for a test that types on the real display.
STAND_IN_EXPORT int keys_main() {
  QWidget* view = engineView();
  if (!view) return 2;
  auto* pages = new QStackedWidget(view);
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages);

  auto* sales = new QWidget;
  sales->setObjectName("register");
  auto* search = new QLineEdit(sales);
  search->setObjectName("search");
  auto* other = new QPushButton(QStringLiteral("Other"), sales);
  other->setObjectName("other");
  auto* salesLayout = new QVBoxLayout(sales);
  salesLayout->addWidget(search);
  salesLayout->addWidget(other);
  salesLayout->addStretch();
  auto* payment = new QLabel(QStringLiteral("Payment"));
  payment->setObjectName("payment");
  payment->setFocusPolicy(Qt::StrongFocus);
  pages->addWidget(sales);
  pages->addWidget(payment);

  auto bind = [](QWidget* on, QKeySequence keys, std::function<void()> action) {
    auto* shortcut = new QShortcut(keys, on);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, on, action);
  };
  bind(sales, Qt::Key_F12, [=] {
    pages->setCurrentWidget(payment);
    payment->setFocus();
    report("payment-open");
  });
  bind(payment, Qt::Key_Escape, [=] {
    pages->setCurrentWidget(sales);
    search->setFocus();
    report("page-closed");
  });
  bind(sales, Qt::Key_F2, [=] {
    search->setFocus();
    report(search->hasFocus() ? "search-focused" : "search-not-focused");
  });
  bind(sales, QKeySequence(Qt::CTRL | Qt::Key_S), [] { report("refresh"); });
  bind(sales, Qt::Key_F8, [=] {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Stand-in"),
                                QStringLiteral("A message"), QMessageBox::Ok, sales);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [] { report("box-closed"); });
    box->open();
  });
  bind(sales, Qt::Key_F7, [=] {
    auto* dialog = new QFileDialog(sales, QString(), QDir::tempPath());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, [] { report("save-closed"); });
    dialog->open();
  });
  // Where Qt places the button on the screen, as it places pop-ups.
  bind(sales, Qt::Key_F9, [=] {
    const QPoint at = other->mapToGlobal(QPoint(0, 0));
    report(QStringLiteral("other-at %1 %2").arg(at.x()).arg(at.y()).toLatin1().constData());
  });
  QObject::connect(other, &QPushButton::clicked, [] { report("other-clicked"); });
  search->setFocus();
  return 0;
}

namespace {
// Keeps the window it watches from closing, and asks to end the program
// instead when `quitCode` is 0 or more.
class CloseKeeper : public QObject {
 public:
  CloseKeeper(QObject* parent, int quitCode) : QObject(parent), quitCode_(quitCode) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    if (quitCode_ >= 0) QMetaObject::invokeMethod(g_engine, "requestQuit", Q_ARG(int, quitCode_));
    return true;
  }

 private:
  int quitCode_;
};

int keepOpen(int quitCode) {
  QWidget* view = engineView();
  if (!view) return 2;
  view->installEventFilter(new CloseKeeper(view, quitCode));
  return 0;
}
}  // namespace

// Refuses to let its window close.
STAND_IN_EXPORT int keeping_main() {
  return keepOpen(-1);
}

// Ends the program with 4 when its window is closed.
STAND_IN_EXPORT int closing_main() {
  return keepOpen(4);
}
