#pragma once

// The manager console's look-up maps over the catalogue the register handed
// it, built once when the console opens so that stock rows, the stock search
// and the exports find names by id without scanning the catalogue. A later
// catalogue update on the register reaches the console only when it is opened
// again.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/catalog.h"

struct CatalogLookup {
  // Product id -> product; a later product with the same id replaces an
  // earlier one.
  QHash<qint64, Product> products;
  // Product id -> product name.
  QHash<qint64, QString> names;
  // shadeKey(product id, shade id) -> shade name, for every shade of every
  // product.
  QHash<QString, QString> shadeNames;
  // Barcode -> ids of the products in `products` carrying it (their own or a
  // shade's), for the stock search by code.
  QHash<QString, QList<qint64>> codes;

  static CatalogLookup build(const QList<Product>& catalogue);
  // "12:3": the product id, ":" and the shade id, both in decimal.
  static QString shadeKey(qint64 productId, qint64 shadeId);

  const Product* product(qint64 id) const;
  // The distinct non-empty categories of the catalogue, sorted as text.
  QStringList categories() const { return categories_; }

 private:
  QStringList categories_;
};
