/*
 * Paints a filled fraction when value_ holds a number and a sliding segment when it does not. The
 * timer moves phase_ on and repaints; setValue(), showEvent() and hideEvent() together keep it
 * running only while the bar is visible and has no value.
 */
#include "ui/linear_progress.h"

#include <QPainter>

namespace {
constexpr int kSteps = 90;  // one slide across takes 90 frames of 16 ms
}

LinearProgress::LinearProgress(int height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Loading"));
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    phase_ = (phase_ + 1) % kSteps;
    update();
  });
}

void LinearProgress::setValue(std::optional<qreal> value) {
  value_ = value;
  if (value_)
    timer_.stop();
  else if (isVisible())
    timer_.start();
  update();
}

void LinearProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ZtkColors::brandSoft);
  if (value_) {
    p.fillRect(QRectF(0, 0, width() * qBound(0.0, *value_, 1.0), height()), ZtkColors::brand);
    return;
  }
  // A segment of a third of the width sliding in from the left.
  const qreal segment = width() / 3.0;
  // Starts just outside the left edge and ends almost past the right one: at width 300 the segment
  // is 100 wide, and x runs from -100 through 100 at phase 45 to about 296 at phase 89.
  const qreal x = -segment + (width() + segment) * phase_ / qreal(kSteps);
  p.fillRect(QRectF(x, 0, segment, height()), ZtkColors::brand);
}

void LinearProgress::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!value_) timer_.start();
}

void LinearProgress::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  timer_.stop();
}
