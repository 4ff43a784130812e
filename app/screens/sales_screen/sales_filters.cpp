/*
 * Turns the chosen sales filters into two things: the texts shown for them and the query sent for
 * a page of sales. Period codes become dates in `days`, on which both the period label and the
 * query rest, so the two agree when given the same `today`. Status, method and sort are plain
 * codes in which an empty string means no filter or the default order. `SalesFilterDraft` carries
 * the advanced filters through the form: `from` fills it, `problem` checks it and `applyTo` writes
 * it back.
 */
#include "screens/sales_screen/sales_filters.h"

#include "theme/colors.h"
#include "util/format.h"
#include "util/money.h"

namespace {
const QString kDash = QStringLiteral(" \u2013 ");

// An unlisted code is returned as it is: "refunded" is not in `statuses()`, so its filter label
// reads "Status: refunded".
QString labelOf(const QList<FilterChoice>& choices, const QString& code) {
  for (const FilterChoice& c : choices)
    if (c.code == code) return c.label;
  return code;
}
}  // namespace

// Names the status of a sale, not a filter choice: "refunded" has a label here but is no choice in
// `statuses()`, while "returns" is a choice there but has no label here.
QString saleStatusLabel(const QString& status) {
  if (status == QLatin1String("completed")) return QStringLiteral("Paid");
  if (status == QLatin1String("pending_verification")) return QStringLiteral("Payment pending");
  if (status == QLatin1String("voided")) return QStringLiteral("Voided");
  if (status == QLatin1String("refunded")) return QStringLiteral("Refunded");
  return humanize(status);
}

QString saleMethodLabel(const QString& method) {
  if (method == QLatin1String("cash")) return QStringLiteral("Cash");
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-Pesa");
  if (method == QLatin1String("bank")) return QStringLiteral("Bank");
  return humanize(method);
}

QColor saleStatusColor(const QString& status) {
  if (status == QLatin1String("completed")) return ZtkColors::success;
  if (status == QLatin1String("voided")) return ZtkColors::muted;
  if (status == QLatin1String("refunded")) return ZtkColors::danger;
  return ZtkColors::warning;  // pending and anything unknown wants a look
}

// The codes must match those compared in `days` and `periodLabel`. "all" matches no branch there
// and so ends up without dates; "custom" is left out because its label comes from
// `customChipLabel`.
const QList<FilterChoice>& SalesFilters::periods() {
  static const QList<FilterChoice> list = {
      {QStringLiteral("today"), QStringLiteral("Today")},
      {QStringLiteral("yesterday"), QStringLiteral("Yesterday")},
      {QStringLiteral("7d"), QStringLiteral("Last 7 days")},
      {QStringLiteral("30d"), QStringLiteral("Last 30 days")},
      {QStringLiteral("month"), QStringLiteral("This month")},
      {QStringLiteral("all"), QStringLiteral("All time")},
  };
  return list;
}

const QList<FilterChoice>& SalesFilters::statuses() {
  static const QList<FilterChoice> list = {
      {QString(), QStringLiteral("All")},
      {QStringLiteral("completed"), QStringLiteral("Paid")},
      {QStringLiteral("pending_verification"), QStringLiteral("Payment pending")},
      {QStringLiteral("returns"), QStringLiteral("With returns")},
      {QStringLiteral("voided"), QStringLiteral("Voided")},
  };
  return list;
}

const QList<FilterChoice>& SalesFilters::methods() {
  static const QList<FilterChoice> list = {
      {QString(), QStringLiteral("Any")},
      {QStringLiteral("cash"), QStringLiteral("Cash")},
      {QStringLiteral("mpesa_manual"), QStringLiteral("M-Pesa")},
      {QStringLiteral("bank"), QStringLiteral("Bank")},
  };
  return list;
}

const QList<FilterChoice>& SalesFilters::sorts() {
  static const QList<FilterChoice> list = {
      {QString(), QStringLiteral("Newest first")},
      {QStringLiteral("oldest"), QStringLiteral("Oldest first")},
      {QStringLiteral("highest"), QStringLiteral("Highest amount first")},
      {QStringLiteral("lowest"), QStringLiteral("Lowest amount first")},
  };
  return list;
}

// "Bank transfer" replaces the shorter "Bank" of the choice list; other methods keep their list
// label.
QString SalesFilters::methodFilterLabel(const QString& method) {
  if (method == QLatin1String("bank")) return QStringLiteral("Bank transfer");
  return labelOf(methods(), method);
}

// These texts are kept apart from `sorts()`, where two of them are longer ("Highest amount
// first"). A sort added only there would show its bare code here.
QString SalesFilters::sortFilterLabel(const QString& sort) {
  if (sort == QLatin1String("oldest")) return QStringLiteral("Oldest first");
  if (sort == QLatin1String("highest")) return QStringLiteral("Highest amount");
  if (sort == QLatin1String("lowest")) return QStringLiteral("Lowest amount");
  return sort;
}

// The leading `::` calls the free function; without it this method would call itself.
QString SalesFilters::serverDate(const QDate& day) {
  return ::serverDate(day);
}

// Both ends count as days of the period, hence 6 and 29 rather than 7 and 30: with today 10 March,
// "7d" runs from 4 to 10 March. "month" ends today, not at the month's end. "all", an unknown
// code, or "custom" without a range gives two invalid dates.
std::pair<QDate, QDate> SalesFilters::days(const QDate& today) const {
  if (period == QLatin1String("today")) return {today, today};
  if (period == QLatin1String("yesterday")) return {today.addDays(-1), today.addDays(-1)};
  if (period == QLatin1String("7d")) return {today.addDays(-6), today};
  if (period == QLatin1String("30d")) return {today.addDays(-29), today};
  if (period == QLatin1String("month")) return {QDate(today.year(), today.month(), 1), today};
  if (period == QLatin1String("custom") && customRange)
    return {customRange->start, customRange->end};
  return {};
}

// Invalid dates on either side give two empty strings, so a half-open range is never sent.
std::pair<QString, QString> SalesFilters::dates(const QDate& today) const {
  const auto [from, to] = days(today);
  if (!from.isValid() || !to.isValid()) return {};
  return {serverDate(from), serverDate(to)};
}

QString SalesFilters::periodLabel(const QDate& today) const {
  const auto [from, to] = days(today);
  // Built before the period is looked at, so `niceDate` also receives the invalid dates of "all";
  // that text is then not used.
  const QString span = niceDate(from) + kDash + niceDate(to);
  if (period == QLatin1String("today")) return QStringLiteral("Today, ") + niceDate(today);
  if (period == QLatin1String("yesterday"))
    return QStringLiteral("Yesterday, ") + niceDate(today.addDays(-1));
  if (period == QLatin1String("7d")) return QStringLiteral("Last 7 days, ") + span;
  if (period == QLatin1String("30d")) return QStringLiteral("Last 30 days, ") + span;
  if (period == QLatin1String("month")) return QStringLiteral("This month, ") + span;
  // A custom range of one day shows a single date. Without a range the label falls through to "All
  // time", in line with `days`.
  if (period == QLatin1String("custom") && customRange) return from == to ? niceDate(from) : span;
  return QStringLiteral("All time");
}

QString SalesFilters::customChipLabel(const QDate& today) const {
  if (period == QLatin1String("custom") && customRange) return periodLabel(today);
  return QStringLiteral("Custom dates\u2026");
}

// Tests whether a limit is set, not its value, so a minimum of 0 still shows as "from".
QString SalesFilters::amountLabel() const {
  if (minAmount && maxAmount) return money(*minAmount) + kDash + money(*maxAmount);
  if (minAmount) return QStringLiteral("from ") + money(*minAmount);
  if (maxAmount) return QStringLiteral("up to ") + money(*maxAmount);
  return QString();
}

// Lists only the filters that are set; the period is not among them because `periodLabel` covers
// it.
QStringList SalesFilters::filterLabels() const {
  QStringList out;
  if (!status.isEmpty()) out << QStringLiteral("Status: ") + labelOf(statuses(), status);
  if (!method.isEmpty()) out << QStringLiteral("Paid by: ") + methodFilterLabel(method);
  if (cashierId > 0) out << QStringLiteral("Cashier: ") + cashierName;
  if (minAmount || maxAmount) out << QStringLiteral("Amount: ") + amountLabel();
  const QString q = search.trimmed();
  if (!q.isEmpty()) out << QStringLiteral("Search: \"") + q + QLatin1Char('"');
  if (!sort.isEmpty()) out << QStringLiteral("Sorted: ") + sortFilterLabel(sort);
  return out;
}

// The two amount limits count as one filter: cash with 1000 to 20000 gives 2. Status, search and
// period are not counted. Keep the fields in step with `clearAdvanced`, after which this returns
// 0.
int SalesFilters::advancedCount() const {
  return int(!method.isEmpty()) + int(cashierId > 0) + int(minAmount || maxAmount) +
         int(!sort.isEmpty());
}

void SalesFilters::clearAdvanced() {
  method.clear();
  cashierId = 0;
  cashierName.clear();
  minAmount.reset();
  maxAmount.reset();
  sort.clear();
}

// For all time both dates are empty strings.
SalesQuery SalesFilters::query(const QDate& today, int page) const {
  SalesQuery q;
  const auto [from, to] = dates(today);
  q.cashier = cashierId;
  q.from = from;
  q.to = to;
  q.minTotal = minAmount;
  q.maxTotal = maxAmount;
  q.method = method;
  q.page = page;
  q.search = search;  // the client trims it and leaves out blanks
  q.sort = sort;
  q.status = status;
  return q;
}

// A missing limit becomes an empty text and 0 becomes "0", so the two stay distinct. Plain digits
// without separators are what `amount` can read back. The cashier's name is not carried; `applyTo`
// looks it up again.
SalesFilterDraft SalesFilterDraft::from(const SalesFilters& f) {
  SalesFilterDraft d;
  d.method = f.method;
  d.cashierId = f.cashierId;
  d.sort = f.sort;
  d.minText = f.minAmount ? QString::number(*f.minAmount) : QString();
  d.maxText = f.maxAmount ? QString::number(*f.maxAmount) : QString();
  return d;
}

void SalesFilterDraft::reset() {
  *this = SalesFilterDraft{};
}

// Blank, unreadable and negative texts all mean no limit: " 1000 " gives 1000, while "1,000" and
// "-5" give none.
std::optional<qint64> SalesFilterDraft::amount(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  if (!ok || n < 0) return std::nullopt;
  return n;
}

// Needs both limits to find a problem: 20000 to 1000 is refused, 1000 to 1000 passes, and so does
// a single limit.
std::optional<QString> SalesFilterDraft::problem() const {
  const auto from = amount(minText);
  const auto to = amount(maxText);
  if (from && to && *to < *from)
    return QStringLiteral("The \"From\" amount must be less than the \"To\" amount.");
  return std::nullopt;
}

// Does not check the amounts, so `problem` has to come first. Status, search and period in `f` are
// left alone.
void SalesFilterDraft::applyTo(SalesFilters& f, const QList<CashierChoice>& cashiers) const {
  f.method = method;
  f.cashierId = cashierId;
  f.sort = sort;
  // Cleared before the search so that an earlier cashier's name cannot stay beside a new id. If no
  // choice matches, the name stays empty while the id still filters.
  f.cashierName.clear();
  for (const CashierChoice& c : cashiers) {
    if (c.id == cashierId) {
      f.cashierName = c.name;
      break;
    }
  }
  f.minAmount = amount(minText);
  f.maxAmount = amount(maxText);
}
