#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class IconView;

// A full-width banner: icon, message and an optional action on a soft fill
// with a faint border of the same colour. The message is plain text (often
// the server's), shown as shownText() gives it.
class InlineAlert : public QWidget {
  Q_OBJECT
 public:
  // The pairings screens use: errors, warnings (and pending or offline
  // states), success and information.
  enum class Tone { Error, Warning, Success, Info };

  InlineAlert(const QString& message, const QColor& color, const QColor& background,
              const QString& icon, QWidget* action = nullptr, QWidget* parent = nullptr);
  InlineAlert(Tone tone, const QString& message, QWidget* action = nullptr,
              QWidget* parent = nullptr);

  QString message() const;
  void setMessage(const QString& message);
  QColor color() const { return color_; }
  QColor background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor color_;
  QColor background_;
  QLabel* message_;
};
