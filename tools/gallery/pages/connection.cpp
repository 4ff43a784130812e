// The register's connection: the back office out of reach with sales
// queued, the notice when it is back, a refresh running, going offline with
// a confirmation or a manager's approval, and offline mode, wide and narrow
// with the pill's menu.
#include <QAbstractButton>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "fixtures.h"
#include "gallery.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/register_connection.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "util/clock.h"
#include "util/ticker.h"

namespace {
using Response = FakeBackOffice::Response;

struct Fixture {
  QStringList permissions = {"*"};
  bool requireManager = false;
  int queued = 3;
  bool offline = false;
  bool reachable = true;
  // The queue's sync is still on its way when the picture is taken.
  bool slowSync = true;
};

// The 20 s check of the register built next, fired by the page.
ManualTicker* nextTicker = nullptr;

Product product(qint64 id, const QString& name, qint64 price, qint64 stock) {
  Product p;
  p.id = id;
  p.name = name;
  p.brand = QStringLiteral("Zentika");
  p.price = price;
  p.trackStock = true;
  p.stock = stock;
  return p;
}

QWidget* till(const Fixture& f) {
  FakeBackOffice& server = galleryServer();
  server.on("GET", "/api/v1/health",
            f.reachable ? Response::json(200, {{"ok", true}}) : Response::lost());
  server.on("GET", "/api/v1/pos/catalog", Response::json(200, {{"unchanged", true}}));
  Response sync = Response::json(200, {{"results", Json::array()}});
  if (f.slowSync) sync.headDelayMs = 60000;
  server.on("POST", "/api/v1/pos/sync", f.reachable ? sync : Response::lost());
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(16, 42)); });
  RegisterConnection::setTickerFactoryForTests([] {
    auto t = std::make_unique<ManualTicker>();
    nextTicker = t.get();
    return t;
  });

  PosStore& store = newGalleryStore();
  BootData b;
  b.staff.id = 12;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.staff.roleLabel = QStringLiteral("Cashier");
  b.permissions = f.permissions;
  b.guardrails.offlineRequireManager = f.requireManager;
  b.location = Json{{"name", "Westlands Mall"}};
  b.receipt.businessName = QStringLiteral("Zentika Beauty");
  b.catalogVersion = QStringLiteral("2026-03-05.3");
  b.products = {product(1, QStringLiteral("Velvet Matte Lipstick"), 1450, 24),
                product(2, QStringLiteral("Hydrating Face Mist"), 980, 3),
                product(3, QStringLiteral("Vitamin C Serum"), 2650, 0),
                product(4, QStringLiteral("Silk Finish Powder"), 1750, 12)};
  store.setToken(QStringLiteral("gallery-token"));
  store.setBoot(b);
  store.setDeviceName(QStringLiteral("Front counter"));
  store.setOffline(f.offline);
  store.setPrinterAddress(QStringLiteral("192.168.1.40"));
  store.setPrinterName(QStringLiteral("EPSON TM-T20III"));
  for (int i = 0; i < f.queued; ++i)
    (void)store.addOperation(Json{{"total", 1450 + 350 * i}},
                             QStringLiteral("gallery-op-%1").arg(i));

  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  nav->setHome(new PosScreen(store, [] {}));
  RegisterConnection::setTickerFactoryForTests({});
  return window;
}

void openConnectionMenu(QWidget* window, const char* pill = "connectionPill") {
  if (auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(pill)))
    button->click();
}

// The last entry of the pill's menu: "Work offline" or "Go back online".
void toggleOffline(QWidget* window) {
  openConnectionMenu(window);
  QTest::qWait(30);
  if (auto* menu = window->findChild<QMenu*>(QStringLiteral("connectionMenu"))) {
    QAction* last = menu->actions().last();
    menu->close();
    last->trigger();
  }
}
}  // namespace

// Out of reach: the check and the first refresh failed; three sales wait.
ZTK_GALLERY_PAGE({"connection/no-connection",
                  [] { return till({.reachable = false}); },
                  [](QWidget*) { QTest::qWait(100); },
                  {1366, 768}});
// The first check that reaches it again; the queue is on its way.
ZTK_GALLERY_PAGE(
    {"connection/back-online",
     [] { return till({.reachable = false}); },
     [](QWidget*) {
       QTest::qWait(100);
       galleryServer().on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
       Response slow = Response::json(200, {{"results", Json::array()}});
       slow.headDelayMs = 60000;
       galleryServer().on("POST", "/api/v1/pos/sync", slow);
       if (nextTicker) nextTicker->fire();
       QTest::qWait(100);
     },
     {1366, 768}});
// Ctrl+S: the sync button turns busy until the refresh ends.
ZTK_GALLERY_PAGE({"connection/refreshing", [] { return till({}); },
                  [](QWidget* window) {
                    if (auto* field = window->findChild<ZtkTextField*>("searchField"))
                      QTest::keyClick(field->lineEdit(), Qt::Key_S, Qt::ControlModifier);
                  }});
ZTK_GALLERY_PAGE({"connection/work-offline-confirm",
                  [] { return till({.permissions = {"offline"}, .queued = 0}); }, toggleOffline});
ZTK_GALLERY_PAGE({"connection/work-offline-approval",
                  [] {
                    return till({.permissions = {"void"}, .requireManager = true, .queued = 1});
                  },
                  toggleOffline});
// (The offscreen screen is narrower than this window: a menu would be
// pushed into its width, so the wide picture shows none.)
ZTK_GALLERY_PAGE(
    {"connection/offline-mode-1920", [] { return till({.offline = true}); }, {}, {1920, 1080}});
ZTK_GALLERY_PAGE({"connection/offline-mode-narrow",
                  [] { return till({.offline = true}); },
                  [](QWidget* window) { openConnectionMenu(window, "narrowConnectionPill"); },
                  {800, 900}});
