#pragma once

// Payment reconciliation without widgets: the filters (status, method, date
// preset or picked range, search), the list of payments and the counters of
// the newest load, and the decisions on a pending payment.
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

#include "export/table_export/table_export.h"
#include "models/sales.h"
#include "util/date_range.h"

class ApiCall;
class ApiClient;
class QTimer;

class ReconciliationState : public QObject {
  Q_OBJECT
 public:
  // `api` is borrowed, never closed here.
  explicit ReconciliationState(ApiClient* api, QObject* parent = nullptr);

  static constexpr int kSearchPauseMs = 400;
  static constexpr int kLimit = 500;
  // The first day the date picker offers.
  static QDate firstPickableDay() { return QDate(2024, 1, 1); }

  // ---- filters: each change loads at once, also to the value in force ----
  // "pending_verification", "confirmed", "declined" or "all".
  const QString& status() const { return _status; }
  void setStatus(const QString& status);
  // Empty for both methods, "mpesa_manual" or "bank".
  const QString& method() const { return _method; }
  void setMethod(const QString& method);
  // "all", "today", "7d", "30d" or "custom".
  const QString& range() const { return _range; }
  // A preset; "custom" only through setCustom.
  void setRange(const QString& range);
  const std::optional<DateRange>& custom() const { return _custom; }
  // A picked range: the preset becomes "custom".
  void setCustom(const DateRange& range);
  // Every change of the search text: one load after the pause.
  void searchChanged(const QString& text);
  const QString& search() const { return _search; }
  QTimer* searchTimer() const { return _debounce; }

  // (from, to) of the preset, from today's local date; empty texts for any
  // date (also "custom" before a range was picked).
  std::pair<QString, QString> dates() const;
  // 2025-03-04.
  static QString d(const QDate& date);
  // "Today", "Last 7 days", "Last 30 days", "2025-03-01 – 2025-03-07", else
  // "Any date".
  QString rangeLabel() const;

  // ---- the list ----
  // Loads for the filters in force; only the newest load's reply counts.
  void load();
  int seq() const { return _seq; }
  // A load runs.
  bool loading() const { return _loading; }
  // A confirmation or decline runs: from its call until the load that
  // follows it (or a newer load that replaces that one) has ended, so the
  // tile is never offered again before the list shows the outcome.
  bool deciding() const { return _deciding; }
  // Refresh, Confirm and Decline wait while a load or a decision runs.
  bool busy() const { return _loading || _deciding; }
  const std::optional<QString>& error() const { return _error; }
  const QList<PosPayment>& items() const { return _items; }
  const std::optional<PaymentSummary>& summary() const { return _summary; }
  // "3 records · KES 6,300", and a note from 500 items up.
  QString subtitle() const;

  // ---- decisions on a pending payment (nothing while one runs) ----
  // Sends the reference trimmed (the empty text when none).
  void confirm(const PosPayment& payment, const QString& reference);
  // Sends nothing for a blank reason; else the reason trimmed.
  void decline(const PosPayment& payment, const QString& reason);

  // The payments shown, as the export button exports them.
  ExportTable exportTable() const;

  // The screen has closed: the search pause ends, replies change nothing.
  void close();
  bool closed() const { return closed_; }

 Q_SIGNALS:
  void changed();
  // The short message for the bottom of the window.
  void message(const QString& text);

 private:
  void resolve(ApiCall* call);
  // A load's reply or error was applied: the load has ended.
  void loadEnded();

  ApiClient* api_;
  QString _status = QStringLiteral("pending_verification");
  QString _method;
  QString _range = QStringLiteral("all");
  std::optional<DateRange> _custom;
  QString _search;
  QTimer* _debounce;
  int _seq = 0;
  bool _loading = false;
  bool _deciding = false;
  // The decision's call has ended; it ends with the newest load.
  bool decisionReloading_ = false;
  std::optional<QString> _error;
  QList<PosPayment> _items;
  std::optional<PaymentSummary> _summary;
  bool closed_ = false;
};
