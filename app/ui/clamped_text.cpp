/*
 * Breaks text into lines with QTextLayout and shows at most maxLines_ of them, cutting the rest
 * with an ellipsis. shownText() first decides which text to lay out, shortening the part before a
 * kept end if needed. linesFor() and paintEvent() then break that text separately with the same
 * font, width and wrapping, so the height reported matches the lines drawn only while both follow
 * the same rules.
 */
#include "ui/clamped_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/tooltip.h"
#include "util/shown_text.h"

namespace {
// Words longer than the line are broken inside, so no line runs past the width.
QTextOption wrapping() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

// The number of lines `text` takes at `width`, counting no further than
// `limit` + 1.
int lineCount(const QString& text, const QFont& font, QPaintDevice* device, int width, int limit) {
  QTextLayout layout(text, font, device);
  layout.setTextOption(wrapping());
  layout.beginLayout();
  int n = 0;
  // Stops one past the limit: with a limit of 2, a text of 50 lines returns 3, enough to know it
  // doesn't fit.
  while (n <= limit) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++n;
  }
  layout.endLayout();
  return n;
}
}  // namespace

ClampedText::ClampedText(const QString& text, const QFont& font, const QColor& color, int maxLines,
                         QWidget* parent)
    : QWidget(parent), text_(::shownText(text)), font_(font), color_(color), maxLines_(maxLines) {
  setAccessibleName(text_);
  setToolTip(plainToolTip(text_));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag layouts wouldn't ask heightForWidth(), and the height wouldn't follow the
  // wrapping.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ClampedText::setKeptEnd(const QString& end) {
  keptEnd_ = end;
  updateGeometry();
  update();
}

QString ClampedText::shownText(int width) const {
  // The kept end counts only if the cleaned text really ends with it; otherwise the usual cut at
  // the end applies.
  if (keptEnd_.isEmpty() || width <= 0 || !text_.endsWith(keptEnd_)) return text_;
  auto* device = const_cast<ClampedText*>(this);
  const auto fits = [&](const QString& t) {
    return lineCount(t, font_, device, width, maxLines_) <= maxLines_;
  };
  if (fits(text_)) return text_;
  const QString head = text_.left(text_.size() - keptEnd_.size());
  const auto cut = [&](qsizetype n) {
    // Steps back rather than cut a surrogate pair in half, which would leave a broken character
    // before the ellipsis.
    if (n > 0 && head.at(n - 1).isHighSurrogate()) --n;
    return head.left(n).trimmed() + QChar(0x2026) + keptEnd_;
  };
  if (!fits(cut(0))) return text_;
  // The longest head that still fits with the end.
  qsizetype lo = 0;
  qsizetype hi = head.size();
  while (lo < hi) {
    // Rounding up makes lo advance when hi is lo + 1; rounding down would loop forever. With 10
    // characters of which 6 fit, it tries 5, 8, 6 and 7, and ends at 6.
    const qsizetype mid = (lo + hi + 1) / 2;
    if (fits(cut(mid)))
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

QStringList ClampedText::linesFor(int width) const {
  QStringList out;
  // Before the first layout there may be no width to wrap to; the text then counts as one line.
  if (width <= 0) return {text_};
  const QString text = shownText(width);
  // Measured on the device painted on, so the lines fit as drawn.
  QTextLayout layout(text, font_, const_cast<ClampedText*>(this));
  layout.setTextOption(wrapping());
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (out.size() == maxLines_ - 1) {
      // The last line allowed takes the rest, cut with an ellipsis.
      const QString rest = text.mid(line.textStart()).simplified();
      out << QFontMetrics(font_, const_cast<ClampedText*>(this))
                 .elidedText(rest, Qt::ElideRight, width);
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

int ClampedText::heightForWidth(int width) const {
  return int(qMax<qsizetype>(1, linesFor(width).size())) * QFontMetrics(font_, this).lineSpacing();
}

QSize ClampedText::sizeHint() const {
  return QSize(QFontMetrics(font_).horizontalAdvance(text_), heightForWidth(width()));
}

QSize ClampedText::minimumSizeHint() const {
  return QSize(40, QFontMetrics(font_).lineSpacing());
}

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font_);
  p.setPen(color_);
  const QFontMetrics fm(font_, this);
  const int step = fm.lineSpacing();
  // Drawn by the same layout that broke the lines, so each fits as measured.
  const QString text = shownText(width());
  QTextLayout layout(text, font_, this);
  layout.setTextOption(wrapping());
  layout.beginLayout();
  for (int n = 0; n < maxLines_; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    // Lines sit at multiples of the font's line spacing, the same step heightForWidth() multiplies
    // by.
    line.setPosition(QPointF(0, n * step));
    if (n == maxLines_ - 1 && line.textStart() + line.textLength() < text.size()) {
      const QString rest = text.mid(line.textStart()).simplified();
      ZtkText::draw(p, QRect(0, n * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(rest, Qt::ElideRight, width()));
      break;
    }
  }
  layout.endLayout();
  // Lines can be drawn only after endLayout(). The elided last line was painted in the loop above,
  // so this one stops before it.
  for (int n = 0; n < layout.lineCount(); ++n) {
    const QTextLine line = layout.lineAt(n);
    if (n == maxLines_ - 1 && line.textStart() + line.textLength() < text.size()) break;
    // The offset centres the line in its step and adds to the position set above.
    line.draw(&p, QPointF(0, (step - line.height()) / 2));
  }
}
