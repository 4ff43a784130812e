/*
 * Joins the branch stock with the catalogue into lines that can be searched, sorted, filtered,
 * summed and exported quickly. set does the costly work once: it resolves names and prices, counts
 * low and out lines, joins the search keys into one text and ranks the names. The other methods
 * work with row numbers into those lines, so a list from filtered can be passed on to summarize
 * and exportTable, but only until the next set. Sort orders are worked out on first use and cached
 * until then.
 */
#include "screens/manager_screen/stock_lines.h"

#include <QSet>
#include <algorithm>
#include <numeric>

#include "screens/manager_screen/catalog_lookup.h"
#include "util/format.h"
#include "util/money.h"

namespace {
// Stands between the searched keys; a search holding it is checked key by
// key instead.
constexpr QChar kSeparator = QChar(0xFFFF);
}  // namespace

// The ranks double as sort keys, with the most urgent lowest. With a threshold of 5, quantities of
// 0 and -2 give 0, 1 to 5 give 1, and 6 gives 2. A threshold below 1 leaves no quantity that
// counts as low.
int stockRank(qint64 qty, qint64 threshold) {
  if (qty < 1) return 0;
  if (qty <= threshold) return 1;
  return 2;
}

QString stockStatus(qint64 qty, qint64 threshold) {
  switch (stockRank(qty, threshold)) {
    case 0:
      return QStringLiteral("Out of stock");
    case 1:
      return QStringLiteral("Running low");
    default:
      return QStringLiteral("In stock");
  }
}

// A shade's own price wins only when it is above 0. A shade without a price, or one the product
// does not list, takes the product's price; an unknown product gives 0.
qint64 stockPriceOf(const StockItem& item, const CatalogLookup& lookup) {
  const Product* p = lookup.product(item.productId);
  if (!p) return 0;
  for (const Shade& s : p->shades)
    if (s.id == item.shadeId) return s.price > 0 ? s.price : p->price;
  return p->price;
}

// Shade 0 stands for the product itself. A real shade does not borrow the product's barcode, so
// one without a code gives an empty text.
QString stockBarcodeOf(const StockItem& item, const CatalogLookup& lookup) {
  const Product* p = lookup.product(item.productId);
  if (!p) return {};
  if (item.shadeId == 0) return p->barcodes.isEmpty() ? QString() : p->barcodes.first().code;
  for (const Shade& s : p->shades)
    if (s.id == item.shadeId) return s.barcodes.isEmpty() ? QString() : s.barcodes.first().code;
  return {};
}

// The first entry must stay the status order: stockSortLabel falls back to it for an unknown code,
// and sortedBy falls back to the same order.
const QList<QPair<QString, QString>>& stockSorts() {
  static const QList<QPair<QString, QString>> sorts = {
      {QStringLiteral("status"), QStringLiteral("Out / low first")},
      {QStringLiteral("name"), QStringLiteral("Name A\u2013Z")},
      {QStringLiteral("qty_asc"), QStringLiteral("Least stock first")},
      {QStringLiteral("qty_desc"), QStringLiteral("Most stock first")},
      {QStringLiteral("value"), QStringLiteral("Highest value first")},
  };
  return sorts;
}

QString stockSortLabel(const QString& code) {
  for (const auto& [value, label] : stockSorts())
    if (value == code) return label;
  return stockSorts().first().second;
}

// Keeps a pointer to the lookup, which must therefore stay alive while filtered and exportTable
// may use it.
void StockLines::set(const QList<StockItem>& stock, const CatalogLookup& lookup, qint64 threshold) {
  lookup_ = &lookup;
  threshold_ = threshold;
  lines_.clear();
  lines_.reserve(stock.size());
  low_ = out_ = 0;
  for (const StockItem& item : stock) {
    StockLine line;
    line.item = item;
    const Product* p = lookup.product(item.productId);
    line.known = p != nullptr;
    if (p) {
      line.name = lookup.names.value(item.productId);
      line.category = p->category;
      line.brand = p->brand;
      line.nameKey = line.name.toLower();
      line.brandKey = line.brand.toLower();
    } else {
      line.name = QStringLiteral("Product #") + QString::number(item.productId);
    }
    auto shade = lookup.shadeNames.constFind(CatalogLookup::shadeKey(item.productId, item.shadeId));
    if (shade != lookup.shadeNames.constEnd()) {
      line.shade = *shade;
      line.shadeKey = shade->toLower();
    }
    line.price = stockPriceOf(item, lookup);
    const int rank = stockRank(item.qty, threshold);
    low_ += rank == 1;
    out_ += rank == 0;
    lines_.append(std::move(line));
  }

  // The cached orders hold positions in the previous lines and would point at wrong or missing
  // rows if they were kept.
  sorted_.clear();
  texts_.clear();
  starts_.clear();
  starts_.reserve(size_t(lines_.size()) + 1);
  qsizetype chars = 0;
  for (const StockLine& l : lines_)
    chars += l.nameKey.size() + l.shadeKey.size() + l.brandKey.size() + 3;
  texts_.reserve(chars);
  for (const StockLine& l : lines_) {
    starts_.push_back(texts_.size());
    for (const QString* key : {&l.nameKey, &l.shadeKey, &l.brandKey}) {
      texts_ += *key;
      // The separator stops a match from running across two keys: without it, "lip" followed by
      // "red" would be found by "pr".
      texts_ += kSeparator;
    }
  }
  // This closing entry gives the last line an end, which findText needs when a match falls in that
  // line.
  starts_.push_back(texts_.size());

  // Each line's place among the sorted names, so that sorting by name
  // compares numbers instead of texts.
  QList<int> byName(lines_.size());
  std::iota(byName.begin(), byName.end(), 0);
  std::stable_sort(byName.begin(), byName.end(),
                   [this](int a, int b) { return lines_[a].nameKey < lines_[b].nameKey; });
  int order = 0;
  for (int i = 0; i < byName.size(); ++i) {
    // Equal names share a number, so the names a, a, b get 0, 0, 1 and the stable sorts leave
    // equal names in their stock order.
    if (i > 0 && lines_[byName[i]].nameKey != lines_[byName[i - 1]].nameKey) ++order;
    lines_[byName[i]].nameOrder = order;
  }
}

// Marks matching lines with 1 and never clears a mark. The search must be lower case and not
// empty, and hits must have one entry per line; filtered takes care of this. An empty search would
// match at the very end of the text, where no line follows.
void StockLines::findText(const QString& q, std::vector<char>& hits) const {
  if (q.contains(kSeparator)) {
    // Cannot occur in typed text; the keys one by one then.
    for (qsizetype i = 0; i < lines_.size(); ++i) {
      const StockLine& l = lines_[i];
      if (l.nameKey.contains(q) || l.shadeKey.contains(q) || l.brandKey.contains(q))
        hits[size_t(i)] = 1;
    }
    return;
  }
  const QStringView all(texts_);
  qsizetype from = 0;
  while (true) {
    const qsizetype at = all.indexOf(q, from);
    if (at < 0) return;
    // The line whose keys hold that place; go on after its keys.
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    hits[size_t(next - starts_.begin()) - 1] = 1;
    from = *next;
  }
}

// The result refers to an entry of the cache, so it must not be kept across a call to set.
const QList<int>& StockLines::sortedBy(const QString& code) const {
  static const QStringList known = {QStringLiteral("name"), QStringLiteral("qty_asc"),
                                    QStringLiteral("qty_desc"), QStringLiteral("value")};
  // Any other code sorts out / low first.
  const QString sort = known.contains(code) ? code : QStringLiteral("status");
  if (const auto done = sorted_.constFind(sort); done != sorted_.constEnd()) return *done;

  QList<int> rows(lines_.size());
  std::iota(rows.begin(), rows.end(), 0);
  // The stable sort leaves ties in stock order, which is the only tie-break for the value order.
  auto by = [&](auto less) { std::stable_sort(rows.begin(), rows.end(), less); };
  if (sort == QLatin1String("name")) {
    by([this](int a, int b) { return lines_[a].nameOrder < lines_[b].nameOrder; });
  } else if (sort == QLatin1String("qty_asc")) {
    by([this](int a, int b) {
      const StockLine &x = lines_[a], &y = lines_[b];
      if (x.item.qty != y.item.qty) return x.item.qty < y.item.qty;
      return x.nameOrder < y.nameOrder;
    });
  } else if (sort == QLatin1String("qty_desc")) {
    by([this](int a, int b) {
      const StockLine &x = lines_[a], &y = lines_[b];
      if (x.item.qty != y.item.qty) return x.item.qty > y.item.qty;
      return x.nameOrder < y.nameOrder;
    });
  } else if (sort == QLatin1String("value")) {
    by([this](int a, int b) { return lines_[a].value() > lines_[b].value(); });
  } else {
    by([this](int a, int b) {
      const StockLine &x = lines_[a], &y = lines_[b];
      const int rx = stockRank(x.item.qty, threshold_), ry = stockRank(y.item.qty, threshold_);
      if (rx != ry) return rx < ry;
      return x.nameOrder < y.nameOrder;
    });
  }
  return *sorted_.insert(sort, rows);
}

// The status filter, the category and the search must all agree for a line to stay. The result
// keeps the order of the chosen sort.
QList<int> StockLines::filtered(const StockQuery& query) const {
  const QString typed = query.search.trimmed();
  const QString q = typed.toLower();
  std::vector<char> hits;
  if (!q.isEmpty()) {
    // From here an empty hits means that nothing was searched, while one full of zeros means that
    // nothing was found. The tests below depend on this difference.
    hits.assign(size_t(lines_.size()), 0);
    findText(q, hits);
    // Products carrying the typed code exactly, case kept: found once, not
    // once per line.
    QSet<qint64> byCode;
    if (lookup_)
      for (const qint64 id : lookup_->codes.value(typed)) byCode.insert(id);
    // The code leads to a product, so each of its lines is marked, whichever shade carries the
    // code.
    if (!byCode.isEmpty())
      for (qsizetype i = 0; i < lines_.size(); ++i)
        if (lines_[i].known && byCode.contains(lines_[i].item.productId)) hits[size_t(i)] = 1;
  }

  const bool low = query.filter == QLatin1String("low");
  const bool out = query.filter == QLatin1String("out");
  const bool all = !low && !out && query.category.isEmpty() && hits.empty();
  const QList<int>& order = sortedBy(query.sort);
  if (all) return order;
  QList<int> rows;
  rows.reserve(order.size());
  for (const int i : order) {
    const StockLine& l = lines_[i];
    const qint64 qty = l.item.qty;
    // These ranges must agree with stockRank, or the filtered list would not match the low and out
    // counts.
    if (low && !(qty >= 1 && qty <= threshold_)) continue;
    if (out && qty > 0) continue;
    if (!query.category.isEmpty() && l.category != query.category) continue;
    if (!hits.empty() && !hits[size_t(i)]) continue;
    rows.append(i);
  }
  return rows;
}

// Lines at or below zero count as lines but add no units or value: quantities of 3 and -2 give 2
// lines and 3 units.
StockLines::Summary StockLines::summarize(const QList<int>& rows) const {
  Summary s;
  s.lines = int(rows.size());
  for (int i : rows) {
    const StockLine& l = lines_[i];
    if (l.item.qty < 1) continue;
    s.units += l.item.qty;
    s.value += l.value();
  }
  return s;
}

QString StockLines::summaryText(const Summary& s) {
  return QStringLiteral("%1 lines \u00B7 %2 units \u00B7 %3 at selling price")
      .arg(s.lines)
      .arg(s.units)
      .arg(money(s.value));
}

// Exports the given rows in the given order. The query is used only to describe them in the
// heading, so it should be the one that produced the rows.
ExportTable StockLines::exportTable(const QList<int>& rows, const StockQuery& query) const {
  ExportTable t;
  t.title = QStringLiteral("Branch stock");
  t.slug = QStringLiteral("branch-stock");
  t.totals = true;
  if (query.filter == QLatin1String("low"))
    t.filters << QStringLiteral("Running low (%1 or fewer)").arg(threshold_);
  else if (query.filter == QLatin1String("out"))
    t.filters << QStringLiteral("Out of stock");
  if (!query.category.isEmpty()) t.filters << QStringLiteral("Category: ") + query.category;
  const QString search = query.search.trimmed();
  if (!search.isEmpty()) t.filters << QStringLiteral("Search: \"%1\"").arg(search);
  t.filters << QStringLiteral("Sorted: ") + stockSortLabel(query.sort);

  // The cells appended below must follow this order, one for each column.
  t.columns = {{QStringLiteral("Product"), false, 40},
               {QStringLiteral("Shade"), false, 20},
               {QStringLiteral("Brand"), false, 18},
               {QStringLiteral("Category"), false, 16},
               {QStringLiteral("Barcode"), false, 15},
               {QStringLiteral("On hand"), true, 10},
               {QStringLiteral("Status"), false, 13},
               {QStringLiteral("Unit price (KES)"), true, 14},
               {QStringLiteral("Value at price (KES)"), true, 16},
               {QStringLiteral("Updated"), false, 17}};
  t.rows.reserve(rows.size());
  for (int i : rows) {
    const StockLine& l = lines_[i];
    const qint64 qty = l.item.qty;
    // A negative quantity is exported as it is, but its value is 0, so the value column adds up in
    // the same way as summarize.
    t.rows.append({l.name, l.shade.value_or(QString()), l.brand, l.category,
                   lookup_ ? stockBarcodeOf(l.item, *lookup_) : QString(), qty,
                   stockStatus(qty, threshold_), l.price, qty < 1 ? 0 : l.price * qty,
                   formatStamp(l.item.updatedAt)});
  }
  return t;
}
