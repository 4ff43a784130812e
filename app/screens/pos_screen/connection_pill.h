#pragma once

#include <QAbstractButton>
#include <QColor>

// The register's connection pill: a dot and the connection label in the
// connection colour and, while sales are queued, "· N queued" (given less
// than its whole width, it leaves the count to its tooltip). 50 tall, on
// the colour at 8 % with a 25 % border. Tapping it emits clicked(); the
// register opens its connection menu below it.
class ConnectionPill : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ConnectionPill(QWidget* parent = nullptr);

  void set(const QColor& color, const QString& label, int queued);
  QColor color() const { return color_; }
  QString label() const { return label_; }
  int queued() const { return queued_; }
  // "· N queued", or empty when nothing is queued.
  QString queuedText() const;
  // Whether the queued count is drawn: only at the pill's whole width.
  bool showsQueued() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QColor color_;
  QString label_;
  int queued_ = 0;

  void updateToolTip();
};
