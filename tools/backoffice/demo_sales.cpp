// Sales history, sale detail and today's report of the demo branch: a seeded
// history of the last 60 days in the ledger, plus whatever else is put
// there (sales taken by sync, voids, returns, refunds).
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>
#include <QUrlQuery>
#include <algorithm>
#include <optional>

#include "demo_json.h"
#include "demo_server.h"

namespace {
using Response = FakeBackOffice::Response;

// The history covers this many calendar days, today included, so the oldest seeded day lies 59
// days back.
constexpr int kHistoryDays = 60;
constexpr int kPerPage = 50;
constexpr int kMaxPerPage = 500;

using demo::s;
using demo::error;

// ---- reading the ledger's sale-detail form -----------------------------------

using demo::num;
using demo::text;

// Gives an empty array when the key is absent or holds something else, so callers can loop without
// a check. The result refers into obj or to one shared static, so obj has to outlive it.
const Json& list(const Json& obj, const char* key) {
  static const Json empty = Json::array();
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? *it : empty;
}

// A stamp of the ledger as the branch's local time.
QDateTime localTime(const QString& stamp) {
  // Stamps with milliseconds, as utcStamp writes them, are tried first, then plain seconds. An
  // unreadable stamp gives an invalid QDateTime, whose date() is invalid as well, which is what
  // matches() tests for.
  QDateTime t = QDateTime::fromString(stamp, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(stamp, Qt::ISODate);
  return t.isValid() ? t.toLocalTime() : QDateTime();
}

// The format writes no zone, so the Z is added by hand. Without it localTime would take the UTC
// figures for local time and be wrong by the branch's offset.
QString utcStamp(const QDateTime& local) {
  return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Adds up the money given back, not the value of the goods: a return settled without a refund adds
// nothing here.
qint64 refundedOf(const Json& detail) {
  qint64 sum = 0;
  for (const Json& r : list(detail, "refunds")) sum += num(r, "amount");
  return sum;
}

// The row of the sales list for one sale.
Json summaryOf(const Json& detail) {
  // Reading a const Json with [] does not create a missing key, so each ledger entry must have
  // "sale". The lists may be missing and then count as empty.
  const Json& sale = detail["sale"];
  qint64 items = 0;
  // Units are counted, not lines: two lines with quantities 1 and 3 give 4.
  for (const Json& line : list(detail, "items")) items += num(line, "qty");
  Json methods = Json::array();
  // Lists each method once, in the order of its first tender.
  QSet<QString> seen;
  for (const Json& t : list(detail, "tenders")) {
    const QString m = text(t, "method");
    if (!seen.contains(m)) {
      seen.insert(m);
      methods.push_back(s(m));
    }
  }
  return {{"id", num(sale, "id")},
          {"sale_no", s(text(sale, "sale_no"))},
          {"total", num(sale, "total")},
          {"status", s(text(sale, "status"))},
          {"created_at", s(text(sale, "created_at"))},
          {"customer_name", s(text(sale, "customer_name"))},
          {"customer_phone", s(text(sale, "customer_phone"))},
          {"cashier", s(text(sale, "cashier"))},
          {"items_count", items},
          {"methods", methods},
          {"returns_count", qint64(list(detail, "returns").size())},
          {"refunded", refundedOf(detail)},
          {"change", num(sale, "change_amount")}};
}

bool voided(const Json& detail) {
  return text(detail["sale"], "status") == QLatin1String("voided");
}

// ---- the list's filters ------------------------------------------------------

struct SalesFilter {
  QDate from;
  QDate to;
  QString status;
  QString method;
  // Zero or less stands for any cashier.
  qint64 cashier = 0;
  // Optional, so that a limit of 0 differs from no limit.
  std::optional<qint64> min;
  std::optional<qint64> max;
  QString q;
  QString sort;
  int page = 1;
  int perPage = kPerPage;
  bool summary = false;
};

// Reads the query (form-encoded: "+" is a blank); an error text when a value
// is not what it must be.
std::optional<QString> readFilter(const QByteArray& rawQuery, SalesFilter& f) {
  QByteArray raw = rawQuery;
  // QUrlQuery leaves "+" as it is, so it has to be replaced before parsing. A real plus sign
  // arrives as %2B, is not touched here and is decoded by value().
  raw.replace('+', "%20");
  const QUrlQuery query(QString::fromLatin1(raw));
  auto value = [&](const char* key) {
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  };
  auto date = [&](const char* key, QDate& out) -> std::optional<QString> {
    const QString v = value(key);
    // An absent or empty value is no error; it leaves the date invalid, which matches() takes as
    // an open end.
    if (v.isEmpty()) return std::nullopt;
    out = QDate::fromString(v, Qt::ISODate);
    if (!out.isValid()) return QStringLiteral("\"%1\" is not a date (YYYY-MM-DD).").arg(v);
    return std::nullopt;
  };
  auto number = [&](const char* key, std::optional<qint64>& out) -> std::optional<QString> {
    const QString v = value(key);
    if (v.isEmpty()) return std::nullopt;
    bool ok = false;
    out = v.toLongLong(&ok);
    if (!ok) return QStringLiteral("\"%1\" is not a whole number.").arg(v);
    return std::nullopt;
  };
  if (auto e = date("from", f.from)) return e;
  if (auto e = date("to", f.to)) return e;
  if (auto e = number("min", f.min)) return e;
  if (auto e = number("max", f.max)) return e;
  std::optional<qint64> page, perPage, cashier;
  if (auto e = number("page", page)) return e;
  if (auto e = number("per_page", perPage)) return e;
  if (auto e = number("cashier", cashier)) return e;
  // Whole numbers outside the range are pulled into it rather than refused: page=0 becomes 1 and
  // per_page=9999 becomes 500. The clamp also makes the cast to int fit.
  f.page = int(std::clamp<qint64>(page.value_or(1), 1, 100000));
  f.perPage = int(std::clamp<qint64>(perPage.value_or(kPerPage), 1, kMaxPerPage));
  f.cashier = cashier.value_or(0);
  // These texts are not checked here. A status or method that no sale has gives an empty list, and
  // an unknown sort falls back to newest first.
  f.status = value("status");
  f.method = value("method");
  f.q = value("q").trimmed();
  f.sort = value("sort");
  f.summary = value("summary") == QLatin1String("1");
  return std::nullopt;
}

// A sale must pass each filter that is set; filters left empty are skipped.
bool matches(const Json& detail, const SalesFilter& f) {
  const Json& sale = detail["sale"];
  const QDate day = localTime(text(sale, "created_at")).date();
  // Both ends are inclusive and compare the branch's local days, not the UTC days in the stamps. A
  // sale with an unreadable stamp drops out as soon as either end is set.
  if (f.from.isValid() && (!day.isValid() || day < f.from)) return false;
  if (f.to.isValid() && (!day.isValid() || day > f.to)) return false;
  if (!f.status.isEmpty()) {
    // "returns" is not a status of a sale: it selects sales with at least one return, whatever
    // their status.
    if (f.status == QLatin1String("returns")) {
      if (list(detail, "returns").empty()) return false;
    } else if (text(sale, "status") != f.status) {
      return false;
    }
  }
  if (!f.method.isEmpty()) {
    bool paid = false;
    // One matching tender is enough, so a sale split between cash and mpesa_manual is found under
    // both.
    for (const Json& t : list(detail, "tenders")) paid |= text(t, "method") == f.method;
    if (!paid) return false;
  }
  if (f.cashier > 0 && num(sale, "cashier_id") != f.cashier) return false;
  const qint64 total = num(sale, "total");
  if (f.min && total < *f.min) return false;
  if (f.max && total > *f.max) return false;
  if (!f.q.isEmpty()) {
    // Blanks are dropped from both the search and the stored phone number: "0722 418" becomes
    // "0722418" and is found in "0722418903". Sale number and name are searched with the blanks
    // kept.
    const QString digits = QString(f.q).remove(QLatin1Char(' '));
    const bool hit =
        text(sale, "sale_no").contains(f.q, Qt::CaseInsensitive) ||
        text(sale, "customer_name").contains(f.q, Qt::CaseInsensitive) ||
        QString(text(sale, "customer_phone")).remove(QLatin1Char(' ')).contains(digits);
    if (!hit) return false;
  }
  return true;
}

// ---- the seeded history ------------------------------------------------------

struct Person {
  const char* name;
  const char* phone;
};
const Person kCustomers[] = {
    {"Achieng Odhiambo", "0722 418 903"}, {"Wanjiru Mwangi", "0712 554 210"},
    {"Faith Njeri", "0733 902 118"},      {"Grace Mutua", "0701 337 642"},
    {"Mercy Wambui", "0720 118 455"},     {"Lucy Chebet", "0798 610 027"},
    {"Esther Akinyi", "0711 245 980"},    {"Joy Kendi", "0745 300 611"},
    {"Mary Atieno", "0727 881 390"},      {"Sharon Jepkoech", "0702 456 713"},
    {"Diana Nyambura", "0790 223 846"},   {"Cynthia Moraa", "0716 905 172"},
};
struct Cashier {
  qint64 id;
  const char* name;
};
// The two demo accounts, and a cashier of another shift.
const Cashier kCashiers[] = {{1, "Wanjiru Kamau"}, {2, "Brian Otieno"}, {3, "Amina Wanjiku"}};

QString reference(QRandomGenerator& rng, int length) {
  static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
  QString out;
  // sizeof counts the closing zero byte too, hence the minus 1; bounded() excludes its upper
  // limit.
  for (int i = 0; i < length; ++i) out += QLatin1Char(kChars[rng.bounded(int(sizeof kChars) - 1)]);
  return out;
}

// One product line of the catalogue: its display name and price.
struct Sellable {
  qint64 productId;
  qint64 shadeId;
  QString name;
  qint64 price;
};

// A product with shades gives one entry per shade and none for itself; one without shades gives a
// single entry with shade id 0.
QList<Sellable> sellables(const Json& products) {
  QList<Sellable> out;
  for (const Json& p : products) {
    const qint64 price = num(p, "price");
    const QString name = text(p, "name");
    if (list(p, "shades").empty()) {
      out.append({num(p, "id"), 0, name, price});
      continue;
    }
    for (const Json& shade : list(p, "shades")) {
      // A shade's own price wins when it is above zero; otherwise the product's price holds.
      const qint64 own = num(shade, "price");
      out.append({num(p, "id"), num(shade, "id"),
                  name + QStringLiteral(" \u2014 ") + text(shade, "name"), own > 0 ? own : price});
    }
  }
  return out;
}

// Builds the sales in two passes: first all the moments in time order, then one sale for each.
// Everything random comes from the one generator, so adding, removing or moving a draw changes all
// that is drawn after it.
QList<Json> seedHistory(const DemoBranch& branch) {
  // The same history on every start, dated back from today.
  QRandomGenerator rng(1705);
  // Must not be empty, since each sale line below picks an entry by a random index.
  const QList<Sellable> goods = sellables(branch.products);
  const QString code = text(branch.location, "code").isEmpty() ? QStringLiteral("WL")
                                                               : text(branch.location, "code");
  const QDateTime now = QDateTime::currentDateTime();
  const QDate today = now.date();

  // The moments of the sales, oldest first.
  QList<QDateTime> moments;
  for (int back = kHistoryDays - 1; back >= 0; --back) {
    const QDate day = today.addDays(-back);
    const bool weekend = day.dayOfWeek() >= 6;
    // bounded() starts at 0 and excludes its limit, so a weekday gets 3 to 6 sales and a Saturday
    // or Sunday 3 to 8.
    int count = 3 + rng.bounded(weekend ? 6 : 4);
    int opens = 9 * 3600;
    int closes = 19 * 3600;
    if (back == 0) {
      // Today up to now: early in the morning, the night's first hours.
      closes = qMax(60, now.time().msecsSinceStartOfDay() / 1000 - 60);
      opens = qMin(opens, closes / 2);
      count = 8;
    }
    QList<int> seconds;
    for (int i = 0; i < count; ++i) seconds << opens + rng.bounded(qMax(1, closes - opens));
    // Sorted within the day, and the days run forwards, so the ids given out below rise with time.
    std::sort(seconds.begin(), seconds.end());
    for (int sec : seconds) moments << QDateTime(day, QTime(0, 0).addSecs(sec));
  }

  QList<Json> sales;
  // These run across the whole history and number the VD, RT and RF documents without gaps.
  int returns = 0, refunds = 0, voids = 0;
  // Turns true once a sale paid by a single tender is left pending; until then the tender lambda
  // forces the next candidate to be.
  bool wholePending = false;
  for (int i = 0; i < moments.size(); ++i) {
    const qint64 id = i + 1;
    const QDateTime at = moments[i];
    const qint64 ageDays = at.date().daysTo(today);
    // The limit must equal the number of entries in kCashiers.
    const Cashier& cashier = kCashiers[rng.bounded(3)];
    const bool walkIn = rng.bounded(100) < 55;
    // Drawn for walk-ins too, whose sale then leaves name and phone empty.
    const Person& customer = kCustomers[rng.bounded(int(std::size(kCustomers)))];

    Json items = Json::array();
    qint64 subtotal = 0;
    // The inner draw picks the limit: in 70 of 100 cases the sale has 1 or 2 lines, otherwise 1 to
    // 5.
    const int lines = 1 + rng.bounded(rng.bounded(100) < 70 ? 2 : 5);
    for (int l = 0; l < lines; ++l) {
      const Sellable& g = goods[rng.bounded(int(goods.size()))];
      // Four times in five a single unit, otherwise 2 or 3.
      const qint64 qty = rng.bounded(100) < 80 ? 1 : 2 + rng.bounded(2);
      // Line ids are the sale's id times ten plus the line's index: sale 12 has 120, 121 and so
      // on. They stay unique only while a sale has at most ten lines.
      items.push_back({{"id", id * 10 + l},
                       {"product_id", g.productId},
                       {"shade_id", g.shadeId},
                       {"name", s(g.name)},
                       {"qty", qty},
                       {"unit_price", g.price},
                       {"line_total", qty * g.price},
                       {"returned_qty", 0}});
      subtotal += qty * g.price;
    }
    // A few lines were sold with more than the shelf held.
    if (i % 97 == 40) items[0]["oversold"] = true;
    // About one sale in ten gets 5 percent off, rounded down to a multiple of 50 by the integer
    // divisions: 3500 / 20 = 175, which becomes 150 and leaves a total of 3350. Subtotals under
    // 1000 come out at 0.
    const qint64 discount = rng.bounded(100) < 10 ? subtotal / 20 / 50 * 50 : 0;
    const qint64 total = subtotal - discount;

    // Payments: mostly cash or M-Pesa, some bank transfers, a few split.
    Json tenders = Json::array();
    qint64 change = 0;
    const int pick = rng.bounded(100);
    // Adds one non-cash tender with its reference. sole says that it pays the whole sale, which is
    // what may force it to pending.
    auto tender = [&](const char* method, qint64 amount, bool sole) {
      Json t{{"method", method}, {"amount", amount}, {"status", "confirmed"}};
      if (QLatin1String(method) == QLatin1String("mpesa_manual"))
        t["reference"] = s(reference(rng, 10));
      if (QLatin1String(method) == QLatin1String("bank"))
        t["reference"] = s(QStringLiteral("FT") + reference(rng, 8));
      // Recent mobile and bank payments may still wait for a manager; the
      // first recent sale paid by one of them alone always does, so that
      // whatever the day, the history has a sale that can still be voided.
      if (QLatin1String(method) != QLatin1String("cash") && ageDays <= 2 &&
          (rng.bounded(100) < 30 || (sole && !wholePending))) {
        t["status"] = "pending_verification";
        wholePending = wholePending || sole;
      }
      tenders.push_back(t);
    };
    if (pick < 50) {
      // The customer hands over the next full thousand: a total of 3350 gives 4000 and 650 change,
      // while exactly 3000 gives 3000 and none.
      const qint64 given = (total + 999) / 1000 * 1000;
      change = given - total;
      // Cash is recorded as handed over; the change is the sale's.
      tenders.push_back({{"method", "cash"}, {"amount", given}, {"status", "confirmed"}});
    } else if (pick < 82) {
      tender("mpesa_manual", total, true);
    } else if (pick < 92) {
      tender("bank", total, true);
    } else {
      // Half in cash, rounded down to a multiple of 50, and the rest by mpesa_manual: 3350 / 2 =
      // 1675 gives 1650 and 1700. The second part is a subtraction, so the two always add up to
      // the total, and change stays 0.
      const qint64 cash = total / 2 / 50 * 50;
      tenders.push_back({{"method", "cash"}, {"amount", cash}, {"status", "confirmed"}});
      tender("mpesa_manual", total - cash, false);
    }
    bool pending = false;
    // One unconfirmed tender makes the whole sale pending, which also rules out the void, return
    // and refund cases below.
    for (const Json& t : tenders) pending |= t["status"] == "pending_verification";

    Json sale{{"id", id},
              {"sale_no", s(QStringLiteral("%1-%2").arg(code).arg(id, 6, 10, QLatin1Char('0')))},
              {"status", pending ? "pending_verification" : "completed"},
              {"created_at", s(utcStamp(at))},
              {"cashier", cashier.name},
              {"cashier_id", cashier.id},
              {"customer_name", walkIn ? "" : customer.name},
              {"customer_phone", walkIn ? "" : customer.phone},
              {"subtotal", subtotal},
              {"discount", discount},
              {"total", total},
              {"change_amount", change},
              {"location", branch.location.value("name", "")}};
    // This is the form the ledger keeps and the detail endpoint sends as it is. "void" is null
    // until the sale is voided, while returns and refunds are empty arrays.
    Json detail{{"sale", sale},
                {"items", items},
                {"tenders", tenders},
                {"returns", Json::array()},
                {"refunds", Json::array()},
                {"void", nullptr}};

    // Between one and just under six hours after the sale, so a late sale's return can carry the
    // next day's date.
    const QString later = utcStamp(at.addSecs(3600 + rng.bounded(5 * 3600)));
    // One draw decides among exclusive outcomes: 0 to 2 voided, 3 to 8 one unit returned, 9 and 10
    // refunded in full, the rest left alone.
    const int fate = rng.bounded(100);
    if (!pending && fate < 3) {
      // Voided before the day was closed; the payment was given back.
      detail["sale"]["status"] = "voided";
      // The tenders are marked along with the sale, so that both tell the same story.
      for (Json& t : detail["tenders"]) t["status"] = "voided";
      detail["void"] = {
          {"void_no", s(QStringLiteral("VD-%1").arg(++voids, 6, 10, QLatin1Char('0')))},
          {"reason", rng.bounded(2) ? "Customer changed their mind" : "Keyed in twice"},
          {"restock", true},
          {"created_at", s(utcStamp(at.addSecs(600)))}};
    } else if (!pending && fate < 9) {
      // One unit of the first line came back, with a credit note and,
      // mostly, the money.
      Json& line = detail["items"][0];
      line["returned_qty"] = 1;
      // The unit price before any discount on the sale.
      const qint64 value = num(line, "unit_price");
      const int n = ++returns;
      // Every third return is damaged goods that don't go back into stock. Every fourth has no
      // credit note, and the test below gives it no refund either.
      detail["returns"].push_back(
          {{"return_no", s(QStringLiteral("RT-%1").arg(n, 6, 10, QLatin1Char('0')))},
           {"credit_note_no",
            n % 4 == 0 ? "" : s(QStringLiteral("CN-%1").arg(n, 6, 10, QLatin1Char('0')))},
           {"reason", n % 3 ? "Wrong shade" : "Damaged packaging"},
           {"subtotal", value},
           {"restock", n % 3 != 0},
           {"created_at", s(later)}});
      if (n % 4 != 0) {
        // The refund goes back by the first tender, which in a split sale is the cash part, and is
        // capped at that tender's amount.
        const Json& paid = detail["tenders"][0];
        detail["refunds"].push_back(
            {{"refund_no", s(QStringLiteral("RF-%1").arg(++refunds, 6, 10, QLatin1Char('0')))},
             {"amount", qMin(value, num(paid, "amount"))},
             {"method", paid["method"]},
             {"reference", paid.value("reference", Json())},
             {"reason", "Returned item"},
             {"created_at", s(later)}});
      }
    } else if (!pending && fate < 11) {
      // The whole sale was refunded.
      detail["sale"]["status"] = "refunded";
      // One refund per tender, each by its own method. For the cash sale above, 4000 handed over
      // less 650 change gives 3350, so the refunds add up to the sale's total.
      for (const Json& t : tenders)
        detail["refunds"].push_back(
            {{"refund_no", s(QStringLiteral("RF-%1").arg(++refunds, 6, 10, QLatin1Char('0')))},
             // Cash goes back without the change the customer already had.
             {"amount", num(t, "amount") - (t["method"] == "cash" ? change : 0)},
             {"method", t["method"]},
             {"reference", t.value("reference", Json())},
             {"reason", "Allergic reaction"},
             {"created_at", s(later)}});
    }
    sales.append(std::move(detail));
  }
  return sales;
}

// ---- the endpoints -----------------------------------------------------------

Json cashiersOf(const QList<Json>& sales) {
  // Sorted by name. A name that occurs with two ids keeps the id of the later sale, as insert()
  // overwrites.
  QMap<QString, qint64> byName;
  for (const Json& d : sales) {
    const Json& sale = d["sale"];
    if (num(sale, "cashier_id") > 0) byName.insert(text(sale, "cashier"), num(sale, "cashier_id"));
  }
  Json out = Json::array();
  for (auto it = byName.cbegin(); it != byName.cend(); ++it)
    out.push_back({{"id", it.value()}, {"name", s(it.key())}});
  return out;
}

// Payments by method, cash net of change, voided sales left out.
Json byMethod(const QList<const Json*>& sales) {
  // The usual methods come first in this fixed order, others follow as they turn up, and a method
  // without payments is left out.
  const QStringList order{QStringLiteral("cash"), QStringLiteral("mpesa_manual"),
                          QStringLiteral("bank")};
  QHash<QString, std::pair<qint64, qint64>> sums;
  QStringList seen = order;
  for (const Json* d : sales) {
    if (voided(*d)) continue;
    const qint64 change = num((*d)["sale"], "change_amount");
    for (const Json& t : list(*d, "tenders")) {
      const QString m = text(t, "method");
      if (!seen.contains(m)) seen << m;
      // Refers into the hash, so it must not be used after another insertion. The count is of
      // payments: a split sale adds one under each of its methods.
      auto& [count, value] = sums[m];
      ++count;
      value += num(t, "amount") - (m == QLatin1String("cash") ? change : 0);
    }
  }
  Json out = Json::array();
  for (const QString& m : seen)
    if (sums.contains(m))
      out.push_back({{"method", s(m)}, {"count", sums[m].first}, {"value", sums[m].second}});
  return out;
}

Json byStatus(const QList<const Json*>& sales) {
  // Voided sales have a row of their own here, with their full total, unlike in byMethod().
  QMap<QString, std::pair<qint64, qint64>> sums;
  for (const Json* d : sales) {
    auto& [count, value] = sums[text((*d)["sale"], "status")];
    ++count;
    value += num((*d)["sale"], "total");
  }
  Json out = Json::array();
  for (auto it = sums.cbegin(); it != sums.cend(); ++it)
    out.push_back({{"status", s(it.key())}, {"count", it->first}, {"value", it->second}});
  return out;
}

Response salesList(const QList<Json>& ledger, const QByteArray& query) {
  SalesFilter f;
  if (auto problem = readFilter(query, f)) return error(422, *problem);
  // Pointers into the ledger, which spare copying whole sales; the ledger must not change until
  // the reply is built.
  QList<const Json*> hits;
  for (const Json& d : ledger)
    if (matches(d, f)) hits << &d;
  auto total = [](const Json* d) { return num((*d)["sale"], "total"); };
  auto stamp = [](const Json* d) { return localTime(text((*d)["sale"], "created_at")); };
  auto id = [](const Json* d) { return num((*d)["sale"], "id"); };
  // Sales with equal totals fall through to newest first, and equal stamps to the higher id, so
  // the order is fixed and pages neither repeat nor skip a sale while the ledger stays the same.
  std::stable_sort(hits.begin(), hits.end(), [&](const Json* a, const Json* b) {
    if (f.sort == QLatin1String("highest") && total(a) != total(b)) return total(a) > total(b);
    if (f.sort == QLatin1String("lowest") && total(a) != total(b)) return total(a) < total(b);
    const bool oldest = f.sort == QLatin1String("oldest");
    if (stamp(a) != stamp(b)) return oldest ? stamp(a) < stamp(b) : stamp(a) > stamp(b);
    return oldest ? id(a) < id(b) : id(a) > id(b);
  });

  qint64 value = 0;
  qint64 refunded = 0;
  for (const Json* d : hits) {
    // Voided sales add nothing to the value but still count as hits, so count and value can cover
    // different sales.
    if (!voided(*d)) value += total(d);
    refunded += refundedOf(*d);
  }
  Json items = Json::array();
  // Page 2 with 50 per page starts at index 50 and ends before 100. A page past the end gives no
  // items and has_more false.
  const qint64 first = qint64(f.page - 1) * f.perPage;
  for (qint64 i = first; i < hits.size() && i < first + f.perPage; ++i)
    items.push_back(summaryOf(*hits[int(i)]));
  Json reply{{"items", items},
             {"has_more", first + f.perPage < hits.size()},
             {"page", f.page},
             {"per_page", f.perPage},
             {"count", qint64(hits.size())},
             {"value", value},
             {"cashiers", cashiersOf(ledger)}};
  // The totals cover all hits, not one page, so they are sent with the first page only.
  if (f.summary && f.page == 1) {
    reply["refunded"] = refunded;
    reply["by_method"] = byMethod(hits);
    reply["by_status"] = byStatus(hits);
  }
  return Response::json(200, reply);
}

Json figure(qint64 value, qint64 count) {
  return {{"value", value}, {"count", count}};
}

// Returns, refunds and voids count on the day of their own stamp, so a refund made today for last
// week's sale is in today's figures. Pending payments and oversold lines are taken from the whole
// ledger, whatever the date.
Response todaysReport(const QList<Json>& ledger, const DemoBranch& branch) {
  const QDate today = QDate::currentDate();
  auto isToday = [&](const Json& obj) {
    return localTime(text(obj, "created_at")).date() == today;
  };
  qint64 salesValue = 0, salesCount = 0, returnsValue = 0, returnsCount = 0, refundsValue = 0,
         refundsCount = 0, voidsValue = 0, voidsCount = 0, pendingValue = 0, pendingCount = 0,
         oversold = 0;
  QList<const Json*> todays;
  for (const Json& d : ledger) {
    const Json& sale = d["sale"];
    if (isToday(sale)) {
      todays << &d;
      if (!voided(d)) {
        salesValue += num(sale, "total");
        ++salesCount;
      }
    }
    if (voided(d)) {
      const Json& v = d["void"];
      // The void's own time decides; without one, the day of the sale is used.
      if (v.is_object() && v.contains("created_at") ? isToday(v) : isToday(sale)) {
        voidsValue += num(sale, "total");
        ++voidsCount;
      }
    }
    for (const Json& r : list(d, "returns"))
      if (isToday(r)) returnsValue += num(r, "subtotal"), ++returnsCount;
    for (const Json& r : list(d, "refunds"))
      if (isToday(r)) refundsValue += num(r, "amount"), ++refundsCount;
    for (const Json& t : list(d, "tenders"))
      if (text(t, "status") == QLatin1String("pending_verification"))
        pendingValue += num(t, "amount"), ++pendingCount;
    for (const Json& line : list(d, "items"))
      if (line.value("oversold", false) == true) ++oversold;
  }
  // Tracked catalogue lines running low: some left, at most the branch's
  // low-stock threshold.
  const qint64 threshold = num(branch.guardrails, "low_stock_threshold");
  // With a threshold of 5, stocks of 1 to 5 count; 0 is sold out rather than low.
  auto lowLine = [&](qint64 stock) { return stock >= 1 && stock <= threshold; };
  qint64 low = 0;
  for (const Json& p : branch.products) {
    // A product without the flag counts as tracked.
    if (p.value("track_stock", true) != true) continue;
    if (list(p, "shades").empty()) {
      low += lowLine(num(p, "stock"));
      continue;
    }
    // Each shade has its own stock and counts as a line of its own.
    for (const Json& shade : list(p, "shades")) low += lowLine(num(shade, "stock"));
  }
  return Response::json(200, {{"branch", branch.location.value("name", "")},
                              {"sales_today", figure(salesValue, salesCount)},
                              {"returns", figure(returnsValue, returnsCount)},
                              {"refunds", figure(refundsValue, refundsCount)},
                              {"voids", figure(voidsValue, voidsCount)},
                              {"pending_payments", figure(pendingValue, pendingCount)},
                              {"oversold_lines", oversold},
                              {"low_stock_lines", low},
                              {"by_method", byMethod(todays)}});
}
}  // namespace

// Must run once, after branch_ is filled: a second call would append the history again under the
// same ids. The handlers read ledger_ when called, so sales added later show up.
void DemoServer::addSalesRoutes() {
  ledger_.sales.append(seedHistory(branch_));
  route("GET", QStringLiteral("/api/v1/pos/sales"),
        [this](const Call& c) { return salesList(ledger_.sales, c.request.query()); });
  route("GET", QStringLiteral("/api/v1/pos/sales/(\\d+)"), [this](const Call& c) {
    bool ok = false;
    const qint64 id = c.match.captured(1).toLongLong(&ok);
    // The pattern allows digits only, but a number too large for qint64 still fails to convert and
    // gets the same 404 as an unknown id.
    const Json* detail = ok ? ledger_.sale(id) : nullptr;
    if (!detail) return error(404, QStringLiteral("Sale not found."));
    return Response::json(200, *detail);
  });
  route("GET", QStringLiteral("/api/v1/pos/reports"),
        [this](const Call&) { return todaysReport(ledger_.sales, branch_); });
}
