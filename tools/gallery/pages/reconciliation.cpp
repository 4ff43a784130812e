// Payment reconciliation against the scripted back office: pending M-Pesa
// and bank payments, both decision dialogs, every status, a failed load and
// an empty view.
#include <QAbstractButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/reconciliation_screen/reconciliation_screen.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {
using Response = FakeBackOffice::Response;

// A null reference or customer becomes a JSON null, and the phone number is present only along
// with a customer. Odd ids pay the whole sale, even ids leave 1500 over: payment 302 of 18500
// belongs to a sale of 20000, payment 301 of 2450 to one of 2450.
Json payment(qint64 id, const char* saleNo, const char* method, qint64 amount,
             const char* reference, const char* status, const char* customer, const char* created) {
  return Json{{"id", id},
              {"sale_no", saleNo},
              {"method", method},
              {"amount", amount},
              {"reference", reference ? Json(reference) : Json(nullptr)},
              {"status", status},
              {"sale_total", amount + (id % 2 ? 0 : 1500)},
              {"customer_name", customer ? Json(customer) : Json(nullptr)},
              {"customer_phone", customer ? Json("0712 345 678") : Json(nullptr)},
              {"cashier", "Brian Otieno"},
              {"location", "Westlands"},
              {"created_at", created}};
}

// The order matters, since the confirm page takes the first item and the decline page the second,
// a bank payment that suits the reason typed there. The second has no customer and the third no
// reference, to show both gaps.
Json pending() {
  return Json::array({payment(301, "WL-000412", "mpesa_manual", 2450, "QHX7K2M9PL",
                              "pending_verification", "Achieng Odhiambo", "2026-03-05T07:12:00Z"),
                      payment(302, "WL-000409", "bank", 18500, "FT24064XK91",
                              "pending_verification", nullptr, "2026-03-05T06:40:00Z"),
                      payment(303, "WL-000398", "mpesa_manual", 1200, nullptr,
                              "pending_verification", "Wanjiru Kamau", "2026-03-04T15:05:00Z")});
}

// Builds on pending(), so the pending figures in summary() still hold for this list.
Json everyStatus() {
  Json items = pending();
  items.push_back(payment(290, "WL-000377", "mpesa_manual", 3100, "QGT55LM0A1", "confirmed",
                          "Njeri Mwangi", "2026-03-03T11:20:00Z"));
  items.push_back(payment(281, "WL-000361", "bank", 7800, "FT24061ZZ02", "declined", nullptr,
                          "2026-03-02T09:48:00Z"));
  return items;
}

// These are written by hand to match pending(): three payments, 2450 + 18500 + 1200 = 22150.
// Change both together.
Json summary() {
  return {{"pending_count", 3},
          {"pending_value", 22150},
          {"confirmed_today_count", 4},
          {"declined_today_count", 1}};
}

// The reply, the clock and the store are set up before the screen is created, so its first load
// finds them ready. The reply is fixed, so choosing another filter does not make the server pick
// other rows.
QWidget* reconciliationWindow(const Response& reply) {
  galleryServer().on("GET", "/api/v1/pos/payments", reply);
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  PosStore& store = newGalleryStore();
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  // A blank home page lies underneath, so the reconciliation screen is a pushed page and not the
  // bottom of the navigator.
  nav->setHome(new QWidget);
  auto* api = new ApiClient(window);
  // Set before the screen gets the client, so that its first request can already carry the token.
  api->setToken(QStringLiteral("gallery-token"));
  nav->push(new ReconciliationScreen(api, store));
  return window;
}

QWidget* pendingWindow() {
  return reconciliationWindow(Response::json(200, {{"items", pending()}, {"summary", summary()}}));
}

// Null when the window holds no such screen; the page steps below check for that before using it.
ReconciliationScreen* screenIn(QWidget* window) {
  return window->findChild<ReconciliationScreen*>();
}

ZTK_GALLERY_PAGE({"reconciliation/pending", pendingWindow});
ZTK_GALLERY_PAGE({"reconciliation/pending-narrow", pendingWindow, {}, {720, 1000}});
ZTK_GALLERY_PAGE({"reconciliation/confirm-dialog", pendingWindow, [](QWidget* window) {
                    ReconciliationScreen* s = screenIn(window);
                    // The step needs loaded rows. With none, the page shows the plain list instead
                    // of failing.
                    if (s && !s->state().items().isEmpty()) s->_confirm(s->state().items()[0]);
                  }});
ZTK_GALLERY_PAGE({"reconciliation/decline-dialog", pendingWindow, [](QWidget* window) {
                    ReconciliationScreen* s = screenIn(window);
                    // The second payment is used, so at least two must be loaded before the index
                    // is valid.
                    if (!s || s->state().items().size() < 2) return;
                    ZtkDialog* d = s->_decline(s->state().items()[1]);
                    if (auto* f = d->findChild<ZtkTextField*>("reason"))
                      f->setText(QStringLiteral("No such transfer on the bank statement"));
                  }});
ZTK_GALLERY_PAGE({"reconciliation/every-status",
                  [] {
                    return reconciliationWindow(
                        Response::json(200, {{"items", everyStatus()}, {"summary", summary()}}));
                  },
                  [](QWidget* window) {
                    // Clicking the chip takes the same route as a user would, and the window is
                    // made taller to hold all five payments.
                    if (auto* chip = window->findChild<QAbstractButton*>("status_all"))
                      chip->click();
                  },
                  {1280, 1400}});
ZTK_GALLERY_PAGE({"reconciliation/custom-range", pendingWindow, [](QWidget* window) {
                    // The range ends on the day the clock is pinned to, and its start on 1 March
                    // takes in the creation dates of all the fixture payments.
                    if (ReconciliationScreen* s = screenIn(window))
                      s->state().setCustom({QDate(2026, 3, 1), QDate(2026, 3, 5)});
                  }});
ZTK_GALLERY_PAGE({"reconciliation/load-failed", [] {
                    return reconciliationWindow(
                        Response::json(503, {{"error", "The payments service is restarting."}}));
                  }});
ZTK_GALLERY_PAGE({"reconciliation/nothing-to-reconcile", [] {
                    return reconciliationWindow(Response::json(
                        200, {{"items", Json::array()},
                              {"summary", {{"pending_count", 0}, {"confirmed_today_count", 6}}}}));
                  }});

}  // namespace
