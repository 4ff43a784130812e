#pragma once

#include <QWidget>
#include <functional>

class PosStore;

// The register. A minimal placeholder until the register lands: it shows
// who is signed in and can sign out.
class PosScreen : public QWidget {
  Q_OBJECT
 public:
  PosScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent = nullptr);

 private:
  void signOut();

  PosStore& store_;
  std::function<void()> onSessionChanged_;
};
