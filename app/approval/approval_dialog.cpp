/*
 * Asks for a manager's e-mail and PIN, has the server check them and hands the caller a
 * ManagerApproval, or none when the dialog ends without one. requestManagerApproval() opens the
 * dialog, submit() sends the check, failed() returns to the form with an error, and done() passes
 * the outcome on. _busy and _error describe the form: they are changed first, and rebuild() then
 * brings the buttons and the alert into line. closed_ keeps a late reply from acting on a dialog
 * that has already ended.
 */
#include "approval/approval_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "api/api_client.h"
#include "icons/icons.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/inline_alert.h"
#include "ui/spinner.h"
#include "ui/text_field.h"

namespace {
// Shown both when there is no client to ask and when the call ends with status 0.
const char* const kNeedsConnection = "Manager approval needs a connection to verify the PIN.";
const char* const kUnreadableReply = "The server's answer could not be read. Try again or cancel.";

// While the stored function is empty the real dialog is used.
std::function<std::optional<ManagerApproval>(const ManagerApprovalRequest&)>& testAnswer() {
  static std::function<std::optional<ManagerApproval>(const ManagerApprovalRequest&)> answer;
  return answer;
}

}  // namespace

ApprovalDialog::ApprovalDialog(QWidget* context, ManagerApprovalRequest request, ApprovalDone done)
    : ZtkDialog(context), request_(std::move(request)), done_(std::move(done)) {
  setObjectName(QStringLiteral("approvalDialog"));
  setWindowTitle(request_.title);
  // A tap outside must not lose what the manager typed; Cancel and Esc close.
  setDismissible(false);

  auto* content = new QWidget;
  content->setMinimumWidth(400);
  auto* column = new QVBoxLayout(content);
  // Room for the scroll bar when the window is short.
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(ZtkIcons::tile(QStringLiteral("shield"), 40, 22,
                                 {.background = ZtkColors::brandSoft, .color = ZtkColors::brand}));
  auto* title =
      ZtkText::label(request_.title, ZtkText::style(ZtkText::Role::titleLarge).withSize(19));
  title->setObjectName(QStringLiteral("approvalTitle"));
  title->setWordWrap(true);
  head->addWidget(title, 1);
  column->addLayout(head);
  column->addSpacing(12);

  auto* message = ZtkText::label(
      request_.message, ZtkText::style(ZtkText::Role::bodyMedium).withColor(ZtkColors::muted));
  message->setObjectName(QStringLiteral("approvalMessage"));
  message->setWordWrap(true);
  column->addWidget(message);
  column->addSpacing(16);

  email_ = new ZtkTextField(QStringLiteral("Manager email"));
  email_->setObjectName(QStringLiteral("approvalEmail"));
  email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                          Qt::ImhNoPredictiveText);
  column->addWidget(email_);
  column->addSpacing(12);

  pin_ = new ZtkTextField(QStringLiteral("Manager PIN"));
  pin_->setObjectName(QStringLiteral("approvalPin"));
  pin_->setEchoMode(QLineEdit::Password);
  pin_->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  pin_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData |
                                        Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
  column->addWidget(pin_);

  // Holds the alert together with the 14 pixels above it; hidden, it takes no room, so no gap
  // remains when there is no error.
  errorSlot_ = new QWidget;
  auto* errorColumn = new QVBoxLayout(errorSlot_);
  errorColumn->setContentsMargins(0, 14, 0, 0);
  errorSlot_->hide();
  column->addWidget(errorSlot_);

  body_ = new DialogBody(content, 0.75, 440);
  setContent(body_);

  cancel_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("approvalCancel"));
  approve_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Approve"));
  approve_->setObjectName(QStringLiteral("approvalApprove"));
  // Fixes the width while the label is still there: rebuild() empties the text during a check, and
  // the button would otherwise be free to shrink.
  approve_->setMinimumWidth(approve_->sizeHint().width());
  addAction(cancel_);
  addAction(approve_);
  setInitialFocus(email_->lineEdit());

  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (!_busy) reject();
  });
  connect(approve_, &QAbstractButton::clicked, this, &ApprovalDialog::submit);
  // This route does not pass through the Approve button, so its disabled state is no guard here;
  // submit() tests readiness itself.
  connect(pin_, &ZtkTextField::submitted, this, &ApprovalDialog::submit);
  connect(email_, &ZtkTextField::textChanged, this, &ApprovalDialog::rebuild);
  connect(pin_, &ZtkTextField::textChanged, this, &ApprovalDialog::rebuild);
  // Both fields are empty now, so Approve starts disabled. The buttons and the error slot must
  // exist by this point, since rebuild() uses them without a null test.
  rebuild();
}

// Matches what verifyManager() sends: the e-mail is trimmed there, so blanks alone do not count,
// while the PIN goes as typed and a single blank does.
bool ApprovalDialog::ready() const {
  return !email_->text().trimmed().isEmpty() && !pin_->text().isEmpty();
}

void ApprovalDialog::rebuild() {
  approve_->setEnabled(ready() && !_busy);
  approve_->setText(_busy ? QString() : QStringLiteral("Approve"));
  approve_->setBusy(_busy);
  cancel_->setEnabled(!_busy);

  // The alert is made anew each time. deleteLater() leaves the old one alive until the event loop
  // runs, so it is hidden at once and the pointer cleared.
  if (errorAlert_) {
    errorAlert_->hide();
    errorAlert_->deleteLater();
    errorAlert_ = nullptr;
  }
  if (_error) {
    errorAlert_ =
        new InlineAlert(*_error, ZtkColors::danger, ZtkColors::dangerSoft, QStringLiteral("alert"));
    errorAlert_->setObjectName(QStringLiteral("approvalError"));
    // Adding it to the layout gives the alert its parent, errorSlot_, which then owns it.
    errorSlot_->layout()->addWidget(errorAlert_);
    errorAlert_->show();
  }
  errorSlot_->setVisible(_error.has_value());
}

void ApprovalDialog::submit() {
  if (!ready() || _busy) return;
  // Set before the request starts, so a second tap or submit returns at the guard above. The
  // rebuild also takes away the error of the previous attempt.
  _busy = true;
  _error.reset();
  rebuild();
  if (!request_.api) {
    failed(QString::fromUtf8(kNeedsConnection));
    return;
  }
  // With the dialog as context, neither callback runs once it is destroyed; closed_ covers the
  // time between its closing and its destruction.
  request_.api->verifyManager(email_->text(), request_.permission, pin_->text(), request_.ref)
      ->then(
          this,
          [this](const Json& reply) {
            if (closed_) return;
            // A reply that cannot be read must lead to failed(); otherwise _busy would stay set
            // and neither Cancel nor Esc would work.
            try {
              result_ = ManagerApproval::fromReply(reply);
            } catch (const std::exception&) {
              failed(QString::fromUtf8(kUnreadableReply));
              return;
            }
            // Kept outside the try block: accepting runs the caller's callback, whose exceptions
            // must not be taken for an unreadable reply.
            accept();
          },
          [this](const ApiException& e) {
            if (closed_) return;
            // A 401 here is the manager's check failing, not the till's session.
            failed(e.statusCode == 0 ? QString::fromUtf8(kNeedsConnection) : e.message);
          });
}

// Returns to an editable form. The state is set before the PIN is cleared, because a text change
// can itself trigger rebuild(). The e-mail is kept, so only the PIN has to be typed again.
void ApprovalDialog::failed(const QString& message) {
  _busy = false;
  _error = message;
  pin_->setText(QString());
  rebuild();
  pin_->setFocus(Qt::OtherFocusReason);
  // The message sits under the fields: scroll it into view once laid out.
  QTimer::singleShot(0, this, [this] {
    // Tested again because a rebuild() in the meantime may have removed or replaced the alert.
    if (errorAlert_ && errorAlert_->isVisible()) body_->ensureWidgetVisible(errorAlert_, 0, 0);
  });
}

// Plain Esc is accepted even during a check, when it does nothing, so that the base class does not
// close the dialog.
void ApprovalDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    if (!_busy) reject();
    e->accept();
    return;
  }
  ZtkDialog::keyPressEvent(e);
}

// Accepting and rejecting both end here; the flag lets only the first one through.
void ApprovalDialog::done(int result) {
  if (closed_) return;
  closed_ = true;
  // Nothing typed outlives the dialog.
  pin_->setText(QString());
  email_->setText(QString());
  // result_ counts only when the dialog was accepted. The local copy no longer depends on the
  // dialog's own state.
  const std::optional<ManagerApproval> approval =
      result == QDialog::Accepted ? result_ : std::nullopt;
  ZtkDialog::done(result);
  // done_ is emptied before it is called, so the callback runs at most once. It comes last, when
  // the dialog has already closed, so it may open another one.
  if (done_) std::exchange(done_, {})(approval);
}

ApprovalDialog* requestManagerApproval(QWidget* context, ManagerApprovalRequest request,
                                       ApprovalDone done) {
  // If `context` is destroyed before the answer, `done` is never called; a null `context` has the
  // same effect.
  QPointer<QWidget> guard(context);
  auto reply = [guard, done = std::move(done)](const std::optional<ManagerApproval>& approval) {
    if (guard && done) done(approval);
  };
  if (const auto& answer = testAnswer()) {
    // The test answer is computed at once but delivered through the event loop, so `done` does not
    // run inside this function. The result is then null, and callers must allow for that.
    const std::optional<ManagerApproval> value = answer(request);
    QTimer::singleShot(0, [reply, value] { reply(value); });
    return nullptr;
  }
  auto* dialog = new ApprovalDialog(context, std::move(request), std::move(reply));
  dialog->open();
  return dialog;
}

// Passing an empty function brings the real dialog back.
void setApprovalAnswerForTests(
    std::function<std::optional<ManagerApproval>(const ManagerApprovalRequest&)> answer) {
  testAnswer() = std::move(answer);
}
