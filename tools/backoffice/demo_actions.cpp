// Voids, returns and refunds on the demo branch's sales: approved with a
// manager's e-mail and PIN typed on the till, or carried out when the till
// executes an approval request that a manager has approved (the requests
// themselves are the approval desk's, demo_approvals.cpp). A client id that
// has been carried out once is answered with its first reply, so a repeat
// after a lost reply is never carried out twice. A void or return with
// restock puts its items back into stock.
#include <QDateTime>
#include <QLocale>
#include <functional>
#include <optional>
#include <variant>

#include "demo_approvals.h"
#include "demo_json.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

using demo::s;
using demo::error;

QString text(const Json& obj, const char* key) {
  return demo::textOnly(obj, key);
}

// A whole number of a request, or none when it is not one.
std::optional<qint64> whole(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

using demo::num;

const Json& list(const Json& obj, const char* key) {
  static const Json empty = Json::array();
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? *it : empty;
}

QString now() {
  return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
         QLatin1Char('Z');
}

QString numbered(const char* prefix, qsizetype n) {
  return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(n, 6, 10, QLatin1Char('0'));
}

qint64 captured(const Json& detail) {
  qint64 sum = 0;
  for (const Json& t : list(detail, "tenders"))
    if (text(t, "status") == QLatin1String("confirmed")) sum += num(t, "amount");
  return sum;
}

qint64 refunded(const Json& detail) {
  qint64 sum = 0;
  for (const Json& r : list(detail, "refunds")) sum += num(r, "amount");
  return sum;
}

// The change handed back: the sale's own figure, else what all its tenders
// (whatever their status) exceed the total by.
qint64 change(const Json& detail) {
  const Json& sale = detail["sale"];
  if (auto it = sale.find("change_amount"); it != sale.end() && it->is_number())
    return qMax<qint64>(0, num(sale, "change_amount"));
  qint64 tendered = 0;
  for (const Json& t : list(detail, "tenders")) tendered += num(t, "amount");
  return qMax<qint64>(0, tendered - num(sale, "total"));
}

// What may still be paid back: what the shop kept less what went back
// already. Cash is recorded as handed over and the change always comes out
// of it, also while another payment waits or was declined, so the shop kept
// the confirmed payments less the change, never more than the total.
qint64 refundable(const Json& detail) {
  const qint64 kept = qMin(captured(detail) - change(detail), num(detail["sale"], "total"));
  return qMax<qint64>(0, kept - refunded(detail));
}

bool voided(const Json& detail) {
  return text(detail["sale"], "status") == QLatin1String("voided");
}

// What a refused action answers: a status and the message for the till.
struct Refusal {
  int status;
  QString message;
};

// Puts `qty` of a sale line back on the shelf.
using Restock = std::function<void(const Json& line, qint64 qty)>;

// ---- carrying the actions out --------------------------------------------------

std::variant<Json, Refusal> voidSale(DemoLedger& ledger, Json& detail, const Json& payload,
                                     const Restock& restock) {
  if (voided(detail)) return Refusal{409, QStringLiteral("This sale is already voided.")};
  if (captured(detail) > 0)
    return Refusal{409, QStringLiteral("Money has been taken on this sale. Refund it instead.")};
  const QString reason = text(payload, "reason").trimmed();
  if (reason.isEmpty()) return Refusal{422, QStringLiteral("Give a reason for the void.")};
  qsizetype voids = 0;
  for (const Json& d : ledger.sales) voids += d["void"].is_object();
  const QString number = numbered("VD", voids + 1);
  detail["sale"]["status"] = "voided";
  for (Json& t : detail["tenders"])
    if (text(t, "status") == QLatin1String("pending_verification")) t["status"] = "voided";
  const bool back = payload.value("restock", true) == true;
  detail["void"] = {
      {"void_no", s(number)}, {"reason", s(reason)}, {"restock", back}, {"created_at", s(now())}};
  // What was not returned already comes back.
  if (back)
    for (const Json& line : list(detail, "items"))
      if (const qint64 left = num(line, "qty") - num(line, "returned_qty"); left > 0)
        restock(line, left);
  return Json{{"void_no", s(number)}};
}

std::variant<Json, Refusal> createReturn(DemoLedger& ledger, Json& detail, const Json& payload,
                                         const Restock& restock) {
  if (voided(detail)) return Refusal{409, QStringLiteral("This sale is voided.")};
  if (captured(detail) < 1)
    return Refusal{409, QStringLiteral("Nothing has been paid on this sale. Void it instead.")};
  const Json& items = list(payload, "items");
  if (items.empty()) return Refusal{422, QStringLiteral("Choose at least one item to return.")};
  const QString reason = text(payload, "reason").trimmed();
  if (reason.isEmpty()) return Refusal{422, QStringLiteral("Give a reason for the return.")};

  // Check every line before anything changes.
  Json& lines = detail["items"];
  QHash<qint64, qint64> back;  // line index -> quantity coming back
  for (const Json& item : items) {
    if (!item.is_object() || !whole(item, "sale_item_id") || whole(item, "qty").value_or(0) < 1)
      return Refusal{422, QStringLiteral("Each item needs a sale line and a quantity.")};
    const qint64 id = num(item, "sale_item_id");
    const qint64 qty = num(item, "qty");
    qint64 index = -1;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i)
      if (num(lines[i], "id") == id) index = i;
    if (index < 0) return Refusal{422, QStringLiteral("That item is not on this sale.")};
    const Json& line = lines[index];
    const qint64 left = num(line, "qty") - num(line, "returned_qty") - back.value(index);
    if (qty > left)
      return Refusal{422, QStringLiteral("Only %1 of %2 can be returned.")
                              .arg(qMax<qint64>(0, left))
                              .arg(text(line, "name"))};
    back[index] += qty;
  }

  // The credit: each line's share of the sale, less its share of the discount.
  const Json& sale = detail["sale"];
  const qint64 subtotal = num(sale, "subtotal");
  const qint64 discount = num(sale, "discount");
  const bool restocked = payload.value("restock", true) == true;
  qint64 credit = 0;
  for (auto it = back.cbegin(); it != back.cend(); ++it) {
    Json& line = lines[it.key()];
    const qint64 qty = num(line, "qty");
    const qint64 value = it.value() * num(line, "line_total") / qty;
    const qint64 share = subtotal >= 1 ? discount * value / subtotal : 0;
    credit += qMax<qint64>(0, value - share);
    line["returned_qty"] = num(line, "returned_qty") + it.value();
    if (restocked) restock(line, it.value());
  }
  qsizetype returns = 0;
  for (const Json& d : ledger.sales) returns += list(d, "returns").size();
  const QString returnNo = numbered("RT", returns + 1);
  const QString creditNote = numbered("CN", returns + 1);
  detail["returns"].push_back({{"return_no", s(returnNo)},
                               {"credit_note_no", s(creditNote)},
                               {"reason", s(reason)},
                               {"subtotal", credit},
                               {"restock", restocked},
                               {"created_at", s(now())}});
  return Json{{"return_no", s(returnNo)}, {"credit_note_no", s(creditNote)}, {"subtotal", credit}};
}

std::variant<Json, Refusal> refund(DemoLedger& ledger, Json& detail, const Json& payload) {
  if (voided(detail)) return Refusal{409, QStringLiteral("This sale is voided.")};
  const qint64 left = refundable(detail);
  const std::optional<qint64> amount = whole(payload, "amount");
  if (!amount || *amount < 1)
    return Refusal{422, QStringLiteral("The refund must be a whole number of shillings.")};
  if (*amount > left)
    return Refusal{422, QStringLiteral("At most KES %1 can be refunded on this sale.")
                            .arg(QLocale(QLocale::English).toString(qMax<qint64>(0, left)))};
  const QString method = text(payload, "method");
  if (method != QLatin1String("cash") && method != QLatin1String("mpesa_manual") &&
      method != QLatin1String("bank"))
    return Refusal{422, QStringLiteral("Refunds go back in cash, by M-Pesa or by bank.")};
  const QString reference = text(payload, "reference").trimmed();
  if (method != QLatin1String("cash") && reference.isEmpty())
    return Refusal{422, QStringLiteral("An M-Pesa or bank refund needs its reference.")};
  const QString reason = text(payload, "reason").trimmed();
  if (reason.isEmpty()) return Refusal{422, QStringLiteral("Give a reason for the refund.")};

  qsizetype refunds = 0;
  for (const Json& d : ledger.sales) refunds += list(d, "refunds").size();
  const QString number = numbered("RF", refunds + 1);
  detail["refunds"].push_back({{"refund_no", s(number)},
                               {"amount", *amount},
                               {"method", s(method)},
                               {"reference", reference.isEmpty() ? Json() : Json(s(reference))},
                               {"reason", s(reason)},
                               {"created_at", s(now())}});
  if (*amount == left) detail["sale"]["status"] = "refunded";
  return Json{{"refund_no", s(number)}, {"amount", *amount}};
}

// Why an approval request that is not approved cannot be carried out.
QString notApproved(const Json& request) {
  const QString status = text(request, "status");
  if (status == QLatin1String("pending"))
    return QStringLiteral("No manager has approved this yet.");
  if (status == QLatin1String("declined"))
    return QStringLiteral("The manager declined this request.");
  if (status == QLatin1String("expired")) return QStringLiteral("This request has expired.");
  if (status == QLatin1String("cancelled")) return QStringLiteral("This request was withdrawn.");
  if (status == QLatin1String("executing"))
    return QStringLiteral("This request is being carried out.");
  const QString error = text(request, "error");
  return error.isEmpty() ? QStringLiteral("The approved action could not be completed.") : error;
}
}  // namespace

// Carries `action` out on the sale of `payload` under `clientId`, once: a
// client id already carried out is answered with its first reply. A refusal
// is not remembered, so the same client id may be sent again once the cause
// is put right.
DemoServer::Response DemoServer::carryOut(const QString& action, const Json& payload,
                                          const QString& clientId) {
  if (clientId.trimmed().isEmpty()) return error(422, QStringLiteral("A client id is needed."));
  if (auto it = ledger_.carriedOut.find(clientId); it != ledger_.carriedOut.end()) {
    if (text(*it, "action") != action)
      return error(409, QStringLiteral("That client id belongs to another action."));
    return Response::json(200, (*it)["reply"]);
  }
  const std::optional<qint64> saleId = whole(payload, "sale_id");
  Json* detail = saleId ? ledger_.sale(*saleId) : nullptr;
  if (!detail) return error(404, QStringLiteral("Sale not found."));

  bool moved = false;
  const Restock restock = [&](const Json& line, qint64 qty) {
    moved |= moveStock(num(line, "product_id"), num(line, "shade_id"), qty);
  };
  std::variant<Json, Refusal> outcome =
      action == QLatin1String("void")     ? voidSale(ledger_, *detail, payload, restock)
      : action == QLatin1String("return") ? createReturn(ledger_, *detail, payload, restock)
                                          : refund(ledger_, *detail, payload);
  if (moved) catalogueChanged();
  if (auto* refusal = std::get_if<Refusal>(&outcome))
    return error(refusal->status, refusal->message);
  const Json reply{{"status", "applied"}, {"result", std::get<Json>(outcome)}};
  ledger_.carriedOut.insert(clientId, Json{{"action", s(action)}, {"reply", reply}});
  return Response::json(200, reply);
}

void DemoServer::addActionRoutes() {
  // Approved on the till: the manager's e-mail and PIN come with the action.
  auto direct = [this](const QString& action) {
    return [this, action](const Call& c) {
      auto it = c.body.find("payload");
      if (it == c.body.end() || !it->is_object())
        return error(422, QStringLiteral("The action's payload is missing."));
      const Json& payload = *it;
      // The same check as a manager's approval on the register, for this
      // action's permission.
      const Response approved =
          verifyManager(c.account, {{"email", s(text(payload, "approver_email"))},
                                    {"pin", s(text(payload, "approver_pin"))},
                                    {"permission", s(action)}});
      if (approved.status != 200) return approved;
      return carryOut(action, payload, text(c.body, "client_id"));
    };
  };
  route("POST", QStringLiteral("/api/v1/pos/void"), direct(QStringLiteral("void")));
  route("POST", QStringLiteral("/api/v1/pos/returns"), direct(QStringLiteral("return")));
  route("POST", QStringLiteral("/api/v1/pos/refunds"), direct(QStringLiteral("refund")));

  // Approved from another till: the requesting till has it carried out, once.
  route("POST", QStringLiteral("/api/v1/pos/approvals/(\\d+)/execute"), [this](const Call& c) {
    ApprovalDesk desk(ledger_, QString::fromStdString(branch_.location.value("name", "")));
    Json* request = desk.find(c.match.captured(1).toLongLong());
    if (!request) return error(404, QStringLiteral("Approval request not found."));
    const DemoAccount& who = branch_.accounts[c.account];
    const QString action = text(*request, "action");
    if (num(*request, "requester_id") != who.id && !ApprovalDesk::mayApprove(who, action))
      return error(403, QStringLiteral("Only the till that asked can carry this out."));
    const QString status = text(*request, "status");
    const QString clientId = text(*request, "client_id");
    // Carried out already (its reply was lost): the first reply again.
    if (status == QLatin1String("executed")) return carryOut(action, Json::object(), clientId);
    if (status != QLatin1String("approved")) return error(409, notApproved(*request));

    (*request)["status"] = "executing";
    const Response done = carryOut(action, json::readObject(*request, "payload"), clientId);
    QString refusal;
    if (done.status != 200) {
      const Json reply = json::parse(done.body);
      refusal = reply.is_object() ? text(reply, "error") : QString();
    }
    desk.setOutcome(*request, done.status == 200, refusal);
    return done;
  });
}
