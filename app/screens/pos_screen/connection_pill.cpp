/*
 * Draws a button with a coloured dot, a state label and, where it fits, a count of queued items.
 * The size hints and paintEvent measure with the same fonts and paddings, so they must be changed
 * together. showsQueued decides from the current width whether the count is drawn, and the tooltip
 * asks it too, so the count is in one place or the other.
 */
#include "screens/pos_screen/connection_pill.h"

#include <QPainter>
#include <QResizeEvent>

#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

namespace {
QFont labelFont() {
  return ZtkText::font(13, 700);
}
QFont queuedFont() {
  return ZtkText::font(12.5, 600, true);
}
constexpr int kPad = 14;
constexpr int kDot = 8;
}  // namespace

ConnectionPill::ConnectionPill(QWidget* parent) : QAbstractButton(parent) {
  setToolTip(QStringLiteral("Connection"));
  setAccessibleName(QStringLiteral("Connection"));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  // Where room is short the queued count goes first; the state stays.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ConnectionPill::set(const QColor& color, const QString& label, int queued) {
  // Repeating the same state costs neither a new layout nor a repaint.
  if (color_ == color && label_ == label && queued_ == queued) return;
  color_ = color;
  label_ = label;
  queued_ = queued;
  setText(label);
  updateGeometry();
  update();
  updateToolTip();
}

// A new width can hide or reveal the count without any call to set, so the tooltip is worked out
// again here.
void ConnectionPill::resizeEvent(QResizeEvent* e) {
  QAbstractButton::resizeEvent(e);
  updateToolTip();
}

// All or nothing: one pixel below the full size hint drops the count whole instead of cutting it.
bool ConnectionPill::showsQueued() const {
  return queued_ > 0 && width() >= sizeHint().width();
}

void ConnectionPill::updateToolTip() {
  // A count the pill has no room to show is still a hover away.
  setToolTip(queued_ > 0 && !showsQueued() ? QStringLiteral("Connection %1").arg(queuedText())
                                           : QStringLiteral("Connection"));
}

QString ConnectionPill::queuedText() const {
  return queued_ > 0 ? QStringLiteral("· %1 queued").arg(queued_) : QString();
}

QSize ConnectionPill::minimumSizeHint() const {
  // Room for the dot and label alone: a label 80 wide gives 14 + 8 + 8 + 80 + 14 = 124.
  return QSize(kPad + kDot + 8 + QFontMetrics(labelFont()).horizontalAdvance(label_) + kPad, 50);
}

QSize ConnectionPill::sizeHint() const {
  QSize size = minimumSizeHint();
  // The count adds its own width and a gap of 6, so a count 70 wide takes that 124 to 200.
  if (queued_ > 0) size.rwidth() += 6 + QFontMetrics(queuedFont()).horizontalAdvance(queuedText());
  return size;
}

void ConnectionPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(ZtkColors::withOpacity(color_, underMouse() || isDown() ? 0.14 : 0.08));
  p.setPen(QPen(ZtkColors::withOpacity(color_, 0.25), 1));
  p.drawRoundedRect(r, 10, 10);

  const qreal cy = height() / 2.0;
  // With those numbers and a width of 150 the count is dropped and the dot starts at (150 - 124) /
  // 2 + 14 = 27. Below 124 the difference turns negative, and qMax holds the start at the normal
  // padding.
  const bool showQueued = showsQueued();
  // Squeezed below its full size the pill centres the state it still shows.
  qreal x =
      showQueued ? kPad : qMax<qreal>(kPad, (width() - minimumSizeHint().width()) / 2.0 + kPad);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QPointF(x + kDot / 2.0, cy), kDot / 2.0, kDot / 2.0);
  x += kDot + 8;
  p.setPen(color_);
  p.setFont(labelFont());
  const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(label_);
  // The spare pixel keeps a label whose true width was rounded down from being cut.
  ZtkText::draw(p, QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                label_);
  if (showQueued) {
    x += labelWidth + 6;
    p.setFont(queuedFont());
    ZtkText::draw(p, QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                  queuedText());
  }
}
