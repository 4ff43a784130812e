#pragma once

// How a product or shade looks on the register, as values without widgets:
// the shade swatch colour, the initials of the picture placeholder and the
// stock line of a product tile.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

#include "models/catalog.h"

namespace ProductLook {
// A shade's "hex" text as a colour: every "#" removed, the rest read as a
// hexadecimal number whose lowest 24 bits give red, green and blue (no short
// form: "ABC" is 0x000ABC). Empty or not hexadecimal: ZtkColors::faint.
QColor colour(const QString& hex);

// The first letters of the first two words of the name, upper-cased ("rose
// gold lipstick" gives "RG"); "?" for a name without words.
QString initials(const QString& name);

// The stock line under a tile's price: its text and the colour of its dot
// (the text is that colour too for a product out of stock).
struct StockLine {
  QString text;
  QColor dot;
  bool out = false;
};
StockLine stockLine(const Product& product, qint64 lowStockThreshold);

// `text` in at most `maxLines` lines of `width` in `font`, the last one cut
// with an ellipsis when the text does not fit. Measured for `device` (the
// one painted on) when given.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines,
                      const QPaintDevice* device = nullptr);

// Shown with the "Sale" badge: the price is below the compare price.
bool onSale(const Product& product);
}  // namespace ProductLook
