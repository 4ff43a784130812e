/*
 * Paints a rail button and fades its background when it becomes active or inactive. The setters
 * store state and schedule a repaint; paintEvent() reads that state and chooses the row or icon
 * form from the current width, so a resize alone switches the form. The background comes from
 * fill_, which the animation updates step by step, while the content colour follows active_
 * directly.
 */
#include "screens/pos_screen/rail_item.h"

#include <QFocusEvent>
#include <QPainter>

#include "icons/icons.h"
#include "theme/painted_text.h"
#include "theme/text.h"

namespace {
const QColor kHover(0x34, 0x2A, 0x28);
constexpr int kPad = 14;
}  // namespace

RailItem::RailItem(const QString& icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), label_(label) {
  setText(label);
  setAccessibleName(label);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Reachable with Tab, but a click leaves the focus in the search box.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(48);
  fillAnimation_.setDuration(200);
  connect(&fillAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fill_ = v.value<QColor>();
    update();
  });
}

void RailItem::setIconName(const QString& icon) {
  icon_ = icon;
  update();
}

void RailItem::setLabel(const QString& label) {
  label_ = label;
  setText(label);
  setAccessibleName(label);
  updateTooltip();
  update();
}

void RailItem::setActive(bool active) {
  // Repeated calls with the same state must not restart a fade that is under way.
  if (active_ == active) return;
  active_ = active;
  const QColor to = active ? ZtkColors::brand : ZtkColors::withOpacity(ZtkColors::brand, 0);
  // Nobody would see a fade on a hidden entry, so it takes the final colour at once.
  if (!isVisible()) {
    fill_ = to;
    update();
    return;
  }
  fillAnimation_.stop();
  // Starts from the current colour, so a reversal in mid-fade doesn't jump. A fully clear fill is
  // replaced by clear brand: the initial Qt::transparent is black with alpha 0, and blending from
  // it would pass through dark tones.
  fillAnimation_.setStartValue(fill_.alpha() ? fill_ : ZtkColors::withOpacity(ZtkColors::brand, 0));
  fillAnimation_.setEndValue(to);
  fillAnimation_.start();
}

void RailItem::setBadge(int badge, const QColor& color) {
  badge_ = badge;
  badgeColor_ = color;
  update();
}

void RailItem::setCompact(bool compact) {
  compact_ = compact;
  setFixedHeight(compact ? 40 : 48);
  update();
}

// Depends on active_ and not on fill_, so icon and label change at once while the background is
// still fading.
QColor RailItem::contentColor() const {
  if (active_) return ZtkColors::white;
  return ZtkColors::withOpacity(ZtkColors::white, compact_ ? 0.50 : 0.66);
}

QSize RailItem::sizeHint() const {
  return QSize(48, compact_ ? 40 : 48);
}
// Width 0 lets a layout squeeze the entry below the 48 of sizeHint(); the height matches the fixed
// one set in setCompact().
QSize RailItem::minimumSizeHint() const {
  return QSize(0, compact_ ? 40 : 48);
}

void RailItem::resizeEvent(QResizeEvent* e) {
  QAbstractButton::resizeEvent(e);
  updateTooltip();
}

void RailItem::updateTooltip() {
  // Depends on both width and label, so resizeEvent() and setLabel() each call it.
  setToolTip(fullForm() ? QString() : label_);
}

void RailItem::focusInEvent(QFocusEvent* e) {
  // Only focus gained by Tab or Backtab is highlighted; focus set from code leaves no mark.
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(e);
  update();
}

void RailItem::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(e);
  update();
}

void RailItem::paintBadge(QPainter& p, const QPointF& center) const {
  const QFont font = ZtkText::font(10.5, 800, true);
  const QString text = QString::number(badge_);
  // The minimum of 18 equals the height, so a short number sits in a circle: an advance of 6 gives
  // 18, one of 14 gives 24.
  const qreal w = qMax<qreal>(18, QFontMetricsF(font).horizontalAdvance(text) + 10);
  const QRectF pill(center.x() - w / 2, center.y() - 9, w, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(badgeColor_);
  p.drawRoundedRect(pill, 9, 9);
  p.setPen(ZtkColors::white);
  p.setFont(font);
  ZtkText::draw(p, pill, Qt::AlignCenter, text);
}

void RailItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  p.setPen(Qt::NoPen);
  // Any remaining fill hides the hover colour, so an entry deactivated under the mouse shows it
  // only once the fade has ended.
  if (fill_.alpha()) {
    p.setBrush(fill_);
    p.drawRoundedRect(r, 10, 10);
  } else if (underMouse() || keyboardFocus_) {
    p.setBrush(kHover);
    p.drawRoundedRect(r, 10, 10);
  }
  const QColor fg = contentColor();
  if (fullForm()) {
    const int iconSize = compact_ ? 18 : 20;
    const qreal cy = height() / 2.0;
    ZtkIcons::paint(p, QRectF(kPad, cy - iconSize / 2.0, iconSize, iconSize), icon_, iconSize, fg);
    qreal right = width() - kPad;
    if (badge_ >= 1) {
      const QFont font = ZtkText::font(10.5, 800, true);
      // Must stay the same formula and font as in paintBadge(), which centres the pill on the
      // given point; otherwise the badge would miss the right edge or touch the label.
      const qreal w =
          qMax<qreal>(18, QFontMetricsF(font).horizontalAdvance(QString::number(badge_)) + 10);
      paintBadge(p, QPointF(right - w / 2, cy));
      right -= w + 8;
    }
    // At width 220 with an 18 wide badge, right goes from 206 to 180 and x is 46, leaving 134 for
    // the label. The qMax calls below keep that width from going negative.
    const qreal x = kPad + iconSize + 12;
    const QFont font = ZtkText::font(compact_ ? 12.5 : 14, active_ ? 700 : 500);
    p.setFont(font);
    p.setPen(fg);
    ZtkText::draw(p, QRectF(x, 0, qMax<qreal>(0, right - x), height()),
                  Qt::AlignLeft | Qt::AlignVCenter,
                  ZtkText::elide(font, label_, qMax<qreal>(0, right - x)));
  } else {
    const int iconSize = compact_ ? 18 : 21;
    const QRectF iconRect((width() - iconSize) / 2.0, (height() - iconSize) / 2.0, iconSize,
                          iconSize);
    ZtkIcons::paint(p, iconRect, icon_, iconSize, fg);
    // In a 48x48 entry the 21 pixel icon spans 13.5 to 34.5, so the badge is centred at 36.5, 14.5
    // and an 18 wide one ends at 45.5, inside the entry.
    if (badge_ > 0) paintBadge(p, QPointF(iconRect.right() + 2, iconRect.top() + 1));
  }
}
