/*
 * Turns a list of line indices into table cells, computing each cell on request from the
 * StockLines it refers to. setRows() replaces the indices and resets the view; data() then maps a
 * row to its line and answers by role and column. Texts are finished for display, while quantity
 * and rank have roles of their own so that painting need not parse them.
 */
#include "screens/manager_screen/stock_table_model.h"

#include "screens/manager_screen/stock_lines.h"
#include "theme/colors.h"
#include "util/format.h"
#include "util/money.h"

namespace {
const QString kDash = QStringLiteral("\u2014");
}

StockTableModel::StockTableModel(const StockLines& lines, QObject* parent)
    : QAbstractTableModel(parent), lines_(lines) {}

// The full reset makes the view drop all it knew of the old rows. The indices must fit the current
// lines, so this has to be called again whenever those are replaced.
void StockTableModel::setRows(const QList<int>& rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

int StockTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int StockTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant StockTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const StockLine& l = lines_.at(rows_[index.row()]);
  const qint64 qty = l.qty();
  switch (role) {
    case QtyRole:
      return qty;
    case RankRole:
      // With a threshold of 5, a quantity of 0 gives rank 0, 5 gives 1 and 6 gives 2.
      return stockRank(qty, lines_.threshold());
    case Qt::DisplayRole:
      switch (index.column()) {
        case Product:
          return l.name;
        case Shade:
          return l.shade.value_or(kDash);
        case Category:
          return l.category.isEmpty() ? kDash : l.category;
        case OnHand:
          return QString::number(qty);
        case Value:
          // A quantity below 1 shows a dash, not a zero or negative amount, in keeping with the
          // summary, which leaves such lines out.
          return qty < 1 ? kDash : amount(l.value());
        case Status:
          return stockStatus(qty, lines_.threshold());
        case Updated:
          return formatStamp(l.item.updatedAt);
      }
      return {};
    case Qt::ForegroundRole:
      switch (index.column()) {
        case Category:
        case Updated:
          return ZtkColors::muted;
        case OnHand:
          return qty < 1 ? ZtkColors::danger : ZtkColors::ink;
        default:
          return ZtkColors::ink;
      }
    case Qt::TextAlignmentRole:
      switch (index.column()) {
        case OnHand:
        case Value:
        case Updated:
          return int(Qt::AlignRight | Qt::AlignVCenter);
        case Status:
          return int(Qt::AlignCenter);
        default:
          return int(Qt::AlignLeft | Qt::AlignVCenter);
      }
  }
  return {};
}

QVariant StockTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    static const char* const labels[] = {"PRODUCT", "SHADE",  "CATEGORY", "ON HAND",
                                         "VALUE",   "STATUS", "UPDATED"};
    // The bounds check guards the array; a new column needs a label here at the same position as
    // in the Column enum.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(labels[section]) : QString();
  }
  if (role == Qt::TextAlignmentRole) {
    // Keep these alignments equal to those in data(), or headings and cells drift apart.
    if (section == OnHand || section == Value || section == Updated)
      return int(Qt::AlignRight | Qt::AlignVCenter);
    if (section == Status) return int(Qt::AlignCenter);
    return int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}
