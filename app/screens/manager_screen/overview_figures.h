#pragma once

// What the overview tab shows, worked out from today's report, the loaded
// stock and the branch policy, without widgets.
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "models/boot.h"
#include "models/json.h"
#include "models/sales.h"

// A JSON number cut toward zero to a whole number; anything else gives 0.
qint64 reportInt(const Json& value);
// The member `key` of a report map read with reportInt (0 when missing).
qint64 reportInt(const Json& map, const char* key);

// "1 sale", "0 sales", "12 sales": the singular word only for exactly 1.
QString countWords(qint64 count, const QString& singular, const QString& plural);

// One tile of the KPI row.
struct KpiTile {
  enum class Tap { None, Reconcile };
  QString label;
  QString value;    // "—" without a report
  QString subLine;  // " " without a report, so the tiles keep their height
  QColor color;
  QString icon;
  Tap tap = Tap::None;
  QString action;  // "Reconcile" on a tappable tile
  bool primary = false;
};
QList<KpiTile> kpiTiles(const std::optional<SalesReport>& report, bool canReconcile);

// The takings card.
struct TakingsRow {
  QString icon;
  QString label;
  QString countText;  // "1 payment", "3 payments"
  qint64 value = 0;
  double share = 0;  // value ÷ total, 0 when the total is not above 0
};
struct Takings {
  QList<TakingsRow> rows;
  QString emptyText;  // set when there are no rows
  qint64 total = 0;
};
Takings takings(const std::optional<SalesReport>& report);

// The needs-attention card.
struct AttentionRow {
  enum class Tap { None, Reconcile, Sales, StockOut, StockLow };
  QString icon;
  QColor color;
  qint64 count = 0;
  QString words;        // singular for exactly 1, else plural
  Tap tap = Tap::None;  // None also when the count is 0
};
QList<AttentionRow> attentionRows(const std::optional<SalesReport>& report, int outCount,
                                  int lowCount, bool canReconcile);

// The branch policy card: label and value.
QList<QPair<QString, QString>> policyRows(const Guardrails& guardrails);

// The page's subtitle: branch (or "Branch"), staff name and role label.
QString managerSubtitle(const BootData& boot);
