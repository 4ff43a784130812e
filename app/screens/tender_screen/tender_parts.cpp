/*
 * Draws the payment screen's controls and turns clicks into Qt signals. Each set() or
 * setHighlighted() stores what it is given and asks for a repaint; paintEvent() then draws from
 * those fields, beneath child labels where a widget has them. The buttons refuse keyboard focus,
 * so key presses stay with the page. Children lying over a button let the mouse through, except
 * the remove button of a payment row, which has a signal of its own.
 */
#include "screens/tender_screen/tender_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/key_cap.h"
#include "ui/spinner.h"

namespace {
// The small round badge with the step's number.
class StepBadge : public QWidget {
 public:
  explicit StepBadge(const QString& step) : step_(step) { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::brandSoft);
    p.drawEllipse(QRectF(rect()));
    p.setPen(ZtkColors::brandDeep);
    p.setFont(ZtkText::font(12.5, 800));
    ZtkText::draw(p, rect(), Qt::AlignCenter, step_);
  }

 private:
  QString step_;
};
}  // namespace

// ---- step heading -----------------------------------------------------------

QLabel* headingHint(const QString& text) {
  QLabel* hint = ZtkText::label(text, {.size = 12.5, .color = ZtkColors::muted});
  hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  hint->setWordWrap(true);
  return hint;
}

StepHeading::StepHeading(const QString& step, const QString& title, const QString& hint,
                         QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new StepBadge(step), 0, Qt::AlignVCenter);
  title_ = ZtkText::label(title, ZtkText::style(ZtkText::Role::titleMedium).withWeight(700));
  row->addWidget(title_, 0, Qt::AlignVCenter);
  hint_ = headingHint(hint);
  // The hint has the stretch: it takes the room the badge and title leave, so its right-aligned
  // text ends at the card's edge.
  row->addWidget(hint_, 1, Qt::AlignVCenter);
}

void StepHeading::setTitle(const QString& title) {
  title_->setText(title);
}

void StepHeading::setHint(const QString& hint) {
  hint_->setText(hint);
}

// ---- method button ----------------------------------------------------------

MethodButton::MethodButton(const QString& method, const QString& label, const QString& icon,
                           const QString& key, QWidget* parent)
    : QAbstractButton(parent), method_(method), icon_(icon) {
  setText(label);
  setAccessibleName(label);
  setToolTip(QStringLiteral("%1 (%2)").arg(label, key));
  setCursor(Qt::PointingHandCursor);
  // The page's key handler keeps the keyboard.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(48);
  key_ = new KeyCap(key, false, this);
  key_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The key cap and the check mark share the right end, so the cap is hidden to make room for the
// mark that paintEvent() draws there.
void MethodButton::setHighlighted(bool on) {
  highlighted_ = on;
  key_->setVisible(!on);
  update();
}

// The button has no layout, so the cap is placed by hand, 12 from the right edge and centred in
// the height. paintEvent() reads this place to know where the label must stop.
void MethodButton::resizeEvent(QResizeEvent*) {
  const QSize s = key_->sizeHint();
  key_->setGeometry(QRect(QPoint(width() - 12 - s.width(), (height() - s.height()) / 2), s));
}

void MethodButton::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 1 so that the 2 wide outline of a highlighted button, which straddles the rectangle's
  // edge, is not cut off.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(highlighted_ ? brandSoft : white);
  p.setPen(QPen(highlighted_ ? brand : line, highlighted_ ? 2 : 1));
  p.drawRoundedRect(r, 12, 12);
  // Hover and press are a thin wash of ink over the finished ground, 4% and 8%; a disabled button
  // gets none.
  if (isEnabled() && (underMouse() || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, isDown() ? 0.08 : 0.04));
    p.drawRoundedRect(r, 12, 12);
  }
  const QColor fg = !isEnabled() ? faint : highlighted_ ? brandDeep : ink;
  ZtkIcons::paint(p, QRectF(14, 0, 24, height()), icon_, 22, highlighted_ ? brand : inkSoft);
  // Where the label must end: 4 short of the check mark, which starts at width − 36, or 6 short of
  // the key cap. A highlighted button 150 wide gives right = 110, which leaves 64 for the label
  // before it is elided.
  const qreal right = highlighted_ ? width() - 40 : key_->geometry().left() - 6;
  const QFont font = ZtkText::font(15, 700);
  p.setFont(font);
  p.setPen(fg);
  ZtkText::draw(p, QRectF(46, 0, right - 46, height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(font, this).elidedText(text(), Qt::ElideRight, right - 46));
  if (highlighted_) {
    const QRectF mark(width() - 36, (height() - 22) / 2.0, 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(brand);
    p.drawEllipse(mark);
    ZtkIcons::paint(p, mark, QStringLiteral("check"), 14, white);
  }
}

// ---- totals segment ---------------------------------------------------------

TotalsSegment::TotalsSegment(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(1);
  heading_ = ZtkText::label(
      QString(), {.size = 11.5, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8});
  amount_ = ZtkText::label(QString(), ZtkText::money(24));
  column->addWidget(heading_);
  column->addWidget(amount_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Both labels are styled anew on each call, since the colours change with the sale. The heading
// takes the amount's colour only on a fill and is muted otherwise; an invalid colour, the default,
// means no fill.
void TotalsSegment::set(const QString& heading, const QString& amount, const QColor& color,
                        const QColor& fill) {
  heading_->setText(heading);
  amount_->setText(amount);
  color_ = color;
  fill_ = fill;
  const QColor headingColor = fill.isValid() ? color : ZtkColors::muted;
  ZtkText::apply(heading_,
                 {.size = 11.5, .weight = 700, .color = headingColor, .letterSpacing = 0.8});
  ZtkText::apply(amount_, ZtkText::money(24, {.color = color}));
  update();
}

QString TotalsSegment::heading() const {
  return heading_->text();
}

QString TotalsSegment::amount() const {
  return amount_->text();
}

void TotalsSegment::paintEvent(QPaintEvent*) {
  if (!fill_.isValid()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 10, 10);
}

// ---- payment row ------------------------------------------------------------

PaymentRow::PaymentRow(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // Its height follows its width (heightForWidth), not its size hint.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 3, 8, 3);
  row->setSpacing(12);
  icon_ = new IconView(QStringLiteral("cash"), 22, ZtkColors::inkSoft);
  // Clicks on the icon and the labels go to the row, so a tap there selects the line.
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  label_ = ZtkText::label(QString(), {.size = 14.5, .weight = 700});
  detail_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  detail_->setWordWrap(true);
  for (QLabel* l : {label_, detail_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(label_);
  texts->addWidget(detail_);
  row->addLayout(texts, 1);
  amount_ = ZtkText::label(QString(), ZtkText::money(17));
  amount_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(amount_, 0, Qt::AlignVCenter);
  remove_ = ZtkButton::icon(QStringLiteral("minus"), QStringLiteral("Remove payment (Del)"), 18);
  remove_->setObjectName(QStringLiteral("removePayment"));
  remove_->setIconColor(ZtkColors::danger);
  remove_->setFocusPolicy(Qt::NoFocus);
  // The click ends at this button, so asking for removal does not also select the row.
  connect(remove_, &QAbstractButton::clicked, this, &PaymentRow::removeAsked);
  row->addWidget(remove_, 0, Qt::AlignVCenter);
}

void PaymentRow::set(const QString& icon, const QString& label, const QString& detail,
                     const QColor& detailColor, const QString& amount, bool selected,
                     bool removable) {
  icon_->setName(icon);
  icon_->setColor(selected ? ZtkColors::brand : ZtkColors::inkSoft);
  label_->setText(label);
  setAccessibleName(label);
  detail_->setText(detail);
  // A detail in the danger colour also gets more weight, 600 against 400, so that what is still
  // needed stands out.
  ZtkText::apply(
      detail_,
      {.size = 12.5, .weight = detailColor == ZtkColors::danger ? 600 : 400, .color = detailColor});
  amount_->setText(amount);
  remove_->setEnabled(removable);
  selected_ = selected;
  update();
}

QString PaymentRow::detail() const {
  return detail_->text();
}

namespace {
// The least height of a row however little text it has; the three size functions below share it.
constexpr int kPaymentRowHeight = 44;
}

QSize PaymentRow::sizeHint() const {
  return QSize(layout()->sizeHint().width(),
               qMax(kPaymentRowHeight, layout()->sizeHint().height()));
}

QSize PaymentRow::minimumSizeHint() const {
  return QSize(layout()->totalMinimumSize().width(), kPaymentRowHeight);
}

// Asks the layout how tall the row is once the detail wraps at this width, but never goes below
// the floor: 60 stays 60, 38 becomes 44.
int PaymentRow::heightForWidth(int width) const {
  return qMax(kPaymentRowHeight, layout()->totalHeightForWidth(width));
}

void PaymentRow::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel, so a 1 wide outline covers whole pixels and stays sharp.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(selected_ ? brandSoft : white);
  p.setPen(QPen(selected_ ? brand : divider, selected_ ? 1.5 : 1));
  p.drawRoundedRect(r, 10, 10);
  // A selected row keeps its own ground; the hover tint would cover it.
  if (underMouse() && !selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(hover);
    p.drawRoundedRect(r, 10, 10);
  }
}

// ---- quick cash -------------------------------------------------------------

QuickCashButton::QuickCashButton(const QString& text, qint64 amount, QWidget* parent)
    : QAbstractButton(parent), amount_(amount) {
  setText(text);
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // The font is set on the widget because sizeHint() measures with it and paintEvent() draws with
  // it; if the two differed, the text might not fit.
  setFont(ZtkText::money(14, {.weight = 700}).font());
}

QSize QuickCashButton::sizeHint() const {
  // Rounded up, with 12 free at each side: a text 61.3 wide gives 62 + 24 = 86.
  return QSize(qCeil(QFontMetricsF(font(), this).horizontalAdvance(text())) + 24, 44);
}

void QuickCashButton::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(white);
  p.setPen(QPen(line, 1));
  p.drawRoundedRect(r, 10, 10);
  if (isEnabled() && (underMouse() || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, isDown() ? 0.08 : 0.04));
    p.drawRoundedRect(r, 10, 10);
  }
  p.setFont(font());
  p.setPen(isEnabled() ? ink : faint);
  ZtkText::draw(p, rect(), Qt::AlignCenter, text());
}

// ---- complete button --------------------------------------------------------

CompleteButton::CompleteButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(56);
  cap_ = new KeyCap(QStringLiteral("Enter"), true, this);
  cap_->setAttribute(Qt::WA_TransparentForMouseEvents);
  cap_->hide();
  // The timer only moves the phase on and repaints. set() runs it while busy and stops it
  // afterwards, so an idle button is not repainted for nothing.
  spin_ = new QTimer(this);
  spin_->setInterval(16);
  connect(spin_, &QTimer::timeout, this, [this] {
    phase_ = (phase_ + 1) % 1000;
    update();
  });
}

void CompleteButton::set(const QString& text, const QString& icon, bool active, bool busy,
                         bool showKey) {
  setText(text);
  setAccessibleName(text);
  icon_ = icon;
  showKey_ = showKey;
  setEnabled(active);
  // Only a change touches the timer; starting it again on each call while busy would begin its
  // interval anew and could hold the circle up.
  if (busy != busy_) {
    busy_ = busy;
    if (busy)
      spin_->start();
    else
      spin_->stop();
  }
  // Must follow the lines above: showsKey() reads the enabled state, showKey_ and busy_, and the
  // cap's place depends on the text and the icon.
  placeCap();
  update();
}

// Works out the places for placeCap() and paintEvent() alike, so the cap widget lines up with the
// painted text. A label that is too long is elided to leave 16 at each side. At 400 wide with an
// icon, a text of 120 and a cap of 48: iconW is 32, capW 60, iconX 94, textX 126 and capX 258,
// which leaves 94 at the right too. Within this class the name hides QWidget::geometry().
CompleteButton::Geometry CompleteButton::geometry() const {
  Geometry g;
  const QFont font = ZtkText::font(17, 700);
  const qreal iconW = icon_.isEmpty() ? 0 : 22 + 10;
  const qreal capW = showsKey() ? 12 + cap_->sizeHint().width() : 0;
  // Measured on the device painted on, so the group stays centred.
  const QFontMetricsF fm(font, this);
  g.label = fm.elidedText(text(), Qt::ElideRight, width() - 32 - iconW - capW);
  const qreal textW = fm.horizontalAdvance(g.label);
  // Icon, text and key cap centred as one group.
  g.iconX = (width() - iconW - textW - capW) / 2;
  g.textX = g.iconX + iconW;
  g.textW = textW;
  g.capX = g.textX + textW + 12;
  return g;
}

void CompleteButton::placeCap() {
  const bool key = showsKey();
  cap_->setVisible(key);
  if (!key) return;
  const QSize s = cap_->sizeHint();
  cap_->setGeometry(QRect(QPoint(qRound(geometry().capX), (height() - s.height()) / 2), s));
}

// The centred group moves with the width, and the cap must move with it.
void CompleteButton::resizeEvent(QResizeEvent*) {
  placeCap();
}

void CompleteButton::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect());
  // A busy button keeps the brand ground even when disabled, as the circle on it is white.
  const bool lit = isEnabled() || busy_;
  p.setPen(Qt::NoPen);
  p.setBrush(lit ? brand : surfaceHigh);
  p.drawRoundedRect(r, 14, 14);
  if (isEnabled() && (underMouse() || isDown())) {
    p.setBrush(withOpacity(white, isDown() ? 0.16 : 0.08));
    p.drawRoundedRect(r, 14, 14);
  }
  // The circle stands in for the icon and the text. The cap is hidden by now, because showsKey()
  // is false while busy.
  if (busy_) {
    ZtkSpinner::paintArc(p, QRectF(width() / 2.0 - 13, height() / 2.0 - 13, 26, 26), white, 3,
                         phase_);
    return;
  }
  const QColor fg = lit ? white : faint;
  const Geometry g = geometry();
  if (!icon_.isEmpty()) ZtkIcons::paint(p, QRectF(g.iconX, 0, 22, height()), icon_, 22, fg);
  p.setFont(ZtkText::font(17, 700));
  p.setPen(fg);
  // The rectangle is 24 wider than the measured text and does not clip, so rounding cannot cut the
  // last letter.
  ZtkText::draw(p, QRectF(g.textX, 0, g.textW + 24, height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, g.label);
}

// ---- dashes -----------------------------------------------------------------

Dashes::Dashes(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Dashes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The step of 7 is one dash and its gap: a width of 100 gives 14 dashes, the last from x = 91 to
  // 94.
  for (int i = 0; i < dashCount(); ++i) p.fillRect(QRect(i * 7, 0, 4, 1), ZtkColors::line);
}
