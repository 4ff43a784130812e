#include "screens/pos_screen/catalog_filter.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "util/sliced_work.h"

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

namespace {
// Stands between the searched texts; a search holding it is checked field
// by field instead.
constexpr QChar kSeparator = QChar(0xFFFF);
}  // namespace

void CatalogFilter::setProducts(const QList<Product>& products) {
  CatalogFilterBuilder builder(products);
  builder.build(products.size());
  *this = builder.take();
}

CatalogFilterBuilder::CatalogFilterBuilder(const QList<Product>& products) {
  CatalogFilter& f = out_;
  f.products_ = products;
  f.starts_.reserve(size_t(products.size()) + 1);
  f.stock_.reserve(size_t(products.size()));
  // Sized once: growing the code table step by step (tens of thousands of
  // codes at a big branch) costs about a third of the whole.
  qsizetype codes = 0, chars = 0;
  for (const Product& p : products) {
    codes += p.barcodes.size();
    chars += p.name.size() + p.brand.size() + p.slug.size() + 3;
    for (const Shade& s : p.shades) {
      codes += s.barcodes.size();
      chars += s.name.size() + 1;
    }
  }
  f.codes_.reserve(codes);
  f.texts_.reserve(chars);
}

bool CatalogFilterBuilder::build(qsizetype count) {
  CatalogFilter& f = out_;
  const qsizetype end = std::min(f.products_.size(), next_ + std::max<qsizetype>(count, 1));
  for (; next_ < end; ++next_) {
    const int i = int(next_);
    const Product& p = f.products_.at(i);  // at(): no copy of the shared list
    f.starts_.push_back(f.texts_.size());
    f.texts_ += p.name.toLower();
    f.texts_ += kSeparator;
    f.texts_ += p.brand.toLower();
    f.texts_ += kSeparator;
    f.texts_ += p.slug;
    f.texts_ += kSeparator;
    for (const Shade& s : p.shades) {
      f.texts_ += s.name.toLower();
      f.texts_ += kSeparator;
    }
    auto addCodes = [&](const QList<Barcode>& barcodes) {
      for (const Barcode& b : barcodes) {
        QList<int>& carriers = f.codes_[b.code];
        if (carriers.isEmpty() || carriers.last() != i) carriers.append(i);
      }
    };
    addCodes(p.barcodes);
    for (const Shade& s : p.shades) addCodes(s.barcodes);
    f.stock_.push_back(p.totalStock());
    if (!p.category.isEmpty()) categories_.append(p.category);
  }
  return next_ == f.products_.size();
}

CatalogFilter CatalogFilterBuilder::take() {
  CatalogFilter& f = out_;
  f.starts_.push_back(f.texts_.size());
  std::sort(categories_.begin(), categories_.end());
  categories_.erase(std::unique(categories_.begin(), categories_.end()), categories_.end());
  f.categories_ = std::move(categories_);
  return std::move(out_);
}

void CatalogFilter::findText(const QString& q, std::vector<char>& hits) const {
  if (q.contains(kSeparator)) {
    // Cannot occur in typed text; the rules field by field then.
    for (int i = 0; i < products_.size(); ++i) {
      const Product& p = products_[i];
      bool hit =
          p.name.toLower().contains(q) || p.brand.toLower().contains(q) || p.slug.contains(q);
      for (const Shade& s : p.shades) hit = hit || s.name.toLower().contains(q);
      if (hit) hits[size_t(i)] = 1;
    }
    return;
  }
  const QStringView all(texts_);
  if (!lastText_.isEmpty() && q.startsWith(lastText_) && lastHits_.size() == hits.size()) {
    // Only a product holding the shorter text can hold the longer one.
    for (size_t i = 0; i < hits.size(); ++i)
      if (lastHits_[i] && all.sliced(starts_[i], starts_[i + 1] - starts_[i]).contains(q))
        hits[i] = 1;
    lastText_ = q;
    lastHits_ = hits;
    return;
  }
  findEverywhere(q, hits);
  lastText_ = q;
  lastHits_ = hits;
}

void CatalogFilter::findEverywhere(const QString& q, std::vector<char>& hits) const {
  const QStringView all(texts_);
  qsizetype from = 0;
  while (true) {
    const qsizetype at = all.indexOf(q, from);
    if (at < 0) return;
    // The product whose texts hold that place; go on after its texts.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    const size_t product = size_t(next - starts_.begin()) - 1;
    hits[product] = 1;
    from = *next;
  }
}

QList<int> CatalogFilter::filter(const CatalogQuery& query) const {
  const QString typed = query.search.trimmed();
  const QString q = typed.toLower();
  std::vector<char> hits;
  if (!q.isEmpty()) {
    hits.assign(size_t(products_.size()), 0);
    findText(q, hits);
    for (int i : codes_.value(q)) hits[size_t(i)] = 1;
    if (typed != q)
      for (int i : codes_.value(typed)) hits[size_t(i)] = 1;
  }
  const QString& stockFilter = query.stockFilter;
  const int stockRule = stockFilter == QLatin1String("instock") ? 1
                        : stockFilter == QLatin1String("low")   ? 2
                        : stockFilter == QLatin1String("out")   ? 3
                                                                : 0;
  QList<int> out;
  out.reserve(q.isEmpty() ? products_.size() : 64);
  for (int i = 0; i < products_.size(); ++i) {
    if (!hits.empty() && !hits[size_t(i)]) continue;
    const Product& p = products_[i];
    const qint64 stock = stock_[size_t(i)];
    switch (stockRule) {
      case 1:
        if (p.trackStock && stock < 1) continue;
        break;
      case 2:
        if (!p.trackStock || stock < 1 || stock > query.lowStockThreshold) continue;
        break;
      case 3:
        if (!p.trackStock || stock >= 1) continue;
        break;
      default:
        break;
    }
    if (!query.category.isEmpty() && p.category != query.category) continue;
    out.append(i);
  }
  return out;
}

namespace {
// The C library of Linux sets small freed blocks aside and merges all of
// them at the next large allocation or release, wherever that happens: after
// a whole catalogue's tens of thousands of products, a single stall of tens
// of milliseconds. A large allocation after each slice of releases merges
// just what that slice freed.
void mergeFreedBlocks() {
#if defined(__GLIBC__)
  void* volatile block = std::malloc(4096);
  std::free(block);
#endif
}
}  // namespace

void CatalogFilter::releaseInSlices(CatalogFilter index, QList<Product> products,
                                    QObject* context) {
  struct Old {
    CatalogFilter index;
    QList<Product> products;
  };
  auto old = std::make_shared<Old>(Old{std::move(index), std::move(products)});
  // Only the list handed in is let go of here.
  old->index.products_ = QList<Product>();
  auto self = std::make_shared<SlicedWork*>(nullptr);
  auto* work = new SlicedWork(
      [old] {
        QHash<QString, QList<int>>& codes = old->index.codes_;
        if (!codes.isEmpty()) {
          auto it = codes.begin();
          for (int n = 0; n < 256 && it != codes.end(); ++n) it = codes.erase(it);
          mergeFreedBlocks();
          return false;
        }
        // Held elsewhere too: the last holder lets it go.
        if (!old->products.isDetached()) old->products = QList<Product>();
        old->products.resize(std::max<qsizetype>(0, old->products.size() - 64));
        mergeFreedBlocks();
        return old->products.isEmpty();
      },
      [self] { (*self)->deleteLater(); }, context);
  *self = work;
  work->start();
}
