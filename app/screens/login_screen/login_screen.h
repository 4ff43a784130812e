#pragma once

#include <QWidget>
#include <functional>

class PosStore;

// Sign-in screen. A minimal placeholder until the sign-in flow lands.
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent = nullptr);

 private:
  PosStore& store_;
  std::function<void()> onSessionChanged_;
};
