/*
 * Sizes and paints a push button in five kinds, where small switches on kind_ supply the font,
 * padding, minimum size, corner radius and colours. Setters store their value and ask for a
 * repaint, plus a new layout when the wanted size may change. sizeHint() measures the whole label,
 * and shortNow() compares the real width with it to choose the text paintEvent() draws. The same
 * icon, gap and padding sums stand in sizeHint(), minimumSizeHint() and paintEvent(), so a change
 * to one has to be made in the others.
 */
#include "ui/button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/spinner.h"

using namespace ZtkColors;

ZtkButton::ZtkButton(Kind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  setText(text);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The size hints and paintEvent() measure and draw with font(), so the kind's font has to be set
  // here. labelFont() reads kind_, which the initialiser list has already set.
  setFont(labelFont());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  busyTimer_.setInterval(16);
  connect(&busyTimer_, &QTimer::timeout, this, [this] {
    // The phase counts from 0 to 999 and starts over, about every 16 seconds at one step per 16
    // ms.
    phase_ = (phase_ + 1) % 1000;
    update();
  });
}

ZtkButton* ZtkButton::icon(const QString& iconName, const QString& tooltip, int iconSize,
                           QWidget* parent) {
  auto* b = new ZtkButton(Kind::Icon, QString(), parent);
  b->setIconName(iconName, iconSize);
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  // Fixed both ways, unlike the constructor's policy, so a layout can't stretch an icon button
  // sideways.
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

void ZtkButton::setIconName(const QString& name, int size) {
  iconName_ = name;
  iconSize_ = size;
  updateGeometry();
  update();
}

void ZtkButton::setShortLabel(const QString& text) {
  hasShortLabel_ = true;
  shortLabel_ = text;
  updateGeometry();
  update();
}

bool ZtkButton::shortNow() const {
  // sizeHint() measures text() and not the short label, so switching forms doesn't move this limit
  // and the button can't flip back and forth.
  return hasShortLabel_ && width() < sizeHint().width();
}

QString ZtkButton::shownLabel() const {
  return shortNow() ? shortLabel_ : text();
}

void ZtkButton::setDestructive(bool on) {
  destructive_ = on;
  update();
}

void ZtkButton::setIconColor(const QColor& color) {
  iconColor_ = color;
  update();
}

void ZtkButton::setBusy(bool on) {
  // Setting the same state again must not restart the timer or cause a new layout.
  if (busy_ == on) return;
  busy_ = on;
  if (on)
    busyTimer_.start();
  else
    busyTimer_.stop();
  // The spinner takes an icon's place, so a labelled button without an icon asks for iconSize_ + 8
  // more, 26 pixels at the default size.
  updateGeometry();
  update();
}

QFont ZtkButton::labelFont() const {
  switch (kind_) {
    case Kind::Filled:
      return ZtkText::style(ZtkText::Role::labelLarge).withSize(14.5).withWeight(700).font();
    default:
      return ZtkText::style(ZtkText::Role::labelLarge).withWeight(600).font();
  }
}

int ZtkButton::padding() const {
  switch (kind_) {
    case Kind::Filled:
      return 20;
    case Kind::Outlined:
      return 16;
    case Kind::Text:
      return 12;
    case Kind::Icon:
      return 8;
    case Kind::Tonal:
      return 16;
  }
  return 16;
}

// Except for icon buttons, the height given here is the final one, as sizeHint() returns it
// unchanged; only the width grows with the content.
QSize ZtkButton::minimum() const {
  switch (kind_) {
    case Kind::Filled:
      return {88, 50};
    case Kind::Outlined:
      return {80, 50};
    case Kind::Text:
      return {48, 50};
    case Kind::Icon:
      return {40, 40};
    case Kind::Tonal:
      return {80, 50};
  }
  return {};
}

qreal ZtkButton::radius() const {
  return kind_ == Kind::Text ? 6 : 10;
}

QSize ZtkButton::sizeHint() const {
  const QSize min = minimum();
  // An icon keeps 8 pixels on each side: size 20 gives 36, raised to the minimum of 40, while size
  // 32 gives 48.
  if (kind_ == Kind::Icon) return min.expandedTo(QSize(iconSize_ + 16, iconSize_ + 16));
  const QFontMetricsF fm(font());
  int w = qCeil(fm.horizontalAdvance(text()));
  const bool hasIcon = busy_ || !iconName_.isEmpty();
  // An outlined button with an 18-pixel icon and a label 60 wide asks for 60 + 18 + 8 + 2 * 16 =
  // 118.
  if (hasIcon) w += iconSize_ + (text().isEmpty() ? 0 : 8);
  w += 2 * padding();
  return QSize(qMax(min.width(), w), min.height());
}

QSize ZtkButton::minimumSizeHint() const {
  if (!hasShortLabel_ || kind_ == Kind::Icon) return minimum();
  // The short form: as wide as its icon and text, never narrower than tall.
  int w = 2 * padding() + iconSize_;
  if (!shortLabel_.isEmpty()) w += 8 + qCeil(QFontMetricsF(font()).horizontalAdvance(shortLabel_));
  const int h = minimum().height();
  // An outlined button with an 18-pixel icon and an empty short label comes to 2 * 16 + 18 = 50,
  // just its height. The cap keeps the minimum from passing the preferred width when the whole
  // label needs less than the short form.
  return QSize(qMin(qMax(w, h), sizeHint().width()), h);
}

QColor ZtkButton::fillColor() const {
  const bool enabled = isEnabled();
  switch (kind_) {
    case Kind::Filled:
      // A busy filled button keeps its colour: the white circle shows it works.
      if (!enabled && !busy_) return divider;
      return destructive_ ? danger : brand;
    case Kind::Outlined:
      return white;
    case Kind::Tonal:
      return enabled ? (destructive_ ? dangerSoft : brandSoft) : surfaceHigh;
    default:
      return QColor(Qt::transparent);
  }
}

QColor ZtkButton::labelColor() const {
  const bool enabled = isEnabled();
  // Disabled wins over the cases below, including destructive and a colour from setIconColor().
  if (!enabled) return faint;
  switch (kind_) {
    case Kind::Filled:
      return white;
    case Kind::Outlined:
      return destructive_ ? danger : ink;
    case Kind::Text:
      return destructive_ ? danger : brand;
    case Kind::Icon:
      return iconColor_.isValid() ? iconColor_ : inkSoft;
    case Kind::Tonal:
      return destructive_ ? danger : brand;
  }
  return ink;
}

QColor ZtkButton::borderColor() const {
  if (kind_ != Kind::Outlined) return QColor(Qt::transparent);
  if (!isEnabled()) return divider;
  return destructive_ ? danger : line;
}

QColor ZtkButton::overlayColor() const {
  if (!isEnabled()) return QColor(Qt::transparent);
  qreal opacity = 0;
  // A press or keyboard focus is tested before hover, so a button with both gets the stronger tint
  // once, not a sum.
  if (isDown() || keyboardFocus_)
    opacity = 0.10;
  else if (underMouse())
    opacity = 0.08;
  if (opacity == 0) return QColor(Qt::transparent);
  QColor base;
  switch (kind_) {
    case Kind::Filled:
      base = white;
      break;
    case Kind::Outlined:
      base = ink;
      break;
    case Kind::Text:
    case Kind::Tonal:
      base = destructive_ ? danger : brand;
      break;
    case Kind::Icon:
      // Follows setIconColor(), so a white icon on a dark bar also gets a white tint.
      base = labelColor();
      break;
  }
  return withOpacity(base, opacity);
}

void ZtkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  const qreal rad = radius();

  p.setPen(Qt::NoPen);
  const QColor fill = fillColor();
  if (fill.alpha()) {
    p.setBrush(fill);
    p.drawRoundedRect(r, rad, rad);
  }
  const QColor overlay = overlayColor();
  if (overlay.alpha()) {
    p.setBrush(overlay);
    p.drawRoundedRect(r, rad, rad);
  }
  const QColor border = borderColor();
  if (border.alpha()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, 1));
    // Moved in by half a pixel, the 1-pixel pen covers whole pixels inside the widget instead of
    // losing half its width at the edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), rad - 0.5, rad - 0.5);
  }

  if (busy_ && kind_ == Kind::Filled) {
    // A small white progress circle in place of the label.
    const QRectF circle(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    ZtkSpinner::paintArc(p, circle, white, 2, phase_);
    return;
  }

  const QColor fg = labelColor();
  const bool hasIcon = busy_ || !iconName_.isEmpty();
  const QFontMetrics fm(font());
  const QString whole = shownLabel();
  const int gap = hasIcon && !whole.isEmpty() ? 8 : 0;
  // An outlined button 100 wide with an 18-pixel icon leaves 100 - 32 - 26 = 42 for the label.
  const int avail = width() - 2 * padding() - (hasIcon ? iconSize_ + gap : 0);
  const QString label = ZtkText::elide(font(), whole, avail);
  const int contentW = (hasIcon ? iconSize_ + gap : 0) + fm.horizontalAdvance(label);
  // Icon and label are centred as one block, measured after eliding.
  qreal x = (width() - contentW) / 2.0;
  if (hasIcon) {
    const QRectF iconRect(x, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    if (busy_)
      ZtkSpinner::paintArc(p, iconRect.adjusted(1, 1, -1, -1), fg, 2, phase_);
    else
      ZtkIcons::paint(p, iconRect, iconName_, iconSize_, fg);
    x += iconSize_ + gap;
  }
  if (!label.isEmpty()) {
    p.setPen(fg);
    p.setFont(font());
    ZtkText::draw(p, QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  }
}

void ZtkButton::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      e->modifiers() == Qt::NoModifier) {
    if (isEnabled()) click();
    // Accepted so the key doesn't travel on to a parent dialog, which could press its default
    // button as well.
    e->accept();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

void ZtkButton::focusInEvent(QFocusEvent* e) {
  // Only focus the user moved with the keyboard, or that the program gave
  // (a dialog's default action), is shown; not clicks or window activation.
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
                   e->reason() == Qt::ShortcutFocusReason || e->reason() == Qt::OtherFocusReason;
  QAbstractButton::focusInEvent(e);
  update();
}

void ZtkButton::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(e);
  update();
}

void ZtkButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QAbstractButton::changeEvent(e);
}
