#include "main/startup.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdio>

#include "main/pos_app.h"
#include "main/window_placement.h"
#include "store/pos_store.h"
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
      return QStringLiteral("This till is already open on this computer.");
    case PosStore::OpenFailure::DiskFull:
      return QStringLiteral(
          "The till cannot open its saved data because the disk is full. Free some space on "
          "this computer, then start the till again. Queued sales are kept.");
    case PosStore::OpenFailure::KeyMissing:
      return QStringLiteral(
                 "This till's key to its saved data is missing, so queued sales cannot be read. "
                 "Put the key file back (%1), or ask your administrator.")
          .arg(QDir::toNativeSeparators(store.missingKeyPath()));
    case PosStore::OpenFailure::Unreadable:
      break;
  }
  return QStringLiteral(
             "The till cannot open its saved data, so it will close. Queued sales are kept. Ask "
             "your administrator for help.\n\nDetails: %1")
      .arg(error);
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
  if (!store->init(&error)) {
    // Never run on an empty store, nor beside another till on the same one,
    // nor with a new key over values sealed with a lost one: each would
    // overwrite or strand queued sales. The store is left as it was.
    std::fprintf(stderr, "zentika_pos: cannot open the device store: %s\n", qPrintable(error));
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Zentika POS"),
                                refusal(*store, error));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, [engine] { quitApplication(engine, 1); });
    box->show();
    return 0;
  }

  // The engine that started the application hands over its view to fill;
  // without one the root is a window of its own.
  auto* view = qobject_cast<QWidget*>(qApp->property("ztkEngineView").value<QObject*>());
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
