#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "theme/colors.h"

class QLabel;

// The short message at the bottom of the window: white text on ink (or on
// a status colour such as ZtkColors::success), 520 wide (less on a narrow
// window), 40 above the bottom edge. A new message replaces the one shown;
// it goes away by itself. It never takes a press meant for what lies under
// it: only its action button (e.g. "Open") answers the mouse, everything
// else passes through to the controls beneath.
class ZtkSnack : public QWidget {
  Q_OBJECT
 public:
  // Shows `message` in the window of `context`; returns the snack shown.
  static ZtkSnack* show(QWidget* context, const QString& message, int durationMs = 4000,
                        const QColor& background = ZtkColors::ink);
  // The same with an action at its end (e.g. "Open"): pressing it hides the
  // snack and runs `onAction`.
  static ZtkSnack* show(QWidget* context, const QString& message, int durationMs,
                        const QColor& background, const QString& actionLabel,
                        std::function<void()> onAction);
  // The snack visible in the window of `context`, or nullptr.
  static ZtkSnack* current(QWidget* context);
  // Takes the snack of the window of `context` away at once, its action
  // too (what it says no longer holds, e.g. the session it belonged to has
  // ended).
  static void dismiss(QWidget* context);

  QString text() const;
  // The action's label; empty when the message has none.
  QString actionText() const;
  QPushButton* actionButton() const { return action_; }
  QColor background() const { return background_; }

  ~ZtkSnack() override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ZtkSnack(QWidget* window);
  void place();

  QLabel* label_;
  // The snack lets every press through, its children too; so the action
  // button is the window's own child, kept over `slot_`, the room the
  // snack's row leaves for it.
  QWidget* slot_;
  QPointer<QPushButton> action_;
  std::function<void()> onAction_;
  QColor background_ = ZtkColors::ink;
  QTimer timer_;
};
