#pragma once

// The register's catalogue filter, without any widget: which products pass
// the stock filter, the category and the search text, in catalogue order.
//
// The result is exactly that of the plain rules in `passes`, which a
// catalogue of tens of thousands cannot afford on every keystroke. So the
// catalogue is prepared once (setProducts): the searched texts of all
// products, lower-cased where the rules lower-case them, stand in one long
// text with a separator that no search can span, searched in one pass; and
// every barcode is in a table of exact codes.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "models/catalog.h"

struct CatalogQuery {
  QString stockFilter = QStringLiteral("all");  // "all", "instock", "low" or "out"
  QString category;                             // empty: every category
  QString search;                               // the search box's text as typed
  qint64 lowStockThreshold = 5;
};

class CatalogFilter {
 public:
  CatalogFilter() = default;
  explicit CatalogFilter(const QList<Product>& products) { setProducts(products); }

  // A new catalogue (after opening or a catalogue update).
  void setProducts(const QList<Product>& products);
  const QList<Product>& products() const { return products_; }

  // Indices into products() of the products that pass, in catalogue order.
  QList<int> filter(const CatalogQuery& query) const;
  // Indices of the products carrying exactly that code (their own or a
  // shade's), in catalogue order.
  QList<int> productsWithCode(const QString& code) const { return codes_.value(code); }
  // The distinct non-empty categories, in ascending code-unit order.
  const QStringList& categories() const { return categories_; }

  // The rules, for one product, straight from their wording.
  static bool passes(const Product& product, const CatalogQuery& query);
  // Tracked with a stock below 1.
  static bool isOut(const Product& product);
  // Tracked with a stock from 1 to the threshold.
  static bool isLow(const Product& product, qint64 threshold);
  static bool passesStock(const Product& product, const QString& filter, qint64 threshold);

  // Lets an old catalogue and its index go a slice at a time (see
  // SlicedWork), under `context`: freeing tens of thousands of products and
  // their codes at once stalls the event loop for a tenth of a second. A
  // product list still held elsewhere is left to its other holders.
  static void releaseInSlices(CatalogFilter index, QList<Product> products, QObject* context);

 private:
  friend class CatalogFilterBuilder;
  // Products whose searched texts hold `q`, flagged in `hits`.
  void findText(const QString& q, std::vector<char>& hits) const;
  // The same over all products' texts.
  void findEverywhere(const QString& q, std::vector<char>& hits) const;

  // The last text searched for and the products whose texts hold it: a
  // text typed on from it is looked for in those products only (the typed
  // text grows a letter a keystroke).
  mutable QString lastText_;
  mutable std::vector<char> lastHits_;

  QList<Product> products_;
  // Lower-cased name, brand, slug as stored and lower-cased shade names of
  // every product, each product's texts starting at starts_[i].
  QString texts_;
  std::vector<qsizetype> starts_;
  QHash<QString, QList<int>> codes_;  // exact code -> products carrying it
  std::vector<qint64> stock_;         // totalStock of each product
  QStringList categories_;
};

// Prepares a catalogue a slice of products at a time, so that a big one is
// prepared over several turns of the event loop while the filter in use
// keeps answering; gives what setProducts gives.
class CatalogFilterBuilder {
 public:
  explicit CatalogFilterBuilder(const QList<Product>& products);
  // Prepares at most `count` more products; true once all are prepared.
  bool build(qsizetype count);
  // Once built: the prepared filter (the builder is spent).
  CatalogFilter take();

 private:
  CatalogFilter out_;
  qsizetype next_ = 0;
  QStringList categories_;
};
