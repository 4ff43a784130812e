// The sync status screen after its opening sync against the scripted back
// office: refused sales to retry, an offline till whose sync failed, an
// expired session, an empty queue, and stored data that could not be read.
#include <QAbstractButton>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/status_screen/operation_list_view.h"
#include "screens/status_screen/status_screen.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "ui/navigator.h"
#include "util/clock.h"

namespace {
using Response = FakeBackOffice::Response;

struct Fixture {
  int pending = 0;
  // Refused before the screen opens, with the server's reasons.
  QStringList conflicts;
  int held = 0;
  bool offline = false;
  bool online = true;
  // Stored outbox that could not be read, kept aside since the fixed time.
  bool unreadable = false;
  Response sync = Response::json(200, {{"results", Json::array()}});
};

Json sale(int n) {
  return Json{{"client_id", QStringLiteral("7f3c2a%1-91d4-4c1e-b7a2-5d0e8c3f1a6b")
                                .arg(n, 2, 10, QLatin1Char('0'))
                                .toStdString()},
              {"total", 1450 + 350 * n},
              {"items", Json::array()}};
}

QWidget* statusWindow(const Fixture& f) {
  FakeBackOffice& server = galleryServer();
  server.on("POST", "/api/v1/pos/sync", f.sync);
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  QHash<QString, QVariant> rows;
  if (f.unreadable) rows.insert(QStringLiteral("outbox"), QStringLiteral("@@@ not a list"));
  PosStore& store = newGalleryStore(rows);
  store.setToken(QStringLiteral("gallery-token"));
  store.setOffline(f.offline);
  int n = 0;
  for (int i = 0; i < f.pending; ++i, ++n)
    (void)store.addOperation(sale(n), QStringLiteral("gallery-op-%1").arg(n));
  for (const QString& reason : f.conflicts) {
    const QString id = QStringLiteral("gallery-op-%1").arg(n);
    (void)store.addOperation(sale(n++), id);
    (void)store.updateOperation(id, reason);
  }
  for (int i = 0; i < f.held; ++i) {
    ParkedSale s;
    s.id = QStringLiteral("gallery-held-%1").arg(i);
    (void)store.parkSale(s);
  }

  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  nav->setHome(new QWidget);
  auto* api = new ApiClient(window);
  api->setToken(store.token());
  auto done = [](std::function<void()> next) { next(); };
  nav->push(new StatusScreen(store, api, done, f.online, done));
  return window;
}

Response verdicts(const Json& results) {
  return Response::json(200, {{"results", results}});
}

// Two queued sales go out: the server takes one and refuses the other; one
// more stays waiting, and one was refused before.
Fixture conflicts() {
  Fixture f;
  f.pending = 3;
  f.conflicts = {QStringLiteral("Out of stock: Velvet Matte Lipstick (Ruby), 0 left at Westlands")};
  f.held = 2;
  f.sync = verdicts(Json::array(
      {Json{{"client_id", "gallery-op-0"}, {"status", "applied"}},
       Json{{"client_id", "gallery-op-1"},
            {"status", "rejected"},
            {"error", "Price changed on the server: Hydrating Face Mist is now KES 1,050"}}}));
  return f;
}

ZTK_GALLERY_PAGE({"sync-status/conflicts", [] { return statusWindow(conflicts()); }});
ZTK_GALLERY_PAGE(
    {"sync-status/conflicts-narrow", [] { return statusWindow(conflicts()); }, {}, {760, 1000}});
ZTK_GALLERY_PAGE({"sync-status/conflicts-filter", [] { return statusWindow(conflicts()); },
                  [](QWidget* window) {
                    if (auto* chip = window->findChild<QAbstractButton*>("chip_conflict"))
                      chip->click();
                  }});
// The keyboard on the first card (a conflict): its ring and Retry's focus look.
ZTK_GALLERY_PAGE({"sync-status/conflicts-keyboard", [] { return statusWindow(conflicts()); },
                  [](QWidget* window) {
                    if (auto* list = window->findChild<OperationListView*>("operationList")) {
                      list->setFocus(Qt::TabFocusReason);
                      list->setCurrentIndex(list->model()->index(0, 0));
                    }
                  }});
ZTK_GALLERY_PAGE({"sync-status/offline-failed", [] {
                    Fixture f;
                    f.pending = 2;
                    f.offline = true;
                    f.sync = Response::json(503, {{"error", "Service unavailable"}});
                    return statusWindow(f);
                  }});
ZTK_GALLERY_PAGE({"sync-status/session-expired", [] {
                    Fixture f;
                    f.pending = 1;
                    f.sync = Response::json(401, {{"error", "Session expired"}});
                    return statusWindow(f);
                  }});
ZTK_GALLERY_PAGE({"sync-status/all-synced", [] {
                    Fixture f;
                    f.held = 1;
                    return statusWindow(f);
                  }});
ZTK_GALLERY_PAGE({"sync-status/unreadable-data", [] {
                    Fixture f;
                    f.unreadable = true;
                    f.held = 1;
                    return statusWindow(f);
                  }});

}  // namespace
