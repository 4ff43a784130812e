#pragma once

#include <QWidget>

class QCloseEvent;

class Navigator;
class PosStore;

// The root view: owns the navigation stack and shows the register when a
// session is stored, else the sign-in screen. Every session change closes
// what is open and builds the chosen screen afresh under a new key.
class PosApp : public QWidget {
  Q_OBJECT
 public:
  explicit PosApp(PosStore& store, QWidget* parent = nullptr);

  PosStore& store() const { return store_; }
  Navigator* navigator() const { return _navigator; }
  int generation() const { return _generation; }
  // Token and decodable boot data are both stored.
  bool signedIn() const;
  // The key of the screen shown now: "login-N" or "pos-N" (also its object name).
  QString homeKey() const;

  // The session-changed callback handed to the sign-in and register screens.
  void _changed();

  // The till is ending: holds the register's open order as a sign-out does.
  // False when it could not be stored.
  bool holdOpenOrder();

 protected:
  // Closing the till's window (or the view the engine gave it, which the
  // host closes for a session that ends) holds the open order first; when
  // that cannot be stored, a close the person asked for is refused and says
  // so, rather than lose the order.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();

  PosStore& store_;
  Navigator* _navigator;
  int _generation = 0;
  // What the register asked to tell the sign-in screen that follows it.
  QString notice_;
};
