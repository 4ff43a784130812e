/*
 * Draws a checkable button as a pill whose look follows the checked, enabled, hover, press and
 * focus states. The base class does the toggling; the toggled signal only asks for a new layout,
 * since the width depends on the state. paintEvent() repeats the margins and mark width of
 * sizeHint() and doesn't elide, so the two must stay in step.
 */
#include "ui/chip.h"

#include <QFocusEvent>
#include <QPainter>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

namespace {
constexpr int kCheck = 16;
}

ZtkChip::ZtkChip(const QString& label, bool selected, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCheckable(true);
  setChecked(selected);
  setAccessibleName(label);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFont(ZtkText::font(13, 600));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The check mark makes a chosen chip wider.
  connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void ZtkChip::setIconName(const QString& name) {
  icon_ = name;
  updateGeometry();
  update();
}

QSize ZtkChip::sizeHint() const {
  const QFontMetrics fm(font());
  // The check and the icon share one slot, so a chip with an icon keeps its width when toggled.
  // With a mark and a label 40 wide it is 10 + 22 + 40 + 10 = 82; without a mark, 60.
  const int check = isChecked() || !icon_.isEmpty() ? kCheck + 6 : 0;
  return QSize(10 + check + fm.horizontalAdvance(text()) + 10, 8 + qMax(fm.height(), kCheck) + 8);
}

void ZtkChip::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel keeps the 1-pixel border on whole pixels inside the widget. Half the height as
  // radius makes the ends full half circles.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = r.height() / 2;
  const bool on = isChecked();
  const bool enabled = isEnabled();
  p.setBrush(on ? (enabled ? ink : faint) : white);
  p.setPen(on ? Qt::NoPen : QPen(enabled ? line : divider, 1));
  p.drawRoundedRect(r, radius, radius);
  if (enabled && (isDown() || keyboardFocus_ || underMouse())) {
    const QColor base = on ? white : ink;
    p.setPen(Qt::NoPen);
    // The tint is the opposite of the fill, so it shows on both the dark and the white state.
    p.setBrush(withOpacity(base, isDown() || keyboardFocus_ ? 0.10 : 0.08));
    p.drawRoundedRect(r, radius, radius);
  }
  const QColor fg = on ? white : (enabled ? inkSoft : faint);
  qreal x = 10;
  if (on) {
    ZtkIcons::paint(p, QRectF(x, (height() - kCheck) / 2.0, kCheck, kCheck),
                    QStringLiteral("check"), kCheck, fg);
    x += kCheck + 6;
  } else if (!icon_.isEmpty()) {
    ZtkIcons::paint(p, QRectF(x, (height() - kCheck) / 2.0, kCheck, kCheck), icon_, kCheck, fg);
    x += kCheck + 6;
  }
  p.setPen(fg);
  p.setFont(font());
  ZtkText::draw(p, QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void ZtkChip::focusInEvent(QFocusEvent* e) {
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                   e->reason() == Qt::ShortcutFocusReason || e->reason() == Qt::OtherFocusReason;
  QAbstractButton::focusInEvent(e);
  update();
}

void ZtkChip::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(e);
  update();
}
