/*
 * Holds the rules behind voiding, returning and refunding, apart from any widget. A configuration
 * made from the sale sets up an ActionForm, whose setters collect the input and whose submit()
 * checks it and returns an ActionInput or leaves an error. From that input come the client id and
 * the fields that actionBody() or approvalPayload() wraps for sending. The remaining functions
 * turn the reply or the reloaded sale into messages and a follow-up refund offer. Amounts are
 * whole numbers, so divisions drop the remainder.
 */
#include "screens/sales_screen/after_sale_action.h"

#include <algorithm>

#include "util/money.h"
#include "util/uuid.h"

namespace {
const QString kCash = QStringLiteral("cash");

std::string s(const QString& text) {
  return json::utf8(text);
}

// A figure of the sale map; a value of another type counts as absent.
qint64 saleFigure(const Json& sale, const char* key) {
  try {
    return json::readInt(sale, key);
  } catch (const FormatError&) {
    return 0;
  }
}

QString saleNo(const SaleDetail& detail) {
  return json::readText(detail.sale, "sale_no");
}

// A text of a result; absent, null or another type gives the empty text.
QString resultText(const Json& result, const char* key) {
  if (!result.is_object()) return {};
  auto it = result.find(key);
  if (it == result.end() || it->is_null() || it->is_object() || it->is_array()) return {};
  return json::textForm(*it);
}
}  // namespace

// ---- configurations ----------------------------------------------------------

ActionDialogConfig ActionDialogConfig::forVoid(const SaleDetail& detail) {
  // Takes only the number from the sale and does not store it in the configuration, so the form
  // has no quantities and its estimate is 0.
  ActionDialogConfig c;
  c.action = QStringLiteral("void");
  c.title = QStringLiteral("Void sale ") + saleNo(detail);
  c.submitLabel = QStringLiteral("Void sale");
  c.intro = QStringLiteral(
      "Voiding cancels this unpaid sale and its pending payments. Use a refund instead once "
      "money has been received.");
  c.destructive = true;
  c.showRestock = true;
  c.reasons = {QStringLiteral("Customer cancelled"), QStringLiteral("Payment not received"),
               QStringLiteral("Wrong items rung up"), QStringLiteral("Duplicate sale")};
  return c;
}

ActionDialogConfig ActionDialogConfig::forReturn(const SaleDetail& detail) {
  ActionDialogConfig c;
  c.action = QStringLiteral("return");
  c.title = QStringLiteral("Return items \u00B7 ") + saleNo(detail);
  c.submitLabel = QStringLiteral("Create return");
  c.intro =
      QStringLiteral("Choose what is coming back. A credit note is issued against this receipt.");
  c.showRestock = true;
  c.reasons = {QStringLiteral("Damaged / faulty"), QStringLiteral("Wrong shade"),
               QStringLiteral("Allergic reaction"), QStringLiteral("Changed mind"),
               QStringLiteral("Expired")};
  // Of the three configurations only this one carries the sale, which the form needs for its
  // lines, limits and estimate.
  c.sale = detail;
  return c;
}

ActionDialogConfig ActionDialogConfig::forRefund(const SaleDetail& detail,
                                                 std::optional<qint64> amount,
                                                 std::optional<QString> reason) {
  const qint64 refundable = detail.refundable();
  ActionDialogConfig c;
  c.action = QStringLiteral("refund");
  c.title = QStringLiteral("Refund \u00B7 ") + saleNo(detail);
  c.submitLabel = QStringLiteral("Issue refund");
  c.intro = QStringLiteral("Up to ") + money(refundable) +
            QStringLiteral(" can be refunded on this sale.");
  c.destructive = true;
  c.reasons = {QStringLiteral("Return"), QStringLiteral("Overcharged"),
               QStringLiteral("Payment taken twice"), QStringLiteral("Goodwill")};
  c.initialReason = std::move(reason);
  // The limit is the refundable amount at the moment the dialog is set up. submit() checks against
  // it, also when a different starting amount was passed in.
  c.maxAmount = refundable;
  c.initialAmount = amount.value_or(refundable);
  c.initialMethod = defaultRefundMethod(detail);
  return c;
}

// Picks the method that brought in the most confirmed money. With 500 in cash and two M-Pesa
// tenders of 300 and 400, M-Pesa wins with 700. Tenders in another state do not count, and without
// any confirmed one the answer is cash.
QString defaultRefundMethod(const SaleDetail& detail) {
  // The hash has no fixed order, so the list remembers which method came first, as the tie rule
  // below needs.
  QStringList order;
  QHash<QString, qint64> sums;
  for (const TenderRecord& t : detail.tenders) {
    if (t.status != QLatin1String("confirmed")) continue;
    if (!sums.contains(t.method)) order << t.method;
    sums[t.method] += t.amount;
  }
  QString best = kCash;
  qint64 most = -1;
  // Strictly larger: a tie keeps the method that came first.
  for (const QString& m : order)
    if (sums[m] > most) {
      best = m;
      most = sums[m];
    }
  return best;
}

// Credits each line in proportion to the quantity, less its share of the sale's discount. For 2 of
// 3 items with a line total of 1000, c is 2000 / 3 = 666; with a subtotal of 1000 and a discount
// of 100 the share is 66600 / 1000 = 66, so the line adds 600.
qint64 estimateCredit(const SaleDetail& detail, const QList<qint64>& qty) {
  const qint64 subtotal = saleFigure(detail.sale, "subtotal");
  const qint64 discount = saleFigure(detail.sale, "discount");
  qint64 sum = 0;
  for (int i = 0; i < detail.items.size() && i < qty.size(); ++i) {
    const SaleLine& line = detail.items[i];
    const qint64 k = qty[i];
    // Skips lines nobody returns, and a sold quantity of 0, which would otherwise be a division by
    // zero.
    if (k == 0 || line.qty == 0) continue;
    // Multiplies before dividing: in whole numbers 2 / 3 would be 0 and the credit would vanish.
    const qint64 c = k * line.lineTotal / line.qty;
    const qint64 share = subtotal >= 1 ? discount * c / subtotal : 0;
    if (c - share >= 0) sum += c - share;
  }
  return sum;
}

// ---- the dialog's state --------------------------------------------------------

Json ActionInput::fields(const QString& action) const {
  // The fields that make up the ask itself, without approver or sale. clientIdFor() builds its key
  // from them, so a field added here also makes submissions that differ in it get different ids.
  if (action == QLatin1String("void")) return Json{{"reason", s(reason)}, {"restock", restock}};
  if (action == QLatin1String("return"))
    return Json{{"items", items}, {"reason", s(reason)}, {"restock", restock}};
  return Json{{"amount", amount},
              {"method", s(method)},
              {"reference", s(reference)},
              {"reason", s(reason)}};
}

ActionForm::ActionForm(ActionDialogConfig config) : config_(std::move(config)) {
  // One quantity per sale line, all 0, in the order of the items; submit() and estimateCredit()
  // rely on the matching index.
  if (config_.sale)
    for (int i = 0; i < config_.sale->items.size(); ++i) qty_.append(0);
  if (config_.maxAmount) amountText_ = QString::number(config_.initialAmount);
  method_ = config_.initialMethod;
  // A reason that equals a preset selects it, as "Goodwill" does on a refund. Other wording goes
  // into the free text, so it is not lost.
  if (config_.initialReason) {
    if (config_.reasons.contains(*config_.initialReason))
      preset_ = config_.initialReason;
    else
      details_ = *config_.initialReason;
  }
}

// Gives 0 for a line that does not exist or has more returned than sold, so callers need no check
// of their own.
qint64 ActionForm::returnable(int line) const {
  if (!config_.sale || line < 0 || line >= config_.sale->items.size()) return 0;
  const SaleLine& l = config_.sale->items[line];
  return qMax<qint64>(0, l.qty - l.returnedQty);
}

void ActionForm::setQty(int line, qint64 value) {
  if (line < 0 || line >= qty_.size()) return;
  // Limits the value to what is left on the line, so a quantity in qty_ never exceeds it, whoever
  // calls.
  qty_[line] = qBound<qint64>(0, value, returnable(line));
  // The message came from the last submit and may no longer fit the changed input.
  error_.reset();
}

qint64 ActionForm::estimate() const {
  return config_.sale ? estimateCredit(*config_.sale, qty_) : 0;
}

void ActionForm::setAmountText(const QString& text) {
  amountText_ = text;
  error_.reset();
}

void ActionForm::setMethod(const QString& method) {
  method_ = method;
}

void ActionForm::setReference(const QString& text) {
  reference_ = text;
}

void ActionForm::tapPreset(const QString& preset) {
  // At most one preset is chosen: another one replaces it, and the same one again clears it.
  if (preset_ == preset)
    preset_.reset();
  else
    preset_ = preset;
  error_.reset();
}

void ActionForm::setDetails(const QString& text) {
  details_ = text;
  error_.reset();
}

// Joins the preset and the typed details with a dash, so "Expired" and "two weeks ago" become one
// reason. Details of spaces alone count as none, and without a preset the result can be empty,
// which submit() refuses.
QString ActionForm::reasonText() const {
  const QString details = details_.trimmed();
  if (!preset_) return details;
  return details.isEmpty() ? *preset_ : *preset_ + QStringLiteral(" \u2014 ") + details;
}

void ActionForm::setRestock(bool on) {
  restock_ = on;
}

void ActionForm::setOnline(bool on) {
  online_ = on;
  error_.reset();
}

void ActionForm::setEmail(const QString& text) {
  email_ = text;
  error_.reset();
}

void ActionForm::setPin(const QString& text) {
  pin_ = text;
  error_.reset();
}

// The checks run in the order of the form, and the first that fails sets the one message and ends
// it. Nothing is handed out unless all have passed.
std::optional<ActionInput> ActionForm::submit() {
  auto refuse = [this](const QString& message) -> std::optional<ActionInput> {
    error_ = message;
    return std::nullopt;
  };
  if (isReturn() && std::none_of(qty_.cbegin(), qty_.cend(), [](qint64 k) { return k > 0; }))
    return refuse(QStringLiteral("Choose at least one item to return."));
  qint64 amount = 0;
  if (isRefund()) {
    bool ok = false;
    amount = amountText_.trimmed().toLongLong(&ok);
    // An empty or unreadable amount becomes 0 and falls under the range check below, so both cases
    // share one message.
    if (!ok) amount = 0;
    if (amount < 1 || amount > *config_.maxAmount)
      return refuse(QStringLiteral("Enter a refund between KES 1 and ") +
                    money(*config_.maxAmount) + QStringLiteral("."));
    if (method_ != kCash && reference_.trimmed().isEmpty())
      return refuse(QStringLiteral("Enter the M-Pesa or bank reference for this refund."));
  }
  const QString reason = reasonText();
  if (reason.isEmpty()) return refuse(QStringLiteral("Choose or type a reason."));
  // The PIN is only tested for being empty and goes out as typed, while spaces around the e-mail
  // are ignored here and removed in actionBody().
  if (!online_ && (email_.trimmed().isEmpty() || pin_.isEmpty()))
    return refuse(QStringLiteral(
        "Enter the approving manager\u2019s email and PIN, or ask a manager online."));

  ActionInput input;
  input.reason = reason;
  input.restock = restock_;
  input.approval = {online_, email_, pin_};
  // Lines left at 0 are not sent. The list follows the order of the sale, so the same choice gives
  // the same list however it was tapped together.
  if (config_.sale)
    for (int i = 0; i < qty_.size(); ++i)
      if (qty_[i] > 0)
        input.items.push_back({{"sale_item_id", config_.sale->items[i].id}, {"qty", qty_[i]}});
  input.estimate = estimate();
  input.amount = isRefund() ? amount : 0;
  input.method = method_;
  // Kept whatever the method: text typed before switching to cash goes too.
  input.reference = reference_.trimmed().toUpper();
  error_.reset();
  return input;
}

// Gives the same ask the same id for as long as the form lives. A PIN typed again keeps the id,
// since the approver is not part of the key. Changing the amount from 500 to 400 makes a new id,
// and going back to 500 finds the first one again.
QString ActionForm::clientIdFor(const ActionInput& input) {
  const Json ask{{"online", input.approval.online}, {"fields", input.fields(config_.action)}};
  const QString key = json::dump(ask);
  auto it = clientIds_.find(key);
  if (it == clientIds_.end()) it = clientIds_.insert(key, Uuid::v4());
  return it.value();
}

// The client ids may stay, because their keys contain neither the e-mail nor the PIN.
void ActionForm::forgetCredentials() {
  email_.clear();
  pin_.clear();
}

// ---- requests and replies ------------------------------------------------------

Json actionBody(const QString& clientId, qint64 saleId, const ActionApproval& approval,
                const Json& fields) {
  Json payload{{"sale_id", saleId},
               {"approver_email", s(approval.email.trimmed().toLower())},
               {"approver_pin", s(approval.pin)}};
  // Puts the action's fields beside the sale and approver entries on one level. A field named like
  // one of those would replace it, so names have to stay distinct.
  for (const auto& [key, value] : fields.items()) payload[key] = value;
  return Json{{"client_id", s(clientId)}, {"payload", payload}};
}

// The same flat payload as in actionBody(), but without approver or client id.
Json approvalPayload(qint64 saleId, const Json& fields) {
  Json payload{{"sale_id", saleId}};
  for (const auto& [key, value] : fields.items()) payload[key] = value;
  return payload;
}

// Accepts both shapes of reply: an object under "result" is unwrapped, and anything else is
// returned whole.
Json actionResult(const Json& reply) {
  if (reply.is_object())
    if (auto it = reply.find("result"); it != reply.end() && it->is_object()) return *it;
  return reply;
}

QString voidedMessage(const Json& result) {
  return QStringLiteral("Sale voided ") + resultText(result, "void_no");
}

QString returnedMessage(const Json& result) {
  QString number = resultText(result, "credit_note_no");
  // Falls back to the return's number when the result has no credit note number.
  if (number.isEmpty()) number = resultText(result, "return_no");
  return QStringLiteral("Credit note ") + number + QStringLiteral(" created");
}

QString refundedMessage(const Json& result, qint64 amount) {
  return QStringLiteral("Refund ") + resultText(result, "refund_no") + QStringLiteral(" of ") +
         money(amount) + QStringLiteral(" recorded");
}

// The server's own subtotal replaces the local estimate when it can be read, and the refundable
// amount caps it. An estimate of 600 with a subtotal of 650 and 500 refundable offers 500.
std::optional<qint64> refundOffer(const Json& returnResult, qint64 estimate,
                                  const SaleDetail& reloaded) {
  const qint64 refundable = reloaded.refundable();
  if (reloaded.isVoided() || refundable <= 0) return std::nullopt;
  qint64 offer = estimate;
  if (returnResult.is_object())
    if (auto it = returnResult.find("subtotal"); it != returnResult.end() && it->is_number()) {
      // A number that cannot be read as an integer leaves the estimate in place.
      try {
        offer = json::readInt(returnResult, "subtotal");
      } catch (const FormatError&) {
      }
    }
  offer = qMin(offer, refundable);
  // Nothing to give back (a credit worth nothing): no question.
  if (offer < 1) return std::nullopt;
  return offer;
}

namespace ActionText {
QString noConnection() {
  return QStringLiteral("No connection \u2014 try again when online.");
}
QString duplicate() {
  return QStringLiteral("An approval request for this action is already open.");
}
QString mayHaveGoneThrough() {
  return QStringLiteral(
      "The last action on this sale may have gone through. Reload the sale to see where it "
      "stands before doing anything else.");
}
QString notUpToDate() {
  return QStringLiteral(
      "The last action on this sale went through, but the sale could not be loaded again: its "
      "figures are not up to date. Reload the sale before doing anything else.");
}
// Shown in the dialog that can still repeat the submission, so it offers sending again, which
// mayHaveGoneThrough() does not.
QString held() {
  return QStringLiteral(
      "The last action on this sale may have gone through. Send it again unchanged, or cancel "
      "and reload the sale first.");
}
QString sentMaybe(const QString& action, bool online) {
  if (online)
    return QStringLiteral(
        "No answer came back, so this request to a manager may have gone through. Sending it "
        "again unchanged is safe: it is made at most once.");
  // Any action other than void and return is worded as a refund, as in ActionInput::fields().
  const QString what = action == QLatin1String("void")     ? QStringLiteral("void")
                       : action == QLatin1String("return") ? QStringLiteral("return")
                                                           : QStringLiteral("refund");
  return QStringLiteral("No answer came back, so this ") + what +
         QStringLiteral(
             " may have gone through. Sending it again unchanged is safe: it is carried out at "
             "most once.");
}
// Reports the state of the reloaded sale and does not claim that the last action caused it. The
// returned items and refunded money are totals for the sale, so earlier returns and refunds are in
// them.
QString nowShows(const QString& action, const SaleDetail& reloaded) {
  if (action == QLatin1String("void"))
    return reloaded.isVoided()
               ? QStringLiteral(
                     "The sale now shows as voided. Check it before doing anything else with it.")
               : QStringLiteral(
                     "The sale now shows as not voided. Check it before trying the void again.");
  if (action == QLatin1String("return")) {
    qint64 returned = 0;
    // Adds up units, not lines: 2 of one line and 1 of another read as "3 items".
    for (const SaleLine& line : reloaded.items) returned += line.returnedQty;
    return QStringLiteral("The sale now shows ") + QString::number(returned) +
           (returned == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) +
           QStringLiteral(" returned. Check it before creating another return.");
  }
  return QStringLiteral("The sale now shows ") + money(reloaded.refunded()) +
         QStringLiteral(" refunded. Check it before issuing another refund.");
}
}  // namespace ActionText
