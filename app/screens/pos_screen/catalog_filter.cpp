#include "screens/pos_screen/catalog_filter.h"

#include <algorithm>

bool CatalogFilter::isOut(const Product& p) {
  return p.trackStock && p.totalStock() < 1;
}

bool CatalogFilter::isLow(const Product& p, qint64 threshold) {
  if (!p.trackStock) return false;
  const qint64 stock = p.totalStock();
  return stock >= 1 && stock <= threshold;
}

bool CatalogFilter::passesStock(const Product& p, const QString& filter, qint64 threshold) {
  if (filter == QLatin1String("instock")) return !p.trackStock || p.totalStock() >= 1;
  if (filter == QLatin1String("low")) return isLow(p, threshold);
  if (filter == QLatin1String("out")) return isOut(p);
  return true;
}

bool CatalogFilter::passes(const Product& p, const CatalogQuery& query) {
  if (!passesStock(p, query.stockFilter, query.lowStockThreshold)) return false;
  if (!query.category.isEmpty() && p.category != query.category) return false;
  const QString typed = query.search.trimmed();
  const QString q = typed.toLower();
  if (q.isEmpty()) return true;
  if (p.name.toLower().contains(q)) return true;
  if (p.brand.toLower().contains(q)) return true;
  // The slug as stored: a slug with capitals is not found through it.
  if (p.slug.contains(q)) return true;
  for (const Shade& s : p.shades)
    if (s.name.toLower().contains(q)) return true;
  return p.matchesCode(q) || p.matchesCode(typed);
}

void CatalogFilter::setProducts(const QList<Product>& products) {
  products_ = products;
  lowered_.clear();
  lowered_.reserve(products_.size());
  QStringList categories;
  for (const Product& p : products_) {
    Lowered l{p.name.toLower(), p.brand.toLower(), {}};
    l.shadeNames.reserve(p.shades.size());
    for (const Shade& s : p.shades) l.shadeNames.append(s.name.toLower());
    lowered_.push_back(std::move(l));
    if (!p.category.isEmpty()) categories.append(p.category);
  }
  std::sort(categories.begin(), categories.end());
  categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
  categories_ = categories;
}

QList<int> CatalogFilter::filter(const CatalogQuery& query) const {
  const QString typed = query.search.trimmed();
  const QString q = typed.toLower();
  const bool sameCase = q == typed;
  QList<int> out;
  out.reserve(products_.size());
  for (int i = 0; i < products_.size(); ++i) {
    const Product& p = products_[i];
    if (!passesStock(p, query.stockFilter, query.lowStockThreshold)) continue;
    if (!query.category.isEmpty() && p.category != query.category) continue;
    if (!q.isEmpty()) {
      const Lowered& l = lowered_[size_t(i)];
      bool hit = l.name.contains(q) || l.brand.contains(q) || p.slug.contains(q);
      for (qsizetype s = 0; !hit && s < l.shadeNames.size(); ++s) hit = l.shadeNames[s].contains(q);
      if (!hit) hit = p.matchesCode(q) || (!sameCase && p.matchesCode(typed));
      if (!hit) continue;
    }
    out.append(i);
  }
  return out;
}
