/*
 * Builds the modal filter form and keeps its choices in a draft, so the caller's filters stay
 * untouched until the dialog is accepted. Every field writes into `draft_` as the user edits, and
 * `showDraft` carries values the other way, from the draft into the fields. `apply` checks the
 * draft and either shows the problem and stays open or accepts. `openSalesFilters` turns the end
 * of the dialog into one call of `done`.
 */
#include "screens/sales_screen/sales_filter_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/dropdown_field.h"
#include "ui/inline_alert.h"
#include "ui/segmented.h"
#include "ui/text_field.h"

namespace {
QLabel* caption(const QString& text) {
  return ZtkText::label(text, {.size = 13, .weight = 700, .color = ZtkColors::inkSoft});
}

// The form asks for the body's full width.
class FilterForm : public QWidget {
 public:
  // Only the width is fixed, to the same 520 that the constructor gives `DialogBody`; the height
  // stays what the layout needs.
  QSize sizeHint() const override { return {520, QWidget::sizeHint().height()}; }
};

// The validator does the blocking; the input method hint only suggests a digit keyboard. Zero
// digits are allowed because an empty field means no limit on that side. The line edit is the
// validator's parent and so deletes it.
void digitsOnly(ZtkTextField* field) {
  // Twelve digits reach far beyond any sale and never overflow.
  field->lineEdit()->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("\\d{0,12}")), field->lineEdit()));
  field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
}
}  // namespace

// `filters` is read once, to fill the draft, and is not kept. The handlers connected here are the
// only link from the fields back to `draft_`.
SalesFilterDialog::SalesFilterDialog(QWidget* context, const SalesFilters& filters,
                                     const QList<CashierChoice>& cashiers, bool showCashier)
    : ZtkDialog(context, QStringLiteral("Filter sales")), draft_(SalesFilterDraft::from(filters)) {
  setObjectName(QStringLiteral("salesFilterDialog"));

  auto* content = new FilterForm;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(8);

  column->addWidget(caption(QStringLiteral("Paid by")));
  QList<ZtkSegmented::Segment> segments;
  for (const FilterChoice& m : SalesFilters::methods()) segments.append({m.code, m.label});
  method_ = new ZtkSegmented(segments, draft_.method);
  method_->setObjectName(QStringLiteral("filterMethod"));
  connect(method_, &ZtkSegmented::changed, this,
          [this](const QVariant& v) { draft_.method = v.toString(); });
  column->addWidget(method_);

  // Without this field `cashier_` stays null, which `showDraft` checks, and a cashier already in
  // the draft is handed back unchanged unless the form is reset.
  if (showCashier) {
    column->addSpacing(8);
    // Id 0 stands for no cashier filter; `SalesFilters` treats only ids above 0 as one.
    QList<ZtkDropdownField::Item> items{{qint64(0), QStringLiteral("All cashiers")}};
    for (const CashierChoice& c : cashiers) items.append({c.id, c.name});
    cashier_ = new ZtkDropdownField(
        QStringLiteral("Cashier"), items, qint64(0),
        [this](const QVariant& v) { draft_.cashierId = v.isValid() ? v.toLongLong() : 0; });
    cashier_->setObjectName(QStringLiteral("filterCashier"));
    column->addWidget(cashier_);
  }

  column->addSpacing(8);
  column->addWidget(caption(QStringLiteral("Sale amount (KES)")));
  auto* amounts = new QHBoxLayout;
  amounts->setSpacing(12);
  from_ = new ZtkTextField(QStringLiteral("From"));
  from_->setObjectName(QStringLiteral("filterFrom"));
  from_->setHint(QStringLiteral("e.g. 1000"));
  digitsOnly(from_);
  to_ = new ZtkTextField(QStringLiteral("To"));
  to_->setObjectName(QStringLiteral("filterTo"));
  to_->setHint(QStringLiteral("e.g. 20000"));
  digitsOnly(to_);
  amounts->addWidget(from_);
  amounts->addWidget(to_);
  column->addLayout(amounts);
  connect(from_, &ZtkTextField::textChanged, this,
          [this](const QString& t) { draft_.minText = t; });
  connect(to_, &ZtkTextField::textChanged, this, [this](const QString& t) { draft_.maxText = t; });
  // Submitting "From" moves on to "To", and submitting "To" does the same as "Apply filters".
  connect(from_, &ZtkTextField::submitted, this, [this] { to_->setFocus(Qt::TabFocusReason); });
  connect(to_, &ZtkTextField::submitted, this, &SalesFilterDialog::apply);

  column->addSpacing(8);
  QList<ZtkDropdownField::Item> sorts;
  for (const FilterChoice& s : SalesFilters::sorts()) sorts.append({s.code, s.label});
  sort_ = new ZtkDropdownField(QStringLiteral("Sort by"), sorts, draft_.sort,
                               [this](const QVariant& v) { draft_.sort = v.toString(); });
  sort_->setObjectName(QStringLiteral("filterSort"));
  column->addWidget(sort_);

  alert_ =
      new InlineAlert(QString(), ZtkColors::danger, ZtkColors::dangerSoft, QStringLiteral("alert"));
  alert_->setObjectName(QStringLiteral("filterError"));
  alert_->hide();
  column->addWidget(alert_);

  setContent(new DialogBody(content, 0.75, 520));

  auto* reset = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Reset"));
  reset->setObjectName(QStringLiteral("filterReset"));
  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("filterCancel"));
  auto* apply = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Apply filters"));
  apply->setObjectName(QStringLiteral("filterApply"));
  addAction(reset);
  addAction(cancel);
  addAction(apply);
  connect(reset, &QAbstractButton::clicked, this, &SalesFilterDialog::reset);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(apply, &QAbstractButton::clicked, this, &SalesFilterDialog::apply);
  setInitialFocus(method_);
  // Comes last because `showDraft` uses all the fields, and the amounts and the cashier were
  // created without the draft's values.
  showDraft();
}

void SalesFilterDialog::showDraft() {
  method_->setSelected(draft_.method);
  if (cashier_) {
    // A cashier no longer among the choices shows as "All cashiers" but
    // stays the filter until another is picked.
    const int at = cashier_->findData(draft_.cashierId);
    cashier_->setValue(at >= 0 ? QVariant(draft_.cashierId) : QVariant(qint64(0)));
  }
  // Setting a text can run the `textChanged` handlers, which write to `draft_`. Both texts
  // therefore come from a copy, and the copy is put back afterwards, so filling the fields leaves
  // the draft as it was.
  const SalesFilterDraft keep = draft_;
  from_->setText(keep.minText);
  to_->setText(keep.maxText);
  draft_ = keep;
  sort_->setValue(draft_.sort);
}

// `isHidden` looks at the alert's own flag, so the message is also reported while the dialog
// itself is not on screen; `isVisible` would be false then.
QString SalesFilterDialog::error() const {
  return alert_->isHidden() ? QString() : alert_->message();
}

void SalesFilterDialog::setError(const std::optional<QString>& error) {
  alert_->setMessage(error.value_or(QString()));
  alert_->setVisible(error.has_value());
}

// Clears an old amount message too, since it would no longer match the emptied fields.
void SalesFilterDialog::reset() {
  draft_.reset();
  setError(std::nullopt);
  showDraft();
}

// Amounts are checked only here, not while typing, so a message stays up until the next apply or
// reset.
void SalesFilterDialog::apply() {
  if (const auto problem = draft_.problem()) {
    setError(problem);
    return;
  }
  setError(std::nullopt);
  accept();
}

// Returns as soon as the dialog is open; the answer arrives later through `done`. The draft still
// has to be merged into the filters with `SalesFilterDraft::applyTo`.
SalesFilterDialog* openSalesFilters(QWidget* context, const SalesFilters& filters,
                                    const QList<CashierChoice>& cashiers, bool showCashier,
                                    std::function<void(std::optional<SalesFilterDraft>)> done) {
  QPointer<QWidget> guard(context);
  auto* dialog = new SalesFilterDialog(context, filters, cashiers, showCashier);
  QObject::connect(
      dialog, &QDialog::finished, dialog, [dialog, guard, done = std::move(done)](int result) {
        // `guard` turns null when `context` is destroyed, so a callback that relies on that widget
        // does not run after it.
        if (!guard || !done) return;
        done(result == QDialog::Accepted ? std::optional(dialog->draft()) : std::nullopt);
      });
  dialog->open();
  return dialog;
}
