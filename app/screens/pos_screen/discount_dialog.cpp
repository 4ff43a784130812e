/*
 * Turns a typed number into a whole-sale discount, read as shillings or as a percentage. A change
 * of text or kind runs refresh(), which shows the value of proposal(); Apply and Return store that
 * same proposal(), so the result matches what was shown. done() then passes the callback the
 * discount, 0 for a removal, or nothing on a cancel. The approval limit is only displayed here;
 * applying does not test it.
 */
#include "screens/pos_screen/discount_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <utility>

#include "screens/pos_screen/sale_order.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/amount_row.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/money.h"

DiscountDialog::DiscountDialog(QWidget* context, qint64 subtotal, qint64 current,
                               qint64 maxDiscountPct, Done done)
    : ZtkDialog(context, QStringLiteral("Discount on whole sale")),
      subtotal_(subtotal),
      done_(std::move(done)) {
  setObjectName(QStringLiteral("discountDialog"));

  auto* content = new QWidget;
  content->setMinimumWidth(372);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The booleans are the values percent() reads back. The choice starts on the amount because the
  // current discount is prefilled as shillings.
  kind_ = new ZtkSegmented(
      {{false, QStringLiteral("Amount (KES)")}, {true, QStringLiteral("Percent (%)")}}, false);
  kind_->setObjectName(QStringLiteral("discountKind"));
  // The keyboard stays with the amount: a click on the choice hands it back
  // (eventFilter), and so does a change by key (below).
  kind_->installEventFilter(this);
  column->addWidget(kind_);
  column->addSpacing(14);

  field_ = new ZtkTextField(QStringLiteral("KES off"));
  field_->setObjectName(QStringLiteral("discountField"));
  // Digits or nothing: a sign, a decimal point or a blank cannot be typed. The line edit does not
  // own its validator, so field_ is its parent.
  field_->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field_));
  field_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
  // Zero or less leaves the field empty, just as it leaves out the remove button below.
  if (current >= 1) field_->setText(QString::number(current));
  column->addWidget(field_);
  column->addSpacing(14);

  column->addWidget(new AmountRow(QStringLiteral("Order subtotal"), money(subtotal), false, 14));
  discount_ = new AmountRow(QStringLiteral("Discount"), QString(), false, 14, ZtkColors::success);
  discount_->setObjectName(QStringLiteral("discountAmount"));
  column->addWidget(discount_);
  newTotal_ = new AmountRow(QStringLiteral("New total"), QString(), true, 16);
  newTotal_->setObjectName(QStringLiteral("discountNewTotal"));
  column->addWidget(newTotal_);
  column->addSpacing(10);
  auto* note = ZtkText::label(
      QStringLiteral("Discounts above %1% of the sale need manager approval.").arg(maxDiscountPct),
      {.size = 12.5, .color = ZtkColors::muted});
  note->setObjectName(QStringLiteral("discountNote"));
  note->setWordWrap(true);
  column->addWidget(note);
  setContent(new DialogBody(content, 0.75, 440));
  setInitialFocus(field_->lineEdit());

  if (current > 0) {
    auto* remove = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Remove discount"));
    remove->setObjectName(QStringLiteral("discountRemove"));
    remove->setDestructive(true);
    connect(remove, &QAbstractButton::clicked, this, [this] {
      // A real result of 0, unlike the empty optional after Cancel, which means that nothing was
      // decided.
      result_ = 0;
      accept();
    });
    addAction(remove);
  }
  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("discountCancel"));
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  addAction(cancel);
  auto* apply = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Apply"));
  apply->setObjectName(QStringLiteral("discountApply"));
  auto applyNow = [this] {
    // Stored before accept(), because done() reads it during that call.
    result_ = proposal();
    accept();
  };
  connect(apply, &QAbstractButton::clicked, this, applyNow);
  connect(field_, &ZtkTextField::submitted, this, applyNow);
  addAction(apply);

  // The typed number stays when the choice switches; it is read the other way.
  connect(kind_, &ZtkSegmented::changed, this, [this] {
    // Switching the kind leaves the text alone, so no textChanged comes and the label and amounts
    // need this call.
    refresh();
    field_->lineEdit()->setFocus(Qt::OtherFocusReason);
  });
  connect(field_, &ZtkTextField::textChanged, this, &DiscountDialog::refresh);
  // The label and both amounts are filled here for the first time: the prefilled number was set
  // before textChanged was connected.
  refresh();
}

bool DiscountDialog::percent() const {
  return kind_->selected().toBool();
}

qint64 DiscountDialog::proposal() const {
  return SaleOrder::discountProposal(subtotal_, field_->text(), percent());
}

void DiscountDialog::refresh() {
  field_->setLabel(percent() ? QStringLiteral("Percent off") : QStringLiteral("KES off"));
  const qint64 c = proposal();
  // For a subtotal of 1000 and a proposal of 150, the rows show "- " with money(150), and
  // money(850).
  discount_->setValue(QStringLiteral("- ") + money(c));
  newTotal_->setValue(money(subtotal_ - c));
}

bool DiscountDialog::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the release before the control does. The event is not swallowed here but goes
  // on to the base filter.
  if (watched == kind_ && event->type() == QEvent::MouseButtonRelease)
    field_->lineEdit()->setFocus(Qt::OtherFocusReason);
  return ZtkDialog::eventFilter(watched, event);
}

void DiscountDialog::done(int result) {
  if (closed_) return;
  // Set before the base class closes the dialog, so a nested or repeated close returns above and
  // cannot report a second result.
  closed_ = true;
  const std::optional<qint64> value = result == QDialog::Accepted ? result_ : std::nullopt;
  ZtkDialog::done(result);
  // Emptying done_ first limits the callback to one run. The call uses only a temporary and a
  // local, so the callback may outlast the dialog.
  if (done_) std::exchange(done_, {})(value);
}

DiscountDialog* editOrderDiscount(QWidget* context, qint64 subtotal, qint64 current,
                                  qint64 maxDiscountPct, DiscountDialog::Done done) {
  QPointer<QWidget> guard(context);
  auto* dialog =
      new DiscountDialog(context, subtotal, current, maxDiscountPct,
                         [guard, done = std::move(done)](const std::optional<qint64>& value) {
                           // Checked at closing time, not at opening, as the context may go while
                           // the dialog is open.
                           if (guard && done) done(value);
                         });
  dialog->open();
  return dialog;
}
