/*
 * Paints a row of equal segments and handles their input in one widget, without child widgets.
 * Presses and arrow keys both end in choose(), which emits changed(), while setSelected() moves
 * the choice silently. Hit testing goes through segmentRect(), whereas painting divides the
 * outline rectangle, so a change to the geometry has to be made in both. Hover and keyboard focus
 * affect only the painting.
 */
#include "ui/segmented.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

namespace {
constexpr int kHeight = 40;
constexpr int kPad = 14;
constexpr int kIcon = 16;
constexpr qreal kRadius = 10;
}  // namespace

ZtkSegmented::ZtkSegmented(const QList<Segment>& segments, const QVariant& selected,
                           QWidget* parent)
    : QWidget(parent), segments_(segments) {
  setFont(ZtkText::style(ZtkText::Role::labelLarge).withWeight(600).font());
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, move events arrive only while a button is held, and the hover tint would not
  // follow a free pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setSelected(selected);
}

QVariant ZtkSegmented::selected() const {
  return selected_ >= 0 && selected_ < count() ? segments_.at(selected_).value : QVariant();
}

void ZtkSegmented::setSelected(const QVariant& value) {
  // The first match wins, so with duplicate values the later segments cannot be chosen from here.
  for (int i = 0; i < count(); ++i)
    if (segments_.at(i).value == value) {
      selected_ = i;
      update();
      return;
    }
  // An unknown value falls back to the first segment. With an empty list this still sets 0, which
  // is why selected() checks the range before it reads.
  selected_ = 0;
  update();
}

void ZtkSegmented::setSegmentLabel(int index, const QString& label) {
  if (index < 0 || index >= count()) return;
  segments_[index].label = label;
  // The widest label sets the width of every segment, so one new label can change the size hint of
  // the whole control.
  updateGeometry();
  update();
}

int ZtkSegmented::segmentWidth() const {
  const QFontMetrics fm(font());
  int widest = 0;
  for (const Segment& s : segments_) {
    // Room for the check (or the segment's icon) and the label.
    const int w = kIcon + 8 + fm.horizontalAdvance(s.label);
    widest = qMax(widest, w);
  }
  // Labels 30 and 50 wide need 54 and 74 with the icon room, so both segments become 74 + 28 = 102
  // wide and the control 204.
  return widest + 2 * kPad;
}

QSize ZtkSegmented::sizeHint() const {
  return QSize(segmentWidth() * qMax(1, count()), kHeight);
}
QSize ZtkSegmented::minimumSizeHint() const {
  return sizeHint();
}

QRect ZtkSegmented::segmentRect(int index) const {
  if (count() == 0) return {};
  const qreal w = qreal(width()) / count();
  // Rounds outward so that no pixel falls between segments; neighbours may share one. At width 100
  // with three segments, the first covers pixels 0 to 33 and the second 33 to 66.
  return QRectF(index * w, 0, w, height()).toAlignedRect().intersected(rect());
}

void ZtkSegmented::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp and
  // inside the widget.
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(outer, kRadius, kRadius);
  p.fillPath(shape, white);
  p.save();
  // The clip keeps the fills of the end segments inside the rounded corners. It is lifted before
  // the outline is drawn, as it would cut off the outer half of the stroke.
  p.setClipPath(shape);
  const qreal w = outer.width() / qMax(1, count());
  for (int i = 0; i < count(); ++i) {
    const QRectF seg(outer.left() + i * w, outer.top(), w, outer.height());
    if (i == selected_) p.fillRect(seg, surfaceHigh);
    // The tint lies over the chosen segment's fill. Where hover and keyboard focus meet on one
    // segment, hover decides the strength.
    if (isEnabled() && (i == hovered_ || (i == selected_ && keyboardFocus_)))
      p.fillRect(seg, i == hovered_ ? withOpacity(ink, 0.06) : withOpacity(ink, 0.10));
  }
  p.restore();
  p.setPen(QPen(isEnabled() ? line : divider, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  for (int i = 1; i < count(); ++i) {
    const qreal x = outer.left() + i * w;
    p.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
  }

  const QFontMetrics fm(font());
  for (int i = 0; i < count(); ++i) {
    const Segment& s = segments_.at(i);
    const bool on = i == selected_;
    const QColor fg = !isEnabled() ? faint : ink;
    // The check takes the place of the segment's own icon, in the same space.
    const QString icon = on ? QStringLiteral("check") : s.icon;
    const int textW = fm.horizontalAdvance(s.label);
    const int contentW = (icon.isEmpty() ? 0 : kIcon + 8) + textW;
    const QRectF seg(outer.left() + i * w, outer.top(), w, outer.height());
    // Icon, gap and label are centred as one block: a 50 wide label with an icon makes 74, so in a
    // segment 102 wide it starts 14 in.
    qreal x = seg.center().x() - contentW / 2.0;
    if (!icon.isEmpty()) {
      ZtkIcons::paint(p, QRectF(x, seg.center().y() - kIcon / 2.0, kIcon, kIcon), icon, kIcon, fg);
      x += kIcon + 8;
    }
    p.setPen(fg);
    p.setFont(font());
    ZtkText::draw(p, QRectF(x, seg.top(), seg.right() - x, seg.height()),
                  Qt::AlignLeft | Qt::AlignVCenter,
                  ZtkText::elide(font(), s.label, seg.right() - x - 4));
  }
}

void ZtkSegmented::choose(int index) {
  // The range check stops the arrow keys at both ends without wrapping, and choosing the current
  // segment again emits nothing.
  if (index < 0 || index >= count() || index == selected_) return;
  // Stored before the signal, so a slot that calls selected() gets the new value.
  selected_ = index;
  update();
  Q_EMIT changed(segments_.at(index).value);
}

void ZtkSegmented::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (int i = 0; i < count(); ++i)
    if (segmentRect(i).contains(e->position().toPoint())) choose(i);
}

void ZtkSegmented::mouseMoveEvent(QMouseEvent* e) {
  int h = -1;
  for (int i = 0; i < count(); ++i)
    if (segmentRect(i).contains(e->position().toPoint())) h = i;
  if (h != hovered_) {
    hovered_ = h;
    update();
  }
}

void ZtkSegmented::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

void ZtkSegmented::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Left) {
    choose(selected_ - 1);
  } else if (e->key() == Qt::Key_Right) {
    choose(selected_ + 1);
  } else {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
}

void ZtkSegmented::focusInEvent(QFocusEvent* e) {
  // Focus gained by a click leaves the flag false and shows no tint. OtherFocusReason is the
  // default of setFocus(), so focus set from code counts as keyboard focus.
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                   e->reason() == Qt::ShortcutFocusReason || e->reason() == Qt::OtherFocusReason;
  update();
  QWidget::focusInEvent(e);
}

void ZtkSegmented::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(e);
}
