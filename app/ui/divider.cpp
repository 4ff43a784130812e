/*
 * Fixes the thickness at one pixel and lets the length expand, so filling the whole rect draws the
 * line in either orientation.
 */
#include "ui/divider.h"

#include <QPainter>

#include "theme/colors.h"

ZtkDivider::ZtkDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  if (orientation == Qt::Horizontal) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void ZtkDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ZtkColors::divider);
}
