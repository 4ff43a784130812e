#pragma once

// The rows of the sales history and their loads, without widgets: which
// load is the latest (only its reply counts), paging by 50, the totals and
// cashier choices of the last reply, and the loading and error flags.
#include <QList>
#include <QString>
#include <optional>

#include "models/json.h"
#include "models/sales.h"
#include "screens/sales_screen/sales_filters.h"

struct ApiException;

class SalesListState {
 public:
  // One load in flight: its number, whether it appends, the page it asks.
  struct Ticket {
    int seq = 0;
    bool more = false;
    int page = 1;
  };

  // What became of a reply or a failure.
  enum class Outcome {
    Applied,  // the latest load's rows and totals are in
    Failed,   // the latest load failed: flags cleared, the error set
    Dropped,  // a newer load has started: nothing changed
  };

  // Starts a load: page 1 (replacing the rows) or, with `more`, the next
  // page (appending). Page 1 always starts and supersedes every load in
  // flight. A further page is refused (none) while page 1 is loading, after
  // page 1 failed (until one is applied), when one is loading already and
  // when the server said there is none: its rows would land under those of
  // other filters.
  std::optional<Ticket> begin(bool more);
  // The reply of a load. A reply that cannot be read counts as a failure
  // of that load with `unreadableMessage`.
  Outcome apply(const Ticket& ticket, const Json& reply);
  Outcome fail(const Ticket& ticket, const ApiException& error);

  bool isLatest(const Ticket& ticket) const { return ticket.seq == loadSeq_; }

  const QList<SaleSummary>& sales() const { return sales_; }
  int page() const { return page_; }
  bool hasMore() const { return hasMore_; }
  qint64 count() const { return count_; }
  qint64 value() const { return value_; }
  const QList<CashierChoice>& cashiers() const { return cashiers_; }
  bool loading() const { return loading_; }
  bool loadingMore() const { return loadingMore_; }
  const std::optional<QString>& error() const { return error_; }
  int loadSeq() const { return loadSeq_; }
  // Rows are on screen, but the last reload (page 1) failed: they belong
  // to the filters of an earlier load.
  bool refreshFailed() const { return firstPageFailed_ && !sales_.isEmpty(); }
  // "Load more sales" can start now: not while page 1 loads, and not after
  // it failed, since the next page would be one of the new filters.
  bool canLoadMore() const { return hasMore_ && !loading_ && !loadingMore_ && !firstPageFailed_; }

  // The number of rows that came with the last applied reply (appended or
  // replacing).
  int lastApplied() const { return lastApplied_; }

  static const QString& unreadableMessage();
  static const QString& offlineMessage();

 private:
  void settle();

  QList<SaleSummary> sales_;
  int page_ = 1;
  bool hasMore_ = false;
  qint64 count_ = 0;
  qint64 value_ = 0;
  QList<CashierChoice> cashiers_;
  bool loading_ = false;
  bool loadingMore_ = false;
  std::optional<QString> error_;
  int loadSeq_ = 0;
  bool firstPageFailed_ = false;  // the latest page-1 load failed
  int lastApplied_ = 0;
};
