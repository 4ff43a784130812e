#pragma once

#include <QColor>
#include <QRectF>

#include "theme/colors.h"

class QPainter;

// A box decoration: fill, border and rounded corners, painted inside a rect.
struct BoxDecoration {
  QColor fill = ZtkColors::white;
  QColor border = ZtkColors::divider;
  qreal borderWidth = 1;
  qreal radius = 10;

  // Paints the box so the border lies fully inside `rect`.
  void paint(QPainter& p, const QRectF& rect) const;
};

// Corner radii and the card decoration.
namespace ZtkDecor {
inline constexpr qreal sm = 6;
inline constexpr qreal md = 10;
inline constexpr qreal lg = 14;

struct CardOptions {
  qreal radius = md;
};
// White fill, 1-pixel divider border, corners of `radius` (10 unless given).
BoxDecoration card(const CardOptions& options = {});
}  // namespace ZtkDecor
