// The manager console: the overview at several widths (with and without
// today's report), the branch stock with its filters, the approval requests
// and the decision dialog, against the gallery's scripted back office.
#include <QAbstractButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/manager_screen/approvals_tab.h"
#include "screens/manager_screen/decision_dialog.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/manager_screen.h"
#include "screens/manager_screen/stock_tab.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "util/clock.h"
#include "util/ticker.h"

namespace {
using Response = FakeBackOffice::Response;

// Pages name only what they vary, as in {.pending = 3}, and the rest keeps these defaults. C++
// requires designators in declaration order, so reordering these fields breaks pages that set
// several at once.
struct Fixture {
  QStringList permissions = {"*"};
  bool report = true;
  // pendingJson holds six requests and stops there, so a larger number adds no rows and 0 gives an
  // empty list.
  int pending = 6;
  bool offline = false;
};

// Shade ids are derived as id * 10 + position, so product 3 gets shades 31, 32 and 33. stockJson
// writes the same ids out by hand, so a change to this formula has to be carried over there. Past
// nine shades the ids run into the next product's range: the eleventh shade of product 1 would be
// 21.
Json product(qint64 id, const char* name, const char* brand, const char* category, qint64 price,
             const QStringList& shades = {}) {
  // The barcode is 6161 plus the id padded to eight digits, so product 10 gets 616100000010.
  // Shades use the prefix 6162 with their own id, which keeps the two sets apart.
  Json p{
      {"id", id},
      {"name", name},
      {"price", price},
      {"brand", brand},
      {"category", category},
      {"track_stock", true},
      {"barcodes",
       Json::array(
           {{{"code", QStringLiteral("6161%1").arg(id, 8, 10, QLatin1Char('0')).toStdString()}}})}};
  // An explicit array, because a product without shades adds nothing in the loop and a
  // default-constructed Json would then go out as null instead of an empty list.
  Json list = Json::array();
  // Only a third shade carries a price of its own: "Berry Crush" gets 1450 + 200 = 1650, while the
  // others carry 0. Product 8 has two shades, so neither is priced.
  for (int i = 0; i < shades.size(); ++i)
    list.push_back(
        {{"id", id * 10 + i + 1},
         {"name", shades[i].toStdString()},
         {"price", i == 2 ? price + 200 : 0},
         {"barcodes", Json::array({{{"code", QStringLiteral("6162%1")
                                                 .arg(id * 10 + i + 1, 8, 10, QLatin1Char('0'))
                                                 .toStdString()}}})}});
  p["shades"] = list;
  return p;
}

// The ids are the link to stockJson, which has a row for each shade of products 1, 3 and 8 and a
// row with shade 0 for the products without shades.
Json catalogue() {
  const QStringList lips = {"Ruby Woo", "Nude Silk", "Berry Crush"};
  const QStringList base = {"Ivory 110", "Sand 220", "Mocha 340"};
  return Json::array({
      product(1, "Velvet Matte Lipstick", "Zentika", "Lips", 1450, lips),
      product(2, "Hydrating Face Mist", "Aqua Glow", "Skincare", 980),
      product(3, "Silk Finish Foundation", "Zentika", "Face", 2650, base),
      product(4, "Volume Lash Mascara", "Lumi", "Eyes", 1200),
      product(5, "Shea Body Butter 200 ml", "Savanna", "Body", 1350),
      product(6, "Brow Sculpt Pencil", "Lumi", "Eyes", 750),
      product(7, "Vitamin C Serum 30 ml", "Aqua Glow", "Skincare", 3200),
      product(8, "Gloss Bomb Lip Shine", "Zentika", "Lips", 990, {"Clear", "Peach"}),
      product(9, "Setting Powder", "Zentika", "Face", 1850),
      product(10, "Makeup Brush Set", "Pro Tools", "Tools", 4200),
  });
}

BootData boot(const Fixture& f) {
  Json j{{"staff",
          {{"id", 4},
           {"name", "Grace Otieno"},
           {"role", "manager"},
           {"role_label", "Branch manager"}}},
         {"location", {{"name", "Westlands Mall"}}},
         {"guardrails",
          {{"max_discount_pct", 15},
           {"offline_require_manager", true},
           {"refund_require_manager", true},
           {"cash_variance_limit", 500},
           {"low_stock_threshold", 5}}},
         {"products", catalogue()}};
  // The JSON holds no permissions, so the fixture's list is put on the parsed result. It has to
  // come after fromJson, which produces the whole object.
  BootData b = BootData::fromJson(j);
  b.permissions = f.permissions;
  return b;
}

// The quantities are picked to cover the cases the stock list must tell apart: plenty, a few left,
// none, and below zero.
Json stockJson() {
  Json items = Json::array();
  // The lambda appends to items by reference, so the rows keep the order of the calls below.
  auto add = [&](qint64 product, qint64 shade, qint64 qty, const char* at) {
    items.push_back(
        {{"product_id", product}, {"shade_id", shade}, {"qty", qty}, {"updated_at", at}});
  };
  add(1, 11, 14, "2026-03-05T07:40:00Z");
  add(1, 12, 3, "2026-03-05T06:12:00Z");
  add(1, 13, 0, "2026-03-04T15:02:00Z");
  add(2, 0, 26, "2026-03-05T07:10:00Z");
  // This quantity is exactly the low_stock_threshold of 5 that boot sends, so it shows which side
  // of the limit an equal value falls on.
  add(3, 31, 5, "2026-03-05T05:55:00Z");
  add(3, 32, 9, "2026-03-04T12:30:00Z");
  add(3, 33, -2, "2026-03-05T06:45:00Z");
  add(4, 0, 41, "2026-03-03T09:00:00Z");
  add(5, 0, 2, "2026-03-05T07:20:00Z");
  add(6, 0, 17, "2026-03-02T10:05:00Z");
  add(7, 0, 0, "2026-03-05T07:33:00Z");
  add(8, 81, 12, "2026-03-04T08:00:00Z");
  add(8, 82, 4, "2026-03-04T08:00:00Z");
  add(9, 0, 8, "2026-03-01T16:40:00Z");
  add(10, 0, 6, "2026-03-05T04:20:00Z");
  add(57, 0, 3, "2026-02-27T11:00:00Z");  // no longer in the catalogue
  return {{"items", items}};
}

// The payment methods add up to today's sales: 68200 + 104750 + 11400 = 184350, and 21 + 23 + 3 =
// 47 sales. Keep both sums when changing a figure. Nothing here is computed from stockJson, so
// editing stock rows does not move the oversold or low stock counts.
Json reportJson() {
  return {{"branch", "Westlands Mall"},
          {"sales_today", {{"value", 184350}, {"count", 47}}},
          {"pending_payments", {{"value", 12400}, {"count", 3}}},
          {"returns", {{"value", 2900}, {"count", 1}}},
          {"refunds", {{"value", 1450}, {"count", 1}}},
          {"voids", {{"value", 0}, {"count", 0}}},
          {"oversold_lines", 2},
          {"low_stock_lines", 5},
          {"by_method", Json::array({{{"method", "cash"}, {"count", 21}, {"value", 68200}},
                                     {{"method", "mpesa_manual"}, {"count", 23}, {"value", 104750}},
                                     {{"method", "bank"}, {"count", 3}, {"value", 11400}}})}};
}

// The sale id is 900 + id, so request 41 belongs to sale 941. Callers repeat that number by hand
// inside the payload, and the two must agree.
Json request(qint64 id, const char* action, const char* label, const char* saleNo, qint64 total,
             const char* requester, const char* detail, const char* status, Json payload) {
  Json r{{"id", id},
         {"action", action},
         {"action_label", label},
         {"sale_id", 900 + id},
         {"sale_no", saleNo},
         {"sale_total", total},
         {"location", "Westlands Mall"},
         {"requester", requester},
         {"detail", detail},
         {"status", status},
         {"created_at", "2026-03-05T07:05:00Z"},
         {"expires_at", "2026-03-05T07:35:00Z"},
         {"payload", payload}};
  // Only decided requests name an approver and a time. The text is wrapped before comparing
  // because != between two char pointers would compare addresses, not contents.
  if (QString::fromLatin1(status) != QLatin1String("pending")) {
    r["approver"] = "Grace Otieno";
    r["decided_at"] = "2026-03-05T07:12:00Z";
  }
  return r;
}

// Requests are taken from the front, so 41 comes first whenever n is at least 1. The decision
// pages depend on that: decide opens the first request, and the error page scripts its reply for
// number 41. Request 43 has an empty detail on purpose of showing a row without one.
Json pendingJson(int n) {
  const Json all = Json::array(
      {request(41, "refund", "Refund", "WL-2026-000812", 4350, "Brian Kamau",
               "Customer returned a damaged mascara; refund to M-Pesa", "pending",
               {{"sale_id", 941},
                {"amount", 1200},
                {"method", "mpesa_manual"},
                {"reference", "SAB12CD34E"},
                {"reason", "Damaged item"}}),
       request(42, "void", "Void", "WL-2026-000815", 2650, "Amina Wanjiku",
               "Rang up the wrong shade", "pending",
               {{"sale_id", 942}, {"reason", "Wrong shade"}, {"restock", true}}),
       request(43, "return", "Return", "WL-2026-000797", 5900, "Brian Kamau", "", "pending",
               {{"sale_id", 943},
                {"items", Json::array({{{"sale_item_id", 7}, {"qty", 1}}})},
                {"reason", "Allergic reaction"},
                {"restock", false}}),
       request(
           44, "refund", "Refund", "WL-2026-000801", 980, "Mercy Achieng",
           "Double charge at the till", "pending",
           {{"sale_id", 944}, {"amount", 980}, {"method", "cash"}, {"reason", "Double charge"}}),
       request(45, "void", "Void", "WL-2026-000820", 13400, "Amina Wanjiku",
               "Customer changed their mind before paying", "pending",
               {{"sale_id", 945}, {"reason", "Customer left"}}),
       request(46, "return", "Return", "WL-2026-000788", 3200, "Mercy Achieng",
               "Sealed, unopened serum", "pending", {{"sale_id", 946}, {"reason", "Unopened"}})});
  Json items = Json::array();
  for (int i = 0; i < n && i < int(all.size()); ++i) items.push_back(all[i]);
  return {{"items", items}};
}

Json historyJson() {
  return {
      {"items", Json::array({request(31, "refund", "Refund", "WL-2026-000744", 2400, "Brian Kamau",
                                     "Wrong size", "approved", {{"sale_id", 931}}),
                             request(30, "void", "Void", "WL-2026-000741", 990, "Amina Wanjiku",
                                     "Test sale", "approved", {{"sale_id", 930}})})}};
}

// Replies are scripted before the screen is built, so a request it sends straight away already has
// an answer. The caller gets a window without a parent, and the layout, navigator and API client
// hang below it and go when it is deleted. The fixture is only read during the call, so passing a
// temporary is fine.
QWidget* console(const Fixture& f, int tab = 0) {
  FakeBackOffice& server = galleryServer();
  // This is local time, while the fixtures are in UTC, so ages depend on the machine's time zone.
  // At UTC+3 it is 07:24Z: a request made at 07:05Z is 19 minutes old and has 11 left before
  // 07:35Z.
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  if (f.report)
    server.on("GET", "/api/v1/pos/reports", Response::json(200, reportJson()));
  else
    server.on("GET", "/api/v1/pos/reports",
              Response::json(503, {{"error", "Reports are being rebuilt. Try again shortly."}}));
  server.on("GET", "/api/v1/pos/stock", Response::json(200, stockJson()));
  // The query is part of the scripted path, which is how the pending and approved lists get
  // different replies. The limits differ too, 50 here and 200 for the approved list.
  server.on("GET", "/api/v1/pos/approvals?status=pending&limit=50",
            Response::json(200, pendingJson(f.pending)));
  server.on("GET", "/api/v1/pos/approvals?status=approved&limit=200",
            Response::json(200, historyJson()));

  PosStore& store = newGalleryStore();
  store.setOffline(f.offline);
  // The store and the screen are both fed from this one object, so they start from the same
  // permissions and catalogue.
  auto b = std::make_shared<const BootData>(boot(f));
  store.setBoot(*b);
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  auto* api = new ApiClient(server.origin(), window);
  // Any one of the three rights is enough to turn approvals on.
  const bool approve = b->can("void") || b->can("return") || b->can("refund");
  auto* screen = new ManagerScreen(api, store, b, b->can("reconcile"), approve,
                                   std::make_unique<ManualTicker>());
  nav->setHome(screen);
  // Tab 0 is left as the screen opens it. The stock pages pass 1 and the approvals pages pass 2.
  if (tab) screen->_setTab(tab);
  return window;
}

// The search goes through all descendants and gives null when there is no such screen. Callers use
// the result unchecked, so pass only windows made by console().
ManagerScreen* screenIn(QWidget* window) {
  return window->findChild<ManagerScreen*>();
}

void decide(QWidget* window) {
  ManagerScreen* s = screenIn(window);
  const auto& pending = s->console()._approvals;
  // Without loaded requests there is nothing to open, and first() on an empty list is not allowed.
  // The page then shows the tab without a dialog.
  if (pending.isEmpty()) return;
  s->_decide(pending.first());
  if (auto* d = window->findChild<DecisionDialog*>()) d->pinField()->setText("2468");
}
}  // namespace

// An entry is a name, a builder, an optional step run on the built window, and an optional size.
// The empty braces hold the third place so that the size lands in the fourth.
ZTK_GALLERY_PAGE({"manager/overview-wide", [] { return console({}); }, {}, {1440, 900}});
ZTK_GALLERY_PAGE({"manager/overview-1920", [] { return console({}); }, {}, {1920, 1080}});
ZTK_GALLERY_PAGE({"manager/overview-1280", [] { return console({}); }});
ZTK_GALLERY_PAGE(
    {"manager/overview-one-kpi-row-960", [] { return console({.pending = 3}); }, {}, {960, 1000}});
ZTK_GALLERY_PAGE(
    {"manager/overview-narrow", [] { return console({.pending = 2}); }, {}, {800, 1100}});
// Here the report request is answered with a 503 and its error text, on top of the store's offline
// flag.
ZTK_GALLERY_PAGE({"manager/overview-no-report-offline", [] {
                    return console({.permissions = {"reports"}, .report = false, .offline = true});
                  }});
ZTK_GALLERY_PAGE({"manager/stock", [] { return console({}, 1); }});
ZTK_GALLERY_PAGE({"manager/stock-low-search", [] { return console({}, 1); },
                  [](QWidget* window) {
                    ManagerScreen* s = screenIn(window);
                    s->_showStock("low");
                    // "zentika" is a brand in the catalogue and is part of no product name, so a
                    // match has to come from the brand, and without regard to case.
                    s->stockTab()->searchField()->setText("zentika");
                  }});
ZTK_GALLERY_PAGE({"manager/stock-nothing-matches-narrow",
                  [] { return console({}, 1); },
                  [](QWidget* window) {
                    screenIn(window)->stockTab()->searchField()->setText("no such thing");
                  },
                  {900, 700}});
ZTK_GALLERY_PAGE({"manager/approvals", [] { return console({}, 2); }});
ZTK_GALLERY_PAGE({"manager/approvals-history", [] { return console({}, 2); },
                  [](QWidget* window) {
                    // console() has already scripted the approved list, so switching the status
                    // finds its reply waiting.
                    screenIn(window)->console().setApprovalStatus("approved");
                  }});
ZTK_GALLERY_PAGE({"manager/approvals-offline", [] { return console({.offline = true}, 2); }});
ZTK_GALLERY_PAGE({"manager/decision-dialog", [] { return console({}, 2); }, decide});
ZTK_GALLERY_PAGE({"manager/decision-dialog-error", [] { return console({}, 2); },
                  [](QWidget* window) {
                    // The reply must be in place before submit() sends the decision. The 41 in the
                    // path is the id of the first pending request, the one decide opens.
                    galleryServer().on("POST", "/api/v1/pos/approvals/41/decide",
                                       Response::json(403, {{"error", "Wrong PIN."}}));
                    decide(window);
                    if (auto* d = window->findChild<DecisionDialog*>()) {
                      // decide has already filled in the PIN, so the choice and the note complete
                      // the form before it is sent.
                      d->setDecision("decline");
                      d->noteField()->setText("Please bring the receipt first");
                      d->submit();
                    }
                  }});
