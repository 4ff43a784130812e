#pragma once

// What the sales history asks the server for, without widgets: the period,
// status and advanced filters, the search text, and the texts that describe
// them (chips, labels, export filter lines). Shared with the sales export.
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "api/api_client.h"
#include "util/date_range.h"

// Labels of sale status and payment method codes, shared by the sales list,
// today's report and the sale detail.
QString saleStatusLabel(const QString& status);
QString saleMethodLabel(const QString& method);
// The colour of a sale status pill.
QColor saleStatusColor(const QString& status);

// One choice of a filter: the code held and sent, and the text shown.
struct FilterChoice {
  QString code;
  QString label;
};

struct CashierChoice {
  qint64 id = 0;
  QString name;
  bool operator==(const CashierChoice&) const = default;
};

struct SalesFilters {
  // Codes in the order the chips, segments and menus show them.
  static const QList<FilterChoice>& periods();   // chip texts
  static const QList<FilterChoice>& statuses();  // chip texts
  static const QList<FilterChoice>& methods();   // segment texts ("Any", ...)
  static const QList<FilterChoice>& sorts();     // menu texts
  // The short texts of active filter chips and export lines.
  static QString methodFilterLabel(const QString& method);  // "Bank transfer" for "bank"
  static QString sortFilterLabel(const QString& sort);      // "Highest amount" ...

  QString period = QStringLiteral("today");
  QString status;
  std::optional<DateRange> customRange;
  QString method;
  qint64 cashierId = 0;  // 0: all cashiers
  QString cashierName;
  std::optional<qint64> minAmount;
  std::optional<qint64> maxAmount;
  QString sort;
  QString search;  // as typed

  // The period's first and last day, for `today`; both null when the period
  // has no bounds ("all", an unknown code, "custom" without a range).
  std::pair<QDate, QDate> days(const QDate& today) const;
  // The same as the server takes them ("2025-03-07"); empty without bounds.
  std::pair<QString, QString> dates(const QDate& today) const;
  QString periodLabel(const QDate& today) const;
  // The custom chip's text.
  QString customChipLabel(const QDate& today) const;
  // "KES 1,000 – KES 5,000", "from KES 1,000" or "up to KES 5,000".
  QString amountLabel() const;
  // Filter descriptions for the exports, in order, each only when it applies.
  QStringList filterLabels() const;
  // How many of method, cashier, amount and sort are set.
  int advancedCount() const;
  // Clears method, cashier, amounts and sort; keeps period, status, search.
  void clearAdvanced();

  // The list query for `page` (50 a page).
  SalesQuery query(const QDate& today, int page) const;

  // "2025-03-07".
  static QString serverDate(const QDate& day);
};

// The working copy the "Filter sales" dialog edits; the page changes only
// when it is applied.
struct SalesFilterDraft {
  QString method;
  qint64 cashierId = 0;
  QString sort;
  QString minText;  // digits as typed; empty: no bound
  QString maxText;

  static SalesFilterDraft from(const SalesFilters& filters);
  // "Reset": any method, all cashiers, no amounts, newest first.
  void reset();
  // An amount field as a whole number; none when empty (or unreadable).
  static std::optional<qint64> amount(const QString& text);
  // The message that keeps the dialog open: a "To" amount below the "From"
  // amount; none when the draft can be applied.
  std::optional<QString> problem() const;
  // Writes the draft into `filters`; the cashier's name comes from the
  // first choice with that id (empty when none has it).
  void applyTo(SalesFilters& filters, const QList<CashierChoice>& cashiers) const;
};
