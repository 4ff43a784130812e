/*
 * Resets a cashier's password through a form that runs one server call at a time. submit() checks
 * the fields locally, turns busy on and sends the request through a fresh ApiClient; either reply
 * first passes through endAttempt(), which drops that client. Success goes on to succeeded(),
 * which closes the dialog and then emits passwordReset, while a failure frees the form again and
 * shows the message. Two flags steer this: busy_ blocks a second submit, Cancel and Esc, and
 * closed_, set when the dialog finishes, stops a late reply from touching a form that is gone.
 */
#include "screens/login_screen/password_reset_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "ui/inline_alert.h"
#include "ui/text_field.h"

namespace {
// Typed secrets show as bullets.
void hideTyping(ZtkTextField* field) {
  field->setEchoMode(QLineEdit::Password);
  // 8226 is the decimal form of U+2022, so the mask does not depend on the platform style's own
  // character.
  field->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

// The form asks for the body's full width; narrow windows squeeze it.
class ResetForm : public QWidget {
 public:
  // Only the width hint is fixed; the height still comes from the layout. The same 460 is handed
  // to DialogBody in the constructor, so change both together.
  QSize sizeHint() const override { return {460, QWidget::sizeHint().height()}; }
};

QLabel* sectionLabel(const QString& text) {
  return ZtkText::label(
      text, {.size = 11.5, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8});
}
}  // namespace

// The store is kept by reference and must outlive the dialog.
PasswordResetDialog::PasswordResetDialog(QWidget* context, PosStore& store,
                                         const QString& cashierEmail)
    : ZtkDialog(context, QStringLiteral("Reset a password")), store_(store) {
  setObjectName(QStringLiteral("passwordResetDialog"));
  setDismissible(false);

  auto* content = new ResetForm;
  auto* column = new QVBoxLayout(content);
  // Room for the scroll bar when the window is short.
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(12);

  auto* explanation = ZtkText::label(
      QStringLiteral("A manager confirms with their POS PIN, then sets a new password for the "
                     "cashier. That staff member will be signed out of every till."),
      ZtkText::style(ZtkText::Role::bodyMedium).withColor(ZtkColors::muted));
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  column->addSpacing(4);

  cashier_ = new ZtkTextField(QStringLiteral("Cashier email"));
  cashier_->setObjectName(QStringLiteral("cashierEmail"));
  cashier_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  cashier_->setText(cashierEmail.trimmed());
  column->addWidget(cashier_);

  column->addSpacing(6);
  column->addWidget(sectionLabel(QStringLiteral("MANAGER")));
  managerEmail_ = new ZtkTextField(QStringLiteral("Manager email"));
  managerEmail_->setObjectName(QStringLiteral("managerEmail"));
  managerEmail_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  column->addWidget(managerEmail_);
  pin_ = new ZtkTextField(QStringLiteral("Manager POS PIN"));
  pin_->setObjectName(QStringLiteral("managerPin"));
  hideTyping(pin_);
  pin_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText |
                                        Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  column->addWidget(pin_);

  column->addSpacing(6);
  column->addWidget(sectionLabel(QStringLiteral("NEW PASSWORD")));
  newPassword_ = new ZtkTextField(QStringLiteral("New password (8+ characters)"));
  newPassword_->setObjectName(QStringLiteral("newPassword"));
  hideTyping(newPassword_);
  column->addWidget(newPassword_);
  confirm_ = new ZtkTextField(QStringLiteral("Confirm new password"));
  confirm_->setObjectName(QStringLiteral("confirmPassword"));
  hideTyping(confirm_);
  column->addWidget(confirm_);

  alert_ =
      new InlineAlert(QString(), ZtkColors::danger, ZtkColors::dangerSoft, QStringLiteral("alert"));
  alert_->setObjectName(QStringLiteral("resetError"));
  alert_->hide();
  column->addWidget(alert_);

  body_ = new DialogBody(content, 0.75, 460);
  setContent(body_);

  cancel_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel_->setObjectName(QStringLiteral("resetCancel"));
  reset_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Reset password"));
  reset_->setObjectName(QStringLiteral("resetSubmit"));
  addAction(cancel_);
  addAction(reset_);
  connect(cancel_, &QAbstractButton::clicked, this, [this] {
    if (!busy_) reject();
  });
  connect(reset_, &QAbstractButton::clicked, this, &PasswordResetDialog::submit);

  // Enter walks down the form; in the last field it submits.
  const QList<ZtkTextField*> order = {cashier_, managerEmail_, pin_, newPassword_, confirm_};
  // Stops one short of the end: with five fields, i runs from 0 to 3 and links four pairs. The
  // last field has no successor and gets its own connection below.
  for (int i = 0; i + 1 < order.size(); ++i) {
    ZtkTextField* next = order[i + 1];
    connect(order[i], &ZtkTextField::submitted, this,
            [next] { next->setFocus(Qt::TabFocusReason); });
  }
  connect(confirm_, &ZtkTextField::submitted, this, &PasswordResetDialog::submit);

  // The prefill was trimmed above, so one made only of spaces counts as empty and the focus starts
  // at the cashier field.
  setInitialFocus(cashier_->text().isEmpty() ? cashier_ : managerEmail_);
  // Closed by any means (also by a session change over it).
  connect(this, &QDialog::finished, this, [this] { closed_ = true; });
}

PasswordResetDialog::~PasswordResetDialog() {
  // A reset still running is broken off with the dialog.
  if (client_) client_->close();
}

QString PasswordResetDialog::error() const {
  // isHidden() reflects the alert's own hide or show, so a message is reported even while the
  // dialog itself is not on screen; isVisible() would need every parent shown too.
  return alert_->isHidden() ? QString() : alert_->message();
}

void PasswordResetDialog::setError(const std::optional<QString>& error) {
  alert_->setMessage(error.value_or(QString()));
  alert_->setVisible(error.has_value());
  if (error) {
    // The message sits under the fields: scroll it into view once laid out.
    QTimer::singleShot(0, this, [this] {
      // The message may have been cleared again before the timer fires, hence the second look.
      if (alert_->isVisible()) body_->ensureWidgetVisible(alert_, 0, 0);
    });
  }
}

// The text fields stay editable during a call, so a reply must not read them again.
void PasswordResetDialog::setBusy(bool on) {
  busy_ = on;
  cancel_->setEnabled(!on);
  reset_->setEnabled(!on);
  reset_->setBusy(on);
  reset_->setText(on ? QString() : QStringLiteral("Reset password"));
}

void PasswordResetDialog::submit() {
  // Enter in the last field also lands here, past the disabled button.
  if (busy_) return;
  const QString cashier = cashier_->text().trimmed();
  const QString manager = managerEmail_->text().trimmed();
  const QString pin = pin_->text();  // sent as typed
  const QString password = newPassword_->text();
  if (cashier.isEmpty() || manager.isEmpty() || pin.isEmpty()) {
    setError(QStringLiteral("Enter the cashier email, manager email and PIN."));
    return;
  }
  // The password is taken as typed, so spaces count: seven characters are refused, eight pass.
  if (password.size() < 8) {
    setError(QStringLiteral("The new password needs at least 8 characters."));
    return;
  }
  if (confirm_->text() != password) {
    setError(QStringLiteral("The two passwords do not match."));
    return;
  }
  setBusy(true);
  setError(std::nullopt);

  // The client lives with the dialog: closing the dialog breaks the call off.
  auto* client = new ApiClient(this);
  client_ = client;
  // All four arguments are strings and their order differs from the form's, so a swapped pair
  // would still compile.
  client->resetPassword(manager, pin, password, cashier)
      ->then(
          this,
          [this, cashier](const Json&) {
            endAttempt();
            succeeded(cashier);
          },
          [this](const ApiException& e) {
            endAttempt();
            if (closed_) return;
            setBusy(false);
            setError(e.message);
          });
}

// Runs inside the reply of the client it drops, so deletion waits for the event loop. Without a
// client it does nothing.
void PasswordResetDialog::endAttempt() {
  if (!client_) return;
  client_->close();
  client_->deleteLater();
  client_ = nullptr;
}

void PasswordResetDialog::succeeded(const QString& cashier) {
  // Must come before accept(), which sets closed_ itself through the finished signal.
  if (closed_) return;
  accept();
  // The remembered password of this cashier no longer works: forget it.
  bool forgot = false;
  if (store_.rememberPassword()) {
    const QString remembered = store_.rememberedEmail().value_or(QString()).toLower();
    // The e-mail that was reset, not what the field may hold by now.
    if (cashier.toLower() == remembered) {
      // The comparison ignores case. With no remembered e-mail it cannot match, since submit()
      // refuses an empty cashier.
      store_.setRememberedPassword(QString(), QString(), false);
      forgot = true;
    }
  }
  Q_EMIT passwordReset(forgot);
}

void PasswordResetDialog::keyPressEvent(QKeyEvent* e) {
  // Esc cancels, except while a reset runs.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    if (!busy_) reject();
    // Consumed even while busy; passed on, the key would reach QDialog's own handling, which
    // rejects on Esc.
    e->accept();
    return;
  }
  ZtkDialog::keyPressEvent(e);
}
