/*
 * Lays out a sale as a panel: the customer, a table of the order lines, the totals and the note.
 * The constructor builds all of it from the data it is given and shows the amounts as they come,
 * without adding them up or checking them. The table sits in a scroll area with two modes: it
 * either scrolls within the space left over, or is fixed at the full height of its lines.
 * setLinesScroll() picks the mode and fitLines() applies the height, again after each resize in
 * the full-height mode because names wrap differently at another width.
 */
#include "screens/tender_screen/sale_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "icons/icons.h"
#include "screens/tender_screen/tender_parts.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "util/money.h"

namespace {
// The heads and every line are separate layouts, so their columns line up only because they share
// these widths and a spacing of 6. Together they take 56 + 30 + 66 plus three gaps, 170 px; in a
// panel 400 px wide, with 40 px of margins, the name gets the remaining 190.
constexpr int kUnitWidth = 56;
constexpr int kQtyWidth = 30;
constexpr int kTotalWidth = 66;

QLabel* cell(const QString& text, const TextStyle& style, int width) {
  QLabel* l = ZtkText::label(text, style);
  l->setFixedWidth(width);
  // Aligned to the top so that a figure stays level with the first line of a name that wraps.
  l->setAlignment(Qt::AlignRight | Qt::AlignTop);
  return l;
}

// A label and an amount across the panel.
QWidget* amountLine(const QString& label, const QString& value, const TextStyle& labelStyle,
                    const TextStyle& valueStyle, const char* name) {
  // The row carries the given object name while the amount inside is called "value" in every row,
  // so a lookup of an amount has to start from its row.
  auto* w = new QWidget;
  w->setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(ZtkText::label(label, labelStyle));
  row->addStretch(1);
  QLabel* v = ZtkText::label(value, valueStyle);
  v->setObjectName(QStringLiteral("value"));
  row->addWidget(v);
  return w;
}
}  // namespace

// ---- the panel --------------------------------------------------------------

SaleSummaryPanel::SaleSummaryPanel(const SaleSummaryData& data, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("saleSummary"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(0);

  // The customer.
  auto* customer = new QWidget;
  customer->setObjectName(QStringLiteral("summaryCustomer"));
  customer->setAutoFillBackground(true);
  // The fill uses the Window colour of the widget's own palette, so a changed copy has to be set
  // back for the tint to show.
  QPalette pal = customer->palette();
  pal.setColor(QPalette::Window, ZtkColors::surfaceLow);
  customer->setPalette(pal);
  auto* customerRow = new QHBoxLayout(customer);
  customerRow->setContentsMargins(12, 10, 12, 10);
  customerRow->setSpacing(12);
  // Decides the icon colours and the name text only. The phone is tested separately, so a walk-in
  // customer with a phone number still shows it.
  const bool named = !data.customerName.isEmpty();
  customerRow->addWidget(
      ZtkIcons::tile(QStringLiteral("users"), 38, 20,
                     {.background = named ? ZtkColors::brandSoft : ZtkColors::surfaceHigh,
                      .color = named ? ZtkColors::brand : ZtkColors::muted}),
      0, Qt::AlignVCenter);
  auto* who = new QVBoxLayout;
  who->setSpacing(1);
  QLabel* name = ZtkText::label(named ? data.customerName : QStringLiteral("Walk-in customer"),
                                {.size = 14.5, .weight = 700});
  name->setObjectName(QStringLiteral("summaryCustomerName"));
  name->setWordWrap(true);
  QLabel* phone = ZtkText::label(
      data.customerPhone.isEmpty() ? QStringLiteral("No phone on this sale") : data.customerPhone,
      {.size = 12.5, .color = ZtkColors::muted});
  phone->setObjectName(QStringLiteral("summaryCustomerPhone"));
  who->addWidget(name);
  who->addWidget(phone);
  customerRow->addLayout(who, 1);
  column->addWidget(customer);
  column->addSpacing(18);

  // Heading and the column heads.
  auto* heading = new QHBoxLayout;
  heading->addWidget(ZtkText::label(QStringLiteral("SALE SUMMARY"),
                                    {.size = 12, .weight = 800, .letterSpacing = 1}));
  heading->addStretch(1);
  // The number comes from `itemCount`, not from the rows built below; 0 reads "0 items" and 1
  // reads "1 item".
  QLabel* count = ZtkText::label(
      QStringLiteral("%1 %2").arg(data.itemCount).arg(data.itemCount == 1 ? "item" : "items"),
      {.size = 12.5, .color = ZtkColors::muted});
  count->setObjectName(QStringLiteral("summaryCount"));
  heading->addWidget(count);
  column->addLayout(heading);
  column->addSpacing(10);
  column->addWidget(new Dashes);
  column->addSpacing(10);
  const TextStyle head{.size = 11, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.6};
  auto* heads = new QHBoxLayout;
  heads->setSpacing(6);
  heads->addWidget(ZtkText::label(QStringLiteral("NAME"), head), 1);
  heads->addWidget(cell(QStringLiteral("UNIT"), head, kUnitWidth));
  heads->addWidget(cell(QStringLiteral("QTY"), head, kQtyWidth));
  heads->addWidget(cell(QStringLiteral("TOTAL"), head, kTotalWidth));
  column->addLayout(heads);
  column->addSpacing(6);

  // The lines.
  linesHost_ = new QWidget;
  linesHost_->setObjectName(QStringLiteral("summaryLines"));
  auto* rows = new QVBoxLayout(linesHost_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  const TextStyle figures = ZtkText::money(13, {.weight = 600});
  for (const CartLine& line : data.items) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(2);
    auto* label = new ClampedText(line.label(), ZtkText::font(13.5, 600), ZtkColors::ink, 2);
    label->setObjectName(QStringLiteral("summaryLineName"));
    // A long product name gives way before the shade, which tells lines apart.
    if (line.shade) label->setKeptEnd(line.label().mid(line.product.name.size()));
    // The kept end relies on label() starting with the product name: for a name of 10 characters,
    // mid(10) keeps everything after it.
    nameColumn->addWidget(label);
    if (line.discount > 0) {
      auto* off = new ClampedText(QStringLiteral("Discount − ") + money(line.discount),
                                  ZtkText::font(12, 600), ZtkColors::success, 1);
      off->setObjectName(QStringLiteral("summaryLineDiscount"));
      nameColumn->addWidget(off);
    }
    row->addLayout(nameColumn, 1);
    row->addWidget(cell(amount(line.unitPrice), figures, kUnitWidth));
    row->addWidget(cell(QString::number(line.qty), figures, kQtyWidth));
    row->addWidget(cell(amount(line.lineTotal()), ZtkText::money(13.5), kTotalWidth));
    rows->addLayout(row);
  }
  // Takes up spare height, so a few lines stay at the top at their own spacing instead of
  // spreading over the area.
  rows->addStretch(1);
  lines_ = new QScrollArea;
  lines_->setObjectName(QStringLiteral("summaryScroll"));
  lines_->setFrameShape(QFrame::NoFrame);
  // The host follows the width of the viewport, so names wrap to fit; the horizontal bar is off
  // and could not reveal anything wider.
  lines_->setWidgetResizable(true);
  lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport lies between the panel and the lines, so its own fill would also cover the
  // panel's background.
  lines_->viewport()->setAutoFillBackground(false);
  lines_->setWidget(linesHost_);
  // The panel's white shows through (setWidget fills the widget).
  linesHost_->setAutoFillBackground(false);
  // The only stretching item in the column: extra panel height goes to the lines, while the
  // customer and totals keep theirs.
  column->addWidget(lines_, 1);
  column->addSpacing(10);

  // The totals and the note.
  column->addWidget(new Dashes);
  column->addSpacing(10);
  const TextStyle plain{.size = 13.5, .color = ZtkColors::inkSoft};
  column->addWidget(amountLine(QStringLiteral("Subtotal"), money(data.subtotal), plain,
                               ZtkText::money(14, {.weight = 600}), "summarySubtotal"));
  if (data.discount > 0) {
    column->addSpacing(6);
    column->addWidget(amountLine(
        QStringLiteral("Sale discount"), QStringLiteral("− ") + money(data.discount), plain,
        ZtkText::money(14, {.color = ZtkColors::success, .weight = 600}), "summaryDiscount"));
  }
  column->addSpacing(10);
  column->addWidget(new Dashes);
  column->addSpacing(10);
  column->addWidget(amountLine(QStringLiteral("GRAND TOTAL"), money(data.total),
                               {.size = 14, .weight = 800, .letterSpacing = 0.6},
                               ZtkText::money(22), "summaryTotal"));
  // A note of nothing but spaces counts as empty and adds neither text nor gap.
  const QString note = data.note.trimmed();
  if (!note.isEmpty()) {
    column->addSpacing(12);
    auto* text =
        new ClampedText(QStringLiteral("Note: ") + note, ZtkText::font(12.5), ZtkColors::muted, 3);
    text->setObjectName(QStringLiteral("summaryNote"));
    column->addWidget(text);
  }
  // Comes last because it works on both the scroll area and the host of the lines.
  setLinesScroll(true);
}

void SaleSummaryPanel::setLinesScroll(bool on) {
  // Stored before fitLines() runs, which reads it, as resizeEvent() does later.
  scroll_ = on;
  lines_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  fitLines();
}

void SaleSummaryPanel::fitLines() {
  if (scroll_) {
    // setFixedHeight() below sets the minimum and the maximum alike, so both are released here;
    // otherwise the area would keep its old height after a switch back to scrolling.
    lines_->setMinimumHeight(60);
    lines_->setMaximumHeight(QWIDGETSIZE_MAX);
    return;
  }
  // As tall as the lines at the width they have.
  QLayout* rows = linesHost_->layout();
  // The 40 is the column's left and right margin of 20 each and has to change with them: a panel
  // 400 px wide leaves 360. The lower bound of 1 covers a panel that is still narrower than its
  // margins.
  const int w = qMax(1, width() - 40);
  // Wrapping names make the height depend on the width, and the plain size hint would not account
  // for that; it serves only when nothing in the rows wraps.
  const int h = rows->hasHeightForWidth() ? rows->heightForWidth(w) : rows->sizeHint().height();
  lines_->setFixedHeight(h);
}

void SaleSummaryPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The new height depends on the width alone, so a further resize caused by setting it gives the
  // same result and the layout settles. In scroll mode the limits are constants and need no
  // update.
  if (!scroll_) fitLines();
}

void SaleSummaryPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ZtkColors::divider, 1));
  p.setBrush(ZtkColors::white);
  // A 1 px pen is centred on the outline, so the half-pixel inset keeps the whole border inside
  // the widget: at a width of 300 the outline runs from 0.5 to 299.5 and the stroke covers 0 to
  // 300.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}
