#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include "theme/colors.h"

class QPainter;

// The busy indicator: an arc turning round, in the brand colour unless told.
class ZtkSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ZtkSpinner(int size = 24, const QColor& color = ZtkColors::brand,
                      QWidget* parent = nullptr);

  void setColor(const QColor& color);

  // Paints one frame of the spinner (also used inside busy buttons).
  static void paintArc(QPainter& p, const QRectF& rect, const QColor& color, qreal width,
                       int phase);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QColor color_;
  int phase_ = 0;
  QTimer timer_;
};
