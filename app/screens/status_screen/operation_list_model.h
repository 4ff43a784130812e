#pragma once

// The sync status screen's list of queued operations as a model: what each
// row shows, in outbox order, narrowed by the filter. The rows are only
// replaced when what they show changed, so a redraw of the page with the
// same outbox costs the views nothing.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

#include "models/order.h"

// One queued operation as its row shows it.
struct OperationRow {
  QString clientId;
  QString kind;
  QString status;                // "pending" or "conflict"
  std::optional<QString> error;  // as shown (shownText)
  QString createdAt;             // UTC, as stored

  bool conflict() const { return status == QLatin1String("conflict"); }
  // "Sale", "Conflict"/"Pending".
  QString title() const;
  QString statusLabel() const;
  // The server's reason for a conflict, else "Created " and the local time.
  QString detail() const;

  bool operator==(const OperationRow&) const = default;
};

class OperationListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { ClientIdRole = Qt::UserRole + 1, StatusRole };

  using QAbstractListModel::QAbstractListModel;

  // Takes the outbox as it is now.
  void setOperations(const QList<OutboxOp>& ops);
  // "all", "pending" or "conflict".
  void setFilter(const QString& filter);
  const QString& filter() const { return filter_; }

  // The rows the filter lets through.
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const OperationRow& row(int shownRow) const { return all_[shown_[shownRow]]; }
  // Every operation, whatever the filter.
  int operationCount() const { return int(all_.size()); }

 private:
  void refilter();

  QList<OperationRow> all_;
  QList<int> shown_;  // indices into all_
  QString filter_ = QStringLiteral("all");
};
