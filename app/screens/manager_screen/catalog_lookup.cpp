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
  l.categories_ = QStringList(categories.begin(), categories.end());
  std::sort(l.categories_.begin(), l.categories_.end());
  return l;
}

QString CatalogLookup::shadeKey(qint64 productId, qint64 shadeId) {
  return QString::number(productId) + QLatin1Char(':') + QString::number(shadeId);
}

const Product* CatalogLookup::product(qint64 id) const {
  auto it = products.constFind(id);
  return it == products.constEnd() ? nullptr : &*it;
}
