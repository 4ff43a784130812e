/*
 * Loads the figures, stock and approval requests of the manager page and keeps them, announcing
 * changes by signals so that the page can read the fields afresh. open() runs a full load and
 * starts the ticker, which then reloads only the waiting requests. The full load counts the
 * endings of its partial loads, so unless the console has closed, each of their paths must call
 * the callback it was given. Late replies are kept from overwriting newer lists by sequence
 * numbers for the waiting requests and by tickets for the history.
 */
#include "screens/manager_screen/manager_console.h"

#include <exception>

#include "api/api_client.h"
#include "store/pos_store.h"
#include "util/clock.h"
#include "util/ticker.h"

namespace {
// The requests of a list reply; throws when the reply cannot be read.
QList<ApprovalRequest> requestsOf(const Json& reply) {
  json::requireObject(reply, "approvals reply");
  return json::readList<ApprovalRequest>(reply, "items", ApprovalRequest::fromJson);
}
}  // namespace

// boot_ is never null: a missing boot becomes a default BootData, so boot() and _threshold() can
// dereference it without a check. The stock lines are set from an empty list, which gives them
// their look-up and threshold before the first reply.
ManagerConsole::ManagerConsole(ApiClient* api, PosStore& store,
                               std::shared_ptr<const BootData> boot, bool canReconcile,
                               bool canApprove, std::unique_ptr<Ticker> ticker, QObject* parent)
    : QObject(parent),
      api_(api),
      store_(store),
      boot_(boot ? std::move(boot) : std::make_shared<const BootData>()),
      canReconcile_(canReconcile),
      canApprove_(canApprove),
      ticker_(ticker ? std::move(ticker) : Ticker::make()) {
  lookup_ = CatalogLookup::build(boot_->products);
  stockLines_.set({}, lookup_, _threshold());
}

// The ticker's callback captures this, so it is stopped before the members go.
ManagerConsole::~ManagerConsole() {
  close();
}

QString ManagerConsole::unreadableMessage() {
  return QStringLiteral("Unexpected response from server.");
}

bool ManagerConsole::offline() const {
  return store_.offline();
}

// A console opens once: a second call, or one after close(), does nothing.
void ManagerConsole::open() {
  if (opened_ || closed_) return;
  opened_ = true;
  _load();
  ticker_->start(std::chrono::milliseconds(kReloadMs), [this] { _tick(); });
}

void ManagerConsole::close() {
  if (closed_) return;
  closed_ = true;
  ticker_->stop();
}

void ManagerConsole::_tick() {
  // A running full load already fetches the waiting requests when the user may approve, so the
  // tick is skipped rather than made up for; the next one comes after kReloadMs.
  if (closed_ || _loading || !canApprove_ || offline()) return;
  // A tick does not wait for a quiet reload of an earlier tick.
  _loadApprovals(true);
}

void ManagerConsole::_load() {
  if (closed_ || _loading) return;
  _loading = true;
  // Only the errors are cleared. _report and _stock keep their last values, so the page can go on
  // showing them while the new calls run.
  _reportError.reset();
  _stockError.reset();
  Q_EMIT loadingChanged();
  Q_EMIT reportChanged();
  Q_EMIT stockChanged();

  // The calls run at the same time; the load ends when the last one has.
  auto left = std::make_shared<int>(canApprove_ ? 3 : 2);
  auto done = [this, left] {
    if (--*left > 0 || closed_) return;
    _loading = false;
    _updatedAt = Clock::now();
    Q_EMIT loadingChanged();
  };
  _loadReport(done);
  _loadStock(done);
  if (canApprove_) _loadApprovals(false, done);
}

void ManagerConsole::_loadReport(std::function<void()> done) {
  if (!api_) {
    _reportError = QStringLiteral("Reconnect to load today\u2019s figures.");
    Q_EMIT reportChanged();
    done();
    return;
  }
  api_->report()->then(
      this,
      [this, done](const Json& reply) {
        if (closed_) return;
        try {
          // The assignment happens only once fromJson() has returned, so a reply that throws
          // leaves the previous report in place beside the error.
          _report = SalesReport::fromJson(reply);
        } catch (const std::exception&) {
          _reportError = unreadableMessage();
        }
        Q_EMIT reportChanged();
        done();
      },
      [this, done](const ApiException& e) {
        if (closed_) return;
        // Status 0 gets the same text as a missing client; any other status shows the message the
        // exception carries.
        _reportError = e.statusCode == 0 ? QStringLiteral("Reconnect to load today\u2019s figures.")
                                         : e.message;
        Q_EMIT reportChanged();
        done();
      });
}

void ManagerConsole::_loadStock(std::function<void()> done) {
  if (!api_) {
    _stockError = QStringLiteral("Reconnect to load branch stock.");
    Q_EMIT stockChanged();
    done();
    return;
  }
  api_->stock()->then(
      this,
      [this, done](const Json& reply) {
        if (closed_) return;
        try {
          json::requireObject(reply, "stock reply");
          setStock(json::readList<StockItem>(reply, "items", StockItem::fromJson));
        } catch (const std::exception&) {
          _stockError = unreadableMessage();
        }
        Q_EMIT stockChanged();
        done();
      },
      [this, done](const ApiException& e) {
        if (closed_) return;
        _stockError =
            e.statusCode == 0 ? QStringLiteral("Reconnect to load branch stock.") : e.message;
        Q_EMIT stockChanged();
        done();
      });
}

// Keeps _stock and stockLines_ in step. Assigning _stock alone would leave names, counts and
// filtered indices based on the old list.
void ManagerConsole::setStock(QList<StockItem> stock) {
  _stock = std::move(stock);
  stockLines_.set(_stock, lookup_, _threshold());
}

void ManagerConsole::_loadApprovals(bool silent, std::function<void()> then) {
  if (closed_) return;
  const QString offlineText = QStringLiteral("Reconnect to load approval requests.");
  auto finish = [this, then] {
    if (!closed_ && then) then();
  };
  if (!api_) {
    if (!silent) {
      _approvalsError = offlineText;
      Q_EMIT approvalsChanged();
    }
    finish();
    return;
  }
  // Say a quiet reload takes number 4 and a decision then starts number 5. If 5 answers first,
  // approvalsShownSeq_ becomes 5, and reply 4 fails the test 4 > 5, so it leaves the list alone.
  const int seq = ++approvalsSeq_;
  api_->approvals(kPendingLimit, QStringLiteral("pending"))
      ->then(
          this,
          [this, seq, silent, finish](const Json& reply) {
            if (closed_) return;
            // A load started later has already filled the list: this reply
            // is older news and only ends its load.
            if (seq > approvalsShownSeq_) {
              try {
                _approvals = requestsOf(reply);
                // The number moves on only after the reply has been read, so an unreadable reply
                // does not shut out an older one that is still on its way.
                approvalsShownSeq_ = seq;
                _approvalsError.reset();
              } catch (const std::exception&) {
                if (!silent) _approvalsError = unreadableMessage();
              }
              Q_EMIT approvalsChanged();
            }
            finish();
          },
          [this, seq, silent, offlineText, finish](const ApiException& e) {
            if (closed_) return;
            // An overtaken load also keeps its failure to itself, since the list on show is newer
            // than the error.
            if (!silent && seq > approvalsShownSeq_) {
              _approvalsError = e.statusCode == 0 ? offlineText : e.message;
              Q_EMIT approvalsChanged();
            }
            finish();
          });
}

void ManagerConsole::_loadHistory() {
  if (_approvalStatus == QLatin1String("pending") || closed_) return;
  // The signal right after begin() lets the page redraw before the call goes out.
  const int ticket = history_.begin();
  Q_EMIT historyChanged();
  if (!api_) {
    history_.fail(ticket);
    _approvalsError = QStringLiteral("Reconnect to load approval history.");
    Q_EMIT historyChanged();
    return;
  }
  api_->approvals(kHistoryLimit, _approvalStatus)
      ->then(
          this,
          [this, ticket](const Json& reply) {
            // A newer load has started: its reply decides, not this one.
            if (closed_ || !history_.isLatest(ticket)) return;
            try {
              // requestsOf() runs before apply(), so when it throws the history has not been
              // touched and the catch ends the ticket through fail().
              history_.apply(ticket, requestsOf(reply));
              _approvalsError.reset();
            } catch (const std::exception&) {
              history_.fail(ticket);
              _approvalsError = unreadableMessage();
            }
            Q_EMIT historyChanged();
          },
          [this, ticket](const ApiException& e) {
            // When fail() returns false this error does not count, and neither message nor signal
            // follows.
            if (closed_ || !history_.fail(ticket)) return;
            _approvalsError = e.statusCode == 0
                                  ? QStringLiteral("Reconnect to load approval history.")
                                  : e.message;
            Q_EMIT historyChanged();
          });
}

void ManagerConsole::setApprovalStatus(const QString& status) {
  _approvalStatus = status;
  // Needed besides the signals of _loadHistory(), which returns without one under "pending"; the
  // page would otherwise keep showing the previous status.
  Q_EMIT historyChanged();
  _loadHistory();
}

void ManagerConsole::decisionSent() {
  if (closed_) return;
  // This load takes a new number, so a quiet reload already under way cannot bring the decided
  // request back once this reply has been shown.
  _loadApprovals(false, [this] { _loadHistory(); });
}

// "pending" reads the list the ticker keeps fresh, other statuses read the history. The export is
// built from this same result, so it holds the rows the tab lists.
QList<ApprovalRequest> ManagerConsole::_approvalsShown() const {
  const bool pending = _approvalStatus == QLatin1String("pending");
  return filterApprovals(pending ? _approvals : history_.items(), _approvalType, _approvalSearch);
}

ExportTable ManagerConsole::_approvalsExport() const {
  return approvalsExportTable(_approvalsShown(), _approvalStatus, _approvalType, _approvalSearch);
}

ExportTable ManagerConsole::_stockExport() const {
  return stockLines_.exportTable(_stockFiltered(), stockQuery);
}
