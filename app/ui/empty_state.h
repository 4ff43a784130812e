#pragma once

#include <QScrollArea>

class QLabel;

// A centred placeholder for an empty list or a failed load: an icon in a
// white circle, a title and optionally a message and an action. Scrolls when
// the space it is given is too small.
class EmptyState : public QScrollArea {
  Q_OBJECT
 public:
  EmptyState(const QString& icon, const QString& title, const QString& message = {},
             QWidget* action = nullptr, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }  // nullptr without a message

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLabel* title_;
  QLabel* message_ = nullptr;
};
