#pragma once

#include <QFrame>

// A card: white, 1-pixel divider border, rounded corners (14 unless told),
// no shadow. Lay its content out with a layout; padding is the caller's.
class ZtkCard : public QFrame {
  Q_OBJECT
 public:
  explicit ZtkCard(QWidget* parent = nullptr, qreal radius = 14);

  qreal radius() const { return radius_; }
  void setRadius(qreal radius);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal radius_;
};
