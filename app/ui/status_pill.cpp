/*
 * Draws a rounded label with a dot or icon in front, either as a widget or straight into another
 * painter. The widget's size hint and painting go through the static sizeFor() and paint(), so
 * both uses look alike. Those two repeat the same offsets and share pillFont(); a change to one
 * needs the same change in the other.
 */
#include "ui/status_pill.h"

#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

namespace {
QFont pillFont() {
  return ZtkText::font(12, 700);
}
int leadWidth(const QString& icon) {
  // The mark plus its gap: 12 for the dot, 17 for an icon. paint() moves x by the same sums.
  return icon.isEmpty() ? 6 + 6 : 12 + 5;
}
}  // namespace

StatusPill::StatusPill(const QString& label, const QColor& color, const QString& icon,
                       QWidget* parent)
    : QWidget(parent), label_(label), color_(color), icon_(icon) {
  setFont(pillFont());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
}

void StatusPill::set(const QString& label, const QColor& color, const QString& icon) {
  label_ = label;
  color_ = color;
  icon_ = icon;
  setAccessibleName(label);
  // The size policy is fixed, so the layout must be told that the size hint may have changed.
  updateGeometry();
  update();
}

QSize StatusPill::sizeHint() const {
  return sizeFor(label_, icon_);
}

QSize StatusPill::sizeFor(const QString& label, const QString& icon) {
  const QFontMetrics fm(pillFont());
  // A label 40 wide needs 8 + 12 + 40 + 8 = 68 with a dot and 73 with an icon.
  return QSize(8 + leadWidth(icon) + fm.horizontalAdvance(label) + 8,
               3 + qMax(fm.height(), 12) + 3);
}

void StatusPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p, QRectF(rect()), label_, color_, icon_);
}

void StatusPill::paint(QPainter& p, const QRectF& rect, const QString& label, const QColor& color,
                       const QString& icon) {
  p.save();
  const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height as radius turns each end into a half circle.
  const qreal radius = r.height() / 2;
  p.setBrush(ZtkColors::withOpacity(color, 0.10));
  p.setPen(QPen(ZtkColors::withOpacity(color, 0.22), 1));
  p.drawRoundedRect(r, radius, radius);

  // Measured from the full rectangle, not the inset outline, to match sizeFor().
  qreal x = rect.x() + 8;
  const qreal cy = rect.center().y();
  if (icon.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(x + 3, cy), 3, 3);
    x += 6 + 6;
  } else {
    ZtkIcons::paint(p, QRectF(x, cy - 6, 12, 12), icon, 12, color);
    x += 12 + 5;
  }
  p.setPen(color);
  p.setFont(pillFont());
  ZtkText::draw(p, QRectF(x, rect.y(), rect.right() - x, rect.height()),
                Qt::AlignLeft | Qt::AlignVCenter, label);
  p.restore();
}
