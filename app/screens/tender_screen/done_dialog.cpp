/*
 * Builds the dialog that follows a recorded sale and keeps the state of a repeated receipt print.
 * The constructor lays the sale out once from its parameters; after that only the print alert and
 * the retry button change, and refresh() derives both from the stored print error and the printing
 * flag. A retry goes through the print function and comes back in its callback: a failure updates
 * the alert, a success reports the print and then closes. Closing by any route ends in done(),
 * which marks the dialog finished so that a print result arriving later is ignored.
 */
#include "screens/tender_screen/done_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/inline_alert.h"
#include "util/money.h"

namespace {
// The alert icon in a round tint of the warning colour.
class RoundIcon : public QWidget {
 public:
  RoundIcon() { setFixedSize(60, 60); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::warningSoft);
    p.drawEllipse(QRectF(rect()));
    ZtkIcons::paint(p, rect(), QStringLiteral("alert"), 30, ZtkColors::warning);
  }
};

// "GIVE CHANGE" and the amount on the success fill.
class ChangeBox : public QWidget {
 public:
  explicit ChangeBox(qint64 change) {
    setObjectName(QStringLiteral("doneChange"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(2);
    QLabel* heading = ZtkText::label(
        QStringLiteral("GIVE CHANGE"),
        {.size = 11.5, .weight = 800, .color = ZtkColors::success, .letterSpacing = 1});
    QLabel* value =
        ZtkText::label(money(change), ZtkText::money(30, {.color = ZtkColors::success}));
    value->setObjectName(QStringLiteral("doneChangeAmount"));
    for (QLabel* l : {heading, value}) {
      l->setAlignment(Qt::AlignCenter);
      column->addWidget(l);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::successSoft);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};
}  // namespace

DoneDialog::DoneDialog(QWidget* context, Params params, std::function<void()> printed,
                       std::function<void()> closed)
    : ZtkDialog(context),
      p_(std::move(params)),
      printed_(std::move(printed)),
      closed_(std::move(closed)) {
  setObjectName(QStringLiteral("doneDialog"));
  setDismissible(false);
  // retryPrint() calls this function without checking it, and calling an empty std::function
  // throws.
  if (!p_.print) p_.print = defaultPrintReceipt();
  // Bound to the stored copy, because `params` has already been moved from.
  const ReceiptData& r = p_.receipt;

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new RoundIcon, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  QLabel* title = ZtkText::label(
      p_.savedOffline ? QStringLiteral("Sale saved on this till") : QStringLiteral("Sale recorded"),
      ZtkText::style(ZtkText::Role::titleLarge).withSize(20));
  title->setObjectName(QStringLiteral("doneTitle"));
  QLabel* number =
      ZtkText::label(r.saleNo, ZtkText::money(14, {.color = ZtkColors::muted, .weight = 600}));
  number->setObjectName(QStringLiteral("doneSaleNo"));
  for (QLabel* l : {title, number}) {
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    column->addWidget(l);
  }
  // With a change of 0 both the box and its 16 px gap are left out.
  if (r.change > 0) {
    column->addSpacing(16);
    column->addWidget(new ChangeBox(r.change));
  }
  // Independent of the print result, so this warning and the print error can show together.
  if (r.hasPendingPayment()) {
    column->addSpacing(12);
    auto* pending = new InlineAlert(
        InlineAlert::Tone::Warning,
        QStringLiteral("M-Pesa / bank payment is PENDING CONFIRMATION. Do not hand over goods "
                       "until it is verified."));
    pending->setObjectName(QStringLiteral("donePending"));
    column->addWidget(pending);
  }
  column->addSpacing(12);
  // Created even when the receipt printed, with no text yet: refresh() fills it and shows or hides
  // it.
  printAlert_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  printAlert_->setObjectName(QStringLiteral("donePrintError"));
  column->addWidget(printAlert_);
  if (p_.savedOffline) {
    column->addSpacing(12);
    QLabel* later =
        ZtkText::label(QStringLiteral("It will sync automatically when the till reconnects."),
                       {.size = 13, .color = ZtkColors::muted});
    later->setObjectName(QStringLiteral("doneOffline"));
    later->setAlignment(Qt::AlignCenter);
    later->setWordWrap(true);
    column->addWidget(later);
  }
  setContent(new DialogBody(content, 0.75, 440));

  retry_ = new ZtkButton(ZtkButton::Kind::Outlined, QStringLiteral("Retry print"));
  retry_->setObjectName(QStringLiteral("doneRetry"));
  retry_->setIconName(QStringLiteral("print"));
  connect(retry_, &QAbstractButton::clicked, this, &DoneDialog::retryPrint);
  addAction(retry_);
  newSale_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("New sale"));
  newSale_->setObjectName(QStringLiteral("doneNewSale"));
  connect(newSale_, &QAbstractButton::clicked, this, &QDialog::accept);
  addAction(newSale_);
  setInitialFocus(newSale_);
  // Sets the first visibility of the alert and the retry button, so it has to run after both
  // exist.
  refresh();
}

// With no error, the alert and the retry button are both hidden. During a retry the previous error
// stays on view, since it is replaced only when the result comes, and the button is disabled and
// reads "Printing…".
void DoneDialog::refresh() {
  const bool failed = p_.printError.has_value();
  printAlert_->setVisible(failed);
  if (failed)
    printAlert_->setMessage(QStringLiteral("The receipt did not print: ") + *p_.printError);
  retry_->setVisible(failed);
  retry_->setText(printing_ ? QStringLiteral("Printing…") : QStringLiteral("Retry print"));
  retry_->setEnabled(!printing_);
}

void DoneDialog::retryPrint() {
  if (printing_ || finished_) return;
  // Set before the print starts, so that a callback arriving at once clears the flag instead of
  // being overwritten by it.
  printing_ = true;
  refresh();
  // The callback may outlive the dialog; the QPointer turns null when the dialog is deleted.
  QPointer<DoneDialog> self(this);
  p_.print(*p_.store, p_.receipt, this, [self](const std::optional<QString>& error) {
    if (!self || self->finished_) return;
    self->printing_ = false;
    // A success stores an empty optional here, which makes refresh() hide the alert and the
    // button.
    self->p_.printError = error;
    self->refresh();
    if (error) return;
    // Runs before accept(), so `printed` comes ahead of `closed`.
    if (self->printed_) self->printed_();
    self->accept();
  });
}

void DoneDialog::done(int result) {
  if (finished_) return;
  // Set before the base class runs, so a nested call to done() returns at once and `closed_`
  // cannot run twice.
  finished_ = true;
  ZtkDialog::done(result);
  // The member is emptied before the call, so the dialog no longer holds the callback while it
  // runs.
  if (closed_) std::exchange(closed_, {})();
}

DoneDialog* showDoneDialog(QWidget* context, DoneDialog::Params params,
                           std::function<void()> printed, std::function<void()> closed) {
  // Both callbacks are dropped once `context` is destroyed, so they may use what lives as long as
  // that widget.
  QPointer<QWidget> guard(context);
  auto* dialog = new DoneDialog(
      context, std::move(params),
      [guard, printed = std::move(printed)] {
        if (guard && printed) printed();
      },
      [guard, closed = std::move(closed)] {
        if (guard && closed) closed();
      });
  dialog->open();
  return dialog;
}
