/*
 * Fills the look-up maps in two passes: the first goes over the catalogue for products, names,
 * shade names and categories, the second over the products kept, for their barcodes.
 */
#include "screens/manager_screen/catalog_lookup.h"

#include <QSet>
#include <algorithm>

CatalogLookup CatalogLookup::build(const QList<Product>& catalogue) {
  CatalogLookup l;
  l.products.reserve(catalogue.size());
  l.names.reserve(catalogue.size());
  QSet<QString> categories;
  for (const Product& p : catalogue) {
    l.products.insert(p.id, p);
    l.names.insert(p.id, p.name);
    for (const Shade& s : p.shades) l.shadeNames.insert(shadeKey(p.id, s.id), s.name);
    if (!p.category.isEmpty()) categories.insert(p.category);
  }
  // From the products kept: a replaced product's codes find nothing.
  for (const Product& p : std::as_const(l.products)) {
    auto add = [&](const QList<Barcode>& barcodes) {
      for (const Barcode& b : barcodes) {
        QList<qint64>& carriers = l.codes[b.code];
        // Looking at the last id is enough to avoid duplicates, because the codes of one product
        // are added in one go: product 7 with the same code on itself and on two shades is listed
        // once.
        if (carriers.isEmpty() || carriers.last() != p.id) carriers.append(p.id);
      }
    };
    add(p.barcodes);
    for (const Shade& s : p.shades) add(s.barcodes);
  }
  l.categories_ = QStringList(categories.begin(), categories.end());
  std::sort(l.categories_.begin(), l.categories_.end());
  return l;
}

QString CatalogLookup::shadeKey(qint64 productId, qint64 shadeId) {
  return QString::number(productId) + QLatin1Char(':') + QString::number(shadeId);
}

// Null for an unknown id. The pointer leads into `products`, so it must not be kept beyond a
// change to that map or the life of the lookup.
const Product* CatalogLookup::product(qint64 id) const {
  auto it = products.constFind(id);
  return it == products.constEnd() ? nullptr : &*it;
}
