/*
 * Draws an outlined field from a State that the caller passes in, with nothing kept between calls.
 * paint() asks the helpers for colour, width and font, then works from back to front: fill,
 * outline with the label's gap cut out, label. The colour helpers test disabled first, then error,
 * then focus.
 */
#include "ui/field_frame.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

using namespace ZtkColors;

namespace FieldFrame {

QColor outlineColor(const State& s) {
  if (!s.enabled) return divider;
  if (s.error) return danger;
  if (s.focused) return brand;
  return line;
}

// A focused field in error still gets the wide outline, since error changes only the colour.
int outlineWidth(const State& s) {
  return s.enabled && s.focused ? 2 : 1;
}

QColor floatingLabelColor(const State& s) {
  if (!s.enabled) return faint;
  if (s.error) return danger;
  if (s.focused) return brand;
  return inkSoft;
}

QFont floatingLabelFont() {
  return ZtkText::font(12, 600);
}
QFont restingLabelFont() {
  return ZtkText::font(14.5, 400);
}

void paint(QPainter& p, const QRectF& box, const State& s, const QString& label, qreal labelX,
           qreal restingCenterY) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = outlineWidth(s);
  // Half the pen width inwards keeps the whole stroke inside the box. At width 2 the edges move in
  // by 1 and the radius drops to 9, so the outer corner stays at 10.
  const QRectF outline = box.adjusted(w / 2, w / 2, -w / 2, -w / 2);
  const qreal radius = 10 - w / 2;

  QRectF gap;
  if (s.floating && !label.isEmpty()) {
    const QFontMetricsF fm(floatingLabelFont(), p.device());
    // Centred on the box's top edge with 5 to spare on each side: a label 40 wide at 12 opens the
    // outline from 7 to 57.
    gap = QRectF(labelX - 5, box.top() - fm.height() / 2, fm.horizontalAdvance(label) + 10,
                 fm.height());
  }
  p.setPen(Qt::NoPen);
  p.setBrush(white);
  p.drawRoundedRect(outline, radius, radius);

  if (!gap.isNull()) {
    // Leave the outline open behind the floating label.
    QPainterPath clip;
    clip.addRect(box.adjusted(-8, -16, 8, 8));
    QPainterPath hole;
    hole.addRect(gap);
    p.setClipPath(clip.subtracted(hole));
  }
  p.setPen(QPen(outlineColor(s), w));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(outline, radius, radius);
  // The label sits in the very area the clip leaves out, so clipping must end before it is drawn.
  p.setClipping(false);

  if (!label.isEmpty()) {
    if (s.floating) {
      p.setFont(floatingLabelFont());
      p.setPen(floatingLabelColor(s));
      ZtkText::draw(p, QRectF(labelX, gap.top(), gap.width() - 5, gap.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, label);
    } else {
      const QFontMetricsF fm(restingLabelFont());
      p.setFont(restingLabelFont());
      p.setPen(s.enabled ? muted : faint);
      const QString shown = ZtkText::elide(restingLabelFont(), label, box.right() - labelX - 12);
      ZtkText::draw(
          p, QRectF(labelX, restingCenterY - fm.height() / 2, box.right() - labelX, fm.height()),
          Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
  }
  p.restore();
}

}  // namespace FieldFrame
