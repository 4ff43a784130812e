/*
 * Cuts a card to its rounded outline by setting the widget mask again whenever the card is
 * resized.
 */
#include "screens/sales_screen/clipped_card.h"

#include <QPainterPath>
#include <QRegion>

ClippedCard::ClippedCard(QWidget* parent) : ZtkCard(parent, 14) {}

void ClippedCard::resizeEvent(QResizeEvent* e) {
  ZtkCard::resizeEvent(e);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), radius(), radius());
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}
