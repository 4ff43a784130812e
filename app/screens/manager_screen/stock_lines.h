#pragma once

// The branch stock as the stock tab shows it, without widgets: each loaded
// stock level with its names, category, brand and price from the catalogue
// (worked out once per load), the chips' counts, filtering and sorting, the
// summary line and the export table.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <vector>

#include "export/table_export/table_export.h"
#include "models/sales.h"

struct CatalogLookup;

// One stock level with what the catalogue says of it.
struct StockLine {
  StockItem item;
  bool known = false;            // the product is in the catalogue
  QString name;                  // "Product #12" when it is not
  std::optional<QString> shade;  // the shade's name, when the catalogue has it
  QString category;              // empty when unknown
  QString brand;                 // empty when unknown or none
  qint64 price = 0;              // the selling price it is valued at

  qint64 qty() const { return item.qty; }
  // qty × price (negative for a negative quantity).
  qint64 value() const { return item.qty * price; }

 private:
  friend class StockLines;
  // Keys of the search and the sorts: lower-cased texts (empty for a product
  // missing from the catalogue) and the name's place among all names.
  QString nameKey;
  QString shadeKey;
  QString brandKey;
  int nameOrder = 0;
};

// The choices of the stock tab.
struct StockQuery {
  QString filter = QStringLiteral("all");   // "all", "low" or "out"
  QString category;                         // empty: every category
  QString sort = QStringLiteral("status");  // see stockSorts()
  QString search;                           // as typed
};

// 0 out of stock (below 1), 1 running low (1 to the threshold), 2 in stock.
int stockRank(qint64 qty, qint64 threshold);
// "Out of stock", "Running low" or "In stock".
QString stockStatus(qint64 qty, qint64 threshold);
// 0 when the product is not in the catalogue; else the price of its shade
// with that id when the shade is priced above 0, else the product's price.
qint64 stockPriceOf(const StockItem& item, const CatalogLookup& lookup);
// The code of the first barcode of the line's shade (shade id not 0) or of
// the product (shade id 0); empty when there is none or the product is
// unknown.
QString stockBarcodeOf(const StockItem& item, const CatalogLookup& lookup);

// The sorts in menu order: code and label.
const QList<QPair<QString, QString>>& stockSorts();
// The label of a sort code ("Out / low first" for an unknown one).
QString stockSortLabel(const QString& code);

class StockLines {
 public:
  // Replaces the lines. `lookup` must outlive this object.
  void set(const QList<StockItem>& stock, const CatalogLookup& lookup, qint64 threshold);

  const QList<StockLine>& lines() const { return lines_; }
  const StockLine& at(int index) const { return lines_[index]; }
  int size() const { return int(lines_.size()); }
  qint64 threshold() const { return threshold_; }
  // Lines with 1 ≤ qty ≤ threshold, and with qty < 1, over everything loaded.
  int lowCount() const { return low_; }
  int outCount() const { return out_; }

  // The lines to show, as indices into lines(), filtered and sorted.
  // Sorts are stable: lines equal on every key of the sort keep the order
  // in which the server sent them.
  QList<int> filtered(const StockQuery& query) const;

  struct Summary {
    int lines = 0;
    qint64 units = 0;  // qty of the lines with 1 or more
    qint64 value = 0;  // qty × price of the same lines
  };
  Summary summarize(const QList<int>& rows) const;
  // "12 lines · 340 units · KES 45,600 at selling price".
  static QString summaryText(const Summary& summary);

  // The export of `rows` (as filtered() gave them) under `query`.
  ExportTable exportTable(const QList<int>& rows, const StockQuery& query) const;

 private:
  // Every line in the order of `sort` (see filtered()).
  const QList<int>& sortedBy(const QString& sort) const;
  // Lines whose keys hold `q`, flagged in `hits`.
  void findText(const QString& q, std::vector<char>& hits) const;

  const CatalogLookup* lookup_ = nullptr;
  QList<StockLine> lines_;
  // The search keys of all lines in one text, each line's starting at
  // starts_[i], with a separator no search can span: one pass finds a
  // search instead of three per line.
  QString texts_;
  std::vector<qsizetype> starts_;
  // All lines sorted, per sort, made on first use after set(): a filtered
  // list in that order is then the lines that pass, in this order (a stable
  // sort of a part keeps the order of the sorted whole).
  mutable QHash<QString, QList<int>> sorted_;
  qint64 threshold_ = 5;
  int low_ = 0;
  int out_ = 0;
};
