// Payment reconciliation of the demo branch: the M-Pesa and bank payments of
// the ledger's sales, listed with filters and counters, confirmed or declined
// by a user who may reconcile. A decision moves the payment's status and,
// once none of the sale's payments waits any more, the sale's: "completed"
// when every payment was confirmed, "payment_declined" when one was declined.
#include <QDateTime>
#include <QUrlQuery>
#include <algorithm>

#include "demo_json.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

// Both the default and the ceiling of "limit": a query asking for 9999 gets 500. It cuts the
// sorted list only, so the newest payments are kept and the summary counters are not affected.
constexpr int kMaxLimit = 500;
// A payment's id names its sale and its place among the sale's tenders.
constexpr qint64 kTendersPerSale = 100;

// Shared by tenders and sales: a sale carries this same text while it waits for its payments, and
// the decision code compares both with it.
const QString kPending = QStringLiteral("pending_verification");

using demo::s;
using demo::error;
using demo::text;
using demo::num;

// A text of the ledger, or null when it is empty.
Json orNull(const QString& value) {
  return value.isEmpty() ? Json(nullptr) : Json(s(value));
}

// The calendar day on the machine's own clock, so a stamp of 22:30 UTC counts for the next day
// where local time is three hours ahead. An empty or unreadable stamp gives a null date, which
// equals no real day and sorts before all of them.
QDate localDay(const QString& stamp) {
  QDateTime t = QDateTime::fromString(stamp, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(stamp, Qt::ISODate);
  return t.isValid() ? t.toLocalTime().date() : QDate();
}

// The "Z" is appended by hand, so the conversion to UTC must come first or the stamp would name
// the wrong moment.
QString utcStamp(const QDateTime& t) {
  return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Decides which tenders count as payments here. The list skips the others, and a decision on one
// is answered with 404 even though its id can be computed.
bool reconciled(const QString& method) {
  return method == QLatin1String("mpesa_manual") || method == QLatin1String("bank");
}

// One payment in the form the till reads.
Json paymentOf(const Json& detail, int tender) {
  const Json& sale = detail["sale"];
  const Json& t = detail["tenders"][size_t(tender)];
  // A tender without a time of its own takes the sale's, further down.
  const QString created = text(t, "created_at");
  // The id is computed, not stored: sale 12, tender index 1 gives 12 * 100 + 1 + 1 = 1202, which
  // the decision code splits again. The added one keeps the remainder above 0, so the scheme holds
  // for up to 99 tenders in a sale.
  return {{"id", num(sale, "id") * kTendersPerSale + tender + 1},
          {"sale_id", num(sale, "id")},
          {"sale_no", s(text(sale, "sale_no"))},
          {"method", s(text(t, "method"))},
          {"amount", num(t, "amount")},
          {"reference", orNull(text(t, "reference"))},
          {"status", s(text(t, "status"))},
          {"sale_total", num(sale, "total")},
          {"sale_status", s(text(sale, "status"))},
          {"customer_name", orNull(text(sale, "customer_name"))},
          {"customer_phone", orNull(text(sale, "customer_phone"))},
          {"cashier", orNull(text(sale, "cashier"))},
          {"location", orNull(text(sale, "location"))},
          {"created_at", s(created.isEmpty() ? text(sale, "created_at") : created)}};
}

// An empty text or a null date means that the field does not filter. Both dates are inclusive.
struct Filter {
  QString status;
  QString method;
  QDate from;
  QDate to;
  QString q;
  int limit = kMaxLimit;
};

// Reads the query (form-encoded: "+" is a blank); an error text when a value
// is not what it must be.
std::optional<QString> readFilter(const QByteArray& rawQuery, Filter& f) {
  // The blanks are put in before parsing, while a real plus is still written "%2B" and so
  // survives, as in a phone number sent as "%2B254".
  QByteArray raw = rawQuery;
  raw.replace('+', "%20");
  const QUrlQuery query(QString::fromLatin1(raw));
  auto value = [&](const char* key) {
    // A missing key and an empty value both come back as empty text, so neither one filters nor is
    // refused.
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  };
  f.status = value("status");
  f.method = value("method");
  f.q = value("q").trimmed();
  for (auto [key, day] : {std::pair{"from", &f.from}, std::pair{"to", &f.to}}) {
    const QString v = value(key);
    if (v.isEmpty()) continue;
    *day = QDate::fromString(v, Qt::ISODate);
    if (!day->isValid()) return QStringLiteral("\"%1\" is not a date (YYYY-MM-DD).").arg(v);
  }
  if (const QString v = value("limit"); !v.isEmpty()) {
    bool ok = false;
    // Text that is not a number, or is too large for an int, clears ok; 0 and negative numbers are
    // caught by the second test.
    f.limit = v.toInt(&ok);
    if (!ok || f.limit < 1) return QStringLiteral("\"limit\" must be a whole number from 1.");
    f.limit = std::min(f.limit, kMaxLimit);
  }
  return std::nullopt;
}

// Every given criterion must hold. A payment without a readable time has a null day, so it fails a
// "from" date but passes a "to" date.
bool matches(const Json& p, const Filter& f) {
  if (!f.status.isEmpty() && f.status != QLatin1String("all") && text(p, "status") != f.status)
    return false;
  if (!f.method.isEmpty() && text(p, "method") != f.method) return false;
  const QDate day = localDay(text(p, "created_at"));
  if (f.from.isValid() && day < f.from) return false;
  if (f.to.isValid() && day > f.to) return false;
  if (!f.q.isEmpty()) {
    // One field containing the words is enough. Null fields read as empty text and cannot match,
    // as the search text is not empty here.
    bool found = false;
    for (const char* key : {"sale_no", "reference", "customer_name", "customer_phone"})
      found |= text(p, key).contains(f.q, Qt::CaseInsensitive);
    if (!found) return false;
  }
  return true;
}

bool mayReconcile(const DemoAccount& a) {
  return a.permissions.contains(QStringLiteral("*")) ||
         a.permissions.contains(QStringLiteral("reconcile"));
}
}  // namespace

void DemoServer::addPaymentsRoutes() {
  route("GET", QStringLiteral("/api/v1/pos/payments"), [this](const Call& c) {
    if (!mayReconcile(branch_.accounts[c.account]))
      return error(403, QStringLiteral("You may not reconcile payments."));
    Filter f;
    if (auto problem = readFilter(c.request.query(), f)) return error(422, *problem);
    const QDate today = QDate::currentDate();
    QList<Json> items;
    // Counted before the filter is applied, so the figures cover all reconcilable payments and
    // stay the same whatever the user searches for.
    Json summary{{"pending_count", 0},
                 {"pending_value", 0},
                 {"confirmed_today_count", 0},
                 {"declined_today_count", 0}};
    for (const Json& detail : ledger_.sales) {
      const Json& tenders = detail["tenders"];
      for (int i = 0; i < int(tenders.size()); ++i) {
        const Json& t = tenders[size_t(i)];
        if (!reconciled(text(t, "method"))) continue;
        const QString status = text(t, "status");
        if (status == kPending) {
          summary["pending_count"] = num(summary, "pending_count") + 1;
          summary["pending_value"] = num(summary, "pending_value") + num(t, "amount");
        }
        // A payment without a decision time has a null day here, which is never today.
        if (localDay(text(t, "decided_at")) == today) {
          if (status == QLatin1String("confirmed"))
            summary["confirmed_today_count"] = num(summary, "confirmed_today_count") + 1;
          if (status == QLatin1String("declined"))
            summary["declined_today_count"] = num(summary, "declined_today_count") + 1;
        }
        Json p = paymentOf(detail, i);
        if (matches(p, f)) items.append(std::move(p));
      }
    }
    // Newest first.
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
      // Times are compared as text, which is their true order as long as the stamps share one form
      // and zone. The id settles equal times, the higher one first.
      return std::pair(text(a, "created_at"), num(a, "id")) >
             std::pair(text(b, "created_at"), num(b, "id"));
    });
    Json list = Json::array();
    for (int i = 0; i < items.size() && i < f.limit; ++i) list.push_back(items[i]);
    return Response::json(200, {{"items", list}, {"summary", summary}});
  });

  // Shared by both routes. All checks come before the first write, so a refused request leaves the
  // ledger as it was.
  auto decide = [this](const Call& c, bool confirm) {
    if (!mayReconcile(branch_.accounts[c.account]))
      return error(403, QStringLiteral("You may not reconcile payments."));
    // Digits too long for 64 bits give 0, which leads to no sale and so to a 404.
    const qint64 id = c.match.captured(1).toLongLong();
    Json* detail = ledger_.sale(id / kTendersPerSale);
    // Undoes the id: 1202 gives sale 12 and index 1. An id such as 1200 gives -1 and is refused
    // below, before the tender is looked up.
    const qint64 index = id % kTendersPerSale - 1;
    if (!detail || index < 0 || index >= qint64((*detail)["tenders"].size()) ||
        !reconciled(text((*detail)["tenders"][size_t(index)], "method")))
      return error(404, QStringLiteral("No payment has that id."));
    Json& tender = (*detail)["tenders"][size_t(index)];
    // A decision is final: a second one, either way, gets 409 and changes nothing.
    if (text(tender, "status") != kPending)
      return error(409,
                   QStringLiteral("This payment is already %1.")
                       .arg(text(tender, "status").replace(QLatin1Char('_'), QLatin1Char(' '))));
    const QString note = text(c.body, confirm ? "reference" : "reason").trimmed();
    if (!confirm && note.isEmpty())
      return error(422, QStringLiteral("Give the reason for declining the payment."));
    // A confirmation without a reference keeps the one already on the tender.
    if (confirm && !note.isEmpty()) tender["reference"] = s(note);
    if (!confirm) tender["decline_reason"] = s(note);
    tender["status"] = confirm ? "confirmed" : "declined";
    tender["decided_at"] = s(utcStamp(QDateTime::currentDateTimeUtc()));
    tender["decided_by"] = s(branch_.accounts[c.account].name);

    Json& sale = (*detail)["sale"];
    // With two waiting payments, declining the first leaves the sale pending; confirming the
    // second then makes it "payment_declined". A sale already in another status keeps it.
    if (text(sale, "status") == kPending) {
      bool waiting = false, declined = false;
      for (const Json& t : (*detail)["tenders"]) {
        waiting |= text(t, "status") == kPending;
        declined |= text(t, "status") == QLatin1String("declined");
      }
      if (!waiting) sale["status"] = declined ? "payment_declined" : "completed";
    }
    return Response::json(200, {{"id", id},
                                {"status", tender["status"]},
                                {"sale_no", sale["sale_no"]},
                                {"sale_status", sale["status"]}});
  };
  route("POST", QStringLiteral("/api/v1/pos/payments/(\\d+)/confirm"),
        [decide](const Call& c) { return decide(c, true); });
  route("POST", QStringLiteral("/api/v1/pos/payments/(\\d+)/decline"),
        [decide](const Call& c) { return decide(c, false); });
}
