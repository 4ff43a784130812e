// Approval requests: the desk's rules and the routes that reach them.
#include "demo_approvals.h"

#include <QUrlQuery>

#include "demo_json.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

using demo::s;
using demo::error;
using demo::text;

qint64 number(const Json& obj, const char* key) {
  return demo::num(obj, key);
}

using demo::sameSecret;

// A method it doesn't know comes back as it was sent. Nothing checks the method when a request is
// made; that happens in refund(), when the action is carried out.
QString methodLabel(const QString& method) {
  if (method == QLatin1String("cash")) return QStringLiteral("cash");
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-Pesa");
  if (method == QLatin1String("bank")) return QStringLiteral("bank transfer");
  return method;
}

QString amount(qint64 n) {
  QString digits = QString::number(qAbs(n));
  // Commas go in from the right, so the places still to come don't shift: 1234567 becomes 1234,567
  // at i = 4, then 1,234,567 at i = 1. With three digits i starts at 0 and nothing is inserted.
  // The sign is kept out of `digits` so that it isn't counted as one.
  for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return (n < 0 ? QStringLiteral("-") : QString()) + digits;
}

// What the cashier asks for, in a line for the manager.
QString detailOf(const QString& action, const Json& payload) {
  const QString reason = text(payload, "reason").trimmed();
  QStringList parts;
  if (action == QLatin1String("return")) {
    // Counts pieces, not lines: two lines of 2 and 3 give "5 items". Entries that aren't objects
    // are passed over, as the payload is checked in full only when the return is carried out.
    qint64 units = 0;
    auto items = payload.find("items");
    if (items != payload.end() && items->is_array())
      for (const Json& item : *items)
        if (item.is_object()) units += number(item, "qty");
    parts << (units == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(units));
  } else if (action == QLatin1String("refund")) {
    // Both values go in with one arg() call, so a "%1" inside a method passed on as sent is not
    // taken for a placeholder.
    parts << QStringLiteral("KES %1 by %2")
                 .arg(amount(number(payload, "amount")), methodLabel(text(payload, "method")));
  }
  if (!reason.isEmpty()) parts << reason;
  // A refund of 1500 reads "KES 1,500 by M-Pesa · Damaged". A void has just its reason, or an
  // empty line without one.
  return parts.join(QStringLiteral(" \u00B7 "));
}

// While a request is in one of these states, request() opens no second one for the same action on
// the same sale. A declined, expired, cancelled, executed or failed request no longer stands in
// the way.
bool isOpen(const QString& status) {
  return status == QLatin1String("pending") || status == QLatin1String("approved") ||
         status == QLatin1String("executing");
}

// "approved" takes in what became of a request after its approval, so one that was carried out or
// failed stays in that list. Other words must equal the status, and an unknown word lists nothing.
bool listedUnder(const QString& chosen, const QString& status) {
  if (chosen == QLatin1String("all")) return true;
  if (chosen == QLatin1String("approved"))
    return status == QLatin1String("approved") || status == QLatin1String("executing") ||
           status == QLatin1String("executed") || status == QLatin1String("failed");
  return status == chosen;
}

// What the tills read of a request: everything but what only the desk keeps.
Json shown(const Json& request) {
  Json out = request;
  out.erase("_created");
  return out;
}
}  // namespace

// The routes make a new desk for each call, so what has to last between calls is kept in the
// ledger.
ApprovalDesk::ApprovalDesk(DemoLedger& ledger, QString location, std::function<QDateTime()> now)
    : ledger_(ledger), location_(std::move(location)), now_(std::move(now)) {}

QString ApprovalDesk::stamp() const {
  return now_().toUTC().toString(Qt::ISODate);
}

bool ApprovalDesk::mayApprove(const DemoAccount& who, const QString& action) {
  return who.permissions.contains(QStringLiteral("*")) || who.permissions.contains(action);
}

bool ApprovalDesk::mayApproveAny(const DemoAccount& who) {
  return mayApprove(who, QStringLiteral("void")) || mayApprove(who, QStringLiteral("return")) ||
         mayApprove(who, QStringLiteral("refund"));
}

// No timer runs this: a request expires when the desk is next asked, so it has to come before a
// status is relied on. An approved request does not expire, however late it is carried out.
void ApprovalDesk::expireDue() {
  const QDateTime now = now_();
  for (Json& r : ledger_.approvals) {
    if (text(r, "status") != QLatin1String("pending")) continue;
    const QDateTime expires = QDateTime::fromString(text(r, "expires_at"), Qt::ISODate);
    // The moment of expiry itself counts as expired. A stamp that can't be read leaves the request
    // pending.
    if (expires.isValid() && expires <= now) r["status"] = "expired";
  }
}

Json* ApprovalDesk::find(qint64 id) {
  expireDue();
  // An id is the place in the list plus one, so id 3 is at index 2, and requests must not be
  // removed or reordered. The range is checked before the id is narrowed to int. Use the pointer
  // before anything is appended to the list.
  if (id < 1 || id > ledger_.approvals.size()) return nullptr;
  return &ledger_.approvals[int(id - 1)];
}

// "failed" is final, since the execute route goes on only from "approved". The message kept here
// is what notApproved() answers when the till tries again.
void ApprovalDesk::setOutcome(Json& request, bool executed, const QString& error) {
  request["status"] = executed ? "executed" : "failed";
  request["error"] = executed ? Json() : Json(s(error));
}

Response ApprovalDesk::request(const DemoAccount& who, const Json& body) {
  const QString action = text(body, "action");
  if (action != QLatin1String("void") && action != QLatin1String("return") &&
      action != QLatin1String("refund"))
    return error(422, "Ask for a void, a return or a refund.");
  const QString clientId = text(body, "client_id").trimmed();
  if (clientId.isEmpty()) return error(422, "The request has no client id.");
  auto payloadIt = body.find("payload");
  if (payloadIt == body.end() || !payloadIt->is_object())
    return error(422, "The request has no details.");
  const Json& payload = *payloadIt;
  const qint64 saleId = number(payload, "sale_id");
  const Json* sale = ledger_.sale(saleId);
  if (!sale) return error(404, "Sale not found.");

  // Done before the search, or a pending request past its time would still block a new one.
  expireDue();
  for (const Json& r : ledger_.approvals) {
    // The same client id matches in whatever state its request is, so a till repeating after a
    // lost reply gets that request back, even a declined one. The other test joins a second till
    // to the request already open.
    const bool sameClient = text(r, "client_id") == clientId;
    const bool sameOpenAction =
        number(r, "sale_id") == saleId && text(r, "action") == action && isOpen(text(r, "status"));
    if (sameClient || sameOpenAction)
      return Response::json(200, {{"status", "duplicate"}, {"request", shown(r)}});
  }

  const Json& saleFields = (*sale)["sale"];
  // Read once, so that created_at and expires_at lie exactly kOpenMinutes apart.
  const QDateTime now = now_().toUTC();
  QString label = action;
  label[0] = label[0].toUpper();
  // The id must be the size before the append plus one, as find() counts on it. The payload is
  // kept whole because the execute route carries the action out from it.
  Json r{{"id", ledger_.approvals.size() + 1},
         {"client_id", s(clientId)},
         {"action", s(action)},
         {"action_label", s(label)},
         {"sale_id", saleId},
         {"sale_no", s(text(saleFields, "sale_no"))},
         {"sale_total", number(saleFields, "total")},
         {"sale_status", s(text(saleFields, "status"))},
         {"location", s(location_)},
         {"requester_id", who.id},
         {"requester", s(who.name)},
         {"detail", s(detailOf(action, payload))},
         {"status", "pending"},
         {"approver_id", nullptr},
         {"approver", nullptr},
         {"approver_note", nullptr},
         {"created_at", s(now.toString(Qt::ISODate))},
         {"expires_at", s(now.addSecs(kOpenMinutes * 60).toString(Qt::ISODate))},
         {"decided_at", nullptr},
         {"error", nullptr},
         {"payload", payload}};
  ledger_.approvals.append(r);
  return Response::json(200, {{"status", "created"}, {"request", r}});
}

Response ApprovalDesk::get(const DemoAccount& who, qint64 id) {
  Json* r = find(id);
  if (!r) return error(404, "Approval request not found.");
  if (number(*r, "requester_id") != who.id && !mayApprove(who, text(*r, "action")))
    return error(403, "You may not see this request.");
  return Response::json(200, {{"request", shown(*r)}});
}

Response ApprovalDesk::list(const DemoAccount& who, const QString& status, int limit) {
  if (!mayApproveAny(who)) return error(403, "You may not review approval requests.");
  expireDue();
  // A limit that is missing or not a number arrives as 0 and gets the default.
  const int cap = limit < 1 ? kDefaultLimit : qMin(limit, kMaxLimit);
  const QString chosen = status.isEmpty() ? QStringLiteral("pending") : status;
  Json items = Json::array();
  // Newest first; the cap counts the requests that match, not those looked at.
  for (qsizetype i = ledger_.approvals.size() - 1; i >= 0 && int(items.size()) < cap; --i) {
    const Json& r = ledger_.approvals[i];
    if (listedUnder(chosen, text(r, "status"))) items.push_back(shown(r));
  }
  return Response::json(200, {{"items", items}});
}

Response ApprovalDesk::cancel(const DemoAccount& who, qint64 id) {
  Json* r = find(id);
  if (!r) return error(404, "Approval request not found.");
  if (number(*r, "requester_id") != who.id && !mayApprove(who, text(*r, "action")))
    return error(403, "You may not withdraw this request.");
  const QString status = text(*r, "status");
  // Once approved, a request can't be withdrawn any more.
  if (status != QLatin1String("pending"))
    return error(409, status == QLatin1String("cancelled") ? "This request was already withdrawn."
                                                           : "This request was already decided.");
  (*r)["status"] = "cancelled";
  return Response::json(200, {{"ok", true}});
}

// Records the decision and no more: the sale changes when a till calls the execute route. The PIN
// is checked before the status, so a wrong PIN gets 403 whatever state the request is in.
Response ApprovalDesk::decide(const DemoAccount& who, qint64 id, const Json& body) {
  Json* r = find(id);
  if (!r) return error(404, "Approval request not found.");
  if (!mayApprove(who, text(*r, "action")))
    return error(403, "You may not approve this kind of request.");
  const QString decision = text(body, "decision");
  if (decision != QLatin1String("approve") && decision != QLatin1String("decline"))
    return error(422, "Choose approve or decline.");
  // The PIN exactly as typed, against the deciding manager's own.
  if (who.pin.isEmpty() || !sameSecret(text(body, "pin"), who.pin)) return error(403, "Wrong PIN.");
  // find() has just expired what was due, so an overdue request can't be approved here. A second
  // decision gets 409 and leaves the first as it was.
  const QString status = text(*r, "status");
  if (status == QLatin1String("expired")) return error(409, "This request has expired.");
  if (status == QLatin1String("cancelled")) return error(409, "The till withdrew this request.");
  if (status != QLatin1String("pending")) return error(409, "This request was already decided.");

  const QString note = text(body, "note").trimmed();
  (*r)["status"] = decision == QLatin1String("approve") ? "approved" : "declined";
  (*r)["approver_id"] = who.id;
  (*r)["approver"] = s(who.name);
  (*r)["approver_note"] = note.isEmpty() ? Json() : Json(s(note));
  (*r)["decided_at"] = s(stamp());
  return Response::json(200, {{"ok", true}, {"request", shown(*r)}});
}

void DemoServer::addApprovalsRoutes() {
  auto desk = [this] {
    return ApprovalDesk(ledger_, QString::fromStdString(branch_.location.value("name", "")));
  };
  // Digits too long for 64 bits give 0, which find() turns into "not found".
  auto id = [](const Call& c) { return c.match.captured(1).toLongLong(); };
  route("POST", QStringLiteral("/api/v1/pos/approvals/request"), [this, desk](const Call& c) {
    return desk().request(branch_.accounts[c.account], c.body);
  });
  route("GET", QStringLiteral("/api/v1/pos/approvals"), [this, desk](const Call& c) {
    const QUrlQuery q(QString::fromUtf8(c.request.query()));
    return desk().list(branch_.accounts[c.account],
                       q.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded),
                       q.queryItemValue(QStringLiteral("limit")).toInt());
  });
  route("GET", QStringLiteral("/api/v1/pos/approvals/(\\d+)"),
        [this, desk, id](const Call& c) { return desk().get(branch_.accounts[c.account], id(c)); });
  route("POST", QStringLiteral("/api/v1/pos/approvals/(\\d+)/cancel"),
        [this, desk, id](const Call& c) {
          return desk().cancel(branch_.accounts[c.account], id(c));
        });
  route("POST", QStringLiteral("/api/v1/pos/approvals/(\\d+)/decide"),
        [this, desk, id](const Call& c) {
          return desk().decide(branch_.accounts[c.account], id(c), c.body);
        });
}
