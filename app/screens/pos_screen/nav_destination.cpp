/*
 * Paints a checkable navigation button entirely by hand. The button's checked state is the one
 * source for its look: it selects the label's weight, the colours, the soft indicator and whether
 * a badge may show.
 */
#include "screens/pos_screen/nav_destination.h"

#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

NavDestination::NavDestination(const QString& icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void NavDestination::setBadge(qint64 badge) {
  badge_ = badge;
  update();
}

QFont NavDestination::labelFont() const {
  return ZtkText::font(12, isChecked() ? 700 : 500);
}

QColor NavDestination::labelColor() const {
  return isChecked() ? ZtkColors::brand : ZtkColors::muted;
}

void NavDestination::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = isChecked();
  const QColor color = selected ? ZtkColors::brand : ZtkColors::muted;
  // Everything is placed from the centre line: at width 100 the indicator spans x 20 to 80 and y 8
  // to 38, the icon x 38 to 62 and y 11 to 35, and the label starts at y 42.
  const QRectF indicator(width() / 2.0 - 30, 8, 60, 30);
  if (selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::brandSoft);
    p.drawRoundedRect(indicator, 15, 15);
  }
  const QRectF iconRect(width() / 2.0 - 12, indicator.center().y() - 12, 24, 24);
  ZtkIcons::paint(p, iconRect, icon_, 24, color);
  // A count of zero or less draws no badge.
  if (!selected && badge_ > 0) {
    const QFont font = ZtkText::font(10.5, 800, true);
    const QString text = QString::number(badge_);
    // At least as wide as it is tall, which gives a circle; a text 14 wide makes it 24.
    const qreal w = qMax<qreal>(18, QFontMetricsF(font).horizontalAdvance(text) + 10);
    const QRectF pill(iconRect.right() - 6, iconRect.top() - 6, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::brand);
    p.drawRoundedRect(pill, 9, 9);
    p.setPen(ZtkColors::white);
    p.setFont(font);
    ZtkText::draw(p, pill, Qt::AlignCenter, text);
  }
  const QFont font = labelFont();
  p.setFont(font);
  p.setPen(labelColor());
  ZtkText::draw(p, QRectF(4, indicator.bottom() + 4, width() - 8, 18), Qt::AlignCenter,
                ZtkText::elide(font, text(), width() - 8));
}
