#include "main/startup.h"

#include <QApplication>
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
    // Never run on an empty store: it would overwrite the real one.
    std::fprintf(stderr, "zentika_pos: cannot open the device store: %s\n", qPrintable(error));
    auto* box = new QMessageBox(
        QMessageBox::Critical, QStringLiteral("Zentika POS"),
        QStringLiteral("The till cannot open its saved data, so it will close. Queued sales are "
                       "kept. Ask your administrator for help.\n\nDetails: %1")
            .arg(error));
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
