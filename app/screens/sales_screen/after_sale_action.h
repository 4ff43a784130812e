#pragma once

// Void, return and refund without widgets: what each dialog offers, the
// state of an open dialog with its checks, the estimated credit, the request
// bodies and the client ids they travel under.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/json.h"
#include "models/sales.h"

// What one action dialog shows and offers; fixed while it is open.
struct ActionDialogConfig {
  QString action;  // "void", "return" or "refund"
  QString title;
  QString submitLabel;
  QString intro;
  bool destructive = false;  // the submit button is danger red
  bool showRestock = false;
  QStringList reasons;  // the preset reasons, offered as chips
  std::optional<QString> initialReason;
  std::optional<SaleDetail> sale;   // a return: its lines are offered
  std::optional<qint64> maxAmount;  // a refund: the most that may be refunded
  qint64 initialAmount = 0;         // used only with maxAmount
  QString initialMethod = QStringLiteral("cash");

  static ActionDialogConfig forVoid(const SaleDetail& detail);
  static ActionDialogConfig forReturn(const SaleDetail& detail);
  // `amount` and `reason` preset the dialog (the refund offered after a
  // return); without them it offers the whole refundable amount.
  static ActionDialogConfig forRefund(const SaleDetail& detail,
                                      std::optional<qint64> amount = std::nullopt,
                                      std::optional<QString> reason = std::nullopt);
};

// The method a refund starts with: the one with the largest confirmed sum,
// the first of them on a tie, "cash" when nothing is confirmed.
QString defaultRefundMethod(const SaleDetail& detail);

// The credit a return of `qty` (one entry per sale line) is worth, in whole
// shillings, with the order discount shared out by value.
qint64 estimateCredit(const SaleDetail& detail, const QList<qint64>& qty);

// How the manager approves: typed on this till, or online from elsewhere.
struct ActionApproval {
  bool online = false;
  QString email;  // as typed
  QString pin;    // as typed; only ever sent
};

// What a dialog hands over when its checks pass.
struct ActionInput {
  QString reason;
  bool restock = true;
  ActionApproval approval;
  Json items = Json::array();  // {"sale_item_id", "qty"} of the chosen lines
  qint64 estimate = 0;
  qint64 amount = 0;  // refunds only
  QString method;
  QString reference;  // trimmed, upper case

  // The action's own fields, in the order the server reads them.
  Json fields(const QString& action) const;
};

// The state of an open action dialog. Every change the person makes goes
// through here; submit() runs the checks in their fixed order.
class ActionForm {
 public:
  explicit ActionForm(ActionDialogConfig config);

  const ActionDialogConfig& config() const { return config_; }
  bool isReturn() const { return config_.sale.has_value(); }
  bool isRefund() const { return config_.maxAmount.has_value(); }

  // Return lines.
  int lineCount() const { return int(qty_.size()); }
  qint64 qty(int line) const { return qty_.value(line); }
  // How many of the line can still come back (0 when none).
  qint64 returnable(int line) const;
  // Clamped to 0..returnable.
  void setQty(int line, qint64 value);
  qint64 estimate() const;

  // Refund amount, method and reference.
  const QString& amountText() const { return amountText_; }
  void setAmountText(const QString& text);
  const QString& method() const { return method_; }
  void setMethod(const QString& method);
  const QString& reference() const { return reference_; }
  void setReference(const QString& text);

  // Reason: a preset chip and free text.
  const std::optional<QString>& preset() const { return preset_; }
  // Chooses a preset, or clears it when it is the one chosen.
  void tapPreset(const QString& preset);
  const QString& details() const { return details_; }
  void setDetails(const QString& text);
  // "preset — details", the preset alone, or the details.
  QString reasonText() const;

  bool restock() const { return restock_; }
  void setRestock(bool on);

  // Approval.
  bool online() const { return online_; }
  void setOnline(bool on);
  const QString& email() const { return email_; }
  void setEmail(const QString& text);
  const QString& pin() const { return pin_; }
  void setPin(const QString& text);

  const std::optional<QString>& error() const { return error_; }
  // A failure reported after sending.
  void setError(const QString& text) { error_ = text; }

  // Runs the checks; the first that fails sets the error and gives none.
  std::optional<ActionInput> submit();

  // The client id `input` travels under. The same ask (everything sent but
  // the manager's e-mail and PIN) keeps its id for as long as the dialog is
  // open, so a repeat after a failure whose outcome is unknown cannot be
  // carried out twice; a changed ask draws a new one.
  QString clientIdFor(const ActionInput& input);

  // The submission under `clientId` got no reply, or a gateway's: it may
  // have been carried out. From then on this dialog sends only that
  // submission again, unchanged, whatever a load of the sale shows meanwhile;
  // anything else is asked afresh from the sale as it now stands.
  void setOutcomeUnknown(const QString& clientId) { unknownId_ = clientId; }
  bool outcomeUnknown() const { return unknownId_.has_value(); }
  // Whether the submission under `clientId` may go out from this dialog.
  bool maySend(const QString& clientId) const { return !unknownId_ || *unknownId_ == clientId; }

  // Forgets the e-mail and PIN (the dialog has closed).
  void forgetCredentials();

 private:
  ActionDialogConfig config_;
  QList<qint64> qty_;
  QString amountText_;
  QString method_;
  QString reference_;
  std::optional<QString> preset_;
  QString details_;
  bool restock_ = true;
  bool online_ = false;
  QString email_;
  QString pin_;
  std::optional<QString> error_;
  QHash<QString, QString> clientIds_;  // ask -> client id
  std::optional<QString> unknownId_;   // the submission whose outcome is unknown
};

// POST body of a void, return or refund approved with a PIN on this till.
Json actionBody(const QString& clientId, qint64 saleId, const ActionApproval& approval,
                const Json& fields);
// Payload of an approval request: the sale and the action's fields.
Json approvalPayload(qint64 saleId, const Json& fields);
// The action's result in a reply: its "result" object, else the whole reply.
Json actionResult(const Json& reply);

// What the person is told after a success.
QString voidedMessage(const Json& result);
QString returnedMessage(const Json& result);
QString refundedMessage(const Json& result, qint64 amount);

// The refund offered after a return, or none: the credit (the server's
// "subtotal", else the estimate) up to what the reloaded sale still has to
// refund. None for a voided sale or nothing refundable.
std::optional<qint64> refundOffer(const Json& returnResult, qint64 estimate,
                                  const SaleDetail& reloaded);

// Texts shared by the dialog and the sale detail.
namespace ActionText {
QString noConnection();  // "No connection — try again when online."
QString duplicate();     // an approval request for the action is open
// The sale's notice while the outcome of its last action is unknown.
QString mayHaveGoneThrough();
// The sale's notice while an action that was carried out is not shown yet.
QString notUpToDate();
// A submission held back meanwhile.
QString held();
// In the dialog, after its submission of `action` ("void", "return",
// "refund"; `online`: the request for a manager) got no answer.
QString sentMaybe(const QString& action, bool online);
// What the sale shows once loaded after such an answer, for `action`.
QString nowShows(const QString& action, const SaleDetail& reloaded);
}  // namespace ActionText
