// Sales taken from the till ("/pos/sync"): each queued sale becomes a sale of
// the ledger with the branch's next number, the cashier of the session, the
// change and its payments (cash confirmed, M-Pesa and bank pending until a
// manager reconciles them). A client id seen before is a "duplicate" with
// the sale it made; a sale for the customer "Refuse me" is refused, so the
// till's refusal can be tried by hand. A sale taken lowers the stock of what
// it sold.
#include <QDateTime>

#include "demo_json.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

using demo::s;
using demo::text;
using demo::num;

const Json& list(const Json& obj, const char* key) {
  static const Json empty = Json::array();
  if (!obj.is_object()) return empty;
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? *it : empty;
}

Json refused(const QString& clientId, const QString& reason) {
  return {{"client_id", s(clientId)}, {"status", "rejected"}, {"error", s(reason)}};
}

Json taken(const QString& clientId, const char* status, const Json& detail) {
  const Json& sale = detail["sale"];
  return {{"client_id", s(clientId)},
          {"status", status},
          {"result",
           {{"sale_id", num(sale, "id")},
            {"sale_no", s(text(sale, "sale_no"))},
            {"change", num(sale, "change_amount")}}}};
}
}  // namespace

void DemoServer::addCheckoutRoutes() {
  route("POST", QStringLiteral("/api/v1/pos/sync"), [this](const Call& c) {
    const DemoAccount& cashier = branch_.accounts[c.account];
    Json results = Json::array();
    for (const Json& op : list(c.body, "operations")) {
      const QString clientId = text(op, "client_id");
      if (clientId.trimmed().isEmpty()) {
        results.push_back(refused(clientId, QStringLiteral("The operation has no client id.")));
        continue;
      }
      // The same sale sent again (a reply that never reached the till).
      const Json* before = nullptr;
      for (const Json& d : ledger_.sales)
        if (text(d["sale"], "client_id") == clientId) before = &d;
      if (before) {
        results.push_back(taken(clientId, "duplicate", *before));
        continue;
      }
      if (text(op, "kind") != QLatin1String("sale")) {
        results.push_back(refused(clientId, QStringLiteral("Unknown operation.")));
        continue;
      }
      const Json& payload = op.contains("payload") ? op["payload"] : Json::object();
      if (text(payload, "customer_name")
              .trimmed()
              .compare(QLatin1String("Refuse me"), Qt::CaseInsensitive) == 0) {
        results.push_back(refused(
            clientId, QStringLiteral("The demo back office refuses every sale to \"Refuse me\"")));
        continue;
      }
      const Json& lines = list(payload, "items");
      if (lines.empty()) {
        results.push_back(refused(clientId, QStringLiteral("The sale has no items")));
        continue;
      }

      const qint64 id = ledger_.sales.size() + 1;
      Json items = Json::array();
      qint64 subtotal = 0;
      int n = 0;
      for (const Json& l : lines) {
        const qint64 qty = num(l, "qty");
        const qint64 lineTotal = qMax<qint64>(0, qty * num(l, "unit_price") - num(l, "discount"));
        subtotal += lineTotal;
        items.push_back({{"id", id * 10 + n++},
                         {"product_id", num(l, "product_id")},
                         {"shade_id", num(l, "shade_id")},
                         {"name", s(text(l, "name"))},
                         {"qty", qty},
                         {"unit_price", num(l, "unit_price")},
                         {"discount", num(l, "discount")},
                         {"line_total", lineTotal},
                         {"returned_qty", 0}});
      }
      const qint64 discount = qBound<qint64>(0, num(payload, "discount"), subtotal);
      const qint64 total = subtotal - discount;
      Json tenders = Json::array();
      qint64 paid = 0;
      bool pending = false;
      for (const Json& t : list(payload, "tenders")) {
        const QString method = text(t, "method");
        const bool cash = method == QLatin1String("cash");
        pending |= !cash;
        paid += num(t, "amount");
        Json tender{{"method", s(method)},
                    {"amount", num(t, "amount")},
                    {"status", cash ? "confirmed" : "pending_verification"}};
        if (!cash) tender["reference"] = s(text(t, "reference"));
        tenders.push_back(tender);
      }
      if (paid < total) {
        results.push_back(refused(clientId, QStringLiteral("The payments do not cover the total")));
        continue;
      }
      const QString code = text(branch_.location, "code").isEmpty()
                               ? QStringLiteral("WL")
                               : text(branch_.location, "code");
      Json sale{
          {"id", id},
          {"sale_no", s(QStringLiteral("%1-%2").arg(code).arg(id, 6, 10, QLatin1Char('0')))},
          {"client_id", s(clientId)},
          {"status", pending ? "pending_verification" : "completed"},
          {"created_at",
           s(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
             QLatin1Char('Z'))},
          {"cashier", s(cashier.name)},
          {"cashier_id", cashier.id},
          {"customer_name", s(text(payload, "customer_name"))},
          {"customer_phone", s(text(payload, "customer_phone"))},
          {"note", s(text(payload, "note"))},
          {"subtotal", subtotal},
          {"discount", discount},
          {"total", total},
          // Cash is recorded as handed over; the change is the sale's.
          {"change_amount", paid - total},
          {"offline", payload.value("offline", false) == true},
          {"location", branch_.location.value("name", "")}};
      ledger_.sales.append(Json{{"sale", sale},
                                {"items", items},
                                {"tenders", tenders},
                                {"returns", Json::array()},
                                {"refunds", Json::array()},
                                {"void", nullptr}});
      // What was sold leaves the shelf, once: a repeat is a duplicate above.
      bool moved = false;
      for (const Json& l : lines)
        moved |= moveStock(num(l, "product_id"), num(l, "shade_id"), -num(l, "qty"));
      if (moved) catalogueChanged();
      results.push_back(taken(clientId, "applied", ledger_.sales.last()));
    }
    return Response::json(200, {{"results", results}});
  });
}
