// Sync status figures with 10 and with 10,000 queued sales (one in ten
// refused): opening the page (built, laid out and painted), one scroll step
// of the page, a redraw when nothing changed, and how much of that is the
// device store reading the outbox. Target: opening within 300 ms with 10,000
// queued. Then "Retry all" with 10,000 queued of which 1,000 were refused:
// the longest stall of the event loop from the click until the sync it
// starts has ended, against the fake back office on a thread of its own.
// Target: no stall over 50 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "api/api_client.h"
#include "bench_support.h"
#include "screens/status_screen/status_screen.h"
#include "screens/status_screen/status_state.h"
#include "store/data_protection.h"
#include "store/key_value_store.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "sync_service/outbox_flush.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/navigator.h"

namespace {
const QSize kWindow(1366, 768);

Json salePayload(int n) {
  Json items = Json::array();
  for (int i = 0; i < 5; ++i)
    items.push_back(Json{{"product_id", 1000 + (n * 7 + i) % 900},
                         {"shade_id", 40 + i},
                         {"qty", 1 + i % 3},
                         {"unit_price", 850 + 125 * i},
                         {"discount", i == 2 ? 50 : 0}});
  return Json{{"items", std::move(items)},
              {"tenders", Json::array({Json{{"method", "cash"}, {"amount", 4000}}})},
              {"total", 4000 + n % 900},
              {"customer_name", "Wanjiru Kamau"},
              {"note", "Gift wrap, collect Friday"}};
}

double worst(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

// A store with `queued` operations, every tenth refused by the server.
struct Store {
  QTemporaryDir dir;
  std::unique_ptr<PosStore> store;

  explicit Store(int queued) {
    store = std::make_unique<PosStore>(
        std::make_unique<SqliteKeyValueStore>(dir.filePath("store.sqlite")),
        std::make_unique<KeyFileDataProtector>(dir.filePath("store.key")));
    QString error;
    if (!store->init(&error)) qFatal("init: %s", qPrintable(error));
    // Seeded in one write: queuing them one by one is the outbox bench's.
    Json list = Json::array();
    for (int i = 0; i < queued; ++i) {
      OutboxOp op;
      op.clientId = QStringLiteral("op-%1").arg(i);
      op.payload = salePayload(i);
      op.createdAt = QStringLiteral("2026-03-05T08:%1:00.000Z").arg(i % 60, 2, 10, QChar('0'));
      if (i % 10 == 3) {
        op.status = QStringLiteral("conflict");
        op.error =
            QStringLiteral("Out of stock: Velvet Matte Lipstick (Ruby), 0 left at Westlands");
      }
      list.push_back(op.toJson());
    }
    if (!store->writeStoredList(PosStore::StoredList::Outbox, list)) qFatal("seeding failed");
    (void)store->outbox();  // as the register would have read it
  }
};

// The page pushed over a home page, as the register pushes it. No server
// client: the opening sync does nothing, so only the page is measured.
struct Page {
  QWidget window;
  Navigator* nav;
  StatusScreen* screen = nullptr;

  Page() {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    nav->setHome(new QWidget);
    window.resize(kWindow);
    window.show();
    QApplication::processEvents();
  }
  // Builds, shows, lays out and paints the page; returns the milliseconds.
  double open(PosStore& store) {
    QElapsedTimer t;
    t.start();
    screen = new StatusScreen(store, nullptr, {}, true, {});
    nav->push(screen);
    QApplication::processEvents();
    window.repaint();
    return t.nsecsElapsed() / 1e6;
  }
  QScrollBar* bar() const {
    return screen->findChild<QScrollArea*>(QStringLiteral("pageScroll"))->verticalScrollBar();
  }
};

void figures(int queued) {
  Store s(queued);
  std::vector<double> opens;
  for (int i = 0; i < 5; ++i) {
    Page p;
    opens.push_back(p.open(*s.store));
  }
  std::printf("%6d queued: open the page             median %8.2f ms, worst %8.2f ms\n", queued,
              median(opens), worst(opens));

  Page p;
  p.open(*s.store);
  QScrollBar* bar = p.bar();
  std::vector<double> steps;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    // Two wheel notches down, back to the top at the end.
    bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
    p.window.repaint();
    steps.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("%6d queued: one scroll step (120 px)   median %8.2f ms, worst %8.2f ms\n", queued,
              median(steps), worst(steps));

  std::vector<double> redraws;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer t;
    t.start();
    // A redraw of the page with the outbox as it was (a chip chosen again).
    p.screen->state().setFilter(p.screen->state().filter());
    QApplication::processEvents();
    p.window.repaint();
    redraws.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("%6d queued: redraw, nothing changed    median %8.2f ms, worst %8.2f ms\n", queued,
              median(redraws), worst(redraws));

  // The device store's share of opening and of each redraw: the outbox as
  // one list.
  std::vector<double> reads;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    (void)s.store->outbox();
    reads.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("%6d queued: of which reading the outbox median %8.2f ms\n", queued, median(reads));
}

struct RetryFigures {
  double clicked = 0, retried = 0, longest = 0, total = 0;
};

RetryFigures retryAll() {
  Store s(10000);
  const qsizetype conflicts = s.store->conflictCount();
  // The back office is away (503) until told to take every sale.
  std::atomic<bool> taking{false};
  ServerThread server([&taking](const FakeBackOffice::Request& r) {
    if (!taking) return FakeBackOffice::Response::json(503, {{"error", "away"}});
    return FakeBackOffice::takeEverySale(r);
  });
  ApiClient api(server.origin());
  api.setToken(QStringLiteral("bench-token"));
  Page p;
  p.screen = new StatusScreen(*s.store, &api, {}, true, {});
  p.nav->push(p.screen);
  StatusScreenState& state = p.screen->state();
  // The opening sync finds the back office away: everything stays queued.
  bool started = false;
  QObject::connect(&state, &StatusScreenState::changed, [&] { started |= state.syncing(); });
  if (!spinUntil([&] { return started && !state.syncing(); })) qFatal("the opening sync hung");
  if (s.store->outboxCount() != 10000 || s.store->conflictCount() != conflicts)
    qFatal("the opening sync changed the outbox");

  taking = true;
  auto* button = p.screen->findChild<ZtkButton*>(QStringLiteral("retryAll"));
  if (!button || !button->isEnabled()) qFatal("no Retry all");
  QElapsedTimer t;
  double clicked = 0;
  double retried = 0;  // the longest stall until the sync has begun
  double longest = 0;  // ... until it has ended
  {
    StallMeter stalls;
    QCoreApplication::processEvents();
    // The click comes in a turn of the event loop, as a person's does.
    QTimer::singleShot(0, button, [&] {
      t.start();
      button->click();
      clicked = t.nsecsElapsed() / 1e6;
    });
    if (!spinUntil([&] { return clicked > 0 && flushRunning(*s.store); }))
      qFatal("no sync after Retry all");
    retried = stalls.longest();
    if (!spinUntil([&] { return !state.syncing(); })) qFatal("the sync after Retry all hung");
    longest = stalls.longest();
  }
  const double total = t.nsecsElapsed() / 1e6;
  if (s.store->outboxCount() != 0) qFatal("Retry all did not send everything");
  return {clicked, retried, longest, total};
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installZtkTheme();
  // Nothing here may reach the server this build was made for.
  ApiClient::setOriginForTests(QStringLiteral("http://127.0.0.1:1"));
  figures(10);
  figures(10000);
  const double F = floorF(branchBoot().toJsonText().toUtf8());
  std::vector<double> clicked, retried, longest, total;
  for (int run = 0; run < 3; ++run) {
    const RetryFigures r = retryAll();
    clicked.push_back(r.clicked);
    retried.push_back(r.retried);
    longest.push_back(r.longest);
    total.push_back(r.total);
  }
  std::printf("Retry all, 10,000 queued of which 1,000 refused; 3 runs, min / median / max\n");
  printFloor(F);
  printFigure("Retry all: the click", Spread::of(clicked), {}, F);
  printFigure("Retry all: longest stall until the sync", Spread::of(retried), {50, 0}, F);
  printFigure("Retry all: longest stall, sync included", Spread::of(longest), {50, 0}, F);
  printFigure("Retry all: the sync of all 10,000 ended", Spread::of(total), {}, F);
  return 0;
}
