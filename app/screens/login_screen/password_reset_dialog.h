#pragma once

#include <QPointer>
#include <QString>
#include <optional>

#include "ui/dialog.h"

class PosStore;
class ApiClient;
class DialogBody;
class InlineAlert;
class ZtkButton;
class ZtkTextField;

// A manager standing at the till resets a cashier's password: the manager's
// own e-mail and POS PIN, the cashier's e-mail and the new password twice.
// Needs no session: each submit uses a short-lived client without a token.
// A tap outside never closes it; while a reset runs neither "Cancel" nor
// Esc closes it and it cannot be submitted again. The PIN and passwords are
// only sent, never kept.
class PasswordResetDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // `cashierEmail` fills the "Cashier email" field (trimmed).
  PasswordResetDialog(QWidget* context, PosStore& store, const QString& cashierEmail);
  ~PasswordResetDialog() override;

  void submit();
  bool busy() const { return busy_; }
  // The message shown in the dialog; empty when none.
  QString error() const;

 Q_SIGNALS:
  // The server set the new password and the dialog closed. `forgotSignIn`:
  // the till remembered this cashier's sign-in and has forgotten it.
  void passwordReset(bool forgotSignIn);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void setBusy(bool on);
  void setError(const std::optional<QString>& error);
  void succeeded(const QString& cashier);
  void endAttempt();

  PosStore& store_;
  bool busy_ = false;
  bool closed_ = false;
  QPointer<ApiClient> client_;
  ZtkTextField* cashier_;
  ZtkTextField* managerEmail_;
  ZtkTextField* pin_;
  ZtkTextField* newPassword_;
  ZtkTextField* confirm_;
  DialogBody* body_;
  InlineAlert* alert_;
  ZtkButton* cancel_;
  ZtkButton* reset_;
};
