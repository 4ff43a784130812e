/*
 * Supplies the console's small hand-painted widgets and the helper that empties a layout. TapRow
 * holds the shared tap behaviour: hover and focus events set two flags and ask for a repaint, and
 * paintEvent() turns the flags into a fill. KpiTileView builds on it, painting its box first and
 * the fill over it, with its child labels on top. The tile's value is a FittedLabel, which shrinks
 * its font rather than cut the text.
 */
#include "screens/manager_screen/console_widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/decor.h"
#include "theme/painted_text.h"
#include "theme/text.h"

void clearLayout(QLayout* layout) {
  if (!layout) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() waits for the event loop, so without hide() the old widget could stay
      // visible among the new ones until then.
      w->hide();
      w->deleteLater();
    }
    // For a nested layout, item->layout() is the item itself. It is emptied first, because
    // deleting it below would leave the widgets it arranged in place.
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// ---- TapRow -----------------------------------------------------------------

TapRow::TapRow(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  // A row without a callback takes no focus, so the Tab key passes it by. The callback is set only
  // at construction, so none of this has to be undone later.
  if (onTap_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
  }
}

void TapRow::tap() {
  if (onTap_) onTap_();
}

void TapRow::paintEvent(QPaintEvent*) {
  if (!tappable() || (!hovered_ && !keyboardFocus_)) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Focus wins when both flags are set, so the keyboard position stays visible under the mouse.
  p.setBrush(keyboardFocus_ ? ZtkColors::highlight : ZtkColors::hover);
  p.drawRoundedRect(QRectF(rect()), ZtkDecor::md, ZtkDecor::md);
}

void TapRow::mouseReleaseEvent(QMouseEvent* e) {
  // The release has to fall inside the row, so a press can be called off by dragging out before
  // letting go.
  if (tappable() && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    e->accept();
    tap();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void TapRow::keyPressEvent(QKeyEvent* e) {
  const bool activate =
      e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  if (tappable() && activate && e->modifiers() == Qt::NoModifier) {
    e->accept();
    tap();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TapRow::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QWidget::enterEvent(e);
}

void TapRow::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(e);
}

void TapRow::focusInEvent(QFocusEvent* e) {
  // Focus that comes from a click does not set the flag, so a clicked row is not left highlighted
  // once the mouse moves away.
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(e);
}

void TapRow::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(e);
}

// ---- FittedLabel ------------------------------------------------------------

FittedLabel::FittedLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
  // The widget keeps the full-size font, which sizeHint() measures; paintEvent() shrinks only a
  // copy of it.
  setFont(style.font());
  // Ignored lets the layout make the label narrower than its text, which is what brings the
  // shrinking into play. The height stays that of one full-size line.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setAccessibleName(text);
}

void FittedLabel::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

QSize FittedLabel::sizeHint() const {
  const QFontMetricsF fm(font());
  // Rounded up, because a hint short by a fraction of a pixel would make paintEvent() shrink a
  // text that was given its full width.
  return QSize(qCeil(fm.horizontalAdvance(text_)), qCeil(fm.height()));
}

QSize FittedLabel::minimumSizeHint() const {
  return QSize(0, sizeHint().height());
}

void FittedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  const qreal natural = QFontMetricsF(f).horizontalAdvance(text_);
  // A text 200 wide in a label 150 wide goes from 24 pt to 24 * 150 / 200 = 18 pt. The lower limit
  // of 1 keeps the size above zero, as setPointSizeF() requires, even when the width is 0.
  if (natural > width() && natural > 0) {
    // Scaled down to fit, sitting on the same baseline.
    f.setPointSizeF(qMax<qreal>(1, f.pointSizeF() * width() / natural));
  }
  p.setFont(f);
  p.setPen(style_.color);
  ZtkText::draw(p, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// ---- KpiTileView ------------------------------------------------------------

KpiTileView::KpiTileView(const KpiTile& tile, std::function<void()> onTap, QWidget* parent)
    : TapRow(tile.tap == KpiTile::Tap::None ? std::function<void()>() : std::move(onTap), parent),
      tile_(tile) {
  setAccessibleName(tile.label);
  auto* column = new QVBoxLayout(this);
  column_ = column;
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(ZtkIcons::icon(tile.icon, 16, {.color = tile.color}), 0, Qt::AlignVCenter);
  auto* label =
      ZtkText::label(tile.label, {.size = 11.5,
                                  .weight = 700,
                                  .color = tile.primary ? ZtkColors::success : ZtkColors::muted,
                                  .letterSpacing = 0.6});
  label->setObjectName(QStringLiteral("kpiLabel"));
  // Narrow tiles put a long label on two lines rather than cutting it.
  label->setWordWrap(true);
  // Together with the ignored width hint below, this keeps a long label from forcing the tile
  // wider, so that it wraps instead.
  label->setMinimumWidth(0);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  head->addWidget(label, 1);
  column->addLayout(head);
  column->addSpacing(10);

  value_ = new FittedLabel(
      tile.value, ZtkText::money(tile.primary ? 32 : 24,
                                 {.color = tile.primary ? ZtkColors::success : ZtkColors::ink}));
  value_->setObjectName(QStringLiteral("kpiValue"));
  column->addWidget(value_);
  // Pushes the foot to the bottom, so the feet of tiles of equal height line up.
  column->addStretch(1);
  column->addSpacing(6);

  auto* foot = new QHBoxLayout;
  foot_ = foot;
  foot->setSpacing(8);
  subLine_ = ZtkText::label(tile.subLine, {.size = 12.5, .color = ZtkColors::muted});
  subLine_->setObjectName(QStringLiteral("kpiSubLine"));
  foot->addWidget(subLine_, 1);
  // For Tap::None the constructor hands TapRow an empty function, whatever onTap holds. action_
  // then stays null, which is why resizeEvent() tests it.
  if (tappable()) {
    action_ = ZtkText::label(tile.action + QStringLiteral(" \u2192"),
                             {.size = 12.5, .weight = 700, .color = ZtkColors::brand});
    action_->setObjectName(QStringLiteral("kpiAction"));
    foot->addWidget(action_, 0, Qt::AlignRight);
  }
  column->addLayout(foot);
}

QString KpiTileView::valueText() const {
  return value_->text();
}

QString KpiTileView::subLineText() const {
  return subLine_->text();
}

void KpiTileView::resizeEvent(QResizeEvent* e) {
  TapRow::resizeEvent(e);
  // Narrow tiles (a row of five on a small window) pad less and put the
  // action under the sub-line instead of cutting either.
  const int pad = width() < 190 ? 12 : 16;
  column_->setContentsMargins(pad, 14, pad, 14);
  if (action_) {
    // The 8 is the foot's spacing and has to match it. A sub-line of 110 and an action of 60 need
    // 178; a tile 200 wide offers 200 - 32 = 168, so the action moves to the line below.
    const int needed = subLine_->sizeHint().width() + 8 + action_->sizeHint().width();
    const bool fits = needed <= width() - 2 * pad;
    foot_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    foot_->setAlignment(action_, fits ? Qt::AlignRight : Qt::AlignLeft);
  }
}

void KpiTileView::paintEvent(QPaintEvent* e) {
  {
    // The block ends this painter before TapRow::paintEvent() opens its own, as a widget can have
    // only one active painter at a time.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    BoxDecoration box = ZtkDecor::card({.radius = ZtkDecor::lg});
    if (tile_.primary) {
      box.fill = ZtkColors::successSoft;
      box.border = ZtkColors::withOpacity(ZtkColors::success, 0.25);
    }
    box.paint(p, QRectF(rect()));
  }
  TapRow::paintEvent(e);
}

// ---- ShareBar ---------------------------------------------------------------

ShareBar::ShareBar(double share, QWidget* parent)
    : QWidget(parent), share_(qBound(0.0, share, 1.0)) {
  setFixedHeight(8);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF r(rect());
  const qreal radius = r.height() / 2;
  p.setBrush(ZtkColors::surfaceLow);
  p.drawRoundedRect(r, radius, radius);
  p.setPen(QPen(ZtkColors::divider, 1));
  p.setBrush(Qt::NoBrush);
  // Moved in by half a pixel, so the one-pixel border lies wholly inside the bar instead of being
  // half cut off at its edge.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  // A share of 0 has to leave here, or the minimum width below would still paint a dot.
  if (share_ <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(ZtkColors::brand);
  // The fill is at least as wide as the bar is high, which keeps its ends round. On a bar 120 by 8
  // a share of 0.5 is 60 wide, while 0.02 would be 2.4 and is drawn 8 wide.
  p.drawRoundedRect(QRectF(r.left(), r.top(), qMax(r.height(), r.width() * share_), r.height()),
                    radius, radius);
}
