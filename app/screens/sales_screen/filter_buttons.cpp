/*
 * Paints two push buttons for sales filters by hand on top of QAbstractButton, which supplies
 * clicks, keyboard use and focus. The text set on a button feeds both sizeHint and paintEvent, so
 * the two must keep the same offsets and font, or label and icon no longer fit the fixed size. One
 * shared overlay, drawn between background and content, shows hover, press and focus.
 */
#include "screens/sales_screen/filter_buttons.h"

#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

namespace {
constexpr int kIcon = 18;

// Hover, press and keyboard focus as a light overlay.
void overlay(QPainter& p, const QAbstractButton* b, const QRectF& r, qreal radius) {
  if (!b->isEnabled()) return;
  qreal opacity = 0;
  // Press and focus win over hover: a focused button under the mouse gets 0.10, not 0.06.
  if (b->isDown() || b->hasFocus())
    opacity = 0.10;
  else if (b->underMouse())
    opacity = 0.06;
  if (opacity == 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(ZtkColors::withOpacity(ZtkColors::ink, opacity));
  p.drawRoundedRect(r, radius, radius);
}
}  // namespace

FiltersButton::FiltersButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("filtersButton"));
  setText(QStringLiteral("Filters"));
  setAccessibleName(text());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Makes Qt repaint on enter and leave, without which the hover tint would not follow the mouse.
  setAttribute(Qt::WA_Hover);
  setFont(ZtkText::font(14, 600));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FiltersButton::setActiveCount(int count) {
  count_ = count;
  setText(count > 0 ? QStringLiteral("Filters \u00B7 %1").arg(count) : QStringLiteral("Filters"));
  setAccessibleName(text());
  // The Fixed policy takes the width from sizeHint, so the layout must ask again after the text
  // has changed.
  updateGeometry();
  update();
}

QSize FiltersButton::sizeHint() const {
  return QSize(16 + kIcon + 8 + QFontMetrics(font()).horizontalAdvance(text()) + 18, 50);
}

void FiltersButton::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = count_ > 0;
  // Half a pixel in on each side puts the 1 px outline on whole pixels, sharp and inside the
  // widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(on ? brand : line, 1));
  p.setBrush(on ? brandSoft : white);
  p.drawRoundedRect(r, 10, 10);
  overlay(p, this, r, 10);
  ZtkIcons::paint(p, QRectF(16, (height() - kIcon) / 2.0, kIcon, kIcon), QStringLiteral("settings"),
                  kIcon, on ? brand : inkSoft);
  p.setPen(on ? brandDeep : ink);
  p.setFont(font());
  ZtkText::draw(p, QRectF(16 + kIcon + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                text());
}

FilterTag::FilterTag(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setAccessibleName(label);
  setToolTip(QStringLiteral("Remove"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setFont(ZtkText::font(13, 600));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilterTag::sizeHint() const {
  const QFontMetrics fm(font());
  // A label 60 wide gives 12 + 60 + 6 + 16 + 8 = 102.
  return QSize(12 + fm.horizontalAdvance(text()) + 6 + 16 + 8, 34);
}

void FilterTag::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height makes the ends half circles: 34 high leaves 33 for the outline and a radius of
  // 16.5.
  const qreal radius = r.height() / 2;
  p.setPen(QPen(withOpacity(brand, 0.35), 1));
  p.setBrush(brandSoft);
  p.drawRoundedRect(r, radius, radius);
  overlay(p, this, r, radius);
  p.setPen(brandDeep);
  p.setFont(font());
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  ZtkText::draw(p, QRectF(12, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  ZtkIcons::paint(p, QRectF(12 + textWidth + 6, (height() - 16) / 2.0, 16, 16),
                  QStringLiteral("minus"), 16, brand);
}
