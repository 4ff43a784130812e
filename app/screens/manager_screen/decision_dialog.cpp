/*
 * Builds the form in which a manager approves or declines one request, sends the choice with PIN
 * and note, and reports back once the server has accepted it. Handlers change _decision, _busy or
 * _error first and then call rebuild(), which derives the look of the controls from that state.
 * submit() sets _busy, and until the reply arrives done() refuses to close the dialog. A
 * successful reply sets sent_ and accepts, which leads into done(), where the PIN is cleared, the
 * dialog closes and onSent_ runs.
 */
#include "screens/manager_screen/decision_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "api/api_client.h"
#include "screens/manager_screen/approval_lists.h"
#include "theme/colors.h"
#include "theme/decor.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/inline_alert.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/format.h"
#include "util/money.h"

namespace {
// The request's summary on the soft surface with a divider border.
class SummaryBox : public QWidget {
 public:
  SummaryBox() { setObjectName(QStringLiteral("decisionSummary")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    BoxDecoration box{.fill = ZtkColors::surfaceLow, .border = ZtkColors::divider};
    box.paint(p, QRectF(rect()));
  }
};

QLabel* wrapped(const QString& text, const TextStyle& style, const char* name) {
  QLabel* l = ZtkText::label(text, style);
  l->setWordWrap(true);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
}  // namespace

DecisionDialog::DecisionDialog(QWidget* context, ApiClient* api, ApprovalRequest request,
                               std::function<void()> onSent)
    : ZtkDialog(context), api_(api), request_(std::move(request)), onSent_(std::move(onSent)) {
  setObjectName(QStringLiteral("decisionDialog"));
  setTitle(request_.actionLabel + QStringLiteral(" \u00B7 ") + request_.saleNo);
  // A tap outside must not lose the PIN and note typed so far.
  setDismissible(false);

  auto* content = new QWidget;
  content->setMinimumWidth(472);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* summary = new SummaryBox;
  auto* lines = new QVBoxLayout(summary);
  lines->setContentsMargins(14, 12, 14, 12);
  lines->setSpacing(4);
  const TextStyle muted{.size = 12.5, .color = ZtkColors::muted};
  QString head = money(request_.saleTotal);
  // An empty location drops its separator too, so the headline is then the bare amount without a
  // dangling dot.
  if (!request_.location.isEmpty()) head += QStringLiteral(" \u00B7 ") + request_.location;
  lines->addWidget(wrapped(head, {.size = 15, .weight = 700, .tabular = true}, "summaryHead"));
  lines->addWidget(wrapped(QStringLiteral("Requested by ") + request_.requester +
                               QStringLiteral(" \u00B7 expires ") + formatStamp(request_.expiresAt),
                           muted, "summaryRequested"));
  if (!request_.detail.isEmpty())
    lines->addWidget(wrapped(request_.detail, {.size = 13.5}, "summaryDetail"));
  for (const QString& line : approvalPayloadLines(request_.payload))
    lines->addWidget(wrapped(line, muted, "payloadLine"));
  column->addWidget(summary);
  column->addSpacing(16);

  // The first string of each pair ends up in _decision and is sent to the server as it stands, so
  // changing it changes the request. The second is only the caption.
  choice_ = new ZtkSegmented({{QStringLiteral("approve"), QStringLiteral("Approve")},
                              {QStringLiteral("decline"), QStringLiteral("Decline")}},
                             _decision);
  choice_->setObjectName(QStringLiteral("decisionChoice"));
  column->addWidget(choice_);
  column->addSpacing(14);

  pin_ = new ZtkTextField(QStringLiteral("Your POS PIN"));
  pin_->setObjectName(QStringLiteral("decisionPin"));
  pin_->setEchoMode(QLineEdit::Password);
  pin_->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  pin_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData |
                                        Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
  column->addWidget(pin_);
  column->addSpacing(12);

  note_ = new ZtkTextField(QStringLiteral("Note (optional)"));
  note_->setObjectName(QStringLiteral("decisionNote"));
  column->addWidget(note_);

  // The gap of 14 above the alert is a margin inside the slot, so hiding the slot removes the gap
  // as well; hiding only the alert would leave blank space.
  errorSlot_ = new QWidget;
  auto* errorColumn = new QVBoxLayout(errorSlot_);
  errorColumn->setContentsMargins(0, 14, 0, 0);
  errorAlert_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  errorAlert_->setObjectName(QStringLiteral("decisionError"));
  errorColumn->addWidget(errorAlert_);
  errorSlot_->hide();
  column->addWidget(errorSlot_);

  setContent(new DialogBody(content, 0.75, 520));

  cancel_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("decisionCancel"));
  submit_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Approve request"));
  submit_->setObjectName(QStringLiteral("decisionSubmit"));
  // A temporary button measures the decline caption, so a shorter caption does not shrink the
  // button when the choice changes.
  submit_->setMinimumWidth(
      ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Decline request")).sizeHint().width());
  addAction(cancel_);
  addAction(submit_);
  setInitialFocus(pin_->lineEdit());

  connect(choice_, &ZtkSegmented::changed, this,
          [this](const QVariant& value) { setDecision(value.toString()); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (!_busy) reject();
  });
  connect(submit_, &QAbstractButton::clicked, this, &DecisionDialog::submit);
  connect(pin_, &ZtkTextField::submitted, this, &DecisionDialog::submit);
  // Whether the submit button is enabled depends on the PIN being non-empty, so each edit has to
  // run rebuild().
  connect(pin_, &ZtkTextField::textChanged, this, &DecisionDialog::rebuild);
  rebuild();
}

// Anything other than "decline" becomes "approve", so _decision only ever holds one of these two.
// While a call runs a change is dropped, because the decision is already on its way.
void DecisionDialog::setDecision(const QString& decision) {
  if (_busy) return;
  _decision = decision == QLatin1String("decline") ? decision : QStringLiteral("approve");
  choice_->setSelected(_decision);
  rebuild();
}

void DecisionDialog::rebuild() {
  const bool decline = _decision == QLatin1String("decline");
  submit_->setText(_busy     ? QStringLiteral("Submitting\u2026")
                   : decline ? QStringLiteral("Decline request")
                             : QStringLiteral("Approve request"));
  submit_->setDestructive(decline);
  // The PIN as typed: a PIN of blanks is the manager's to send.
  submit_->setEnabled(!_busy && !pin_->text().isEmpty());
  cancel_->setEnabled(!_busy);
  choice_->setEnabled(!_busy);
  pin_->setEnabled(!_busy);
  note_->setEnabled(!_busy);
  // The text is written only when there is an error; an old message leaves the screen because the
  // slot is hidden.
  if (_error) errorAlert_->setMessage(*_error);
  errorSlot_->setVisible(_error.has_value());
}

void DecisionDialog::submit() {
  // The PIN field's submitted signal comes here without passing the button, so the button being
  // disabled is not enough and the same conditions are checked again.
  if (_busy || pin_->text().isEmpty() || closed_) return;
  _busy = true;
  _error.reset();
  rebuild();
  // Without a client the attempt fails at once with the text for an unreachable server. _busy has
  // to drop again here, or done() would refuse to close the dialog.
  if (!api_) {
    _busy = false;
    _error = ApiException::unreachable().message;
    rebuild();
    return;
  }
  api_->decideApproval(request_.id, _decision, note_->text().trimmed(), pin_->text())
      ->then(
          this,
          [this](const Json&) {
            if (closed_) return;
            // sent_ must be set before accept(): done() turns away any closing while _busy is true
            // and sent_ is false. _busy stays true on success, so no second submit can start.
            sent_ = true;
            accept();
          },
          [this](const ApiException& e) {
            if (closed_) return;
            _busy = false;
            _error = e.message;
            rebuild();
            // The PIN field was disabled during the call and a disabled widget cannot take the
            // focus, so this has to follow rebuild().
            pin_->lineEdit()->setFocus(Qt::OtherFocusReason);
          });
}

void DecisionDialog::keyPressEvent(QKeyEvent* e) {
  // Plain Escape cancels when idle and is swallowed while a call runs; Escape with a modifier goes
  // on to the base class like other keys.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    if (!_busy) reject();
    e->accept();
    return;
  }
  ZtkDialog::keyPressEvent(e);
}

void DecisionDialog::done(int result) {
  if (closed_) return;
  // While the call runs the dialog stays, whatever asks it to close.
  if (_busy && !sent_) return;
  // Set before the base class closes the dialog, so a nested done() returns at once and a late
  // reply finds the dialog finished.
  closed_ = true;
  pin_->setText(QString());
  ZtkDialog::done(result);
  // The callback is moved out of the member before it is called, so the member is already empty if
  // the callback leads back here. After a cancel sent_ is false and it does not run.
  if (sent_ && onSent_) std::exchange(onSent_, {})();
}

DecisionDialog* openDecisionDialog(QWidget* context, ApiClient* api, const ApprovalRequest& request,
                                   std::function<void()> onSent) {
  // The page may be destroyed while the dialog is still open. The guard then reads null and
  // onSent, which may refer to that page, is not called.
  QPointer<QWidget> guard(context);
  auto* dialog = new DecisionDialog(context, api, request, [guard, onSent = std::move(onSent)] {
    if (guard && onSent) onSent();
  });
  dialog->open();
  return dialog;
}
