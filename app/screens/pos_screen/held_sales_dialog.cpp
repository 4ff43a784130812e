/*
 * Lists the held sales with a search, a delete and a resume for each. redraw() is the centre: it
 * reads the store, filters into listed_ and rebuilds the rows, and both typing and deleteHeld()
 * lead to it. resume() looks the sale up in listed_, keeps a copy and accepts, and done() hands
 * that copy to the callback. Resuming does not remove the sale from the store. The store is held
 * by reference and must outlive the dialog.
 */
#include "screens/pos_screen/held_sales_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "screens/pos_screen/held_sales.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/elided_label.h"
#include "ui/text_field.h"
#include "util/format.h"
#include "util/money.h"

namespace {
// One held sale: customer, items and when, the total, delete and resume.
class HeldRow : public QWidget {
 public:
  // The sale is read only while the row is built; a later change shows when redraw() builds a new
  // row. What the buttons do is left to the two callbacks.
  HeldRow(const ParkedSale& sale, std::function<void()> remove, std::function<void()> resume) {
    setObjectName(QStringLiteral("heldRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new ElidedLabel(sale.label());
    label->setObjectName(QStringLiteral("heldLabel"));
    ZtkText::apply(label, {.size = 14.5, .weight = 700});
    texts->addWidget(label);
    QLabel* detail = ZtkText::label(
        QStringLiteral("%1 items · held %2").arg(sale.itemCount()).arg(formatStamp(sale.createdAt)),
        {.size = 12.5, .color = ZtkColors::muted});
    detail->setObjectName(QStringLiteral("heldDetail"));
    texts->addWidget(detail);
    // Only the texts stretch, so the total and the buttons stay at the right edge.
    row->addLayout(texts, 1);
    QLabel* total = ZtkText::label(money(sale.total()), ZtkText::money(15));
    total->setObjectName(QStringLiteral("heldTotal"));
    row->addWidget(total, 0, Qt::AlignVCenter);
    auto* del = ZtkButton::icon(QStringLiteral("minus"), QStringLiteral("Delete held sale"), 18);
    del->setObjectName(QStringLiteral("heldDelete"));
    del->setIconColor(ZtkColors::danger);
    QObject::connect(del, &QAbstractButton::clicked, this, std::move(remove));
    row->addWidget(del, 0, Qt::AlignVCenter);
    auto* go = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Resume"));
    go->setObjectName(QStringLiteral("heldResume"));
    QObject::connect(go, &QAbstractButton::clicked, this, std::move(resume));
    row->addWidget(go, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZtkColors::divider, 1));
    p.setBrush(ZtkColors::white);
    // A pen 1 wide is centred on its path; the inset of 0.5 keeps the whole border inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};
}  // namespace

HeldSalesDialog::HeldSalesDialog(QWidget* context, PosStore& store, Done done)
    : ZtkDialog(context), store_(store), done_(std::move(done)) {
  setObjectName(QStringLiteral("heldSalesDialog"));
  auto* content = new QWidget;
  content->setMinimumWidth(440);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  search_ = new ZtkTextField;
  search_->setObjectName(QStringLiteral("heldSearch"));
  search_->setPrefixIcon(QStringLiteral("search"));
  search_->setHint(QStringLiteral("Find by customer, phone, note or item"));
  connect(search_, &ZtkTextField::textChanged, this, &HeldSalesDialog::redraw);
  column->addWidget(search_);
  rowsHost_ = new QWidget;
  rows_ = new QVBoxLayout(rowsHost_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(8);
  column->addWidget(rowsHost_);
  empty_ = ZtkText::label(QString(), {.size = 14, .color = ZtkColors::muted});
  empty_->setObjectName(QStringLiteral("heldEmpty"));
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMinimumHeight(60);
  column->addWidget(empty_);
  setContent(new DialogBody(content, 0.75, 560));

  auto* close = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("heldClose"));
  connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
  addAction(close);
  // Needs the search field, the rows' layout and the empty text to exist, and decides the
  // visibility tested next.
  redraw();
  // The dialog is not shown yet, so isVisible() would be false; isVisibleTo() tells whether the
  // field will appear. With one to three sales the first Resume gets the focus instead.
  if (search_->isVisibleTo(this)) {
    setInitialFocus(search_->lineEdit());
  } else if (auto* first = rowsHost_->findChild<ZtkButton*>(QStringLiteral("heldResume"))) {
    setInitialFocus(first);
  }
}

QString HeldSalesDialog::emptyText() const {
  // Asks listed_ because empty_ keeps its last text while it is hidden.
  return listed_.isEmpty() ? empty_->text() : QString();
}

void HeldSalesDialog::redraw() {
  if (closed_) return;
  const QList<ParkedSale> stored = store_.parkedSales();
  setTitle(QStringLiteral("Held sales (%1)").arg(stored.size()));
  // Counts the stored sales, not the matches, so the field does not vanish as a query narrows the
  // list.
  const bool searching = stored.size() >= kSearchFrom;
  // A query never filters out of sight: without the field there is none.
  if (!searching && !search_->text().isEmpty()) {
    // Happens when, with four sales held and a query typed, one is deleted. The nested redraw
    // finds the field empty and does all the work, so this one stops.
    search_->setText(QString());  // redraws again
    return;
  }
  search_->setVisible(searching);
  const QString query = search_->text().trimmed();
  listed_.clear();
  for (int i : matchHeldSales(stored, query)) listed_.append(stored[i]);

  // Must be asked before the old rows are taken out below.
  const bool hadFocus = rowsHost_->isAncestorOf(focusWidget());
  while (QLayoutItem* item = rows_->takeAt(0)) {
    // A delete button's click leads here while its signal is still being handled, so the row may
    // only be destroyed later. The layout item belongs to the caller after takeAt() and can go at
    // once.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const ParkedSale& sale : listed_) {
    // Copied, because the handlers outlive this loop and listed_ is refilled by the next redraw.
    const QString id = sale.id;
    rows_->addWidget(new HeldRow(
        sale, [this, id] { deleteHeld(id); }, [this, id] { resume(id); }));
  }
  rowsHost_->setVisible(!listed_.isEmpty());
  if (stored.isEmpty())
    empty_->setText(QStringLiteral("No held sales."));
  else if (listed_.isEmpty())
    empty_->setText(QStringLiteral("No held sales match \"%1\".").arg(query));
  empty_->setVisible(listed_.isEmpty());
  // A deleted row had the focus: the next keystroke still lands here.
  if (hadFocus) {
    if (searching)
      search_->lineEdit()->setFocus();
    else
      setFocus();
  }
}

void HeldSalesDialog::deleteHeld(const QString& id) {
  if (closed_) return;
  // No confirmation; the dialog stays open and follows the store.
  (void)store_.removeParked(id);
  // The outcome of the removal is not used: the list is read again, so a sale that is still stored
  // stays listed.
  redraw();
}

void HeldSalesDialog::resume(const QString& id) {
  if (closed_) return;
  // Searches what is listed, not the store; an id that is not listed does nothing and leaves the
  // dialog open.
  for (const ParkedSale& sale : listed_) {
    if (sale.id != id) continue;
    result_ = sale;
    accept();
    return;
  }
}

void HeldSalesDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  // Rejecting gives an empty optional, so the caller sees no sale to resume.
  const std::optional<ParkedSale> value = result == QDialog::Accepted ? result_ : std::nullopt;
  ZtkDialog::done(result);
  if (done_) std::exchange(done_, {})(value);
}

HeldSalesDialog* openHeldSales(QWidget* context, PosStore& store, HeldSalesDialog::Done done) {
  QPointer<QWidget> guard(context);
  auto* dialog = new HeldSalesDialog(
      context, store, [guard, done = std::move(done)](const std::optional<ParkedSale>& sale) {
        if (guard && done) done(sale);
      });
  dialog->open();
  return dialog;
}
