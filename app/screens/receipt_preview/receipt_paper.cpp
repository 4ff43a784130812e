/*
 * Draws a sale receipt as a strip of paper inside a widget. The constructor turns the receipt into
 * a flat list of blocks, and one walk over that list serves both measuring and painting: without a
 * painter it adds up heights, with one it draws at the same positions. The height measured at
 * construction feeds the size hint and the strip's rectangle, so blocks, paper and content width
 * have to stay as they were then. The same blocks also give the plain text handed to screen
 * readers.
 */
#include "screens/receipt_preview/receipt_paper.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "theme/colors.h"
#include "theme/text.h"
#include "util/money.h"
#include "util/shown_text.h"

namespace {

// The lowest shadow layer reaches 8 px below the strip (6 px of spread plus 2 px of drop), so a
// value under 8 would let the widget's edge cut it off.
constexpr int kShadow = 10;  // room around the strip for its shadow
// Taken off both sides: the text gets 252 - 32 = 220 px, or 320 - 32 = 288 px on the wide strip.
constexpr qreal kPadX = 16;
constexpr qreal kPadTop = 20;
constexpr qreal kPadBottom = 24;
// A multiple of the font size: 11 px text takes 11 * 1.38 = 15.18 px per line.
constexpr qreal kLineHeight = 1.38;
// Bars and gaps together, 28 of each. At 1 to 3 px apiece they take 56 to 168 px, which fits the
// 220 px of the narrow strip.
constexpr int kBars = 56;
constexpr int kBarHeight = 34;

const QColor kInk(0x1A, 0x1A, 0x1A);
const QColor kPaper(0xFF, 0xFE, 0xFB);

// Lays `text` out in lines of `width` at `lineHeight` each; draws it at `at`
// when a painter is given, as shownText() gives it. Returns the height.
qreal wrapped(QPainter* p, const QString& text, const QFont& font, const QColor& color,
              const QPointF& at, qreal width, Qt::Alignment align, qreal lineHeight,
              bool wrap = true) {
  QTextLayout layout(shownText(text), font);
  QTextOption option;
  // Breaks between words where it can and inside a word where it must, so a long unbroken
  // reference still stays on the strip.
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setAlignment(align);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // Centres the font's own line box in the fixed line height, so lines step evenly whatever the
    // font's metrics are.
    line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
    y += lineHeight;
  }
  layout.endLayout();
  if (p) {
    p->setPen(color);
    layout.draw(p, at);
  }
  // The number of lines times the line height, for example 3 * 15.18 = 45.54, whether or not
  // anything was painted.
  return y;
}

// Measures the text in the form wrapped() draws it; measuring the raw text could give a row's
// columns the wrong widths.
qreal naturalWidth(const QString& text, const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance(shownText(text));
}

// Replaces just the first "T", the one between day and time in an ISO stamp; a text without one
// comes back unchanged.
QString firstTToSpace(QString s) {
  const qsizetype t = s.indexOf(QLatin1Char('T'));
  if (t >= 0) s[t] = QLatin1Char(' ');
  return s;
}

}  // namespace

QFont ReceiptPaper::font(qreal size, int weight, qreal letterSpacing) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::Monospace);
  // Same pixel-to-point conversion as the UI fonts.
  f.setPointSizeF(TextStyle{.size = size}.font().pointSizeF());
  // Keeps the cast to QFont::Weight within the range of the named weights.
  f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

// Any value other than "80" gets the narrow strip; ruleDashes() falls back the same way, so the
// two stay matched.
int ReceiptPaper::stripWidth(const QString& paper) {
  return paper == QLatin1String("80") ? 320 : 252;
}

int ReceiptPaper::ruleDashes(const QString& paper) {
  return paper == QLatin1String("80") ? 46 : 32;
}

// The seed is the sum of the character codes, so "12" and "21" (both 49 + 50 = 99) share a
// pattern. An empty number sums to 0 and starts from 7 instead.
QList<int> ReceiptPaper::barWidths(const QString& saleNo) {
  qint64 s = 0;
  for (QChar c : saleNo) s += c.unicode();
  if (s == 0) s = 7;
  QList<int> widths;
  widths.reserve(kBars);
  for (int i = 0; i < kBars; ++i) {
    // The mask keeps s below 2^31, so the next product stays below 2^62 and cannot overflow the
    // 64-bit integer.
    s = (s * 1103515245 + 12345) & 2147483647;
    // Drops the low bits, which repeat quickly in such a sequence. For "A" the seed 65 becomes
    // 861542886; shifted by 9 that is 1682700, which divides by 3, so the first bar is 1 px wide.
    widths.append(int((s >> 9) % 3) + 1);
  }
  return widths;
}

ReceiptPaper::ReceiptPaper(const ReceiptData& receipt, const QString& paper, QWidget* parent)
    : QWidget(parent), receipt_(receipt), paper_(paper) {
  setObjectName(QStringLiteral("receiptPaper"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Has to come before the measuring and the description below, which both read the blocks; it
  // needs paper_ already set for the length of the rules.
  build();
  const qreal inner = stripWidth(paper_) - 2 * kPadX;
  // Measured at the width paintEvent() will use, so the lines break in the same places. Rounded
  // up, so no fraction of the last line is lost; the rectangle's zero height is not read.
  contentHeight_ = int(std::ceil(layout(nullptr, QRectF(0, 0, inner, 0))));
  setAccessibleName(QStringLiteral("Receipt"));
  setAccessibleDescription(lines().join(QLatin1Char('\n')));
}

// An indent moves the left edge and narrows the line by the same amount, so the right edge stays
// in place.
void ReceiptPaper::addText(const QString& text, qreal size, int weight, Qt::Alignment align,
                           const QColor& color, qreal letterSpacing, qreal indent) {
  Block b;
  b.kind = Block::Kind::Text;
  b.text = text;
  b.size = size;
  b.weight = weight;
  b.align = align;
  b.color = color;
  b.letterSpacing = letterSpacing;
  b.indent = indent;
  blocks_.append(b);
}

// A normal row has its value a little heavier than its label (600 against 500); a bold one uses
// 800 for both.
void ReceiptPaper::addRow(const QString& label, const QString& value, bool bold) {
  Block b;
  b.kind = Block::Kind::Row;
  b.text = label;
  b.value = value;
  b.weight = bold ? 800 : 500;
  b.valueWeight = bold ? 800 : 600;
  b.color = kInk;
  blocks_.append(b);
}

void ReceiptPaper::addWarning(const QString& text) {
  Block b;
  b.kind = Block::Kind::Warning;
  b.text = text;
  b.weight = 800;
  b.color = ZtkColors::warning;
  b.align = Qt::AlignHCenter;
  blocks_.append(b);
}

void ReceiptPaper::addGap(qreal px) {
  Block b;
  b.kind = Block::Kind::Gap;
  b.px = px;
  blocks_.append(b);
}

void ReceiptPaper::addRule() {
  Block b;
  b.kind = Block::Kind::Rule;
  b.text = QString(ruleDashes(paper_), QLatin1Char('-'));
  b.color = ZtkColors::muted;
  blocks_.append(b);
}

// The order of the calls is the order on paper and in lines(). Optional parts bring their own gap
// or row along, so a missing one leaves no hole.
void ReceiptPaper::build() {
  const ReceiptData& r = receipt_;
  addText(r.brand.toUpper(), 14.5, 800, Qt::AlignHCenter, kInk, 1.2);
  if (!r.branch.isEmpty()) {
    addGap(3);
    addText(r.branch, 11.5, 600, Qt::AlignHCenter, kInk);
  }
  for (int i = 0; i < r.headerLines.size(); ++i) {
    if (i > 0) addGap(1);
    addText(r.headerLines[i], 10.5, 400, Qt::AlignHCenter, kInk);
  }
  addGap(8);
  addRule();
  addGap(6);
  addRow(QStringLiteral("Sale"), r.saleNo);
  addRow(QStringLiteral("Date"), firstTToSpace(r.createdAt));
  if (!r.cashier.isEmpty()) addRow(QStringLiteral("Cashier"), r.cashier);
  if (r.customerName && !r.customerName->trimmed().isEmpty())
    addRow(QStringLiteral("Customer"), r.customerName->trimmed());
  addGap(6);
  addRule();
  addGap(4);
  addRow(QStringLiteral("ITEM"), QStringLiteral("AMOUNT"), true);
  addGap(2);
  // Two blocks per item: the name across the full width, then quantity and unit price on the left
  // with the line total on the right.
  for (const ReceiptItem& item : r.items) {
    addGap(3);
    addText(item.name, 11, 600, Qt::AlignLeft, kInk);
    addRow(QStringLiteral("  ") + QString::number(item.qty) + QStringLiteral(" x ") +
               amount(item.unitPrice),
           amount(item.lineTotal));
  }
  addGap(5);
  addRule();
  addGap(4);
  addRow(QStringLiteral("Subtotal"), amount(r.subtotal));
  // The discount is held as a positive amount, and the minus sign is added here for show.
  if (r.discount > 0) addRow(QStringLiteral("Discount"), QStringLiteral("-") + amount(r.discount));
  addGap(3);
  addRow(QStringLiteral("TOTAL"), amount(r.total), true);
  addGap(6);
  addRule();
  addGap(4);
  for (const ReceiptTender& t : r.tenders) {
    addRow(t.label(), amount(t.amount));
    // A missing reference and one of blanks alone are treated alike: no "Ref" line.
    const QString ref = t.reference.value_or(QString()).trimmed();
    if (!ref.isEmpty())
      addText(QStringLiteral("Ref ") + ref, 10.5, 400, Qt::AlignLeft, ZtkColors::muted, 0, 8);
    if (t.pending()) addWarning(QStringLiteral("PAYMENT PENDING VERIFICATION"));
  }
  if (r.change > 0) addRow(QStringLiteral("Change"), amount(r.change));
  if (r.voidNo) addWarning(QStringLiteral("VOID ") + *r.voidNo);
  if (r.creditNoteNo) addWarning(QStringLiteral("CREDIT NOTE ") + *r.creditNoteNo);
  if (r.offline) addWarning(QStringLiteral("OFFLINE - SYNC PENDING"));
  addGap(6);
  addRule();
  addGap(6);
  // Static, so the pattern is built once and not for each receipt. A run of newlines counts as one
  // break; lines holding just spaces are dropped in the loop.
  static const QRegularExpression newlines(QStringLiteral("\n+"));
  for (const QString& part : r.footer.split(newlines)) {
    if (part.trimmed().isEmpty()) continue;
    addText(part.trimmed(), 10.5, 400, Qt::AlignHCenter, ZtkColors::muted);
  }
  addGap(14);
  Block barcode;
  barcode.kind = Block::Kind::Barcode;
  barcode.text = r.saleNo;
  blocks_.append(barcode);
}

// Keep any change in height outside the "if (p)" parts; otherwise the measured height and the
// painted one drift apart and the strip no longer fits its content.
qreal ReceiptPaper::layout(QPainter* p, const QRectF& content) const {
  const qreal w = content.width();
  qreal y = content.top();
  const qreal x = content.left();
  for (const Block& b : blocks_) {
    switch (b.kind) {
      case Block::Kind::Gap:
        y += b.px;
        break;
      case Block::Kind::Text: {
        const QFont f = font(b.size, b.weight, b.letterSpacing);
        y += wrapped(p, b.text, f, b.color, QPointF(x + b.indent, y), w - b.indent, b.align,
                     b.size * kLineHeight);
        break;
      }
      case Block::Kind::Row: {
        y += 1;
        const QFont lf = font(11, b.weight);
        const QFont vf = font(11, b.valueWeight);
        const qreal lh = 11 * kLineHeight;
        constexpr qreal kBetween = 8;
        const qreal labelNatural = naturalWidth(b.text, lf);
        const qreal valueNatural = naturalWidth(b.value, vf);
        // The value keeps its width while the label can keep half the line.
        const qreal valueW = std::max<qreal>(
            1, std::min(valueNatural + 1, w - std::min(labelNatural, w / 2) - kBetween));
        const qreal labelW = std::max<qreal>(1, w - valueW - kBetween);
        const qreal hl = wrapped(p, b.text, lf, b.color, QPointF(x, y), labelW, Qt::AlignLeft, lh);
        const qreal hv = wrapped(p, b.value, vf, b.color, QPointF(x + w - valueW, y), valueW,
                                 Qt::AlignRight, lh);
        // Label and value wrap on their own, so the taller of the two sets the row's height.
        y += std::max(hl, hv) + 1;
        break;
      }
      case Block::Kind::Rule: {
        QFont f = font(11);
        const qreal natural = naturalWidth(b.text, f);
        // Squeeze the dashes together when the strip is narrower than them.
        if (natural > w) f.setLetterSpacing(QFont::AbsoluteSpacing, (w - natural) / b.text.size());
        y += wrapped(p, b.text, f, b.color, QPointF(x, y), w, Qt::AlignLeft, 11 * kLineHeight,
                     false);
        break;
      }
      case Block::Kind::Warning: {
        y += 4;
        const QFont f = font(11, b.weight);
        // Measured before anything is drawn, because the band's height depends on the wrapped text
        // and the band has to be painted under it.
        const qreal textH =
            wrapped(nullptr, b.text, f, b.color, {}, w - 8, b.align, 11 * kLineHeight);
        const QRectF band(x, y, w, textH + 8);
        if (p) {
          p->save();
          p->setRenderHint(QPainter::Antialiasing);
          p->setPen(Qt::NoPen);
          p->setBrush(ZtkColors::warningSoft);
          p->drawRoundedRect(band, 6, 6);
          p->restore();
          wrapped(p, b.text, f, b.color, QPointF(x + 4, y + 4), w - 8, b.align, 11 * kLineHeight);
        }
        y += band.height() + 4;
        break;
      }
      case Block::Kind::Barcode: {
        const QList<int> bars = barWidths(b.text);
        int total = 0;
        for (int bw : bars) total += bw;
        if (p) {
          qreal bx = x + (w - total) / 2;
          for (int i = 0; i < bars.size(); ++i) {
            // Even entries are bars and odd ones are blank gaps; both move the pen on.
            if (i % 2 == 0) p->fillRect(QRectF(bx, y, bars[i], kBarHeight), kInk);
            bx += bars[i];
          }
        }
        y += kBarHeight + 3;
        y += wrapped(p, b.text, font(11, 400, 2), kInk, QPointF(x, y), w, Qt::AlignHCenter,
                     11 * kLineHeight);
        break;
      }
    }
  }
  // Leaves out where the content starts, so measuring from 0 and painting further down give the
  // same height.
  return y - content.top();
}

QRect ReceiptPaper::stripRect() const {
  const int sw = stripWidth(paper_);
  // Centres the strip: 400 px of widget leave (400 - 252) / 2 = 74 on the left. In a narrower
  // widget the strip keeps its shadow margin and runs over on the right.
  const int left = std::max(kShadow, (width() - sw) / 2);
  return QRect(left, kShadow, sw, int(kPadTop + contentHeight_ + kPadBottom));
}

QSize ReceiptPaper::sizeHint() const {
  return QSize(stripWidth(paper_) + 2 * kShadow,
               int(kPadTop + contentHeight_ + kPadBottom) + 2 * kShadow);
}

void ReceiptPaper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF strip(stripRect());
  // A soft shadow under the paper.
  p.setPen(Qt::NoPen);
  // Six nearly clear layers, widest first. They overlap most next to the paper, so the shadow is
  // darkest there and fades outwards.
  for (int i = 6; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 5));
    p.drawRoundedRect(strip.adjusted(-i, -i + 2, i, i + 2), 3 + i, 3 + i);
  }
  p.setBrush(kPaper);
  p.setPen(QPen(ZtkColors::divider, 1));
  // The half-pixel inset puts the 1 px border on whole pixels, which keeps it sharp.
  p.drawRoundedRect(strip.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  const QRectF content(strip.left() + kPadX, strip.top() + kPadTop, strip.width() - 2 * kPadX,
                       contentHeight_);
  layout(&p, content);
}

// Reads the blocks and not the laid-out lines, so a wrapped text stays one entry and the result
// does not depend on fonts.
QStringList ReceiptPaper::lines() const {
  QStringList out;
  for (const Block& b : blocks_) {
    switch (b.kind) {
      case Block::Kind::Text:
      case Block::Kind::Rule:
        out.append(b.text);
        break;
      case Block::Kind::Row:
        out.append(b.text + QStringLiteral(" | ") + b.value);
        break;
      case Block::Kind::Warning:
        out.append(QStringLiteral("[!] ") + b.text);
        break;
      case Block::Kind::Barcode:
        out.append(QStringLiteral("[barcode] ") + b.text);
        break;
      case Block::Kind::Gap:
        break;
    }
  }
  return out;
}

QStringList ReceiptPaper::warnings() const {
  QStringList out;
  for (const Block& b : blocks_)
    if (b.kind == Block::Kind::Warning) out.append(b.text);
  return out;
}
