/*
 * Paints rounded boxes from a plain description and supplies the card preset.
 */
#include "theme/decor.h"

#include <QPainter>
#include <QPainterPath>

void BoxDecoration::paint(QPainter& p, const QRectF& rect) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the path moves in by half the border: width 1 and radius 10
  // give an inset of 0.5 and a path radius of 9.5.
  const qreal half = border.alpha() && borderWidth > 0 ? borderWidth / 2 : 0;
  const QRectF r = rect.adjusted(half, half, -half, -half);
  const qreal rad = qMax<qreal>(0, radius - half);
  p.setBrush(fill.alpha() ? QBrush(fill) : Qt::NoBrush);
  if (half > 0)
    p.setPen(QPen(border, borderWidth));
  else
    p.setPen(Qt::NoPen);
  p.drawRoundedRect(r, rad, rad);
  p.restore();
}

namespace ZtkDecor {
BoxDecoration card(const CardOptions& options) {
  return {ZtkColors::white, ZtkColors::divider, 1, options.radius};
}
}  // namespace ZtkDecor
