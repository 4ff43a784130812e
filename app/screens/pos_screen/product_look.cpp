/*
 * Turns product data into plain values for drawing: colours, short texts and text lines cut to a
 * width. The functions are independent of each other and keep nothing between calls. Whether a
 * product is out or low is asked of CatalogFilter, so only the wording and the dot colours are
 * decided here.
 */
#include "screens/pos_screen/product_look.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>

#include "screens/pos_screen/catalog_filter.h"
#include "theme/colors.h"

namespace ProductLook {

QColor colour(const QString& hex) {
  QString digits = hex;
  digits.remove(QLatin1Char('#'));
  // At most 16 digits fit in 64 bits; anything else is not a colour.
  if (digits.isEmpty() || digits.size() > 16) return ZtkColors::faint;
  quint64 value = 0;
  for (QChar c : digits) {
    const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
    if (d < 0 || c.unicode() > 0x7f) return ZtkColors::faint;
    value = value << 4 | quint64(d);
  }
  // "#FF8040" gives 255, 128, 64; in "80FF8040" the leading 80 lies above bit 23 and is dropped.
  return QColor(int(value >> 16 & 0xff), int(value >> 8 & 0xff), int(value & 0xff));
}

QString initials(const QString& name) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
  if (words.isEmpty()) return QStringLiteral("?");
  QString out;
  for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
    const QString& w = words[i];
    // One character: a whole surrogate pair when the word starts with one.
    const qsizetype n = w.size() > 1 && w.at(0).isHighSurrogate() ? 2 : 1;
    out += w.left(n).toUpper();
  }
  return out;
}

StockLine stockLine(const Product& p, qint64 threshold) {
  const qsizetype shades = p.shades.size();
  if (!p.trackStock) {
    return {shades > 0 ? QStringLiteral("%1 shades").arg(shades) : QStringLiteral("Available"),
            ZtkColors::faint};
  }
  // Tested before isLow, so a product that is out gets the danger colour even if it would also
  // count as low.
  if (CatalogFilter::isOut(p)) return {QStringLiteral("Out of stock"), ZtkColors::danger, true};
  const qint64 stock = p.totalStock();
  const QColor dot = CatalogFilter::isLow(p, threshold) ? ZtkColors::warning : ZtkColors::success;
  if (shades > 0) return {QStringLiteral("%1 shades · %2").arg(shades).arg(stock), dot};
  return {QStringLiteral("%1 in stock").arg(stock), dot};
}

QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines,
                      const QPaintDevice* device) {
  QStringList out;
  // Glyphs reach a little past their advance at the end of a line; a few
  // pixels are kept free so that no letter is cut.
  width = std::max<qreal>(1, width - 4);
  QTextLayout layout(text, font, device);
  layout.beginLayout();
  int start = 0;
  while (out.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (out.size() == maxLines - 1) {
      const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
      // The last allowed line takes all the text still left, not just what the layout would put on
      // it; otherwise the elision would never see an overflow. With maxLines 1 that is the whole
      // text, as start is still 0.
      out.append(metrics.elidedText(text.mid(start).simplified(), Qt::ElideRight, width));
      break;
    }
    out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    start = line.textStart() + line.textLength();
  }
  layout.endLayout();
  return out;
}

bool onSale(const Product& p) {
  // Strict, so equal prices are no sale: 900 against 1200 is one, 900 against 900 or 0 is not.
  return p.price < p.comparePrice;
}

}  // namespace ProductLook
