#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "theme/colors.h"

class QLabel;
class QPushButton;

// The short message at the bottom of the window: white text on ink (or on
// a status colour such as ZtkColors::success), 520 wide (less on a narrow
// window), 40 above the bottom edge. A new message replaces the one shown;
// it goes away by itself or when tapped.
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

  QString text() const;
  // The action's label; empty when the message has none.
  QString actionText() const;
  QPushButton* actionButton() const { return action_; }
  QColor background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ZtkSnack(QWidget* window);
  void place();

  QLabel* label_;
  QPushButton* action_;
  std::function<void()> onAction_;
  QColor background_ = ZtkColors::ink;
  QTimer timer_;
};
