/*
 * Turns the day's report, the stock counts and the branch policy into plain rows of text, colour,
 * icon and tap target, so that a view only has to draw them. The numbers inside the report's JSON
 * maps are read through reportInt, which turns a missing or non-numeric entry into 0 instead of
 * failing. A missing report is a normal case: the tiles show dashes, the takings carry an
 * explaining text and the report's attention counts are 0. The functions keep no state between
 * calls, so they can be called in any order.
 */
#include "screens/manager_screen/overview_figures.h"

#include <cmath>

#include "theme/colors.h"
#include "util/format.h"
#include "util/money.h"

// A fraction loses its decimals on either side of zero: 12.9 gives 12 and -12.9 gives -12. Digits
// held as text are not parsed and give 0.
qint64 reportInt(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_unsigned()) return qint64(value.get<quint64>());
  if (value.is_number_float()) {
    // The bound lies just under the largest qint64, about 9.22e18.
    const double d = value.get<double>();
    // Out-of-range figures cannot be shown anyway; keep the cast defined.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
    return qint64(std::trunc(d));
  }
  return 0;
}

qint64 reportInt(const Json& map, const char* key) {
  if (!map.is_object()) return 0;
  auto it = map.find(key);
  return it == map.end() ? 0 : reportInt(*it);
}

QString countWords(qint64 count, const QString& singular, const QString& plural) {
  return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

QList<KpiTile> kpiTiles(const std::optional<SalesReport>& report, bool canReconcile) {
  struct Def {
    const char* label;
    Json SalesReport::*map;
    const char* one;
    const char* many;
    QColor color;
    const char* icon;
  };
  // The order is fixed: the code after the loop reaches the first two tiles by position. Each
  // entry points at the report map its figures come from, so one loop serves all the tiles.
  const Def defs[] = {
      {"NET SALES TODAY", &SalesReport::salesToday, "sale", "sales", ZtkColors::success, "receipt"},
      {"AWAITING CONFIRMATION", &SalesReport::pendingPayments, "payment", "payments",
       ZtkColors::warning, "clock"},
      {"RETURNS", &SalesReport::returns, "return", "returns", ZtkColors::info, "return"},
      {"REFUNDS", &SalesReport::refunds, "refund", "refunds", ZtkColors::danger, "cash"},
      {"VOIDS", &SalesReport::voids, "void", "voids", ZtkColors::muted, "alert"},
  };
  QList<KpiTile> tiles;
  for (const Def& d : defs) {
    KpiTile t;
    t.label = QString::fromLatin1(d.label);
    t.color = d.color;
    t.icon = QString::fromLatin1(d.icon);
    if (report) {
      const Json& map = (*report).*(d.map);
      t.value = money(reportInt(map, "value"));
      t.subLine = countWords(reportInt(map, "count"), QString::fromLatin1(d.one),
                             QString::fromLatin1(d.many));
    } else {
      t.value = QStringLiteral("\u2014");
      t.subLine = QStringLiteral(" ");
    }
    tiles.append(t);
  }
  tiles[0].primary = true;
  tiles[1].action = QStringLiteral("Reconcile");
  // A tap needs the permission, a report and at least one pending payment. The action text is set
  // even when the tap stays None, so the tap value is what tells whether the tile reacts.
  if (canReconcile && report && reportInt(report->pendingPayments, "count") >= 1)
    tiles[1].tap = KpiTile::Tap::Reconcile;
  return tiles;
}

namespace {
// Only cash and bank have their own icon; M-Pesa and any unknown method share the phone.
QString methodIcon(const QString& method) {
  if (method == QLatin1String("cash")) return QStringLiteral("cash");
  if (method == QLatin1String("bank")) return QStringLiteral("card");
  return QStringLiteral("phone");
}

QString methodLabel(const QString& method) {
  if (method == QLatin1String("cash")) return QStringLiteral("Cash");
  if (method == QLatin1String("mpesa_manual")) return QStringLiteral("M-Pesa");
  if (method == QLatin1String("bank")) return QStringLiteral("Bank transfer");
  return humanize(method);
}
}  // namespace

Takings takings(const std::optional<SalesReport>& report) {
  Takings out;
  if (!report) {
    out.emptyText = QStringLiteral("Figures load when the till is online.");
    return out;
  }
  // The total needs its own pass because each share is a part of the finished sum. Cash 300 and
  // bank 100 give a total of 400 and shares of 0.75 and 0.25.
  for (const Json& entry : report->byMethod) out.total += reportInt(entry, "value");
  for (const Json& entry : report->byMethod) {
    TakingsRow row;
    // An entry without a method keeps its row with an empty code, so the rows still add up to the
    // total.
    const QString method = entry.contains("method") ? json::textForm(entry["method"]) : QString();
    row.icon = methodIcon(method);
    row.label = methodLabel(method);
    row.countText = countWords(reportInt(entry, "count"), QStringLiteral("payment"),
                               QStringLiteral("payments"));
    row.value = reportInt(entry, "value");
    // The share is not clamped: values of 500 and -100 total 400 and give 1.25 and -0.25.
    row.share = out.total > 0 ? double(row.value) / double(out.total) : 0;
    out.rows.append(row);
  }
  if (out.rows.isEmpty()) out.emptyText = QStringLiteral("No takings yet today.");
  return out;
}

// Returns the same four rows in the same order, those with a count of 0 included. The overview tab
// names its row widgets by this position.
QList<AttentionRow> attentionRows(const std::optional<SalesReport>& report, int outCount,
                                  int lowCount, bool canReconcile) {
  const qint64 pending = report ? reportInt(report->pendingPayments, "count") : 0;
  const qint64 oversold = report ? report->oversoldLines : 0;
  auto row = [](const char* icon, QColor color, qint64 count, const char* one, const char* many,
                AttentionRow::Tap tap) {
    AttentionRow r;
    r.icon = QString::fromLatin1(icon);
    r.color = color;
    r.count = count;
    r.words = QString::fromLatin1(count == 1 ? one : many);
    r.tap = count == 0 ? AttentionRow::Tap::None : tap;
    return r;
  };
  using Tap = AttentionRow::Tap;
  return {row("clock", ZtkColors::warning, pending, "payment awaiting confirmation",
              "payments awaiting confirmation", canReconcile ? Tap::Reconcile : Tap::None),
          row("alert", ZtkColors::danger, oversold, "line sold below stock today",
              "lines sold below stock today", Tap::Sales),
          row("box", ZtkColors::danger, outCount, "product out of stock", "products out of stock",
              Tap::StockOut),
          row("box", ZtkColors::warning, lowCount, "product running low", "products running low",
              Tap::StockLow)};
}

QList<QPair<QString, QString>> policyRows(const Guardrails& g) {
  auto required = [](bool on) {
    return on ? QStringLiteral("Required") : QStringLiteral("Not required");
  };
  // The sale value limit is a fixed text; the other rows come from the guardrails.
  return {{QStringLiteral("Sale value limit"), QStringLiteral("None")},
          {QStringLiteral("Max discount without approval"),
           QString::number(g.maxDiscountPct) + QLatin1Char('%')},
          {QStringLiteral("Manager PIN to go offline"), required(g.offlineRequireManager)},
          {QStringLiteral("Manager PIN for refunds"), required(g.refundRequireManager)},
          {QStringLiteral("Cash-up variance allowed"), money(g.cashVarianceLimit)},
          {QStringLiteral("Low-stock warning at"),
           QString::number(g.lowStockThreshold) + QStringLiteral(" units")}};
}

QString managerSubtitle(const BootData& boot) {
  QString branch = boot.locationName();
  if (branch.isEmpty()) branch = QStringLiteral("Branch");
  const QString sep = QStringLiteral(" \u00B7 ");
  return branch + sep + boot.staff.name + sep + boot.staff.roleLabel;
}
