#pragma once

// The manager console's state and loads, without widgets: today's report,
// the branch stock and the waiting approval requests loaded together (the
// full load), the quiet 10 s reload of the waiting requests, the approval
// history, and the choices of the three tabs. ManagerScreen shows it; tests
// drive it directly.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/boot.h"
#include "models/sales.h"
#include "screens/manager_screen/approval_lists.h"
#include "screens/manager_screen/catalog_lookup.h"
#include "screens/manager_screen/stock_lines.h"
#include "util/ticker.h"

class ApiClient;
class PosStore;

class ManagerConsole : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReloadMs = 10000;
  static constexpr int kPendingLimit = 50;
  static constexpr int kHistoryLimit = 200;

  // `api` is the register's client, used and never closed here; `ticker`
  // drives the quiet reload (a real timer when none is given). Builds the
  // look-up maps; nothing is loaded before open().
  ManagerConsole(ApiClient* api, PosStore& store, std::shared_ptr<const BootData> boot,
                 bool canReconcile, bool canApprove, std::unique_ptr<Ticker> ticker = {},
                 QObject* parent = nullptr);
  ~ManagerConsole() override;

  // Starts the full load and the 10 s timer.
  void open();
  // Stops the timer; replies that arrive later change nothing.
  void close();
  bool closed() const { return closed_; }

  ApiClient* api() const { return api_; }
  PosStore& store() const { return store_; }
  const BootData& boot() const { return *boot_; }
  bool canReconcile() const { return canReconcile_; }
  bool canApprove() const { return canApprove_; }
  const CatalogLookup& lookup() const { return lookup_; }
  Ticker& ticker() const { return *ticker_; }
  // The device store's offline switch, read afresh.
  bool offline() const;

  // ---- loads --------------------------------------------------------------
  // The full load (opening, Refresh): report, stock and, for a user who may
  // approve, the waiting requests, at the same time. Nothing while one runs.
  void _load();
  // The waiting requests (limit 50). Loads are numbered, and a reply never
  // replaces the list of a load started after its own, so a slow quiet
  // reload never puts back a request decided since. A `silent` load never
  // shows or clears an error and keeps the list when it fails. `then` runs
  // when the load has ended, also when its reply came too late to count
  // (unless the console has closed).
  void _loadApprovals(bool silent = false, std::function<void()> then = {});
  // The history of the chosen status (limit 200); nothing under "pending".
  void _loadHistory();
  // One tick of the timer: a quiet reload unless the console has closed, a
  // full load runs, the user may not approve or the till is offline.
  void _tick();
  // After the decision dialog reported a sent decision: the waiting list
  // again, and once it has ended, the history.
  void decisionSent();

  // ---- what was loaded ----------------------------------------------------
  bool _loading = false;
  std::optional<QDateTime> _updatedAt;
  std::optional<QString> _reportError;
  std::optional<QString> _stockError;
  std::optional<QString> _approvalsError;
  std::optional<SalesReport> _report;
  QList<StockItem> _stock;
  QList<ApprovalRequest> _approvals;
  const QList<ApprovalRequest>& _history() const { return history_.items(); }
  bool _historyLoading() const { return history_.loading(); }
  // The loaded stock with its catalogue names, counts and filtering.
  const StockLines& stockLines() const { return stockLines_; }

  qint64 _threshold() const { return boot_->guardrails.lowStockThreshold; }
  int _lowCount() const { return stockLines_.lowCount(); }
  int _outCount() const { return stockLines_.outCount(); }

  // ---- choices ------------------------------------------------------------
  StockQuery stockQuery;
  QString _approvalStatus = QStringLiteral("pending");
  QString _approvalType;
  QString _approvalSearch;

  // Chooses a status chip (also the one already chosen) and loads its history.
  void setApprovalStatus(const QString& status);

  // The requests the approvals tab lists.
  QList<ApprovalRequest> _approvalsShown() const;
  ExportTable _approvalsExport() const;
  // The stock lines the stock tab shows (indices into stockLines()).
  QList<int> _stockFiltered() const { return stockLines_.filtered(stockQuery); }
  ExportTable _stockExport() const;

  // Messages of the loads.
  static QString unreadableMessage();

 Q_SIGNALS:
  void loadingChanged();
  void reportChanged();
  void stockChanged();
  // The waiting list or its error changed.
  void approvalsChanged();
  // The history, its loading state or the approvals error changed.
  void historyChanged();

 private:
  void _loadReport(std::function<void()> done);
  void _loadStock(std::function<void()> done);
  void setStock(QList<StockItem> stock);

  ApiClient* api_;
  PosStore& store_;
  std::shared_ptr<const BootData> boot_;
  bool canReconcile_;
  bool canApprove_;
  std::unique_ptr<Ticker> ticker_;
  CatalogLookup lookup_;
  StockLines stockLines_;
  HistoryLoads history_;
  // The number of the last load of the waiting list started, and of the one
  // whose reply the list shows.
  int approvalsSeq_ = 0;
  int approvalsShownSeq_ = 0;
  bool closed_ = false;
  bool opened_ = false;
};
