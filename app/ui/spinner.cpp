/*
 * Draws a busy arc whose look follows from a phase number alone. A timer advances the phase while
 * the widget is shown and stops when it is hidden; the static paintArc() keeps no state, so other
 * painters can pass their own phase.
 */
#include "ui/spinner.h"

#include <QPainter>

ZtkSpinner::ZtkSpinner(int size, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Busy"));
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    phase_ = (phase_ + 1) % 1000;
    update();
  });
}

void ZtkSpinner::setColor(const QColor& color) {
  color_ = color;
  update();
}

void ZtkSpinner::paintArc(QPainter& p, const QRectF& rect, const QColor& color, qreal width,
                          int phase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Half the pen width on each side keeps the whole stroke inside the rectangle.
  const QRectF r = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  // The arc turns and breathes between a quarter and three quarters.
  const int start = -(phase * 6 % 360) * 16;
  const qreal t = (phase % 90) / 90.0;
  const qreal grow = t < 0.5 ? t * 2 : (1 - t) * 2;
  // drawArc() counts in sixteenths of a degree. Phase 45 gives t = 0.5 and grow = 1, so the span
  // is 270 * 16 = 4320.
  const int span = int((90 + 180 * grow) * 16);
  p.drawArc(r, start, span);
  p.restore();
}

void ZtkSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal w = qMax<qreal>(2, width() / 9.0);
  paintArc(p, rect(), color_, w, phase_);
}

void ZtkSpinner::showEvent(QShowEvent*) {
  timer_.start();
}
void ZtkSpinner::hideEvent(QHideEvent*) {
  timer_.stop();
}
