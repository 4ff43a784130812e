/*
 * Turns approval requests into what the approvals tab shows and exports: a filtered list, lines of
 * text and a table, built by free functions that change nothing they are given. HistoryLoads is
 * the one part with state: begin() hands out a ticket, and the caller passes it back to apply() or
 * fail() when the load ends. A ticket that is no longer the newest is turned away.
 */
#include "screens/manager_screen/approval_lists.h"

#include "util/format.h"

QList<ApprovalRequest> filterApprovals(const QList<ApprovalRequest>& requests, const QString& type,
                                       const QString& search) {
  const QString q = search.trimmed().toLower();
  QList<ApprovalRequest> out;
  for (const ApprovalRequest& r : requests) {
    if (!type.isEmpty() && r.action != type) continue;
    if (!q.isEmpty()) {
      // The four fields are joined by spaces and searched as one text, so a query can also match
      // across two neighbours: "17 ann" finds sale "S-17" requested by "Ann".
      const QString text = (r.saleNo + QLatin1Char(' ') + r.requester + QLatin1Char(' ') +
                            r.detail + QLatin1Char(' ') + r.approver.value_or(QString()))
                               .toLower();
      if (!text.contains(q)) continue;
    }
    out.append(r);
  }
  return out;
}

QStringList approvalPayloadLines(const Json& payload) {
  QStringList lines;
  if (!payload.is_object()) return lines;
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    if (it.key() == "sale_id") continue;
    const Json& v = it.value();
    if (v.is_array() || v.is_object()) continue;
    const QString value = v.is_null() ? QStringLiteral("null") : json::textForm(v);
    lines << humanize(json::qstr(it.key())) + QStringLiteral(": ") + value;
  }
  return lines;
}

QString approvalRowLine(const ApprovalRequest& r, bool full) {
  QStringList parts{r.requester};
  if (!r.detail.isEmpty()) parts << r.detail;
  if (full) parts << QStringLiteral("expires ") + formatStamp(r.expiresAt);
  return parts.join(QStringLiteral(" \u00B7 "));
}

QString approvalStatusText(const ApprovalRequest& r) {
  QString text = humanize(r.status);
  if (r.approver) text += QStringLiteral(" \u00B7 ") + *r.approver;
  return text;
}

QString approvalCountText(int n) {
  return QString::number(n) + (n == 1 ? QStringLiteral(" request") : QStringLiteral(" requests"));
}

ExportTable approvalsExportTable(const QList<ApprovalRequest>& shown, const QString& status,
                                 const QString& type, const QString& search) {
  ExportTable t;
  t.title = QStringLiteral("Approval requests");
  t.slug = QStringLiteral("approvals");
  t.totals = true;
  t.filters << QStringLiteral("Status: ") + status;
  if (!type.isEmpty()) t.filters << QStringLiteral("Type: ") + type;
  // The filter line names the search as filterApprovals() uses it, trimmed but in its typed case;
  // a search of blanks alone adds no line.
  const QString q = search.trimmed();
  if (!q.isEmpty()) t.filters << QStringLiteral("Search: \"%1\"").arg(q);
  // The cells of the rows below follow this order, so a column added or moved here needs the same
  // change there.
  t.columns = {
      {QStringLiteral("Requested"), false, 17},    {QStringLiteral("Type"), false, 10},
      {QStringLiteral("Sale"), false, 20},         {QStringLiteral("Sale total (KES)"), true, 14},
      {QStringLiteral("Requested by"), false, 18}, {QStringLiteral("Details"), false, 36},
      {QStringLiteral("Status"), false, 11},       {QStringLiteral("Decided by"), false, 18},
      {QStringLiteral("Note"), false, 24},         {QStringLiteral("Decided"), false, 17}};
  for (const ApprovalRequest& r : shown)
    t.rows.append({formatStamp(r.createdAt), r.actionLabel, r.saleNo, r.saleTotal, r.requester,
                   r.detail, humanize(r.status), r.approver.value_or(QString()),
                   r.approverNote.value_or(QString()),
                   r.decidedAt ? formatStamp(r.decidedAt) : QString()});
  return t;
}

int HistoryLoads::begin() {
  // The old items stay readable while the new load runs. The first ticket is 1, as seq_ is raised
  // before it is returned.
  loading_ = true;
  return ++seq_;
}

bool HistoryLoads::apply(int ticket, const QList<ApprovalRequest>& items) {
  // With tickets 1 and 2 handed out, a reply for 1 stops here, so it can neither overwrite the
  // items of 2 nor end the loading state while 2 is under way.
  if (!isLatest(ticket)) return false;
  items_ = items;
  loading_ = false;
  return true;
}

bool HistoryLoads::fail(int ticket) {
  if (!isLatest(ticket)) return false;
  loading_ = false;
  return true;
}
