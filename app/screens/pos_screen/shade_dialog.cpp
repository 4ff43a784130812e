/*
 * Shows the shades of one product as self-painted cards and hands the tapped shade back through a
 * callback. The dialog builds its cards from the product and the offline flag when it is
 * constructed, so later stock changes do not reach an open chooser. A tap copies the card's shade
 * into `chosen_` and accepts; closing in another way rejects. Both end in `done`, which turns the
 * result into a shade or nothing and reports it once.
 */
#include "screens/pos_screen/shade_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "screens/pos_screen/product_look.h"
#include "screens/pos_screen/sale_order.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "util/money.h"

ShadeCard::ShadeCard(const Shade& shade, const QString& detail, bool available, QWidget* parent)
    : QAbstractButton(parent), shade_(shade), detail_(detail), available_(available) {
  setText(shade.name);
  setAccessibleName(shade.name);
  setEnabled(available);
  setCursor(available ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  // Reachable with Tab, but a click does not move the focus here, so the keyboard stays where the
  // dialog put it.
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(64);
}

// QAbstractButton draws nothing itself, so the whole card is painted here, back to front: fill and
// border, hover or press tint, swatch, then the two text lines.
void ShadeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inwards, so that a 1-pixel border falls on whole pixels and is not cut off at the
  // widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(available_ ? ZtkColors::white : ZtkColors::surfaceLow);
  p.setPen(QPen(hasFocus() ? ZtkColors::brand : ZtkColors::divider, hasFocus() ? 1.5 : 1));
  p.drawRoundedRect(r, 12, 12);
  if (available_ && (underMouse() || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? ZtkColors::highlight : ZtkColors::hover);
    p.drawRoundedRect(r, 12, 12);
  }
  // Centred vertically: at the fixed height of 64 the swatch starts at y 17. On a card 180 wide it
  // ends at x 42, the texts start at 54 and have 114 pixels before they are elided.
  const QRectF swatch(12, (height() - 30) / 2.0, 30, 30);
  p.setBrush(ProductLook::colour(shade_.hex));
  p.setPen(QPen(ZtkColors::withOpacity(ZtkColors::ink, 0.15), 1));
  if (!available_) p.setOpacity(0.5);
  p.drawEllipse(swatch);
  // Back to full opacity, or the texts of an unavailable card would be faded as well as
  // recoloured.
  p.setOpacity(1);

  const qreal x = swatch.right() + 12;
  const qreal w = width() - x - 12;
  const QFont nameFont = ZtkText::font(13.5, 700);
  p.setFont(nameFont);
  p.setPen(available_ ? ZtkColors::ink : ZtkColors::faint);
  ZtkText::draw(p, QRectF(x, 12, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(nameFont).elidedText(shade_.name, Qt::ElideRight, w));
  const QFont small = ZtkText::font(12, 500);
  p.setFont(small);
  p.setPen(available_ ? ZtkColors::muted : ZtkColors::danger);
  ZtkText::draw(p, QRectF(x, 33, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(small).elidedText(detail_, Qt::ElideRight, w));
}

ShadeDialog::ShadeDialog(QWidget* context, const Product& product, bool offlineNow, Done done)
    : ZtkDialog(context), done_(std::move(done)) {
  setObjectName(QStringLiteral("shadeDialog"));
  setWindowTitle(product.name);

  auto* content = new QWidget;
  content->setMinimumWidth(440);
  // Holds the keyboard while the chooser is open, so that a stray Enter (a
  // scanner's) neither picks a shade nor cancels.
  content->setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  auto* title =
      ZtkText::label(product.name, ZtkText::style(ZtkText::Role::titleLarge).withSize(19));
  title->setObjectName(QStringLiteral("shadeTitle"));
  title->setWordWrap(true);
  head->addWidget(title, 1);
  auto* price = ZtkText::label(money(product.price),
                               ZtkText::money(15, {.color = ZtkColors::muted, .weight = 600}));
  price->setObjectName(QStringLiteral("shadePrice"));
  head->addWidget(price, 0, Qt::AlignTop);
  column->addLayout(head);
  column->addSpacing(6);
  column->addWidget(ZtkText::label(QStringLiteral("Choose a shade"),
                                   {.size = 13, .weight = 500, .color = ZtkColors::muted}));
  column->addSpacing(14);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  // Up to four shades make two columns, five or more make three. With five, the last card (i = 4)
  // lands in row 1, column 1.
  const int columns = product.shades.size() > 4 ? 3 : 2;
  for (int i = 0; i < product.shades.size(); ++i) {
    const Shade& shade = product.shades[i];
    // Untracked products ignore the stock figure. A tracked shade with stock 0 is disabled online;
    // offline it stays selectable and reads "0 left".
    const bool available = !(product.trackStock && shade.stock <= 0 && !offlineNow);
    const QString detail = available ? QStringLiteral("%1 · %2 left")
                                           .arg(money(SaleOrder::listPrice(product, shade)))
                                           .arg(shade.stock)
                                     : QStringLiteral("Out of stock");
    auto* card = new ShadeCard(shade, detail, available);
    card->setObjectName(QStringLiteral("shadeCard"));
    connect(card, &QAbstractButton::clicked, this, [this, card] {
      chosen_ = card->shade();
      accept();
    });
    grid->addWidget(card, i / columns, i % columns);
    cards_.append(card);
  }
  column->addLayout(grid);
  setContent(new DialogBody(content, 0.75, 620));
  setInitialFocus(content);

  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("shadeCancel"));
  cancel->setFocusPolicy(Qt::TabFocus);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  addAction(cancel);
}

// Accepting and rejecting both pass through here. The flag is set before the base class runs, so a
// second call made while the dialog is closing returns at once.
void ShadeDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  const std::optional<Shade> shade = result == QDialog::Accepted ? chosen_ : std::nullopt;
  ZtkDialog::done(result);
  // The callback is moved out of the member before it runs, so it cannot be started again from
  // inside itself.
  if (done_) std::exchange(done_, {})(shade);
}

ShadeDialog* pickShade(QWidget* context, const Product& product, bool offlineNow,
                       ShadeDialog::Done done) {
  // The dialog outlives this call, so the context is watched through a QPointer, which turns null
  // when the widget is destroyed; the callback is then skipped.
  QPointer<QWidget> guard(context);
  auto* dialog = new ShadeDialog(context, product, offlineNow,
                                 [guard, done = std::move(done)](const std::optional<Shade>& s) {
                                   if (guard && done) done(s);
                                 });
  dialog->open();
  return dialog;
}
