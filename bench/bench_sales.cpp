// Sales history figures: applying a page of 50 rows (reading the reply,
// adding the rows to the list, laying out and painting it) with none and
// with 5,000 rows already loaded (target: 16 ms), and one scroll step
// through 5,000 painted rows.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "screens/sales_screen/sales_list_state.h"
#include "screens/sales_screen/sales_list_view.h"
#include "theme/theme.h"

namespace {
const QDate kToday(2026, 3, 5);

Json page(int first, bool more) {
  Json items = Json::array();
  for (int i = 0; i < 50; ++i) {
    const int id = first + i;
    items.push_back({{"id", id},
                     {"sale_no", "WL-" + std::to_string(100000 + id)},
                     {"total", 1450 + id % 9000},
                     {"status", id % 17 == 0 ? "voided" : "completed"},
                     {"created_at", id % 3 ? "2026-03-05T07:21:00Z" : "2026-03-02T12:05:00Z"},
                     {"customer_name", id % 2 ? "Achieng Odhiambo" : ""},
                     {"cashier", "Brian Otieno"},
                     {"items_count", 1 + id % 5},
                     {"methods", id % 4 ? Json{"cash"} : Json{"cash", "mpesa_manual"}},
                     {"returns_count", id % 11 == 0 ? 1 : 0},
                     {"refunded", id % 13 == 0 ? 500 : 0}});
  }
  return {{"items", items}, {"has_more", more}, {"count", 100000}, {"value", 123456789}};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The list as the page shows it, with `held` rows loaded.
struct Fixture {
  SalesListState state;
  SalesListView view;

  explicit Fixture(int held) {
    view.resize(1224 - 480 - 16, 560);
    view.show();
    for (int first = 1; first <= held; first += 50) apply(first);
    QApplication::processEvents();
  }
  // Reads one page and adds it to the list; the list is laid out and
  // painted before it returns.
  void apply(int first) {
    const bool more = state.sales().size() > 0;
    const auto ticket = state.begin(more);
    state.apply(*ticket, page(first, true));
    SalesListModel* model = view.salesModel();
    if (more) {
      const QList<SaleSummary>& rows = state.sales();
      model->appendSales(rows.mid(rows.size() - state.lastApplied()), kToday);
    } else {
      model->setSales(state.sales(), kToday);
    }
    model->setHasMore(state.hasMore());
    view.doItemsLayout();
    view.viewport()->repaint();
  }
};

void applyFigure(int held) {
  Fixture f(held);
  std::vector<double> times;
  int first = held + 1;
  for (int i = 0; i < 30; ++i, first += 50) {
    QElapsedTimer t;
    t.start();
    f.apply(first);
    times.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("apply a page of 50 rows, %5d held: median %6.2f ms, worst %6.2f ms\n", held,
              median(times), *std::max_element(times.begin(), times.end()));
}

void scrollFigure() {
  Fixture f(5000);
  QScrollBar* bar = f.view.verticalScrollBar();
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    bar->setValue((bar->value() + 137) % bar->maximum());
    f.view.viewport()->repaint();
    times.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("scroll step through 5,000 rows:        median %6.2f ms, worst %6.2f ms\n",
              median(times), *std::max_element(times.begin(), times.end()));
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installZtkTheme();
  applyFigure(0);
  applyFigure(5000);
  scrollFigure();
  return 0;
}
