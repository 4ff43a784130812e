#include "screens/pos_screen/pos_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/pos_store.h"

PosScreen::PosScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent)
    : QWidget(parent), store_(store), onSessionChanged_(std::move(onSessionChanged)) {
  auto* layout = new QVBoxLayout(this);
  auto boot = store_.boot();
  auto* who = new QLabel(boot ? boot->staff.name : QString(), this);
  who->setTextFormat(Qt::PlainText);
  auto* signOutButton = new QPushButton(QStringLiteral("Sign out"), this);
  signOutButton->setObjectName(QStringLiteral("signOut"));
  connect(signOutButton, &QPushButton::clicked, this, &PosScreen::signOut);
  layout->addStretch();
  layout->addWidget(who, 0, Qt::AlignHCenter);
  layout->addWidget(signOutButton, 0, Qt::AlignHCenter);
  layout->addStretch();
}

void PosScreen::signOut() {
  store_.clearSession();
  if (onSessionChanged_) onSessionChanged_();
}
