#include "main/pos_app.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "screens/login_screen/login_screen.h"
#include "screens/pos_screen/pos_screen.h"
#include "store/pos_store.h"
#include "ui/navigator.h"
#include "ui/snack.h"

PosApp::PosApp(PosStore& store, QWidget* parent)
    : QWidget(parent), store_(store), _navigator(new Navigator(this)) {
  setWindowTitle(QStringLiteral("Zentika POS"));
  setObjectName(QStringLiteral("PosApp"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_navigator);
  build();
  if (parent) parent->installEventFilter(this);
}

bool PosApp::holdOpenOrder() {
  auto* pos = qobject_cast<PosScreen*>(_navigator->home());
  return !pos || pos->holdOnClosing();
}

bool PosApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Close) {
    closeEvent(static_cast<QCloseEvent*>(event));
    // Refused: the view would take the close as accepted.
    return !event->isAccepted();
  }
  return QWidget::eventFilter(watched, event);
}

void PosApp::closeEvent(QCloseEvent* event) {
  if (holdOpenOrder()) return;
  event->ignore();
  ZtkSnack::show(this,
                 QStringLiteral("The open order could not be held on this till, so the till "
                                "stays open."),
                 4000);
}

bool PosApp::signedIn() const { return store_.token().has_value() && store_.boot() != nullptr; }

QString PosApp::homeKey() const {
  QWidget* home = _navigator->home();
  return home ? home->objectName() : QString();
}

void PosApp::build() {
  // The callback may outlive this view in a screen's pending reply.
  QPointer<PosApp> self(this);
  auto onSessionChanged = [self] {
    if (self) self->_changed();
  };
  // A notice is for the screen built next only.
  const QString notice = std::exchange(notice_, QString());
  QWidget* home;
  if (signedIn()) {
    auto* pos = new PosScreen(store_, onSessionChanged);
    connect(pos, &PosScreen::sessionNotice, this, [this](const QString& text) { notice_ = text; });
    home = pos;
    home->setObjectName(QStringLiteral("pos-%1").arg(_generation));
  } else {
    auto* login = new LoginScreen(store_, onSessionChanged);
    login->showNotice(notice);
    home = login;
    home->setObjectName(QStringLiteral("login-%1").arg(_generation));
  }
  _navigator->setHome(home);
  home->setFocus();
}

void PosApp::_changed() {
  _navigator->popToFirst();
  // The old session's notices go with its pages; what the sign-out has to
  // say reaches the next screen as its notice.
  ZtkSnack::dismiss(this);
  ++_generation;
  build();
}
