// Text from outside (the server, a person) on every screen that shows it:
// control characters blanked and direction marks left out, whatever widget
// or painter draws it. Each screen is drawn into a recorder that keeps the
// text runs as the painter hands them on.
#include <QAbstractButton>
#include <QDirIterator>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QTextItem>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

#include "api/api_client.h"
#include "models/boot.h"
#include "models/sales.h"
#include "receipt/receipt_data.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/manager_screen.h"
#include "screens/manager_screen/overview_figures.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/shade_dialog.h"
#include "screens/receipt_preview/receipt_paper.h"
#include "screens/reconciliation_screen/reconciliation_screen.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "screens/sales_screen/sales_list_view.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "util/shown_text.h"
#include "util/ticker.h"

// Renders real screens filled with awkward outside text and checks what comes out, both as painted
// characters and as widget geometry. A table row is a closure that receives a fresh fixture, sets
// up server answers and store, builds a screen and reports whether it became ready. The test
// function then waits for exposure and either paints the chosen widget into a recording paint
// device, to inspect the text runs, or measures buttons and labels against the window. Answers
// have to be registered and tokens stored before a screen is built, and the widget to inspect is
// chosen after the window is shown. The last test builds no screen: it searches the app's sources
// for direct text painting.
struct PosScreenProbe {
  PosScreen* pos;
  // Puts cart lines straight into the register, with no tapping through products. The order has to
  // be restored first, since the rebuild that follows is what brings the new lines to the widgets.
  void setOrder(const QList<CartLine>& lines) {
    pos->_order.restore(lines, 0);
    pos->_rebuildOrder();
  }
};

namespace {
using Response = FakeBackOffice::Response;

// "ABC", a right-to-left override, "DEF ", a right-to-left isolate, "GHI"
// and the isolate's end, with BEL, ESC, GS and NUL in it.
const QString kHostile = QStringLiteral("A\aBC") + QChar(0x202E) +
                         QStringLiteral(
                             "DE\x1b"
                             "F ") +
                         QChar(0x2067) + QStringLiteral("G\x1dH") + QChar(0) + QStringLiteral("I") +
                         QChar(0x2069);

// A paint device that keeps every text run painted on it.
class TextRecorder : public QPaintDevice {
 public:
  // One text item as the engine received it. The direction is kept beside the characters because a
  // run can be laid out right to left without showing that in its text.
  struct Run {
    QString text;
    bool rightToLeft;
  };

  // The size is fixed for the recorder's life and should be that of the widget to be drawn, as the
  // metrics below are worked out from it.
  explicit TextRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  // The reference points into the engine, so it holds only as long as the recorder does; copy the
  // list to keep it longer.
  const QList<Run>& runs() const { return engine_.runs; }

 protected:
  // Answers what Qt asks about the device before and while painting. All resolutions are 96 dpi,
  // so that fonts and layouts get one consistent scale.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        // Pixels to millimetres at 96 dpi in whole numbers: 254 / 960 is 25.4 / 96. A width of
        // 1366 gives 346964 / 960, which is 361 after the fraction is dropped.
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // This metric is a fixed-point number, so a ratio of 1 is the scale factor itself.
        // Returning a plain 1 would be read as a tiny fraction of a pixel ratio.
        return int(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  // Keeps text and drops all other drawing. Text that a widget has already turned into a pixmap or
  // a path arrives through one of the empty methods and leaves no run.
  class Engine : public QPaintEngine {
   public:
    // Claiming all features keeps QPainter from emulating missing ones, which could replace text
    // calls with images or paths before they get here.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Has to return true: QPainter gives up on a device whose engine fails to begin, and nothing
    // would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Pen, font and clip changes are ignored, so text that falls outside the clip is recorded as
    // well.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    // Called once for a stretch of text with one font and direction, so a single string on screen
    // may arrive in several pieces. The position is not kept; readers have only the order of the
    // calls.
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      runs << Run{item.text(), bool(item.renderFlags() & QTextItem::RightToLeft)};
    }
    Type type() const override { return QPaintEngine::User; }
    QList<Run> runs;
  };
  QSize size_;
  // Mutable because paintEngine() is const yet has to hand out a pointer that QPainter can change.
  mutable Engine engine_;
};

// Everything `w` paints (with its children and the dialogs over it), as
// the painter hands it on.
QList<TextRecorder::Run> drawnRuns(QWidget* w) {
  TextRecorder recorder(w->size());
  w->render(&recorder);
  return recorder.runs();
}

// What a row of the table builds: the screen showing kHostile where it
// takes outside text, and the widget to draw. The fixture keeps what the
// screen needs alive until the row ends.
struct Fixture {
  TempStore store;
  FakeBackOffice server;
  std::unique_ptr<ApiClient> api;
  QWidget window;
  // Owned by the window as its child; not to be deleted here.
  Navigator* nav = nullptr;
  // A QPointer, so it turns null if the widget is deleted while events are processed, and the test
  // can check for that before drawing.
  QPointer<QWidget> drawn;

  // The server is declared before the client because the client needs its origin. The layout has
  // no margins, so the navigator fills the full 1366 x 768 and widget positions can be compared
  // with the window's own edges.
  Fixture() {
    api = std::make_unique<ApiClient>(server.origin());
    api->setToken(QStringLiteral("tok"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    window.resize(1366, 768);
  }
  // Selects the whole window for drawing. A row that wants a smaller part sets `drawn` after this
  // call, as an earlier choice would be overwritten.
  void show(QWidget* home) {
    nav->setHome(home);
    window.show();
    drawn = &window;
  }
};

// Start-up data in which the staff name, and if wanted the branch, is the text under test. The
// branch goes into JSON and is therefore converted to UTF-8 first.
BootData boot(const QString& staff, const QString& branch = QStringLiteral("Westlands")) {
  BootData b;
  b.staff.name = staff;
  b.staff.roleLabel = QStringLiteral("Branch manager");
  b.permissions = {"*"};
  b.location = Json{{"name", branch.toStdString()}};
  return b;
}

Product product(const QString& name) {
  Product p;
  p.id = 7;
  p.name = name;
  p.price = 1500;
  return p;
}

// For JSON fields. A std::string carries its length, so the NUL inside stays in; passed as a plain
// character pointer the text would end after the H. It is initialised from kHostile, which
// therefore has to stay above it.
const std::string kHostileUtf8 = kHostile.toStdString();

using Build = std::function<bool(Fixture&)>;

// Eighty characters, as a long name or reference from the server.
std::string longText(const char* start, size_t length = 80) {
  std::string s = start;
  while (s.size() < length) s += " Wanjiru-Kamau";
  return s.substr(0, length);
}

// 80 characters without a space to wrap at, as a reference or a sale
// number from another system can be.
std::string longToken(const char* start, size_t length = 80) {
  std::string s = start;
  while (s.size() < length) s += "7QK2XW9";
  return s.substr(0, length);
}

// A pending payment whose every outside text is `length` characters long.
Json payment(qint64 id, size_t length = 80) {
  return Json{{"id", id},
              {"sale_no", longToken(("WL-" + std::to_string(1000 + id) + "-").c_str(), length)},
              {"method", "mpesa_manual"},
              {"amount", 1500},
              {"reference", longToken("QB2X", length)},
              {"status", "pending_verification"},
              {"sale_total", 2000},
              {"customer_name", longText("Achieng", length)},
              {"customer_phone", "0712 345 678"},
              {"cashier", longToken("Brian", length)},
              {"location", longText("Westlands", length)},
              {"created_at", "2025-03-10T06:00:00Z"}};
}

// The id drives the related numbers: request 2 is for sale 102 with a total of 2000. The sale id
// and the reason appear again in the payload and must agree with the outer fields. The action
// serves as its own label.
Json approvalRequest(qint64 id, const char* action, size_t length = 80) {
  return Json{{"id", id},
              {"action", action},
              {"action_label", action},
              {"sale_id", 100 + id},
              {"sale_no", longToken(("S-" + std::to_string(id) + "-").c_str(), length)},
              {"sale_total", 1000 * id},
              {"location", longText("Westlands", length)},
              {"requester", longToken("Brian", length)},
              {"detail", longText("Damaged", length)},
              {"status", "pending"},
              {"created_at", "2026-03-05T07:00:00Z"},
              {"expires_at", "2026-03-05T07:30:00Z"},
              {"payload", {{"sale_id", 100 + id}, {"reason", longText("Damaged", length)}}}};
}
}  // namespace
// Lets a Build be stored in a QVariant, which is how test columns hold their values. It has to
// stand at global scope and before the first addColumn<Build>.
Q_DECLARE_METATYPE(Build)

class TestOutsideText : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once before the other tests, so the theme is in place before the first widget is created
  // and measured.
  void initTestCase() { installZtkTheme(); }

  // The text above, where each screen takes it: the drawn text holds it
  // cleaned, reads left to right and carries no control character.
  void drawnAsCleaned_data() {
    // Rows hold only closures. No widget is made here; the test function calls the closure with a
    // new fixture, so rows share no screen or server.
    QTest::addColumn<Build>("build");
    QTest::addRow("register status bar (staff name)") << Build([](Fixture& f) {
      f.store->setToken(QStringLiteral("tok"));
      f.store->setBoot(boot(kHostile));
      // PosScreen is given the store but no client, so the origin is set on the class, and before
      // the screen is built. Each fixture has its own server, so a register row has to set this
      // anew.
      ApiClient::setOriginForTests(f.server.origin());
      f.show(new PosScreen(f.store.store(), [] {}));
      // Only the status bar is drawn, so the text must be found there and not elsewhere on the
      // register. A missing bar makes the row fail instead of drawing nothing.
      f.drawn = f.window.findChild<QWidget*>(QStringLiteral("statusBar"));
      return f.drawn != nullptr;
    });
    QTest::addRow("register order line (product name)") << Build([](Fixture& f) {
      f.store->setToken(QStringLiteral("tok"));
      f.store->setBoot(boot(QStringLiteral("Amina")));
      ApiClient::setOriginForTests(f.server.origin());
      auto* pos = new PosScreen(f.store.store(), [] {});
      f.show(pos);
      CartLine line;
      line.product = product(kHostile);
      line.qty = 1;
      line.unitPrice = 1500;
      // The slot is looked up after the order is rebuilt, so that what gets drawn already holds
      // the new line.
      PosScreenProbe{pos}.setOrder({line});
      f.drawn = f.window.findChild<QWidget*>(QStringLiteral("orderSlot"));
      return f.drawn != nullptr;
    });
    QTest::addRow("shade picker (title and shade names)") << Build([](Fixture& f) {
      // An empty home is enough: the test waits for the main window to be exposed even though this
      // row draws the dialog.
      f.show(new QWidget);
      Product p = product(kHostile);
      Shade s;
      s.id = 1;
      s.name = kHostile;
      p.shades = {s};
      auto* dialog = new ShadeDialog(&f.window, p, false, {});
      // open() returns at once, where exec() would block the row until someone closed the dialog.
      // The window is its parent and deletes it with the fixture.
      dialog->open();
      f.drawn = dialog;
      // The dialog is a window of its own, so its exposure is awaited here, apart from the main
      // window's.
      return QTest::qWaitForWindowExposed(dialog);
    });
    QTest::addRow("page subtitle (manager console)") << Build([](Fixture& f) {
      auto* page = new PageScaffold({.title = QStringLiteral("Manager"),
                                     .subtitle = managerSubtitle(boot(kHostile)),
                                     .body = new QWidget});
      f.show(page);
      return true;
    });
    QTest::addRow("page subtitle set later") << Build([](Fixture& f) {
      auto* page = new PageScaffold({.title = QStringLiteral("Sales"), .body = new QWidget});
      f.show(page);
      // Set after the page is shown, so the text goes through the setter and not through the
      // constructor as in the row before.
      page->setSubtitle(kHostile);
      return true;
    });
    QTest::addRow("sales list row (customer and cashier)") << Build([](Fixture& f) {
      auto* list = new SalesListView;
      f.show(list);
      const Json sale{{"id", 1},
                      {"sale_no", "WL-1001"},
                      {"total", 1000},
                      {"status", "completed"},
                      {"created_at", "2025-03-07T07:15:00Z"},
                      {"customer_name", kHostileUtf8},
                      {"cashier", kHostileUtf8},
                      {"items_count", 2},
                      {"methods", {"cash"}},
                      {"returns_count", 0},
                      {"refunded", 0}};
      list->salesModel()->setSales({SaleSummary::fromJson(sale)}, QDate(2025, 3, 7));
      return true;
    });
    QTest::addRow("sale detail header (customer)") << Build([](Fixture& f) {
      const Json sale{{"id", 1},
                      {"sale_no", "WL-1001"},
                      {"status", "completed"},
                      {"created_at", "2025-03-07T07:15:00Z"},
                      {"cashier", kHostileUtf8},
                      {"customer_name", kHostileUtf8},
                      {"customer_phone", "0720 118 455"},
                      {"subtotal", 3000},
                      {"discount", 0},
                      {"total", 3000}};
      // Registered before the view is made, so its request finds an answer. The figures agree: 2
      // at 1500 make the line total, subtotal and total of 3000. In this JSON notation a list of
      // name and value pairs becomes an object; the extra braces around the item make an array of
      // one.
      f.server.on("GET", "/api/v1/pos/sales/1",
                  Response::json(200, {{"sale", sale},
                                       {"items",
                                        {{{"id", 1},
                                          {"name", kHostileUtf8},
                                          {"qty", 2},
                                          {"unit_price", 1500},
                                          {"line_total", 3000},
                                          {"returned_qty", 0}}}},
                                       {"tenders", Json::array()},
                                       {"returns", Json::array()},
                                       {"refunds", Json::array()},
                                       {"void", nullptr}}));
      f.store->setToken(QStringLiteral("tok"));
      f.store->setBoot(boot(QStringLiteral("Amina")));
      auto* view = new SaleDetailView(f.api.get(), f.store.store(), 1);
      f.show(view);
      // Both conditions are needed: a view that has not started loading, or whose loading failed,
      // may also be idle. After 10 seconds the row reports failure.
      return QTest::qWaitFor([view] { return !view->busy() && view->detail(); }, 10000);
    });
    QTest::addRow("receipt on screen (item, cashier, customer)") << Build([](Fixture& f) {
      ReceiptData r;
      r.brand = QStringLiteral("Zentika");
      r.branch = QStringLiteral("Westlands");
      r.saleNo = QStringLiteral("WL-1001");
      r.createdAt = QStringLiteral("2025-03-07T10:15:00.000");
      r.cashier = kHostile;
      r.customerName = kHostile;
      r.items = {ReceiptItem{kHostile, 1, 1500, 1500}};
      r.subtotal = r.total = 1500;
      f.show(new ReceiptPaper(r, QStringLiteral("80")));
      return true;
    });
    QTest::addRow("reconciliation chips (reference, customer, cashier)") << Build([](Fixture& f) {
      const Json payment{{"id", 1},
                         {"sale_no", "WL-1001"},
                         {"method", "mpesa_manual"},
                         {"amount", 1500},
                         {"reference", kHostileUtf8},
                         {"status", "pending_verification"},
                         {"sale_total", 2000},
                         {"customer_name", kHostileUtf8},
                         {"customer_phone", "0712"},
                         {"cashier", kHostileUtf8},
                         {"location", "Westlands"},
                         {"created_at", "2025-03-10T06:00:00Z"}};
      f.server.on("GET", "/api/v1/pos/payments",
                  Response::json(200, {{"items", {payment}},
                                       {"summary",
                                        {{"pending_count", 1},
                                         {"pending_value", 1500},
                                         {"confirmed_today_count", 0},
                                         {"declined_today_count", 0}}}}));
      f.store->setToken(QStringLiteral("tok"));
      auto* screen = new ReconciliationScreen(f.api.get(), f.store.store());
      f.show(new QWidget);
      // The blank home is shown first and the screen pushed on top of it. `drawn` stays the whole
      // window, which includes the pushed screen.
      f.nav->push(screen);
      return QTest::qWaitFor(
          [screen] {
            // Looked up again on each try, since the chip appears only once the payments have
            // arrived. A height above zero shows that it has been laid out.
            QWidget* chip = screen->findChild<QWidget*>(QStringLiteral("meta"));
            return !screen->state().busy() && chip && chip->isVisible() && chip->height() > 0;
          },
          10000);
    });
  }
  void drawnAsCleaned() {
    QFETCH(Build, build);
    const QString cleaned = shownText(kHostile);
    // Pins the expected text by hand, so a change in shownText cannot quietly shift both sides of
    // the later comparison. BEL, ESC, GS and NUL each become a space, and the override, the
    // isolate and its end vanish: A, space, BCDE, space, F, space, G, space, H, space, I.
    QCOMPARE(cleaned, QStringLiteral("A BCDE F G H I"));
    Fixture f;
    // A row that could not get its screen ready stops here, before anything is drawn.
    QVERIFY(build(f));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(f.drawn);
    QTest::qWait(50);  // layouts settle
    const QList<TextRecorder::Run> runs = drawnRuns(f.drawn);
    // Without this the loop below would have nothing to check and would find no fault in a blank
    // widget.
    QVERIFY(!runs.isEmpty());
    QString all;
    for (const TextRecorder::Run& run : runs) {
      // Joined without a separator, because one string may have been handed over in several runs
      // and must still be found whole.
      all += run.text;
      QVERIFY2(!run.rightToLeft, qPrintable(QStringLiteral("drawn right to left: ") + run.text));
      // Checked one UTF-16 unit at a time. A stray override would be reported as U+202e together
      // with the run it was in.
      for (QChar c : run.text)
        QVERIFY2(!isControlCharacter(c.unicode()) && !isBidiControl(c.unicode()),
                 qPrintable(QStringLiteral("U+%1 drawn in \"%2\"")
                                .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                .arg(run.text)));
    }
    // One cleaned copy is enough to pass, even in rows that use the text in several fields; the
    // checks in the loop cover all the runs.
    QVERIFY2(all.contains(cleaned), qPrintable(all));
  }

  // Long outside text (eighty characters) never pushes an action off a
  // 1366 x 768 window: every button shown lies across the window's width.
  void longTextKeepsActionsInside_data() {
    // The closures below capture their loop values by copy, because they run after this function
    // has returned. Each length becomes a row of its own.
    QTest::addColumn<Build>("build");
    QTest::addColumn<QStringList>("actions");  // object names that must be there
    // 80 characters, and text a good deal longer than the card's line (a
    // reference pasted twice over): neither widens the card past the window.
    for (size_t length : {size_t(80), size_t(240)})
      QTest::addRow("reconciliation payment card, %zu-character text", length)
          << Build([length](Fixture& f) {
               // Two payments with the same long texts, so that more than one card can be laid
               // out. The summary agrees with them: 2 pending at 1500 make 3000.
               f.server.on("GET", "/api/v1/pos/payments",
                           Response::json(200, {{"items", {payment(1, length), payment(2, length)}},
                                                {"summary",
                                                 {{"pending_count", 2},
                                                  {"pending_value", 3000},
                                                  {"confirmed_today_count", 0},
                                                  {"declined_today_count", 0}}}}));
               f.store->setToken(QStringLiteral("tok"));
               auto* screen = new ReconciliationScreen(f.api.get(), f.store.store());
               f.show(new QWidget);
               f.nav->push(screen);
               // Narrows the later searches to this screen, so buttons elsewhere in the window are
               // not counted as its own.
               f.drawn = screen;
               return QTest::qWaitFor(
                   [screen] {
                     // Being idle is not enough, as the screen may be idle before its first
                     // request; a payment tile shows that the answer has been turned into cards.
                     return !screen->state().busy() &&
                            screen->findChild<QWidget*>(QStringLiteral("paymentTile"));
                   },
                   10000);
             })
          << QStringList{"confirm", "decline", "paymentStatus"};
    // The console's tab selector and its cards of waiting requests (voids
    // and refunds) with names, branches and references of both lengths.
    for (size_t length : {size_t(80), size_t(240)})
      for (int tab : {0, 2})
        QTest::addRow("manager console, %s tab, %zu-character text", tab ? "approvals" : "overview",
                      length)
            << Build([tab, length](Fixture& f) {
                 // The console's three sources are answered before the screen exists. Stock is an
                 // empty list, so the long texts come from the approvals and the start-up data.
                 f.server.on("GET", "/api/v1/pos/reports",
                             Response::json(200, {{"sales_today", {{"value", 5000}, {"count", 1}}},
                                                  {"voids", {{"value", 900}, {"count", 1}}}}));
                 f.server.on("GET", "/api/v1/pos/stock",
                             Response::json(200, {{"items", Json::array()}}));
                 f.server.on("GET", "/api/v1/pos/approvals",
                             Response::json(200, {{"items",
                                                   {approvalRequest(1, "void", length),
                                                    approvalRequest(2, "refund", length)}}}));
                 // The name is one unbroken token and the branch has spaces, so the header meets
                 // both text that can wrap and text that cannot.
                 auto b = std::make_shared<BootData>(
                     boot(QString::fromStdString(longToken("Grace", length)),
                          QString::fromStdString(longText("Westlands", length))));
                 auto* screen = new ManagerScreen(f.api.get(), f.store.store(), b, true, true,
                                                  std::make_unique<ManualTicker>());
                 f.show(new QWidget);
                 f.nav->push(screen);
                 f.drawn = screen;
                 const bool loaded = QTest::qWaitFor(
                     [screen] {
                       // The update time tells a finished load from one that has not begun, since
                       // neither of them is loading.
                       return !screen->console()._loading && screen->console()._updatedAt;
                     },
                     10000);
                 // The tab is changed once the data is in: 0 is the overview and 2 the approvals,
                 // as in the row's name. The result of the wait is returned afterwards, so a
                 // timeout still fails the row.
                 screen->_setTab(tab);
                 return loaded;
               })
            << QStringList{"managerTabs", "managerRefresh"};
  }
  void longTextKeepsActionsInside() {
    QFETCH(Build, build);
    QFETCH(QStringList, actions);
    Fixture f;
    QVERIFY(build(f));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTest::qWait(50);  // layouts settle
    // A window grows when its layout needs more room than it has. Without this check, content that
    // is too wide would stretch the window and then lie neatly inside the larger width.
    QCOMPARE(f.window.size(), QSize(1366, 768));
    const QRect inside = f.window.rect();
    // A failed check leaves only this lambda: the test is marked as failed, and the loops go on to
    // the remaining widgets.
    const auto check = [&](QWidget* w) {
      // Brings the widget's rectangle into window coordinates. QRect::right() is the last pixel
      // inside, here 1365 for the window: a button at x 1300 passes when 66 wide and fails at 67.
      // Only the horizontal position is compared, so content may run on below the window.
      const QRect r(w->mapTo(&f.window, QPoint(0, 0)), w->size());
      QVERIFY2(r.left() >= inside.left() && r.right() <= inside.right(),
               qPrintable(QStringLiteral("%1 \"%2\" at x %3..%4")
                              .arg(w->objectName(), w->property("text").toString())
                              .arg(r.left())
                              .arg(r.right())));
    };
    for (const QString& name : actions) {
      QWidget* w = f.drawn->findChild<QWidget*>(name);
      // An action that was hidden or dropped for lack of room has to fail here, since the loop
      // over buttons passes hidden ones by.
      QVERIFY2(w && w->isVisible(), qPrintable(name));
      // This covers the first widget of that name; further ones, such as the second card's
      // buttons, are reached by the loop below.
      check(w);
    }
    int buttons = 0;
    for (QAbstractButton* b : f.drawn->findChildren<QAbstractButton*>()) {
      // Hidden buttons may keep a position from before the layout, which says nothing about what
      // the user sees.
      if (!b->isVisible()) continue;
      ++buttons;
      check(b);
    }
    // Guards against a screen that shows no buttons, for which the loop would have checked
    // nothing.
    QVERIFY(buttons > 0);
    // Nor is any text laid out past the window's edge, where it is cut off
    // unseen: long text is shortened (whole in its tooltip) or wraps.
    for (QLabel* l : f.drawn->findChildren<QLabel*>())
      if (l->isVisible()) check(l);
  }

  // Text painted by hand goes through the one painter that cleans it, so
  // a new screen cannot paint outside text around it.
  void noScreenPaintsAroundTheCleaning() {
    // If the variable is unset the path becomes "/app", and the directory check normally stops the
    // test there.
    const QString root = qEnvironmentVariable("ZTK_SOURCE_DIR") + QStringLiteral("/app");
    QVERIFY(QFileInfo(root).isDir());
    // Matches a call on an object, such as p.drawText( or p->drawText (, even when it is split
    // over lines. A free or qualified function of that name does not match. The search is plain
    // text, so such a call inside a comment counts as well.
    static const QRegularExpression raw(QStringLiteral(R"((\.|->)\s*drawText\s*\()"));
    QStringList offenders;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
      const QString path = it.next();
      // Relative to the root and with forward slashes, so the exceptions below compare alike
      // wherever the sources lie.
      const QString rel = QDir(root).relativeFilePath(path);
      // The cleaning painter itself, and the PDF export's own page painter
      // (a document, not the screen).
      if (rel == QLatin1String("theme/text.cpp") || rel.startsWith(QLatin1String("export/pdf/")))
        continue;
      QFile file(path);
      // A file that cannot be read fails the test; skipping it would leave its calls unnoticed.
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      // A file is listed once however many calls it has, and the search goes on, so one run names
      // all the files to change.
      if (raw.match(QString::fromUtf8(file.readAll())).hasMatch()) offenders << rel;
    }
    // With a wrong or nearly empty folder there would be no offenders to find. The count leaves
    // out the excepted files.
    QVERIFY(files > 100);
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1String(", "))));
  }
};

// Creates the QApplication that widgets need before running the test functions. The class is
// declared in this source file, so its generated moc code is included below.
QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
