#include "screens/login_screen/login_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "store/pos_store.h"

LoginScreen::LoginScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent)
    : QWidget(parent), store_(store), onSessionChanged_(std::move(onSessionChanged)) {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Sign in"), this);
  title->setTextFormat(Qt::PlainText);
  auto* till = new QLabel(store_.deviceName(), this);
  till->setTextFormat(Qt::PlainText);
  layout->addStretch();
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(till, 0, Qt::AlignHCenter);
  layout->addStretch();
}
