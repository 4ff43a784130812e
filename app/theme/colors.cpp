/*
 * Derives colours from the tokens, clamping opacities to 0..1.
 */
#include "theme/colors.h"

namespace ZtkColors {
QColor withOpacity(const QColor& c, qreal opacity) {
  QColor out = c;
  out.setAlphaF(qBound<qreal>(0, opacity, 1));
  return out;
}

QColor blend(const QColor& base, const QColor& over, qreal opacity) {
  // The overlay's own alpha counts too. Opaque brand over white at 0.28 gives red 255 * 0.72 + 163
  // * 0.28, about 229.
  const qreal a = qBound<qreal>(0, opacity * over.alphaF(), 1);
  return QColor::fromRgbF(base.redF() * (1 - a) + over.redF() * a,
                          base.greenF() * (1 - a) + over.greenF() * a,
                          base.blueF() * (1 - a) + over.blueF() * a);
}
}  // namespace ZtkColors
