/*
 * Builds the dialog that voids, returns or refunds a sale from its configuration, and keeps what
 * it shows in step with an ActionForm that holds everything entered. Most input handlers write to
 * the form and then call refresh(), which redraws the widgets from the form and from sending_.
 * submit() has the form check the input, gets a client id for it and hands both to the callback.
 * The dialog then stays busy until the caller answers with succeeded(), failed() or
 * outcomeUnknown(). The layout code at the end pins the card's bottom edge so the buttons hold
 * still while lines come and go.
 */
#include "screens/sales_screen/action_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/amount_row.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/dialog_body.h"
#include "ui/divider.h"
#include "ui/flow_layout.h"
#include "ui/inline_alert.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/money.h"

namespace {
const QString kCash = QStringLiteral("cash");

QLabel* caption(const QString& text) {
  return ZtkText::label(text, {.size = 13, .weight = 700, .color = ZtkColors::inkSoft});
}

QLabel* wrapping(const QString& text, const TextStyle& style) {
  auto* label = ZtkText::label(text, style);
  label->setWordWrap(true);
  return label;
}

// The form asks for the body's full width.
class WideForm : public QWidget {
 public:
  // Only the width is fixed. The height stays the layout's own, so it follows the lines that
  // refresh() shows and hides.
  QSize sizeHint() const override { return {560, QWidget::sizeHint().height()}; }
};

// A 34 x 34 white square with a line border and a 14 px icon; a disabled
// one shows its icon faint and does not react.
class StepButton : public QAbstractButton {
 public:
  explicit StepButton(const QString& icon) : icon_(icon) {
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    // A click does not take the keyboard focus away from a text field; only Tab brings it here,
    // and the darker border then shows it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(icon);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? ZtkColors::ink : ZtkColors::line, 1));
    p.setBrush(isDown() ? ZtkColors::surfaceHigh : ZtkColors::white);
    // The half pixel inset puts the 1 px pen on whole pixels: on the 34 px square the path runs
    // from 0.5 to 33.5, so the line covers the outermost pixels and nothing is cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    ZtkIcons::paint(p, QRectF(rect()), icon_, 14, isEnabled() ? ZtkColors::ink : ZtkColors::faint);
  }

 private:
  QString icon_;
};
}  // namespace

// ---- stepper -------------------------------------------------------------------

ActionStepper::ActionStepper(qint64 value, qint64 max, std::function<void(qint64)> onChanged,
                             QWidget* parent)
    : QWidget(parent), value_(value), max_(max), onChanged_(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  minus_ = new StepButton(QStringLiteral("minus"));
  minus_->setObjectName(QStringLiteral("stepMinus"));
  plus_ = new StepButton(QStringLiteral("plus"));
  plus_->setObjectName(QStringLiteral("stepPlus"));
  label_ = ZtkText::label(QString(), ZtkText::money(15));
  label_->setObjectName(QStringLiteral("stepValue"));
  label_->setFixedWidth(36);
  label_->setAlignment(Qt::AlignCenter);
  row->addWidget(minus_);
  row->addWidget(label_);
  row->addWidget(plus_);
  // A click only reports the wanted value and leaves value_ as it is. The owner decides and
  // answers through setValue(), so the label cannot run ahead of the form.
  connect(minus_, &QAbstractButton::clicked, this, [this] {
    if (value_ > 0 && onChanged_) onChanged_(value_ - 1);
  });
  connect(plus_, &QAbstractButton::clicked, this, [this] {
    if (value_ < max_ && onChanged_) onChanged_(value_ + 1);
  });
  refresh();
}

// Does not call onChanged_, so the dialog's refresh() can set every stepper without starting
// another round of changes. The value is not clamped here; ActionForm::setQty has done that.
void ActionStepper::setValue(qint64 value) {
  value_ = value;
  refresh();
}

// With a maximum of 0, as on a line already fully returned, both buttons are disabled.
void ActionStepper::refresh() {
  label_->setText(QString::number(value_));
  minus_->setEnabled(value_ > 0);
  plus_->setEnabled(value_ < max_);
}

// ---- dialog --------------------------------------------------------------------

ActionDialog::ActionDialog(QWidget* context, ActionDialogConfig config, OnSubmit onSubmit)
    : ZtkDialog(context, config.title), form_(std::move(config)), onSubmit_(std::move(onSubmit)) {
  // The base class is initialised first, so it has read config.title before the configuration
  // moves into form_. From here on the configuration is reached through the form.
  setObjectName(QStringLiteral("actionDialog"));
  const ActionDialogConfig& c = form_.config();

  body_ = new WideForm;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(8);

  auto* intro = wrapping(c.intro, {.size = 14, .color = ZtkColors::muted});
  intro->setObjectName(QStringLiteral("actionIntro"));
  intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(intro);

  if (form_.isReturn()) {
    column->addSpacing(6);
    column->addWidget(buildReturnLines());
  }
  // The fields of the other actions are not built, so their pointers stay null and their lists
  // empty. Code that all three actions share has to test them before use.
  if (form_.isRefund()) {
    column->addSpacing(6);
    column->addWidget(buildRefundFields());
  }
  column->addSpacing(6);
  column->addWidget(buildReason());

  if (c.showRestock) {
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 4, 0, 0);
    lines->setSpacing(0);
    restock_ = new QCheckBox(QStringLiteral("Put the items back into stock"));
    restock_->setObjectName(QStringLiteral("actionRestock"));
    restock_->setChecked(form_.restock());
    ZtkText::apply(restock_, {.size = 14, .weight = 600});
    connect(restock_, &QCheckBox::toggled, this, [this](bool on) {
      form_.setRestock(on);
      refresh();
    });
    lines->addWidget(restock_);
    auto* sub = ZtkText::label(QStringLiteral("Untick for damaged or opened items."),
                               {.size = 12.5, .color = ZtkColors::muted});
    // Under the box's label, past the indicator.
    sub->setContentsMargins(restock_->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                restock_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                            0, 0, 0);
    lines->addWidget(sub);
    column->addWidget(box);
  }

  column->addSpacing(6);
  column->addWidget(buildApproval());

  // Made for every action and empty at first; the refresh() at the end of the constructor hides it
  // until the form has an error.
  error_ =
      new InlineAlert(QString(), ZtkColors::danger, ZtkColors::dangerSoft, QStringLiteral("alert"));
  error_->setObjectName(QStringLiteral("actionError"));
  column->addSpacing(4);
  column->addWidget(error_);
  // Spare height, if the body gets any, goes below everything.
  column->addStretch(1);

  scroll_ = new DialogBody(body_, 0.8, 560);
  setContent(scroll_);

  cancel_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("actionCancel"));
  submit_ = new ZtkButton(ZtkButton::Kind::Filled, c.submitLabel);
  submit_->setObjectName(QStringLiteral("actionSubmit"));
  submit_->setDestructive(c.destructive);
  // The width of the idle label becomes the minimum, so the button cannot get narrower when
  // setBusy() changes what it shows.
  submit_->setMinimumWidth(submit_->sizeHint().width());
  addAction(cancel_);
  addAction(submit_);
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (!sending_) reject();
  });
  connect(submit_, &QAbstractButton::clicked, this, &ActionDialog::submit);
  // The focus starts at the first thing to fill in: the amount for a refund, the first line's plus
  // for a return, the reason for a void.
  if (amount_)
    setInitialFocus(amount_->lineEdit());
  else if (!steppers_.isEmpty())
    setInitialFocus(steppers_.first()->plus());
  else
    setInitialFocus(reason_->lineEdit());
  // Has to come last: refresh() uses the reason, approval, error and button widgets without null
  // checks.
  refresh();
}

QWidget* ActionDialog::buildReturnLines() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* card = new ZtkCard(nullptr, 12);
  card->setObjectName(QStringLiteral("returnLines"));
  auto* rows = new QVBoxLayout(card);
  rows->setContentsMargins(14, 4, 10, 4);
  rows->setSpacing(0);
  // Needs a configuration that carries a sale, as forReturn() makes it; the optional is not tested
  // here.
  const SaleDetail& sale = *form_.config().sale;
  for (int i = 0; i < sale.items.size(); ++i) {
    const SaleLine& line = sale.items[i];
    if (i > 0) rows->addWidget(new ZtkDivider);
    // What is still open on the line, which is also the stepper's upper limit. With 5 sold and 2
    // returned before, n is 3 and the text reads "3 of 5 can be returned".
    const qint64 n = form_.returnable(i);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("returnLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name =
        wrapping(line.name,
                 {.size = 13.5, .weight = 600, .color = n < 1 ? ZtkColors::faint : ZtkColors::ink});
    name->setObjectName(QStringLiteral("returnLineName"));
    texts->addWidget(name);
    lineNames_.append(name);
    auto* left =
        ZtkText::label(n < 1 ? QStringLiteral("Already fully returned")
                             : QString::number(n) + QStringLiteral(" of ") +
                                   QString::number(line.qty) + QStringLiteral(" can be returned"),
                       {.size = 12.5, .color = ZtkColors::muted});
    left->setObjectName(QStringLiteral("returnLineLeft"));
    texts->addWidget(left);
    h->addLayout(texts, 1);
    // The index i is shared by the sale's items, the form's quantities and steppers_, so the rows
    // must be built in item order with none left out. The form stores the value clamped, and
    // refresh() brings it back to the stepper and the estimate.
    auto* stepper = new ActionStepper(0, n, [this, i](qint64 value) {
      form_.setQty(i, value);
      refresh();
    });
    stepper->setObjectName(QStringLiteral("returnStepper"));
    h->addWidget(stepper, 0, Qt::AlignVCenter);
    steppers_.append(stepper);
    rows->addWidget(row);
  }
  column->addWidget(card);

  estimate_ = new AmountRow(QStringLiteral("Estimated credit"), money(0), true, 14);
  estimate_->setObjectName(QStringLiteral("returnEstimate"));
  column->addWidget(estimate_);
  return box;
}

QWidget* ActionDialog::buildRefundFields() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // The first part of each entry is the value the form keeps and the request sends as its method;
  // the second is only the label.
  method_ = new ZtkSegmented({{kCash, QStringLiteral("Cash")},
                              {QStringLiteral("mpesa_manual"), QStringLiteral("M-Pesa")},
                              {QStringLiteral("bank"), QStringLiteral("Bank")}},
                             form_.method());
  method_->setObjectName(QStringLiteral("refundMethod"));
  connect(method_, &ZtkSegmented::changed, this, [this](const QVariant& v) {
    form_.setMethod(v.toString());
    refresh();
  });
  column->addWidget(method_);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  amount_ = new ZtkTextField(QStringLiteral("Refund amount"));
  amount_->setObjectName(QStringLiteral("refundAmount"));
  amount_->setPrefixText(QStringLiteral("KES  "));
  amount_->setTextStyle(ZtkText::money(18, {.weight = 700}));
  // Twelve digits reach far beyond any sale and never overflow.
  amount_->lineEdit()->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("\\d{0,12}")), amount_->lineEdit()));
  amount_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
  // Set before the connection below, so the starting amount does not run the handler.
  amount_->setText(form_.amountText());
  // Setting the amount clears the form's error. The comparison keeps a text the form already has
  // from wiping a message that still applies.
  connect(amount_, &ZtkTextField::textChanged, this, [this](const QString& text) {
    if (text == form_.amountText()) return;
    form_.setAmountText(text);
    refresh();
  });
  row->addWidget(amount_, 1);

  reference_ = new ZtkTextField(QStringLiteral("Refund reference"));
  reference_->setObjectName(QStringLiteral("refundReference"));
  reference_->lineEdit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
  // textEdited comes only from the person's typing, so the setText() in here does not call this
  // handler again. It does emit textChanged, which stores the capitals in the form. The cursor is
  // put back because setText() moves it to the end.
  connect(reference_, &ZtkTextField::textEdited, this, [this](const QString& text) {
    // Letters go in as capitals, wherever the cursor is.
    const QString upper = text.toUpper();
    if (upper != text) {
      QLineEdit* edit = reference_->lineEdit();
      const int cursor = edit->cursorPosition();
      edit->setText(upper);
      edit->setCursorPosition(cursor);
    }
  });
  // textChanged covers typing and the capitalised replacement alike, so the form ends up with what
  // the field shows.
  connect(reference_, &ZtkTextField::textChanged, this,
          [this](const QString& text) { form_.setReference(text); });
  row->addWidget(reference_, 1);
  column->addLayout(row);
  return box;
}

QWidget* ActionDialog::buildReason() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(caption(QStringLiteral("Reason")));

  auto* chips = new QWidget;
  auto* flow = new FlowLayout(chips, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const QString& preset : form_.config().reasons) {
    auto* chip = new ZtkChip(preset);
    chip->setObjectName(QStringLiteral("reasonChip"));
    // The form decides what a tap means, since a second tap on the chosen preset clears it.
    // refresh() then sets the checked state of every chip from the form.
    connect(chip, &QAbstractButton::clicked, this, [this, preset] {
      form_.tapPreset(preset);
      refresh();
    });
    flow->addWidget(chip);
    chips_.append(chip);
  }
  column->addWidget(chips);

  reason_ = new ZtkTextField(QStringLiteral("Reason"));
  reason_->setObjectName(QStringLiteral("actionReason"));
  // Filled when the configuration's initial reason matches none of the presets; a matching one
  // shows as a checked chip instead.
  reason_->setText(form_.details());
  connect(reason_, &ZtkTextField::textChanged, this, [this](const QString& text) {
    if (text == form_.details()) return;
    form_.setDetails(text);
    refresh();
  });
  column->addWidget(reason_);
  return box;
}

QWidget* ActionDialog::buildApproval() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(caption(QStringLiteral("Manager approval")));

  approval_ = new ZtkSegmented(
      {{false, QStringLiteral("PIN on this till")}, {true, QStringLiteral("Ask a manager online")}},
      form_.online());
  approval_->setObjectName(QStringLiteral("actionApproval"));
  // Switching only shows or hides the e-mail and PIN row. What was typed there stays in the form,
  // so switching back finds it again.
  connect(approval_, &ZtkSegmented::changed, this, [this](const QVariant& v) {
    form_.setOnline(v.toBool());
    refresh();
  });
  column->addWidget(approval_);

  onlineNote_ = new InlineAlert(
      QStringLiteral("A manager can approve from another till or Admin \u2192 Point of sale \u2192 "
                     "Approval requests. This till finishes the action automatically."),
      ZtkColors::info, ZtkColors::infoSoft, QStringLiteral("info"));
  onlineNote_->setObjectName(QStringLiteral("actionOnlineNote"));
  column->addWidget(onlineNote_);

  credentials_ = new QWidget;
  auto* row = new QHBoxLayout(credentials_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  email_ = new ZtkTextField(QStringLiteral("Manager email"));
  email_->setObjectName(QStringLiteral("actionEmail"));
  email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                          Qt::ImhNoPredictiveText);
  connect(email_, &ZtkTextField::textChanged, this, [this](const QString& text) {
    if (text == form_.email()) return;
    form_.setEmail(text);
    refresh();
  });
  row->addWidget(email_, 1);
  pin_ = new ZtkTextField(QStringLiteral("PIN"));
  pin_->setObjectName(QStringLiteral("actionPin"));
  pin_->setFixedWidth(150);
  pin_->setEchoMode(QLineEdit::Password);
  pin_->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  pin_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData |
                                        Qt::ImhNoPredictiveText | Qt::ImhHiddenText |
                                        Qt::ImhNoAutoUppercase);
  // The handler also runs when failed() or done() empties the field, which keeps the form's copy
  // of the PIN in step with it.
  connect(pin_, &ZtkTextField::textChanged, this, [this](const QString& text) {
    if (text == form_.pin()) return;
    form_.setPin(text);
    refresh();
  });
  // Enter in the PIN takes the same path as the button, and the checks at the top of submit() stop
  // a second send while one is under way.
  connect(pin_, &ZtkTextField::submitted, this, &ActionDialog::submit);
  row->addWidget(pin_);
  column->addWidget(credentials_);
  return box;
}

// Draws the whole dialog from the form and sending_. It can be called at any time after
// construction and as often as needed, since it changes nothing in the form.
void ActionDialog::refresh() {
  // Whatever comes or goes below, the buttons stay under the pointer.
  holdActionsInPlace();
  for (int i = 0; i < steppers_.size(); ++i) steppers_[i]->setValue(form_.qty(i));
  if (estimate_) estimate_->setValue(money(form_.estimate()));
  // Cash needs no reference, so the field goes. Its text stays and shows again when another method
  // is chosen.
  if (reference_) reference_->setVisible(form_.method() != kCash);
  // The preset is optional, and an empty one equals no text, so all chips are unchecked when
  // nothing is chosen.
  for (ZtkChip* chip : chips_) chip->setChecked(form_.preset() == chip->text());
  reason_->setLabel(form_.preset() ? QStringLiteral("Details (optional)")
                                   : QStringLiteral("Reason"));
  onlineNote_->setVisible(form_.online());
  credentials_->setVisible(!form_.online());
  // Has to be worked out before the alert is updated, because it compares the form's message with
  // the one still on screen. An error that merely stays does not scroll the body again on every
  // keystroke.
  const bool errorAppears =
      form_.error() && (error_->isHidden() || error_->message() != *form_.error());
  if (form_.error()) error_->setMessage(*form_.error());
  error_->setVisible(form_.error().has_value());
  if (errorAppears) {
    // On a short window the message sits below the fold: bring it in.
    QPointer<ActionDialog> self(this);
    // Waits for the next turn of the event loop, so the layout can give the newly shown line its
    // place before it is scrolled to.
    QTimer::singleShot(0, this, [self] {
      if (self && self->error_->isVisible()) self->scroll_->ensureWidgetVisible(self->error_, 0, 8);
    });
  }

  // While a request is out nothing can be edited or closed, so a repeat after a failure starts
  // from the same input that was sent.
  body_->setEnabled(!sending_);
  cancel_->setEnabled(!sending_);
  submit_->setBusy(sending_);
  setDismissible(!sending_);
}

// Runs in a fixed order: check the input, find its client id, ask whether that id may go out, then
// turn busy and call back. Any stop on the way leaves the dialog open and usable.
void ActionDialog::submit() {
  if (sending_ || closed_) return;
  const std::optional<ActionInput> input = form_.submit();
  // Needed on both outcomes: a refusal has left a message in the form, and a pass has cleared an
  // older one.
  refresh();
  if (!input) return;
  const QString clientId = form_.clientIdFor(*input);
  if (!form_.maySend(clientId)) {
    // Only the submission that may have gone through goes again from here.
    form_.setError(ActionText::held());
    refresh();
    return;
  }
  // Kept for outcomeUnknown(), which has to tell the form which submission may have gone through.
  lastClientId_ = clientId;
  // The dialog is busy before the callback runs. A caller that answers at once from inside it
  // would otherwise have its result overwritten by the busy state.
  setSending(true);
  if (onSubmit_) onSubmit_(this, *input, clientId);
}

void ActionDialog::setSending(bool on) {
  sending_ = on;
  refresh();
}

// A second answer, or one that comes after the dialog closed, is ignored. sending_ goes down first
// because emptying the PIN in done() can run refresh(), which reads it.
void ActionDialog::succeeded() {
  if (closed_) return;
  sending_ = false;
  accept();
}

void ActionDialog::failed(const QString& message, bool clearPin) {
  if (closed_) return;
  // The PIN is emptied before the message is set: the field's handler calls setPin(), which clears
  // the form's error and would wipe the new message.
  if (clearPin && pin_) pin_->setText(QString());
  form_.setError(message);
  // Comes before the focus call below, because a disabled field cannot take the focus.
  setSending(false);
  // The keyboard goes back to the PIN: typed again after a refusal, or kept
  // so that Enter repeats the unchanged submission.
  if (pin_ && !form_.online()) pin_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Unlike failed(), this leaves the PIN alone and records the last client id in the form, which
// submit() asks through maySend() before each later send.
void ActionDialog::outcomeUnknown() {
  if (closed_) return;
  form_.setOutcomeUnknown(lastClientId_);
  form_.setError(ActionText::sentMaybe(form_.config().action, form_.online()));
  setSending(false);
  // Enter in the kept PIN repeats the unchanged submission.
  if (pin_ && !form_.online()) pin_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

namespace {
constexpr int kMargin = 24;  // the dialog's own room around its card

// Looks among the direct children only, so a widget deeper in the body cannot be taken for the
// card. Gives null when there is none, and the callers test for it.
QWidget* cardOf(QWidget* dialog) {
  return dialog->findChild<QWidget*>(QStringLiteral("dialogCard"), Qt::FindDirectChildrenOnly);
}
}  // namespace

// refresh() calls this before it shows or hides anything, so the gap is measured on the card as
// the person last saw it. Before the dialog is shown there is no position worth keeping, and
// nothing is pinned.
void ActionDialog::holdActionsInPlace() {
  if (pinnedGap_ || !isVisible()) return;
  QWidget* card = cardOf(this);
  if (!card || !layout()) return;
  // Settles pending layout work first, so the card's geometry is current when it is measured.
  layout()->activate();
  // QRect::bottom() is the last row inside the card, hence the extra 1. In a dialog 800 high, a
  // card 400 high at y 200 has its bottom at 599, and the gap is 800 - 599 - 1 = 200.
  pinnedGap_ = height() - card->geometry().bottom() - 1;
  placeCard();
}

// Works through the grid's bottom margin: the card is aligned to the bottom of its cell, so the
// margin is the distance from the card's edge to the dialog's.
void ActionDialog::placeCard() {
  auto* grid = qobject_cast<QGridLayout*>(layout());
  QWidget* card = cardOf(this);
  if (!pinnedGap_ || !grid || !card) return;
  // A card too tall for the room above its edge moves down only as far as
  // it must; its body scrolls beyond that.
  const int room = height() - kMargin - *pinnedGap_;
  const int needed = card->sizeHint().height();
  const int gap = needed > room ? qMax(kMargin, height() - kMargin - needed) : *pinnedGap_;
  const QMargins margins(kMargin, kMargin, kMargin, gap);
  // Margins and alignment are set only when they differ, since changing them asks for a new layout
  // and that request comes back here through event().
  if (grid->contentsMargins() != margins) grid->setContentsMargins(margins);
  if (grid->itemAtPosition(0, 0) &&
      grid->itemAtPosition(0, 0)->alignment() != (Qt::AlignHCenter | Qt::AlignBottom))
    grid->setAlignment(card, Qt::AlignHCenter | Qt::AlignBottom);
}

// The first resize after pinning drops the gap and restores even margins. Further ones find
// nothing pinned and leave the layout to the base class.
void ActionDialog::resizeEvent(QResizeEvent* e) {
  ZtkDialog::resizeEvent(e);
  if (!pinnedGap_) return;
  // Another window size: centred again, pinned at the next change.
  pinnedGap_.reset();
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    if (QWidget* card = cardOf(this)) grid->setAlignment(card, Qt::AlignCenter);
  }
}

// placeCard() does nothing while no gap is pinned, so until then a layout request only goes to the
// base class.
bool ActionDialog::event(QEvent* e) {
  // The card asks for another size: keep its edge, or give way at the top.
  if (e->type() == QEvent::LayoutRequest) placeCard();
  return ZtkDialog::event(e);
}

// The flag is set before the fields are emptied. Their handlers and any late answer from the
// caller then find the dialog closed, and a second call does nothing.
void ActionDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  // Nothing typed for the manager outlives the dialog.
  if (pin_) pin_->setText(QString());
  if (email_) email_->setText(QString());
  // Clears the form's own copies as well, whatever the field handlers did.
  form_.forgetCredentials();
  ZtkDialog::done(result);
}
