#pragma once

// The stock tab's table: the shown lines as seven columns for a QTableView,
// which builds rows only as they come into view. No widgets.
#include <QAbstractTableModel>
#include <QList>

class StockLines;

class StockTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Product, Shade, Category, OnHand, Value, Status, Updated, ColumnCount };
  enum Role {
    QtyRole = Qt::UserRole + 1,  // qint64
    RankRole,                    // stockRank: 0 out, 1 low, 2 in stock
  };

  // `lines` must outlive the model.
  explicit StockTableModel(const StockLines& lines, QObject* parent = nullptr);

  // The indices into the lines to show, in order (StockLines::filtered).
  void setRows(const QList<int>& rows);
  const QList<int>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const StockLines& lines_;
  QList<int> rows_;
};
