// Stock tab figures: 60,000 stock lines (20,000 products with 3 shades each)
// loaded from a back office on loopback, then each chip, category, search and
// sort change timed twice: the filtering and sorting alone, and the whole
// tab (filter, sort, table model, summary, chips and a repaint of the visible
// rows). Each change must stay within 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "api/api_client.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/stock_tab.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "util/ticker.h"

namespace {
constexpr int kProducts = 20000;
// Must not exceed 10, because shade ids are product id * 10 + shade number: an eleventh shade of
// product 1 would get 21, the id of product 2's first shade.
constexpr int kShades = 3;
constexpr int kRuns = 7;

// Products pick from this table with i % 10 and from the brands with i % 6, so a change in either
// length needs the matching divisor changed. Skincare at index 3 goes to products 3, 13, 23 and so
// on: 2,000 products, or 6,000 lines.
const char* const kCategories[] = {"Lips", "Eyes",  "Face",      "Skincare", "Body",
                                   "Hair", "Nails", "Fragrance", "Tools",    "Men"};
const char* const kBrands[] = {"Zentika", "Aqua Glow", "Lumi", "Savanna", "Pro Tools", "Rosé"};

// Builds the products in memory for the console, while the quantities come separately from
// stockReply(). The two must number products and shades alike, or the stock lines would name
// shades that the catalogue lacks.
BootData catalogue() {
  BootData b;
  b.permissions = {QStringLiteral("*")};
  b.guardrails.lowStockThreshold = 5;
  b.products.reserve(kProducts);
  for (int i = 1; i <= kProducts; ++i) {
    Product p;
    p.id = i;
    // Multiplying by 7919 scatters the numbers, so names do not already run in id order when the
    // name sort is timed: product 13 gives 102947 % 100000 = 2947.
    p.name = QStringLiteral("Product %1 %2").arg(kCategories[i % 10]).arg(i * 7919 % 100000);
    p.price = 200 + (i * 37) % 5000;
    p.category = QString::fromLatin1(kCategories[i % 10]);
    // Read as UTF-8, unlike the category, because "Rosé" has a letter outside ASCII.
    p.brand = QString::fromUtf8(kBrands[i % 6]);
    p.trackStock = true;
    p.barcodes = {Barcode{QStringLiteral("P%1").arg(i, 8, 10, QLatin1Char('0'))}};
    for (int s = 1; s <= kShades; ++s) {
      Shade sh;
      sh.id = i * 10 + s;
      // The number starts with the shade's own digit: 101 to 197 for the first, 202 to 298 for the
      // second, 303 to 399 for the third. The search "shade 2" therefore fits the names of the
      // second shades.
      sh.name = QStringLiteral("Shade %1").arg(s * 101 + i % 97);
      sh.price = s == 3 ? p.price + 150 : 0;
      sh.barcodes = {Barcode{QStringLiteral("S%1").arg(sh.id, 9, 10, QLatin1Char('0'))}};
      p.shades.append(sh);
    }
    b.products.append(p);
  }
  return b;
}

// Quantities run from -3 to 36, which puts lines on both sides of zero and of the low stock
// threshold of 5. Product 1, shade 1 gives (13 + 7) % 40 - 3 = 17.
Json stockReply() {
  Json items = Json::array();
  for (int i = 1; i <= kProducts; ++i)
    for (int s = 1; s <= kShades; ++s)
      items.push_back({{"product_id", i},
                       {"shade_id", i * 10 + s},
                       {"qty", (i * 13 + s * 7) % 40 - 3},
                       {"updated_at", "2026-03-05T07:00:00Z"}});
  return {{"items", items}};
}

struct Timing {
  double median = 0;
  double max = 0;
};

// Runs the work kRuns times and sorts the times: with seven, the median is the fourth and the
// maximum the last. kRuns must be at least 1, and odd for a true middle value.
Timing time(const std::function<void()>& run) {
  QList<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    run();
    ms.append(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.last()};
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installZtkTheme();

  // The replies are registered before the console opens, since its requests start then.
  FakeBackOffice server;
  server.on("GET", "/api/v1/pos/stock", FakeBackOffice::Response::json(200, stockReply()));
  server.on("GET", "/api/v1/pos/reports", FakeBackOffice::Response::json(200, Json::object()));
  server.on("GET", "/api/v1/pos/approvals?status=pending&limit=50",
            FakeBackOffice::Response::json(200, {{"items", Json::array()}}));
  TempStore store;
  ApiClient api(server.origin());
  ManagerConsole console(&api, store.store(), std::make_shared<const BootData>(catalogue()), true, true,
                         std::make_unique<ManualTicker>());
  QElapsedTimer load;
  load.start();
  console.open();
  while (console._loading) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf("stock tab, %lld lines (%d products x %d shades)\n",
              static_cast<long long>(console._stock.size()), kProducts, kShades);
  std::printf("  full load over loopback, read and prepared: %.0f ms\n", load.nsecsElapsed() / 1e6);

  // Shown and painted once before the changes, so that the first of them does not pay for the
  // tab's first layout.
  StockTab tab(console);
  tab.resize(1224, 640);
  tab.show();
  QCoreApplication::processEvents();

  struct Change {
    const char* what;
    std::function<void(StockQuery&)> apply;
  };
  // The order matters, because each change builds on the query the previous one left. The chip,
  // category and search are all reset before the sorts, which therefore work on the full list. The
  // barcode S000123452 belongs to product 12345, shade 2.
  const QList<Change> changes = {
      {"chip: running low", [](StockQuery& q) { q.filter = "low"; }},
      {"chip: out of stock", [](StockQuery& q) { q.filter = "out"; }},
      {"chip: all", [](StockQuery& q) { q.filter = "all"; }},
      {"category: Skincare", [](StockQuery& q) { q.category = "Skincare"; }},
      {"category: all", [](StockQuery& q) { q.category.clear(); }},
      {"search: \"shade 2\"", [](StockQuery& q) { q.search = "shade 2"; }},
      {"search: a shade barcode", [](StockQuery& q) { q.search = "S000123452"; }},
      {"search: cleared", [](StockQuery& q) { q.search.clear(); }},
      {"sort: name", [](StockQuery& q) { q.sort = "name"; }},
      {"sort: least stock", [](StockQuery& q) { q.sort = "qty_asc"; }},
      {"sort: most stock", [](StockQuery& q) { q.sort = "qty_desc"; }},
      {"sort: highest value", [](StockQuery& q) { q.sort = "value"; }},
      {"sort: out / low first", [](StockQuery& q) { q.sort = "status"; }},
  };
  double worst = 0;
  std::printf("  %-26s %8s %16s\n", "change (median / max ms)", "filter", "whole tab");
  for (const Change& c : changes) {
    StockQuery before = console.stockQuery;
    StockQuery after = before;
    c.apply(after);
    int shown = 0;
    const Timing logic = time([&] { shown = int(console.stockLines().filtered(after).size()); });
    // Going back to the old query first makes every run a real change; otherwise the runs after
    // the first would set a query already in place.
    const Timing whole = time([&] {
      console.stockQuery = before;
      tab.refilter();
      console.stockQuery = after;
      tab.refilter();
      tab.table()->viewport()->repaint();
    });
    // `whole` runs the change and its way back; half of it is one change.
    std::printf("  %-26s %5.1f / %4.1f   %5.1f / %4.1f   (%d lines shown)\n", c.what, logic.median,
                logic.max, whole.median / 2, whole.max / 2, shown);
    // Judged by the slowest run, not the median: a single pair taking 104 ms counts as 52 ms and
    // makes the program exit with 1.
    worst = std::max(worst, whole.max / 2);
    console.stockQuery = after;
    tab.refilter();
  }
  std::printf("  slowest change, whole tab: %.1f ms (limit 50 ms): %s\n", worst,
              worst <= 50 ? "ok" : "TOO SLOW");
  std::fflush(stdout);
  return worst <= 50 ? 0 : 1;
}
