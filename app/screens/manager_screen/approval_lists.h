#pragma once

// The approval requests as the approvals tab lists them, without widgets:
// the type and search filter, the summary lines of a request's payload, the
// export table, and the history loads with their sequence guard.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "export/table_export/table_export.h"
#include "models/json.h"
#include "models/sales.h"

// The requests that pass the type (empty: any) and the search (trimmed,
// case-insensitive, over sale number, requester, detail and approver), in
// list order.
QList<ApprovalRequest> filterApprovals(const QList<ApprovalRequest>& requests, const QString& type,
                                       const QString& search);

// One line per payload member whose key is not "sale_id" and whose value is
// neither a list nor an object, in the payload's order: humanize(key), ": "
// and the value (numbers in decimal, true or false, null for an empty member).
QStringList approvalPayloadLines(const Json& payload);

// The muted line of a request row: requester, the detail when there is one
// and, on a full row, "expires " and the expiry, joined by " · ".
QString approvalRowLine(const ApprovalRequest& request, bool full);
// The pill of a decided request: humanize(status), with " · " and the
// approver when one is set.
QString approvalStatusText(const ApprovalRequest& request);

// "1 request" / "n requests".
QString approvalCountText(int n);

// The export of the shown requests under the chosen status, type and search.
ExportTable approvalsExportTable(const QList<ApprovalRequest>& shown, const QString& status,
                                 const QString& type, const QString& search);

// Loads of the approval history. The chips start one load per tap, and the
// replies can come back in any order: only the reply of the newest load
// fills the list and ends the loading state, so the list always belongs to
// the chip that is chosen.
class HistoryLoads {
 public:
  // A new load; every load started before it no longer counts.
  int begin();
  bool isLatest(int ticket) const { return ticket == seq_; }
  // The newest load's reply; false (and nothing changed) for an older one.
  bool apply(int ticket, const QList<ApprovalRequest>& items);
  // The newest load failed: loading ends, the list stays. False for an older one.
  bool fail(int ticket);

  const QList<ApprovalRequest>& items() const { return items_; }
  bool loading() const { return loading_; }

 private:
  int seq_ = 0;
  bool loading_ = false;
  QList<ApprovalRequest> items_;
};
