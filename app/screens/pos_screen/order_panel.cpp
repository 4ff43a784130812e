/*
 * Draws the register's order and turns clicks on it into signals, leaving the order itself
 * unchanged. The constructor builds the header, the scrolling rows, the empty hint, the totals and
 * the keypad once; show() then fills them from an order and a view, adding or dropping rows at the
 * end to match the lines. Row height and row painting both come from OrderRow::layoutFor(), so
 * what a row measures and what it draws agree as long as both walk the same lines in the same
 * order. scrollToSelected() belongs after show(), since it works from the rows that show() left
 * behind.
 */
#include "screens/pos_screen/order_panel.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "screens/pos_screen/hint_chip.h"
#include "screens/pos_screen/product_look.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/elided_label.h"
#include "ui/empty_state.h"
#include "ui/key_cap.h"
#include "ui/status_pill.h"
#include "util/money.h"

namespace {
constexpr int kScrollMs = 180;
constexpr int kRowPad = 16;
constexpr int kSwatch = 12;
constexpr int kStepButton = 26;

// A piece of a line of text drawn in its own font and colour.
struct Run {
  QString text;
  QFont font;
  QColor color;
};

// Draws the runs from left to right on one line. `at` is a copy that serves as the pen position,
// so the caller's point is not moved.
void drawRuns(QPainter& p, const QList<Run>& runs, QPointF at, qreal height) {
  for (const Run& r : runs) {
    p.setFont(r.font);
    p.setPen(r.color);
    // Measured on the device painted on, so the pieces join up exactly.
    const qreal w = p.fontMetrics().horizontalAdvance(r.text);
    // The extra pixel and TextDontClip leave room for a glyph that reaches past its advance. The
    // pen still moves by `w` alone, so no gap opens between runs.
    ZtkText::draw(p, QRectF(at.x(), at.y(), w + 1, height),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, r.text);
    at.rx() += w;
  }
}

// The plain text of a line for texts(). The runs carry their own spaces, as in " × ", so nothing
// is put between them.
QString joined(const QList<Run>& runs) {
  QString s;
  for (const Run& r : runs) s += r.text;
  return s;
}

// The small square minus and plus buttons of the selected row.
class StepButton : public QAbstractButton {
 public:
  // Built without a parent; OrderRow adopts the button straight afterwards and also places it, as
  // no layout manages it.
  StepButton(const QString& icon, const QString& tooltip) : icon_(icon) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(kStepButton, kStepButton);
    setCursor(Qt::PointingHandCursor);
    // A click must not pull the keyboard focus away from whatever holds it.
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint when the pointer enters or leaves; paintEvent() reads underMouse() and
    // would otherwise show a stale hover state.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px outline falls on whole pixels and is not cut at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(isDown() ? ZtkColors::surfaceHigh : ZtkColors::white);
    p.setPen(QPen(ZtkColors::line, 1));
    p.drawRoundedRect(r, 7, 7);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(ZtkColors::hover);
      p.drawRoundedRect(r, 7, 7);
    }
    ZtkIcons::paint(p, rect(), icon_, 16, ZtkColors::ink);
  }

 private:
  QString icon_;
};

// A tappable piece of the totals block.
class TapLabel : public QAbstractButton {
 public:
  // Wraps any widget in a button. The layout makes `content` a child of this button, which then
  // owns it.
  explicit TapLabel(QWidget* content) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(content);
    // The press has to land on the button and not on the widget inside it, so that clicked() comes
    // from here.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  // QAbstractButton leaves paintEvent() pure virtual, so a body is required. It is empty because
  // the content paints itself.
  void paintEvent(QPaintEvent*) override {}
};
}  // namespace

// The "Payment" key: brand fill, label, forward arrow and the F12 key cap.
class PaymentButton : public QAbstractButton {
 public:
  PaymentButton() {
    setObjectName(QStringLiteral("paymentButton"));
    setText(QStringLiteral("Payment"));
    setAccessibleName(QStringLiteral("Payment"));
    setToolTip(QStringLiteral("Payment (F12)"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    cap_ = new KeyCap(QStringLiteral("F12"), true, this);
    // The key cap lies on top of the button; letting the mouse through keeps that area clickable.
    cap_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return {120, 100}; }
  QSize minimumSizeHint() const override { return {96, 60}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize s = cap_->sizeHint();
    // Centred across, with its top 16 px below the middle, which is just under the arrow that
    // paintEvent() draws.
    cap_->setGeometry(QRect(QPoint((width() - s.width()) / 2, height() / 2 + 16), s));
  }
  // The key cap is a child widget with its own painting, so it is hidden while the button is
  // disabled instead of being greyed. The base class must still get the event, as it handles the
  // repaint for the new state.
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) cap_->setVisible(isEnabled());
    QAbstractButton::changeEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? ZtkColors::brand : ZtkColors::surfaceHigh);
    p.drawRoundedRect(r, 12, 12);
    if (isEnabled() && (underMouse() || isDown())) {
      p.setBrush(ZtkColors::withOpacity(ZtkColors::white, isDown() ? 0.16 : 0.08));
      p.drawRoundedRect(r, 12, 12);
    }
    const QColor fg = isEnabled() ? ZtkColors::white : ZtkColors::faint;
    const QFont font = ZtkText::font(15, 700);
    p.setFont(font);
    p.setPen(fg);
    // Label, arrow and key cap are stacked around the middle. At a height of 100 the label takes
    // 24 to 46, the arrow 48 to 64, and the cap starts at 66; moving one means moving the others,
    // including the offset in resizeEvent().
    const qreal mid = height() / 2.0;
    ZtkText::draw(p, QRectF(0, mid - 26, width(), 22), Qt::AlignCenter, text());
    ZtkIcons::paint(p, QRectF(width() / 2.0 - 10, mid - 2, 20, 16), QStringLiteral("forward"), 18,
                    fg);
  }

 private:
  KeyCap* cap_;
};

// ---- pad key ----------------------------------------------------------------

PadKey::PadKey(const Face& face, QWidget* parent) : QAbstractButton(parent), face_(face) {
  setText(face.label);
  setToolTip(face.tooltip);
  // A key with only an icon has no label to be read out, so the tooltip names it. Digits and mode
  // keys have no tooltip and fall back to their label.
  setAccessibleName(face.tooltip.isEmpty() ? face.label : face.tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A held backspace keeps deleting, as on a keyboard.
  setAutoRepeat(face.icon == QLatin1String("back"));
}

// show() calls this for the mode keys at every refresh, so an unchanged state returns before
// asking for a repaint.
void PadKey::setActive(bool on) {
  if (active_ == on) return;
  active_ = on;
  update();
}

void PadKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = face_.isMode ? ZtkColors::surfaceHigh : ZtkColors::white;
  QColor fg = face_.danger ? ZtkColors::danger : ZtkColors::ink;
  // The active look overrides both the mode fill and the danger colour, so it has to come after
  // them.
  if (active_) {
    fill = ZtkColors::ink;
    fg = ZtkColors::white;
  }
  p.setBrush(fill);
  // Filled keys go without an outline; the white ones need it to stand out from the white panel.
  p.setPen(active_ || face_.isMode ? QPen(Qt::NoPen) : QPen(ZtkColors::line, 1));
  p.drawRoundedRect(r, 10, 10);
  if (isDown() || underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(active_ ? ZtkColors::withOpacity(ZtkColors::white, 0.12)
                       : ZtkColors::withOpacity(ZtkColors::ink, isDown() ? 0.10 : 0.05));
    p.drawRoundedRect(r, 10, 10);
  }
  // A face is drawn in one of three ways: icon above label (Customer), icon alone (remove,
  // backspace), or text alone (digits and modes). The first two return early.
  if (!face_.icon.isEmpty() && !face_.label.isEmpty()) {
    // Icon over a small label.
    const QFont font = ZtkText::font(12.5, 700);
    const qreal lineHeight = QFontMetricsF(font).height();
    // Centres the block of a 20 px icon, a 4 px gap and one line of text. In a key 48 px high with
    // a 16 px line, `top` is 4 and the label starts at 28.
    const qreal top = (height() - 20 - 4 - lineHeight) / 2;
    ZtkIcons::paint(p, QRectF(0, top, width(), 20), face_.icon, 20, fg);
    p.setPen(fg);
    p.setFont(font);
    ZtkText::draw(p, QRectF(2, top + 24, width() - 4, lineHeight), Qt::AlignCenter,
                  QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width() - 4));
    return;
  }
  if (!face_.icon.isEmpty()) {
    ZtkIcons::paint(p, rect(), face_.icon, 20, fg);
    return;
  }
  p.setPen(fg);
  p.setFont(face_.isMode ? ZtkText::font(13.5, 700) : ZtkText::money(19, {.weight = 600}).font());
  ZtkText::draw(p, rect(), Qt::AlignCenter, text());
}

// ---- order row --------------------------------------------------------------

struct OrderRow::Layout {
  QStringList label;
  QList<Run> detail;
  QList<Run> discount;  // empty: no discount line
  QString stock;        // empty: no stock warning
  // Heights of one label line and of one line below it; `height` is summed from these and
  // paintEvent() steps down by them.
  qreal labelLine = 0;
  qreal smallLine = 0;
  // Left edge and width shared by the text lines; the edge moves right when the line has a shade
  // swatch.
  qreal textX = 0;
  qreal textWidth = 0;
  int height = kMinHeight;
};

OrderRow::OrderRow(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A wrapped label makes the height depend on the width, so the parent layout has to ask
  // heightForWidth() and not rely on the size hint alone.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  minus_ = new StepButton(QStringLiteral("minus"), QStringLiteral("Decrease"));
  minus_->setParent(this);
  minus_->setObjectName(QStringLiteral("rowDecrease"));
  plus_ = new StepButton(QStringLiteral("plus"), QStringLiteral("Increase"));
  plus_->setParent(this);
  plus_->setObjectName(QStringLiteral("rowIncrease"));
  // The row reports the wish to change and leaves its own quantity alone; a new figure appears
  // when set() is called with the changed line.
  connect(minus_, &QAbstractButton::clicked, this, [this] { Q_EMIT qtyChangeAsked(-1); });
  connect(plus_, &QAbstractButton::clicked, this, [this] { Q_EMIT qtyChangeAsked(+1); });
}

void OrderRow::set(const CartLine& line, bool selected, PadMode mode) {
  // Compared before the fields are overwritten. The mode counts too: switching to Disc adds a
  // discount line to a selected row that has none, which can make it taller.
  const bool sizeMayChange = !(line == line_) || selected != selected_ || mode != mode_;
  line_ = line;
  selected_ = selected;
  mode_ = mode;
  minus_->setVisible(selected);
  plus_->setVisible(selected);
  setAccessibleName(line.label());
  if (sizeMayChange) {
    // The cached layouts are keyed by width alone, so they must go whenever the line, the
    // selection or the mode changes; otherwise the row would keep its old text and height.
    layouts_.clear();
    updateGeometry();
    update();
  }
}

// Returns the layout for this width from the cache, or builds and keeps it. The reference holds
// until set() clears the cache or newer widths push the entry out, so use it at once and do not
// store it.
const OrderRow::Layout& OrderRow::layoutFor(int width) const {
  for (const auto& [w, kept] : layouts_)
    if (w == width) return *kept;
  // Four widths at most. The entry added first is dropped, even if it was read recently, because a
  // hit does not move it.
  if (layouts_.size() >= 4) layouts_.removeFirst();
  layouts_.append({width, std::make_shared<Layout>()});
  Layout& l = *layouts_.last().second;
  const QFont labelFont = ZtkText::font(14, 600);
  const QFont small = ZtkText::font(12.5, 500);
  const QFont smallBold = ZtkText::font(12.5, 800);
  l.labelLine = QFontMetricsF(labelFont).height();
  l.smallLine = QFontMetricsF(small).height() + 2;
  const qreal right = 104;  // the line total and the step buttons
  // In a row 400 px wide with a shade, the text starts at 16 + 12 + 8 = 36 and is 400 - 36 - 104 -
  // 16 = 244 wide. Without a shade it starts at 16 and has 264.
  l.textX = kRowPad + (line_.shade ? kSwatch + 8 : 0);
  // The floor of 40 keeps the wrapping width positive in a very narrow row: at 150 px with a shade
  // the sum would be -6.
  l.textWidth = std::max<qreal>(40, width - l.textX - right - kRowPad);
  l.label = ProductLook::wrapLines(line_.label(), labelFont, l.textWidth, 2, this);

  // At most one of the three is true, and none in an unselected row. It marks the figure the
  // keypad edits, in bold and in the brand colour.
  const bool editQty = selected_ && mode_ == PadMode::qty;
  const bool editPrice = selected_ && mode_ == PadMode::price;
  const bool editDisc = selected_ && mode_ == PadMode::disc;
  l.detail.append(
      {QString::number(line_.qty), smallBold, editQty ? ZtkColors::brand : ZtkColors::inkSoft});
  l.detail.append({QStringLiteral(" × "), small, ZtkColors::muted});
  l.detail.append({money(line_.unitPrice), editPrice ? smallBold : small,
                   editPrice ? ZtkColors::brand : ZtkColors::muted});
  // The list price is shown beside the unit price when the two differ, so a changed price stays
  // visible in the order.
  const qint64 list = SaleOrder::listPrice(line_);
  if (line_.unitPrice != list)
    l.detail.append({QStringLiteral("  (was %1)").arg(money(list)), small, ZtkColors::warning});
  // While the discount is being edited its line is shown even at zero, so there is a figure on
  // screen to type into.
  if (line_.discount > 0 || editDisc)
    l.discount.append({QStringLiteral("Discount - ") + money(line_.discount),
                       editDisc ? smallBold : small,
                       editDisc ? ZtkColors::brand : ZtkColors::success});
  // Reading available() here relies on exceedsStock() being true only when a stock figure is
  // known.
  if (line_.exceedsStock()) l.stock = QStringLiteral("Only %1 in stock").arg(*line_.available());

  qreal y = 10 + l.label.size() * l.labelLine + 2 + l.smallLine;
  if (!l.discount.isEmpty()) y += l.smallLine;
  if (!l.stock.isEmpty()) y += l.smallLine;
  // Rounded up, since cutting off a fraction could clip the last line.
  l.height = std::max(kMinHeight, int(std::ceil(y + 10)));
  return l;
}

int OrderRow::heightForWidth(int width) const {
  return layoutFor(width).height;
}

QSize OrderRow::sizeHint() const {
  // Before the first layout the row has no width, so 400 stands in; resizeEvent() asks again once
  // the real width is known.
  const int w = width() > 0 ? width() : 400;
  return {w, heightForWidth(w)};
}

// Reads the same layout as the painting. The wrapped label is joined back with spaces, optional
// lines appear only when drawn, and the line total comes last.
QStringList OrderRow::texts() const {
  const Layout& l = layoutFor(width() > 0 ? width() : 400);
  QStringList out{l.label.join(QLatin1Char(' ')), joined(l.detail)};
  if (!l.discount.isEmpty()) out << joined(l.discount);
  if (!l.stock.isEmpty()) out << l.stock;
  out << money(line_.lineTotal());
  return out;
}

void OrderRow::resizeEvent(QResizeEvent* e) {
  // A new row is measured before it has a width: once it has one, its
  // height is asked for again, so a label that wraps or a stock warning is
  // not cut off.
  if (e->oldSize().width() != width()) updateGeometry();
  // At a width of 400 the plus button sits at x = 358 and the minus at 326, clear of the text that
  // ends at 280. From y = 36 they reach down to 62, which fits the least height of 64.
  const int x = width() - kRowPad - kStepButton;
  plus_->move(x, 36);
  minus_->move(x - kStepButton - 6, 36);
}

// A press that is dragged off the row and released elsewhere does not count as a tap.
void OrderRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT tapped();
}

void OrderRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Layout& l = layoutFor(width());
  if (selected_) {
    p.fillRect(rect(), ZtkColors::brandSoft);
    p.fillRect(QRect(0, 0, 3, height()), ZtkColors::brand);
  } else if (underMouse()) {
    p.fillRect(rect(), ZtkColors::hover);
  }
  // Drawn after the background fills, so the divider also shows on a selected or hovered row.
  p.fillRect(QRect(0, height() - 1, width(), 1), ZtkColors::divider);

  // From here `y` must advance exactly as the height sum in layoutFor() does, or the last lines
  // fall outside the row.
  qreal y = 10;
  if (line_.shade) {
    p.setPen(QPen(ZtkColors::withOpacity(ZtkColors::ink, 0.15), 1));
    p.setBrush(ProductLook::colour(line_.shade->hex));
    p.drawEllipse(QRectF(kRowPad, y + (l.labelLine - kSwatch) / 2, kSwatch, kSwatch));
  }
  // Must stay the same font as `labelFont` in layoutFor(), because the line breaks were measured
  // with it.
  p.setFont(ZtkText::font(14, 600));
  p.setPen(ZtkColors::ink);
  for (const QString& text : l.label) {
    ZtkText::draw(p, QRectF(l.textX, y, l.textWidth, l.labelLine),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
    y += l.labelLine;
  }
  y += 2;
  drawRuns(p, l.detail, {l.textX, y}, l.smallLine);
  y += l.smallLine;
  if (!l.discount.isEmpty()) {
    drawRuns(p, l.discount, {l.textX, y}, l.smallLine);
    y += l.smallLine;
  }
  if (!l.stock.isEmpty()) {
    p.setFont(ZtkText::font(12.5, 600));
    p.setPen(ZtkColors::warning);
    ZtkText::draw(p, QRectF(l.textX, y, l.textWidth, l.smallLine), Qt::AlignLeft | Qt::AlignVCenter,
                  l.stock);
  }

  const QFont totalFont = ZtkText::money(14.5).font();
  p.setFont(totalFont);
  p.setPen(ZtkColors::ink);
  // Placed on the first label line from the top of the row, independent of `y`, which leaves the
  // space below it for the step buttons.
  ZtkText::draw(p, QRectF(0, 10, width() - kRowPad, l.labelLine), Qt::AlignRight | Qt::AlignVCenter,
                money(line_.lineTotal()));
}

// ---- panel ------------------------------------------------------------------

OrderPanel::OrderPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("orderPanel"));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, ZtkColors::white);
  setPalette(white);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("orderRows"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // Keeps the host as wide as the viewport, so long labels wrap to the visible width; there is no
  // horizontal scroll bar to reach anything wider.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  rowsHost_ = new QWidget;
  rowsHost_->setAutoFillBackground(false);
  rowsColumn_ = new QVBoxLayout(rowsHost_);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(0);
  // The stretch stays last, as show() inserts rows ahead of it. It takes up the spare height, so a
  // short order sits at the top.
  rowsColumn_->addStretch(1);
  scroll_->setWidget(rowsHost_);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  auto* hints = new QWidget;
  auto* hintGrid = new QGridLayout(hints);
  hintGrid->setContentsMargins(0, 0, 0, 0);
  hintGrid->setHorizontalSpacing(18);
  hintGrid->setVerticalSpacing(8);
  hintGrid->addWidget(new HintChip(QStringLiteral("F2"), QStringLiteral("Search")), 0, 0);
  hintGrid->addWidget(new HintChip(QStringLiteral("F4"), QStringLiteral("Customer")), 0, 1);
  hintGrid->addWidget(new HintChip(QStringLiteral("F9"), QStringLiteral("Held sales")), 1, 0);
  hintGrid->addWidget(new HintChip(QStringLiteral("F12"), QStringLiteral("Payment")), 1, 1);
  empty_ = new EmptyState(QStringLiteral("scan"), QStringLiteral("Scan or tap a product to start"),
                          QString(), hints);
  empty_->setObjectName(QStringLiteral("emptyOrder"));
  // The hint has the same stretch as the scroll area. show() makes one of the two visible at a
  // time, and that one fills the space between header and totals.
  column->addWidget(empty_, 1);

  column->addWidget(buildTotals());
  column->addWidget(buildKeypad());

  scrollAnimation_.setDuration(kScrollMs);
  scrollAnimation_.setEasingCurve(QEasingCurve::OutCubic);
  // The animation runs over plain scroll bar values; each step it produces is passed on to the
  // bar.
  connect(&scrollAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });
}

QWidget* OrderPanel::buildHeader() {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("orderHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(18, 14, 10, 12);
  row->setSpacing(8);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = ZtkText::label(QStringLiteral("Current order"),
                          ZtkText::style(ZtkText::Role::titleMedium).withSize(17).withWeight(700));
  title_->setObjectName(QStringLiteral("orderTitle"));
  subtitle_ = new ElidedLabel;
  subtitle_->setObjectName(QStringLiteral("orderSubtitle"));
  ZtkText::apply(subtitle_, {.size = 12.5, .weight = 500, .color = ZtkColors::muted});
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  row->addLayout(titles, 1);
  actions_ = ZtkButton::icon(QStringLiteral("more"), QStringLiteral("Order actions"), 22);
  actions_->setObjectName(QStringLiteral("orderActions"));
  // Reachable with the Tab key, while a mouse click leaves the focus where it was.
  actions_->setFocusPolicy(Qt::TabFocus);
  connect(actions_, &QAbstractButton::clicked, this, &OrderPanel::actionsAsked);
  row->addWidget(actions_, 0, Qt::AlignVCenter);
  return header;
}

// Builds the block with its labels still empty; show() fills them and decides which of the
// discount, offline and approval parts are visible.
QWidget* OrderPanel::buildTotals() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("orderTotals"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 10, 18, 10);
  column->setSpacing(6);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* who = new QWidget;
  auto* whoRow = new QHBoxLayout(who);
  whoRow->setContentsMargins(0, 0, 0, 0);
  whoRow->setSpacing(6);
  customerIcon_ = ZtkIcons::icon(QStringLiteral("users"), 16, {ZtkColors::muted});
  customer_ = ZtkText::label(QString(), {.size = 13, .weight = 600});
  customer_->setObjectName(QStringLiteral("orderCustomer"));
  whoRow->addWidget(customerIcon_);
  whoRow->addWidget(customer_);
  auto* whoTap = new TapLabel(who);
  whoTap->setObjectName(QStringLiteral("customerTap"));
  // The same signal as the keypad's Customer key, so both lead to one place.
  connect(whoTap, &QAbstractButton::clicked, this, &OrderPanel::customerAsked);
  top->addWidget(whoTap, 0, Qt::AlignLeft);
  top->addStretch(1);
  discountsText_ =
      ZtkText::label(QString(), {.size = 13, .weight = 700, .color = ZtkColors::success});
  discountsText_->setObjectName(QStringLiteral("orderDiscounts"));
  discounts_ = new TapLabel(discountsText_);
  discounts_->setObjectName(QStringLiteral("discountTap"));
  discounts_->setToolTip(QStringLiteral("Discount whole sale (F6)"));
  connect(discounts_, &QAbstractButton::clicked, this, &OrderPanel::discountAsked);
  top->addWidget(discounts_);
  column->addLayout(top);

  auto* totalRow = new QHBoxLayout;
  totalRow->setSpacing(8);
  totalRow->addWidget(ZtkText::label(QStringLiteral("Total"), {.size = 16, .weight = 700}), 0,
                      Qt::AlignVCenter);
  offline_ = new StatusPill(QStringLiteral("Offline"), ZtkColors::warning);
  offline_->setObjectName(QStringLiteral("totalOffline"));
  totalRow->addWidget(offline_, 0, Qt::AlignVCenter);
  totalRow->addStretch(1);
  total_ = ZtkText::label(QString(), ZtkText::money(28));
  total_->setObjectName(QStringLiteral("orderTotal"));
  totalRow->addWidget(total_, 0, Qt::AlignVCenter);
  column->addLayout(totalRow);

  approval_ = ZtkText::label(QString(), {.size = 12, .weight = 600, .color = ZtkColors::success});
  approval_->setObjectName(QStringLiteral("orderApproval"));
  approval_->setWordWrap(true);
  column->addWidget(approval_);

  // A line above the block.
  auto* framed = new QWidget;
  auto* outer = new QVBoxLayout(framed);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, ZtkColors::divider);
  line->setPalette(pal);
  outer->addWidget(line);
  outer->addWidget(box);
  return framed;
}

QWidget* OrderPanel::buildKeypad() {
  auto* pad = new QWidget;
  pad->setObjectName(QStringLiteral("keypad"));
  auto* row = new QHBoxLayout(pad);
  row->setContentsMargins(14, 4, 14, 14);
  row->setSpacing(8);

  auto* leftColumn = new QWidget;
  leftColumn->setFixedWidth(104);
  auto* left = new QVBoxLayout(leftColumn);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(8);
  auto* customer = new PadKey({.label = QStringLiteral("Customer"),
                               .icon = QStringLiteral("users"),
                               .tooltip = QStringLiteral("Customer (F4)")});
  customer->setObjectName(QStringLiteral("customerButton"));
  connect(customer, &QAbstractButton::clicked, this, &OrderPanel::customerAsked);
  left->addWidget(customer);
  payment_ = new PaymentButton;
  connect(payment_, &QAbstractButton::clicked, this, &OrderPanel::paymentAsked);
  left->addWidget(payment_, 1);
  row->addWidget(leftColumn);

  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  // Makes a digit key whose label is also its signal text and the end of its object name: "00"
  // becomes "key_00" and emits "00". The inner lambda copies the label because the reference ends
  // with this call.
  auto digit = [this, grid](const QString& label, int r, int c) {
    auto* key = new PadKey({.label = label});
    key->setObjectName(QStringLiteral("key_%1").arg(label));
    connect(key, &QAbstractButton::clicked, this, [this, label] { Q_EMIT padKeyPressed(label); });
    grid->addWidget(key, r, c);
    keys_.append(key);
  };
  auto modeKey = [this, grid](const QString& label, PadMode mode, int r) {
    auto* key = new PadKey({.label = label, .isMode = true});
    key->setObjectName(QStringLiteral("mode_%1").arg(label.toLower()));
    // show() reads this property back to find the key that matches the order's mode.
    key->setProperty("padMode", int(mode));
    // The click only asks for the mode. The key lights up when show() next runs with an order in
    // that mode.
    connect(key, &QAbstractButton::clicked, this, [this, mode] { Q_EMIT modeAsked(mode); });
    grid->addWidget(key, r, 3);
    keys_.append(key);
  };
  digit(QStringLiteral("1"), 0, 0);
  digit(QStringLiteral("2"), 0, 1);
  digit(QStringLiteral("3"), 0, 2);
  modeKey(QStringLiteral("Qty"), PadMode::qty, 0);
  digit(QStringLiteral("4"), 1, 0);
  digit(QStringLiteral("5"), 1, 1);
  digit(QStringLiteral("6"), 1, 2);
  modeKey(QStringLiteral("Disc"), PadMode::disc, 1);
  digit(QStringLiteral("7"), 2, 0);
  digit(QStringLiteral("8"), 2, 1);
  digit(QStringLiteral("9"), 2, 2);
  modeKey(QStringLiteral("Price"), PadMode::price, 2);
  auto* remove = new PadKey({.icon = QStringLiteral("minus"),
                             .tooltip = QStringLiteral("Remove line (Del)"),
                             .danger = true});
  remove->setObjectName(QStringLiteral("key_remove"));
  connect(remove, &QAbstractButton::clicked, this, &OrderPanel::removeAsked);
  grid->addWidget(remove, 3, 0);
  // Keys in `keys_` can be found through key(). The Customer key is not added, so key() returns
  // nullptr for its name.
  keys_.append(remove);
  digit(QStringLiteral("0"), 3, 1);
  digit(QStringLiteral("00"), 3, 2);
  auto* back = new PadKey({.icon = QStringLiteral("back"), .tooltip = QStringLiteral("Backspace")});
  back->setObjectName(QStringLiteral("key_back"));
  connect(back, &QAbstractButton::clicked, this,
          [this] { Q_EMIT padKeyPressed(QStringLiteral("back")); });
  grid->addWidget(back, 3, 3);
  keys_.append(back);
  for (int r = 0; r < 4; ++r) grid->setRowMinimumHeight(r, 48);
  row->addLayout(grid, 1);
  return pad;
}

QWidget* OrderPanel::actionsButton() const {
  return actions_;
}

OrderRow* OrderPanel::row(int index) const {
  return index >= 0 && index < rows_.size() ? rows_[index] : nullptr;
}

// Takes the full object name, such as "key_7", "mode_disc" or "key_back", and returns nullptr when
// none matches.
PadKey* OrderPanel::key(const QString& name) const {
  for (PadKey* k : keys_)
    if (k->objectName() == name) return k;
  return nullptr;
}

// Brings the whole panel in line with the order and may be called after any change. It hides
// QWidget::show() by name, so use setVisible() to make an OrderPanel itself visible.
void OrderPanel::show(const SaleOrder& order, const OrderPanelView& view) {
  const QList<CartLine>& lines = order.lines();
  const qint64 count = order.cartCount();
  subtitle_->setFullText(
      lines.isEmpty() ? view.branch
                      : QStringLiteral("%1 %2 · %3")
                            .arg(count)
                            .arg(count == 1 ? QStringLiteral("item") : QStringLiteral("items"))
                            .arg(view.branch));

  // Rows: one per line, kept and refilled rather than rebuilt.
  while (rows_.size() > lines.size()) {
    // Later: the row may be the one whose minus button is still emitting.
    OrderRow* gone = rows_.takeLast();
    // Deletion waits for the event loop, so the row is hidden now or it would stay on screen until
    // then.
    gone->hide();
    gone->deleteLater();
  }
  while (rows_.size() < lines.size()) {
    auto* row = new OrderRow;
    // The index fixed here stays right because rows are added and removed at the end only. When
    // the second of three lines is removed, the third row goes and the second is refilled with the
    // last line, still reporting index 1.
    const int index = int(rows_.size());
    row->setObjectName(QStringLiteral("orderRow"));
    connect(row, &OrderRow::tapped, this, [this, index] { Q_EMIT rowTapped(index); });
    connect(row, &OrderRow::qtyChangeAsked, this,
            [this, index](qint64 delta) { Q_EMIT qtyChangeAsked(index, delta); });
    // Puts the row after the existing ones and before the closing stretch.
    rowsColumn_->insertWidget(index, row);
    rows_.append(row);
  }
  const std::optional<int> selected = order.selected();
  for (int i = 0; i < lines.size(); ++i)
    rows_[i]->set(lines[i], selected && *selected == i, order.mode());
  scroll_->setVisible(!lines.isEmpty());
  empty_->setVisible(lines.isEmpty());

  const bool named = !view.customerName.isEmpty();
  customer_->setText(named ? view.customerName : QStringLiteral("Walk-in customer"));
  ZtkText::apply(customer_,
                 {.size = 13, .weight = 600, .color = named ? ZtkColors::ink : ZtkColors::muted});
  customerIcon_->setColor(named ? ZtkColors::brand : ZtkColors::muted);
  const qint64 discounts = order.totalDiscount();
  discountsText_->setText(QStringLiteral("Discounts - ") + money(discounts));
  discounts_->setVisible(discounts > 0);
  offline_->set(QStringLiteral("Offline"), view.connectionColor);
  offline_->setVisible(view.offlineNow);
  total_->setText(money(order.cartTotal()));
  approval_->setText(view.approvedBy
                         ? QStringLiteral("Price/discount approved by ") + *view.approvedBy
                         : QString());
  approval_->setVisible(view.approvedBy.has_value());

  // The keypad modes apply to a selected line, so without one no mode key is lit, whatever mode
  // the order holds.
  const bool lineSelected = order.selectedLine() != nullptr;
  for (PadKey* k : keys_)
    if (k->isMode())
      k->setActive(lineSelected && k->property("padMode").toInt() == int(order.mode()));
  // One line is enough, even with quantity 0; PosScreen::_charge() turns away an order in which no
  // line has a quantity above 0.
  payment_->setEnabled(!lines.isEmpty());
}

void OrderPanel::scrollToSelected(const SaleOrder& order) {
  const std::optional<int> selected = order.selected();
  if (!selected) return;
  // After the next frame, when the rows are on screen.
  const int index = *selected;
  // Captures the index and not the order, which may have changed or gone by then. With `this` as
  // context, the call is dropped if the panel is destroyed first.
  QTimer::singleShot(0, this, [this, index] {
    // The order may have become shorter or empty since the call was queued.
    if (index >= rows_.size() || !scroll_->isVisible()) return;
    // The row's own top, from the rows' heights at the viewport's width:
    // rows grow past their least height with long names and discounts, so
    // index x 64 would stop short of a late row; and the scroll area may not
    // have taken the new row's height yet.
    const int width = scroll_->viewport()->width();
    // One pass finds both the row's top and the full height. With heights 64, 90 and 64 and index
    // 2, `top` is 154 and `total` 218; a viewport 100 px high limits the scroll to 118, so the
    // target is 118.
    int top = 0, total = 0;
    for (int i = 0; i < rows_.size(); ++i) {
      if (i == index) top = total;
      total += rows_[i]->heightForWidth(width);
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int largest = std::max(0, total - scroll_->viewport()->height());
    // A scroll bar clamps its value to its maximum, so a range not yet updated for the new row
    // would end the scroll too early.
    if (bar->maximum() < largest) bar->setMaximum(largest);
    const int to = std::clamp(top, 0, largest);
    // Stopped before the comparison, or a scroll still running towards another row would carry on
    // past a bar that is already in the right place.
    scrollAnimation_.stop();
    if (bar->value() == to) return;
    // Starts from where the bar is now, so interrupting an earlier scroll causes no jump.
    scrollAnimation_.setStartValue(bar->value());
    scrollAnimation_.setEndValue(to);
    scrollAnimation_.start();
  });
}
