#include "ui/clamped_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

ClampedText::ClampedText(const QString& text, const QFont& font, const QColor& color, int maxLines,
                         QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), maxLines_(maxLines) {
  setAccessibleName(text);
  setToolTip(text);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QStringList ClampedText::linesFor(int width) const {
  QStringList out;
  if (width <= 0) return {text_};
  // Measured on the device painted on, so the lines fit as drawn.
  QTextLayout layout(text_, font_, const_cast<ClampedText*>(this));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (out.size() == maxLines_ - 1) {
      // The last line allowed takes the rest, cut with an ellipsis.
      const QString rest = text_.mid(line.textStart()).simplified();
      out << QFontMetrics(font_, const_cast<ClampedText*>(this))
                 .elidedText(rest, Qt::ElideRight, width);
      break;
    }
    out << text_.mid(line.textStart(), line.textLength()).trimmed();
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
  QTextLayout layout(text_, font_, this);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (int n = 0; n < maxLines_; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    line.setPosition(QPointF(0, n * step));
    if (n == maxLines_ - 1 && line.textStart() + line.textLength() < text_.size()) {
      const QString rest = text_.mid(line.textStart()).simplified();
      p.drawText(QRect(0, n * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(rest, Qt::ElideRight, width()));
      break;
    }
  }
  layout.endLayout();
  for (int n = 0; n < layout.lineCount(); ++n) {
    const QTextLine line = layout.lineAt(n);
    if (n == maxLines_ - 1 && line.textStart() + line.textLength() < text_.size()) break;
    line.draw(&p, QPointF(0, (step - line.height()) / 2));
  }
}
