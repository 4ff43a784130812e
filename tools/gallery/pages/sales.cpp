// "Sales & returns": the history wide with the side pane and narrow, the
// filter dialog, the date-range picker, sale details (voided; with returns
// and refunds) and today's report with its print preview, against a
// scripted back office.
#include <QAbstractButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sales_filter_dialog.h"
#include "screens/sales_screen/sales_report_tab.h"
#include "screens/sales_screen/sales_screen.h"
#include "store/pos_store.h"
#include "ui/date_range_picker.h"
#include "ui/dropdown_field.h"
#include "ui/navigator.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {
using Response = FakeBackOffice::Response;

const QDate kToday(2026, 3, 5);

// One sale of the scripted history. Rows without returns or refunds leave out the last two values,
// which then stay 0.
struct Row {
  const char* time;  // UTC
  const char* customer;
  int items;
  const char* cashier;
  std::vector<const char*> methods;
  int total;
  const char* status;
  int returns = 0;
  int refunded = 0;
};

// Newest first. salesReply() numbers the rows downwards from 40, so the third becomes sale 38 and
// the fourth sale 37, the two with scripted details. Their times, totals and statuses agree with
// withReturns() and voided(); adding or moving a row above them breaks that match.
const std::vector<Row> kRows = {
    {"2026-03-05T07:21:00Z", "Wanjiru Kamau", 3, "Brian Otieno", {"cash"}, 4350, "completed"},
    {"2026-03-05T07:02:00Z", "", 1, "Brian Otieno", {"mpesa_manual"}, 1450, "pending_verification"},
    {"2026-03-05T06:48:00Z",
     "Achieng Odhiambo",
     5,
     "Amina Wanjiku",
     {"cash", "mpesa_manual"},
     12800,
     "completed",
     1,
     1500},
    {"2026-03-05T06:31:00Z", "", 2, "Amina Wanjiku", {"bank"}, 6200, "voided"},
    {"2026-03-05T06:10:00Z", "Faith Njeri", 1, "Brian Otieno", {"cash"}, 980, "refunded", 1, 980},
    {"2026-03-04T15:44:00Z", "", 4, "Brian Otieno", {"cash"}, 3600, "completed"},
    {"2026-03-04T14:02:00Z",
     "Grace Mutua",
     2,
     "Amina Wanjiku",
     {"mpesa_manual"},
     2900,
     "completed"},
    {"2026-03-04T11:27:00Z", "", 6, "Brian Otieno", {"cash", "bank"}, 18450, "completed"},
    {"2026-03-03T09:13:00Z", "Mercy Wambui", 1, "Amina Wanjiku", {"cash"}, 650, "completed"},
    {"2026-03-03T08:40:00Z", "", 3, "Brian Otieno", {"mpesa_manual"}, 5200, "completed"},
    {"2026-03-02T16:05:00Z", "Lucy Chebet", 2, "Brian Otieno", {"cash"}, 2100, "completed"},
    {"2026-03-02T12:55:00Z", "", 1, "Amina Wanjiku", {"cash"}, 1200, "completed"},
};

Json salesReply(bool hasMore = true) {
  Json items = Json::array();
  // Counts down to 29 over the twelve rows, so that newer sales have higher ids.
  int id = 40;
  for (const Row& r : kRows) {
    Json methods = Json::array();
    for (const char* m : r.methods) methods.push_back(m);
    // The sale number follows from the id: 10400 + 38 gives WL-2610438, the number that
    // withReturns() carries.
    items.push_back({{"id", id},
                     {"sale_no", "WL-26" + std::to_string(10400 + id)},
                     {"total", r.total},
                     {"status", r.status},
                     {"created_at", r.time},
                     {"customer_name", r.customer},
                     {"cashier", r.cashier},
                     {"items_count", r.items},
                     {"methods", methods},
                     {"returns_count", r.returns},
                     {"refunded", r.refunded}});
    --id;
  }
  // The count and value are fixed and larger than the twelve rows add up to, as on the first page
  // of a longer history.
  return {{"items", items},
          {"has_more", hasMore},
          {"count", 143},
          {"value", 612450},
          {"cashiers",
           {{{"id", 12}, {"name", "Amina Wanjiku"}}, {{"id", 14}, {"name", "Brian Otieno"}}}}};
}

// The line total is quantity times price, so 2 at 1450 gives 2900. Returned is how many of the
// pieces have come back.
Json line(int id, const char* name, int qty, int price, int returned = 0) {
  return {{"id", id},
          {"name", name},
          {"qty", qty},
          {"unit_price", price},
          {"line_total", qty * price},
          {"returned_qty", returned}};
}

// The detail of sale 38, with figures that agree: 2900 + 980 + 3900 + 5520 is 13300, less 500 is
// 12800, paid as 5000 and 7800. One lipstick was returned for 1450 and 1500 was refunded, matching
// the one return and 1500 of its history row.
Json withReturns() {
  return {{"sale",
           {{"id", 38},
            {"sale_no", "WL-2610438"},
            {"status", "completed"},
            {"created_at", "2026-03-05T06:48:00Z"},
            {"cashier", "Amina Wanjiku"},
            {"customer_name", "Achieng Odhiambo"},
            {"customer_phone", "0722 418 903"},
            {"subtotal", 13300},
            {"discount", 500},
            {"total", 12800}}},
          {"items",
           {line(1, "Velvet Matte Lipstick — Ruby Woo", 2, 1450, 1),
            line(2, "Hydrating Face Mist 100 ml", 1, 980),
            line(3, "Silk Foundation — Warm Beige", 1, 3900),
            line(4, "Argan Hair Oil 50 ml", 1, 5520)}},
          {"tenders",
           {{{"method", "cash"}, {"amount", 5000}, {"status", "confirmed"}},
            {{"method", "mpesa_manual"},
             {"amount", 7800},
             {"reference", "SC45KD81PQ"},
             {"status", "confirmed"}}}},
          {"returns",
           {{{"return_no", "RT-000214"},
             {"credit_note_no", "CN-000187"},
             {"reason", "Wrong shade"},
             {"subtotal", 1450},
             {"restock", 1},
             {"created_at", "2026-03-05T07:30:00Z"}}}},
          {"refunds",
           {{{"refund_no", "RF-000093"},
             {"amount", 1500},
             {"method", "mpesa_manual"},
             {"reference", "SC51LM02XZ"},
             {"reason", "Returned lipstick"},
             {"created_at", "2026-03-05T07:34:00Z"}}}},
          {"void", nullptr}};
}

// The detail of sale 37: 3900 + 2 × 1150 = 6200. Here "void" holds an object with a number and
// reason, where a sale that stands has null, and the payment is marked declined.
Json voided() {
  return {{"sale",
           {{"id", 37},
            {"sale_no", "WL-2610437"},
            {"status", "voided"},
            {"created_at", "2026-03-05T06:31:00Z"},
            {"cashier", "Amina Wanjiku"},
            {"customer_name", ""},
            {"subtotal", 6200},
            {"discount", 0},
            {"total", 6200}}},
          {"items",
           {line(1, "Silk Foundation — Warm Beige", 1, 3900), line(2, "Brow Pencil", 2, 1150)}},
          {"tenders",
           {{{"method", "bank"},
             {"amount", 6200},
             {"reference", "FT26064XQ2"},
             {"status", "declined"}}}},
          {"returns", Json::array()},
          {"refunds", Json::array()},
          {"void",
           {{"void_no", "VD-000041"}, {"reason", "Customer changed their mind"}, {"restock", 1}}}};
}

// The figures for today's report. The values by method, 21450 + 22300 + 4500, add up to the 48250
// sold today. Their counts come to 32 against 31 sales, as happens when one sale is paid by two
// methods.
Json report() {
  return {{"branch", "Westlands"},
          {"sales_today", {{"value", 48250}, {"count", 31}}},
          {"returns", {{"value", 1450}, {"count", 1}}},
          {"refunds", {{"value", 2480}, {"count", 2}}},
          {"voids", {{"value", 6200}, {"count", 1}}},
          {"pending_payments", {{"value", 3400}, {"count", 2}}},
          {"oversold_lines", 1},
          {"low_stock_lines", 7},
          {"by_method",
           {{{"method", "cash"}, {"count", 18}, {"value", 21450}},
            {{"method", "mpesa_manual"}, {"count", 12}, {"value", 22300}},
            {{"method", "bank"}, {"count", 2}, {"value", 4500}}}}};
}

struct Setup {
  bool showReports = true;
  bool offline = false;
  // A full reply is built for each Setup unless the page supplies its own, as the empty history
  // does.
  Json sales = salesReply();
};

// Prepares the store that the screens read: clock, token, boot data and connection state. window()
// calls it before it creates a page, so the page sees these values from the start.
PosStore& tillStore(const Setup& s) {
  Clock::setSourceForTests([] { return QDateTime(kToday, QTime(10, 24)); });
  PosStore& store = newGalleryStore();
  store.setToken(QStringLiteral("gallery-token"));
  BootData b;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.permissions = {"*"};
  b.location = Json{{"name", "Westlands"}};
  store.setBoot(b);
  store.setDeviceName(QStringLiteral("Front counter"));
  store.setOffline(s.offline);
  return store;
}

// A window with a navigator whose top page is `page(api, store)`.
QWidget* window(const Setup& s, std::function<QWidget*(ApiClient*, PosStore&)> page) {
  FakeBackOffice& server = galleryServer();
  // The routes come before the page is created, because the screens request their data from them.
  // All four are registered for every page, so the history can open a sale or the report without
  // more setup.
  server.on("GET", "/api/v1/pos/sales", Response::json(200, s.sales));
  server.on("GET", "/api/v1/pos/sales/38", Response::json(200, withReturns()));
  server.on("GET", "/api/v1/pos/sales/37", Response::json(200, voided()));
  server.on("GET", "/api/v1/pos/reports", Response::json(200, report()));
  PosStore& store = tillStore(s);
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(w);
  layout->addWidget(nav);
  // An empty home under the real page, so that the page is one that can be left.
  nav->setHome(new QWidget);
  auto* api = new ApiClient(w);
  api->setToken(QStringLiteral("gallery-token"));
  // Called last, when the store is filled and the client has its token. The client belongs to the
  // window and so outlives this function.
  nav->push(page(api, store));
  return w;
}

// The history screen in its window; showReports is passed on to the screen and is turned off for
// the narrow page.
QWidget* history(const Setup& s = {}) {
  return window(s, [s](ApiClient* api, PosStore& store) {
    return new SalesScreen(api, store, s.showReports);
  });
}

SalesScreen* salesIn(QWidget* w) {
  return w->findChild<SalesScreen*>();
}

// Opens sale 38, the one with returns and a refund. It does not wait for the list, so the sales
// must have been loaded before this runs; otherwise nothing is selected.
void selectSale(QWidget* w) {
  SalesScreen* screen = salesIn(w);
  for (const SaleSummary& sale : screen->list().sales())
    if (sale.id == 38) screen->_open(sale, true);
}

// A single sale opened directly, without the history. Only ids 37 and 38 have a scripted answer.
QWidget* detail(qint64 id, const Setup& s = {}) {
  return window(
      s, [id](ApiClient* api, PosStore& store) { return new SaleDetailScreen(api, store, id); });
}
}  // namespace

ZTK_GALLERY_PAGE({"sales/history-wide", [] { return history(); }, selectSale, {1366, 768}});
ZTK_GALLERY_PAGE({"sales/history-wide-1920", [] { return history(); }, selectSale, {1920, 1080}});
// The empty braces in third place mean that no steps are run after the window is built.
ZTK_GALLERY_PAGE(
    {"sales/history-narrow", [] { return history({.showReports = false}); }, {}, {900, 800}});
ZTK_GALLERY_PAGE({"sales/history-filtered",
                  [] { return history(); },
                  [](QWidget* w) {
                    // Through the filter dialog, as a manager would.
                    SalesScreen* screen = salesIn(w);
                    // The search text and status are set on the screen itself, before the dialog
                    // is opened for the remaining filters.
                    screen->findChild<ZtkTextField*>("salesSearch")->setText("Wanjiru");
                    screen->_setStatus("completed");
                    screen->_openFilters();
                    // Looked up right after opening, without a wait. If no dialog is there the
                    // page is left as it stands.
                    auto* dialog = w->findChild<SalesFilterDialog*>();
                    if (!dialog) return;
                    auto* method = dialog->findChild<ZtkSegmented*>("filterMethod");
                    method->setSelected(QStringLiteral("mpesa_manual"));
                    // Emitted by hand, so that the dialog takes the method as if it had been
                    // clicked. The two dropdowns below are treated likewise with activated.
                    Q_EMIT method->changed(QStringLiteral("mpesa_manual"));
                    auto* cashier = dialog->findChild<ZtkDropdownField*>("filterCashier");
                    cashier->setCurrentIndex(2);
                    Q_EMIT cashier->activated(2);
                    dialog->findChild<ZtkTextField*>("filterFrom")->setText("1000");
                    auto* sort = dialog->findChild<ZtkDropdownField*>("filterSort");
                    sort->setCurrentIndex(2);
                    Q_EMIT sort->activated(2);
                    // Hands the method, cashier, lowest amount and sort order over together; until
                    // then they are only entries in the dialog.
                    dialog->apply();
                  },
                  {1366, 768}});
ZTK_GALLERY_PAGE({"sales/history-empty",
                  [] {
                    // The reply has an empty list and none of the other keys that salesReply()
                    // sends, so the screen must manage without a count, a value or cashiers.
                    return history({.sales = Json{{"items", Json::array()}}});
                  },
                  {},
                  {1366, 768}});
ZTK_GALLERY_PAGE({"sales/filter-dialog",
                  [] { return history(); },
                  [](QWidget* w) { salesIn(w)->_openFilters(); },
                  {1366, 768}});
ZTK_GALLERY_PAGE({"sales/date-picker",
                  [] { return history(); },
                  [](QWidget* w) { salesIn(w)->_pickCustomRange(); },
                  {1366, 768}});
// Sale 37, shown without any steps, as the detail loads by itself.
ZTK_GALLERY_PAGE({"sales/sale-voided", [] { return detail(37); }, {}, {1280, 800}});
ZTK_GALLERY_PAGE({"sales/sale-returns-refunds", [] { return detail(38); }, {}, {1280, 900}});
// The server still has an answer for sale 38; it is the store that says the till is offline.
ZTK_GALLERY_PAGE(
    {"sales/sale-offline", [] { return detail(38, {.offline = true}); }, {}, {900, 800}});
ZTK_GALLERY_PAGE({"sales/report",
                  [] { return history(); },
                  [](QWidget* w) { salesIn(w)->_setTab(1); },
                  {1366, 768}});
ZTK_GALLERY_PAGE({"sales/report-print-preview",
                  [] { return history(); },
                  [](QWidget* w) {
                    SalesScreen* screen = salesIn(w);
                    screen->_setTab(1);
                    // The delay gives the report's answer time to arrive before it is printed. The
                    // steps return at once and the preview then opens from the event loop. Passing
                    // the screen as context drops the call if the screen is destroyed first.
                    QTimer::singleShot(150, screen,
                                       [screen] { screen->reportTab()->_printReport(); });
                  },
                  {1366, 768}});
