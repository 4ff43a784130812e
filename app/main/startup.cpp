#include "main/startup.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "main/pos_app.h"
#include "main/window_placement.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/theme.h"

namespace {
// Ends the program with `exitCode`. Under an engine the host runs the event
// loop and never sees QCoreApplication::exit(): the engine hands the request
// over to it.
void quitApplication(QObject* engine, int exitCode) {
  if (engine &&
      QMetaObject::invokeMethod(engine, "requestQuit", Qt::DirectConnection, Q_ARG(int, exitCode)))
    return;
  QCoreApplication::exit(exitCode);
}

// What the till says when its store cannot be opened.
QString refusal(const PosStore& store, const QString& error) {
  switch (store.openFailure()) {
    case PosStore::OpenFailure::InUse:
      return QStringLiteral(
          "This till is already open on this computer. Use the window that is open, or close "
          "it before starting the till again.");
    case PosStore::OpenFailure::DiskFull:
      return QStringLiteral(
          "The till cannot open its saved data because the disk is full. Free some space on "
          "this computer, then start the till again. Queued sales are kept.");
    case PosStore::OpenFailure::KeyMissing:
      return QStringLiteral(
                 "This till's key to its saved data is missing, so queued sales cannot be read. "
                 "Put the key file back (%1), or ask your administrator.")
          .arg(QDir::toNativeSeparators(store.missingKeyPath()));
    case PosStore::OpenFailure::WrongKey:
      if (store.missingKeyPath().isEmpty())
        return QStringLiteral(
            "This till's key does not open its saved data, so queued sales cannot be read. Ask "
            "your administrator.");
      return QStringLiteral(
                 "This till's key does not open its saved data, so queued sales cannot be read. "
                 "Put this till's own key file back (%1), or ask your administrator.")
          .arg(QDir::toNativeSeparators(store.missingKeyPath()));
    case PosStore::OpenFailure::Unreadable:
      break;
  }
  return QStringLiteral(
             "The till cannot open its saved data, so it will close. Queued sales are kept. Ask "
             "your administrator for help.\n\nDetails: %1")
      .arg(error);
}

// Runs `end` instead of closing the window it watches.
class CloseEnds : public QObject {
 public:
  CloseEnds(QObject* parent, std::function<void()> end) : QObject(parent), end_(std::move(end)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    event->ignore();
    end_();
    return true;
  }

 private:
  std::function<void()> end_;
};

// Tells the person why the till cannot start, and ends the program with
// `exitCode` (never 0) however the message goes: its OK button, Return or
// Esc, or the till's window closed while it shows. Nothing else of the till
// starts. Under an engine the message sits inside the view, the till's own
// window, so that it shows and has the keyboard with or without a window
// manager (a window of its own would lie under the till's window where none
// stacks them).
void refuseToStart(QWidget* view, QObject* engine, const QString& message, int exitCode = 1) {
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Zentika POS"), message,
                              QMessageBox::Ok, view);
  box->setObjectName(QStringLiteral("startupMessage"));
  box->setTextFormat(Qt::PlainText);
  const QPointer<QObject> link(engine);
  auto end = [link, exitCode, done = std::make_shared<bool>(false)] {
    if (std::exchange(*done, true)) return;
    quitApplication(link, exitCode);
  };
  QObject::connect(box, &QMessageBox::finished, box, end);
  if (!view) {
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return;
  }
  box->setWindowFlags(Qt::Widget);
  // A card on the till's background, where a window would have its frame.
  box->setStyleSheet(
      QStringLiteral("#startupMessage { border: 1px solid %1; border-radius: 12px; }")
          .arg(ZtkColors::line.name()));
  // Inside a card the text keeps the room from the edge a window's frame gave.
  if (QLayout* inner = box->layout()) inner->setContentsMargins(24, 20, 24, 20);
  auto* layout = new QGridLayout(view);
  layout->addWidget(box, 0, 0, Qt::AlignCenter);
  view->installEventFilter(new CloseEnds(view, end));
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  ok->setObjectName(QStringLiteral("startupMessageOk"));
  ok->setFocus();
}
}  // namespace

int startApplication() {
  // The engine that started the application, while it is running.
  const QPointer<QObject> engine = qApp->property("ztkEngine").value<QObject*>();

  QCoreApplication::setOrganizationName(QStringLiteral("Zentika"));
  QCoreApplication::setApplicationName(QStringLiteral("Zentika POS"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Zentika POS"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Fonts and the light theme first, so every window is drawn with them.
  installZtkTheme();

  // The store lives from start-up to exit.
  static std::unique_ptr<PosStore> store = PosStore::createDefault();
  QString error;
  // The engine that started the application hands over its view to fill;
  // without one the root is a window of its own.
  auto* view = qobject_cast<QWidget*>(qApp->property("ztkEngineView").value<QObject*>());
  if (!store->init(&error)) {
    // Never run on an empty store, nor beside another till on the same one,
    // nor with a new key over values sealed with a lost one, nor with a key
    // that opens none of them: each would overwrite or strand queued sales.
    // The store is left as it was.
    std::fprintf(stderr, "zentika_pos: cannot open the device store: %s\n", qPrintable(error));
    refuseToStart(view, engine, refusal(*store, error));
    return 0;
  }

  auto* root = new PosApp(*store, view);
  if (view) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    return 0;
  }
  root->setAttribute(Qt::WA_DeleteOnClose);
  showMaximisedWithin(root);
  return 0;
}
