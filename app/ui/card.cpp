/*
 * Paints a rounded card over its whole rectangle, with the current radius, behind whatever child
 * widgets it holds.
 */
#include "ui/card.h"

#include <QPainter>

#include "theme/decor.h"

ZtkCard::ZtkCard(QWidget* parent, qreal radius) : QFrame(parent), radius_(radius) {
  setFrameShape(QFrame::NoFrame);
}

void ZtkCard::setRadius(qreal radius) {
  radius_ = radius;
  update();
}

void ZtkCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ZtkDecor::card({radius_}).paint(p, QRectF(rect()));
}
