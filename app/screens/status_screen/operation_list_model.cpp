/*
 * Keeps the outbox in two layers: all_ holds a copy of each operation as it is shown, and shown_
 * holds the indices of those the filter lets through. Views work with positions in shown_, which
 * row() follows back to all_. A change to the rows or the filter rebuilds shown_ inside a model
 * reset, so views do not read indices that belong to old rows.
 */
#include "screens/status_screen/operation_list_model.h"

#include "util/format.h"
#include "util/shown_text.h"

namespace {
// The server's reason as the row draws it: its line breaks kept, control
// characters and the marks that turn text around left out.
std::optional<QString> shownError(const std::optional<QString>& error) {
  if (!error) return std::nullopt;
  return shownText(*error);
}
}  // namespace

QString OperationRow::title() const {
  return humanize(kind);
}

QString OperationRow::statusLabel() const {
  return humanize(status);
}

QString OperationRow::detail() const {
  return error ? *error : QStringLiteral("Created ") + formatStamp(createdAt);
}

void OperationListModel::setOperations(const QList<OutboxOp>& ops) {
  // Most redraws find the outbox as it was: compare before touching the rows.
  bool same = ops.size() == all_.size();
  for (qsizetype i = 0; same && i < ops.size(); ++i) {
    const OutboxOp& op = ops[i];
    const OperationRow& r = all_[i];
    // The error is compared in its shown form because that is what the row holds; against the raw
    // text, a reason with characters left out would differ every time and reset the views.
    same = op.clientId == r.clientId && op.status == r.status && shownError(op.error) == r.error &&
           op.createdAt == r.createdAt && op.kind == r.kind;
  }
  if (same) return;
  beginResetModel();
  all_.clear();
  all_.reserve(ops.size());
  for (const OutboxOp& op : ops)
    all_.append(OperationRow{op.clientId, op.kind, op.status, shownError(op.error), op.createdAt});
  refilter();
  endResetModel();
}

void OperationListModel::setFilter(const QString& filter) {
  if (filter == filter_) return;
  beginResetModel();
  filter_ = filter;
  refilter();
  endResetModel();
}

// With the statuses pending, conflict, pending and the filter "conflict", shown_ becomes {1}, so
// row(0) is all_[1].
void OperationListModel::refilter() {
  shown_.clear();
  if (filter_ == QLatin1String("all")) {
    shown_.reserve(all_.size());
    for (int i = 0; i < all_.size(); ++i) shown_.append(i);
    return;
  }
  for (int i = 0; i < all_.size(); ++i)
    if (all_[i].status == filter_) shown_.append(i);
}

int OperationListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: an item has no children.
  return parent.isValid() ? 0 : int(shown_.size());
}

QVariant OperationListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_.size()) return {};
  const OperationRow& r = row(index.row());
  switch (role) {
    case ClientIdRole:
      return r.clientId;
    case StatusRole:
      return r.status;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QStringList{r.title(), r.statusLabel(), r.detail()}.join(QStringLiteral(" \u00B7 "));
    default:
      return {};
  }
}
