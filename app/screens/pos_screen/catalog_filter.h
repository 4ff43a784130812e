#pragma once

// The register's catalogue filter, without any widget: which products pass
// the stock filter, the category and the search text, in catalogue order.
// The texts that the search lower-cases are lower-cased once per catalogue
// (setProducts), not on every keystroke; the result is exactly that of the
// plain rules in `passes`.
#include <QList>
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
  // The distinct non-empty categories, in ascending code-unit order.
  const QStringList& categories() const { return categories_; }

  // The rules, for one product, straight from their wording.
  static bool passes(const Product& product, const CatalogQuery& query);
  // Tracked with a stock below 1.
  static bool isOut(const Product& product);
  // Tracked with a stock from 1 to the threshold.
  static bool isLow(const Product& product, qint64 threshold);
  static bool passesStock(const Product& product, const QString& filter, qint64 threshold);

 private:
  struct Lowered {
    QString name;
    QString brand;
    QStringList shadeNames;
  };
  QList<Product> products_;
  std::vector<Lowered> lowered_;
  QStringList categories_;
};
