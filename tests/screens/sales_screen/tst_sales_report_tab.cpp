// "Today's report": when it loads, what it shows, and the till report's
// preview and printing.
#include <QLabel>
#include <QMap>
#include <QtTest>
#include <algorithm>

#include "printing/receipt_printer.h"
#include "sales_fixture.h"
#include "screens/sales_screen/sales_report_tab.h"
#include "screens/sales_screen/sales_screen.h"
#include "ui/amount_row.h"
#include "ui/dialog.h"
#include "ui/empty_state.h"
#include "ui/metric_card.h"
#include "ui/snack.h"

using namespace salesfx;

namespace {
// Drives the report tab inside a whole sales page against a scripted server. A test sets the
// report's reply first, builds the page through Tab, switches to tab 1, which starts the load, and
// waits for idle() before it reads any widget. Replies can be swapped between two loads to play a
// failure followed by a success, or the reverse. Printing goes through the preview dialog, which
// is looked up in the window, and its result is read from the snack message.
const QByteArray kReport = "/api/v1/pos/reports";

// The figures are chosen for their edge cases: a value with a fraction, a count of exactly 1,
// pending payments without a count, and one stock figure at 0 beside one above it. Keys in extra
// replace whole top-level entries.
Json report(Json extra = Json::object()) {
  Json r{{"branch", "Westlands"},
         {"sales_today", {{"value", 48250}, {"count", 31}}},
         {"returns", {{"value", 1500}, {"count", 1}}},
         {"refunds", {{"value", 0}, {"count", 0}}},
         {"voids", {{"value", 2000.75}, {"count", 2}}},
         {"pending_payments", {{"value", 3400}}},
         {"oversold_lines", 0},
         {"low_stock_lines", 1},
         {"by_method",
          {{{"method", "cash"}, {"count", 3}, {"value", 1500}},
           {{"method", "mpesa_manual"}, {"count", 2}, {"value", 4000}},
           {{"method", "card_payment"}, {"count", 1}, {"value", 250}}}}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// Opens a sales page on the host and keeps its report tab at hand. The host is held by reference
// and must outlive this; tab is a plain pointer and is valid only as long as the page is.
struct Tab {
  Host& host;
  QPointer<SalesScreen> screen;
  SalesReportTab* tab;

  explicit Tab(Host& h) : host(h) {
    // The page also asks for its sales list, so that reply has to be in place before the page is
    // pushed.
    h.server.on("GET", "/api/v1/pos/sales", Response::json(200, page(1, 1)));
    screen = new SalesScreen(h.api.get(), h.store.store(), true);
    h.nav->push(screen);
    tab = screen->reportTab();
  }
  int loads() const { return int(host.targets(kReport).size()); }
  // True at once when no load is running, so call it after the step that starts one. On a timeout
  // it returns false, which is why callers wrap it in QVERIFY.
  bool idle() const {
    return QTest::qWaitFor([this] { return !tab->reportLoading(); });
  }
  // Searches anew on each call, because the tab rebuilds its widgets and a pointer kept from
  // before may be gone.
  template <typename T>
  T* find(const char* name) const {
    return tab->findChild<T*>(QString::fromLatin1(name));
  }
  // Takes the first label containing "transaction", which fits both the singular and the plural.
  // The tile must exist, since the card is used unchecked.
  QString caption(const char* tile) const {
    auto* card = find<MetricCard>(tile);
    for (QLabel* l : card->findChildren<QLabel*>())
      if (l->text().contains("transaction")) return l->text();
    return {};
  }
};
}  // namespace

class TestSalesReportTab : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }

  void loadsWhenFirstShown() {
    Host h;
    h.server.on("GET", kReport, Response::json(503, {{"error", "Reports are resting."}}));
    Tab t(h);
    // Gives the event loop time to send a request that should not be sent; checking at once would
    // prove nothing.
    QTest::qWait(50);
    QCOMPARE(t.loads(), 0);  // not before the tab is shown
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QCOMPARE(t.loads(), 1);
    auto* empty = t.find<EmptyState>("reportEmpty");
    QCOMPARE(empty->titleLabel()->text(), QString("No report available"));
    QCOMPARE(empty->messageLabel()->text(), QString("Reports are resting."));
    // No report held: showing the tab again tries again.
    h.server.on("GET", kReport, Response::json(200, report()));
    t.screen->_setTab(0);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QCOMPARE(t.loads(), 2);
    QVERIFY(t.tab->report());
    // A report held: switching does not load it again.
    t.screen->_setTab(0);
    t.screen->_setTab(1);
    // A wrong third load would need a moment to reach the server, so the count is read after a
    // pause.
    QTest::qWait(50);
    QCOMPARE(t.loads(), 2);
  }

  // The tiles keep their 230 px; a label too long for one line goes on to a
  // second, whole, and the tiles of a row keep one height.
  void tilesShowTheirLabelsWhole_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1000x700: the tiles wrap") << QSize(1000, 700);
  }
  void tilesShowTheirLabelsWhole() {
    QFETCH(QSize, window);
    Host h(window);
    h.server.on("GET", kReport, Response::json(200, report()));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    // idle() looks at the load flag and not at the widgets, so the test waits for a tile to
    // appear.
    QTRY_VERIFY(t.find<MetricCard>("tileAwaiting"));
    QCoreApplication::processEvents();
    const QStringList labels{"Sales", "Returns", "Refunds", "Voids",
                             "Awaiting confirmation (all days)"};
    // Tiles with the same top edge form a row, which lets the test compare heights row by row
    // however the tiles wrap.
    QMap<int, QList<int>> heightsByRow;  // top -> heights
    for (const QString& label : labels) {
      // The object name is built from the label's first word: "Awaiting confirmation (all days)"
      // leads to tileAwaiting.
      auto* tile = t.find<MetricCard>(qPrintable("tile" + label.section(' ', 0, 0)));
      QVERIFY(tile);
      QCOMPARE(tile->width(), 230);
      const QStringList lines = tile->labelLines();
      // Joining the lines must give back the full label, so a shortened or cut text fails here.
      QCOMPARE(lines.join(' '), label);
      QVERIFY2(lines.size() <= 2, qPrintable(lines.join('|')));
      // Label, value and caption inside the tile, the label above the value.
      const QRect value(tile->valueLabel()->mapTo(tile, QPoint()), tile->valueLabel()->size());
      QVERIFY(tile->rect().contains(value));
      for (QWidget* w : tile->findChildren<QWidget*>()) {
        // Widgets that contain the value are skipped along with the value itself, since a
        // container around it can't lie above it.
        if (!w->isVisible() || w == tile->valueLabel() || w->isAncestorOf(tile->valueLabel()))
          continue;
        const QRect r(w->mapTo(tile, QPoint()), w->size());
        QVERIFY2(tile->rect().contains(r), qPrintable(w->metaObject()->className()));
        // Wrapping one side in a QByteArray compares the characters; two plain char pointers would
        // be compared as addresses.
        if (w->metaObject()->className() == QByteArray("ClampedText"))
          QVERIFY2(r.bottom() < value.top(), qPrintable(label));
      }
      heightsByRow[tile->mapTo(t.tab, QPoint()).y()].append(tile->height());
    }
    // Makes sure that the two-line case really occurs; otherwise the equal heights below would say
    // little.
    QVERIFY(t.find<MetricCard>("tileAwaiting")->labelLines().size() == 2);
    for (const QList<int>& heights : heightsByRow)
      QVERIFY2(std::all_of(heights.begin(), heights.end(), [&](int x) { return x == heights[0]; }),
               qPrintable(QString::number(heights[0])));
    // Five tiles of 230 px need 1150 px before any gaps, so they can't share one row in a window
    // 1000 px wide.
    if (window.width() < 1366) QVERIFY(heightsByRow.size() > 1);
  }

  void figures() {
    Host h;
    h.server.on("GET", kReport, Response::json(200, report()));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QTRY_VERIFY(t.find<QLabel>("reportTitle"));
    QCOMPARE(t.find<QLabel>("reportTitle")->text(), QString("Today at Westlands"));
    QCOMPARE(t.find<MetricCard>("tileSales")->value(), QString("KES 48,250"));
    QCOMPARE(t.caption("tileSales"), QString("31 transactions"));
    QCOMPARE(t.caption("tileReturns"), QString("1 transaction"));
    QCOMPARE(t.caption("tileRefunds"), QString("0 transactions"));
    // The reply says 2000.75, and the fraction is cut off, not rounded up.
    QCOMPARE(t.find<MetricCard>("tileVoids")->value(), QString("KES 2,000"));
    QCOMPARE(t.find<MetricCard>("tileAwaiting")->value(), QString("KES 3,400"));
    // The reply gives pending payments a value but no count, and the missing count reads as 0.
    QCOMPARE(t.caption("tileAwaiting"), QString("0 transactions"));
    QCOMPARE(t.find<MetricCard>("tileAwaiting")->labelLines().join(' '),
             QString("Awaiting confirmation (all days)"));
    QStringList takings;
    for (AmountRow* row : t.find<QWidget>("takingsCard")->findChildren<AmountRow*>())
      takings << row->labelWidget()->text() + " = " + row->valueWidget()->text();
    // The total is the sum of the methods, 1500 + 4000 + 250 = 5750, and has nothing to do with
    // the 48250 of today's sales.
    QCOMPARE(takings, QStringList({"Cash \u00B7 3 = KES 1,500", "M-Pesa \u00B7 2 = KES 4,000",
                                   "Card Payment \u00B7 1 = KES 250", "Total taken = KES 5,750"}));
    auto* oversold = t.find<AmountRow>("oversoldLines");
    auto* low = t.find<AmountRow>("lowStockLines");
    QCOMPARE(oversold->valueWidget()->text(), QString("0"));
    // A stock figure of 0 stays in the normal text colour; the other one is 1 and turns to the
    // warning colour.
    QCOMPARE(oversold->valueWidget()->palette().color(QPalette::WindowText), ZtkColors::ink);
    QCOMPARE(low->valueWidget()->palette().color(QPalette::WindowText), ZtkColors::warning);
  }

  void noTakingsHidesTheCard() {
    Host h;
    h.server.on("GET", kReport, Response::json(200, report({{"by_method", Json::array()}})));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    // Waits for a card that is drawn in any case. Without this the next check could pass merely
    // because nothing had been drawn yet.
    QTRY_VERIFY(t.find<QWidget>("exceptionsCard"));
    QVERIFY(!t.find<QWidget>("takingsCard"));
  }

  void failedReloadKeepsTheReport() {
    Host h;
    h.server.on("GET", kReport, Response::json(200, report()));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    h.server.on("GET", kReport, Response::json(500, {{"error", "Boom"}}));
    t.tab->_loadReport();
    QVERIFY(t.idle());
    // The error is recorded although the page goes on showing the report it already has.
    QCOMPARE(*t.tab->reportError(), QString("Boom"));
    QTRY_VERIFY(t.find<QLabel>("reportTitle"));
    QVERIFY(!t.find<EmptyState>("reportEmpty"));
  }

  void unreadableReply() {
    Host h;
    // A text where the list of methods belongs makes the whole reply unreadable; the valid figures
    // beside it are not shown.
    h.server.on("GET", kReport, Response::json(200, report({{"by_method", "cash"}})));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QCOMPARE(t.find<EmptyState>("reportEmpty")->messageLabel()->text(),
             QString("Unexpected response from server."));
  }

  void unreachable() {
    Host h;
    // The client has to be replaced before the page is built, because the page is handed the raw
    // pointer. Nothing is expected to listen on that port, so the request gets no answer.
    h.api = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:1"));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QCOMPARE(t.find<EmptyState>("reportEmpty")->messageLabel()->text(),
             QString("No connection \u2014 the report needs the internet."));
  }

  void previewNamesCashierAndTill() {
    Host h;
    // Without boot data there is no cashier, till name or paper width to read, so the fallbacks
    // must appear.
    h.store->setBoot(std::nullopt);
    h.server.on("GET", kReport, Response::json(200, report()));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QCOMPARE(t.tab->cashierName(), QString("Cashier"));
    QCOMPARE(t.tab->tillName(), QString("ZTK POS"));
    QCOMPARE(t.tab->paper(), QString("58"));
    QTRY_VERIFY(t.find<QAbstractButton>("printReport"));
    t.find<QAbstractButton>("printReport")->click();
    ZtkDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window.findChild<ZtkDialog*>("reportPreviewDialog")));
    QCOMPARE(dialog->title(), QString("Print till report"));
    // The preview's text is read from its accessible name. The heading has 17 characters, and 32 -
    // 17 = 15 spare ones put 7 spaces in front of it.
    const QString text = dialog->findChild<QWidget*>("reportPreviewText")->accessibleName();
    QVERIFY(text.contains("DAILY TILL REPORT"));
    QVERIFY(text.contains(QRegularExpression("Till +ZTK POS")));
    QVERIFY(text.contains(QRegularExpression("Cashier +Cashier")));
    // 58 mm paper unless told: the heading centred in 32 characters.
    QCOMPARE(text.split('\n').first(), QString(7, ' ') + "DAILY TILL REPORT");
    // "Cancel" prints nothing.
    dialog->findChild<QAbstractButton*>("reportPreviewCancel")->click();
    QTest::qWait(50);
    QVERIFY(!t.tab->printing());
    QVERIFY(!ZtkSnack::current(t.tab));
  }

  void printingReportsTheServicesText() {
    Host h;
    h.store->setDeviceName(QStringLiteral("Front counter"));
    h.server.on("GET", kReport, Response::json(200, report()));
    Tab t(h);
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    QCOMPARE(t.tab->cashierName(), QString("Amina Wanjiku"));
    QCOMPARE(t.tab->tillName(), QString("Front counter"));
    QTRY_VERIFY(t.find<QAbstractButton>("printReport"));
    t.tab->_printReport();
    ZtkDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window.findChild<ZtkDialog*>("reportPreviewDialog")));
    dialog->findChild<QAbstractButton*>("reportPreviewPrint")->click();
    // Checked without any waiting: the flag and the button's text must change within the click
    // itself, as that is what stops a second print.
    QVERIFY(t.tab->printing());
    auto* button = t.find<QAbstractButton>("printReport");
    QCOMPARE(button->text(), QString("Printing\u2026"));
    QVERIFY(!button->isEnabled());
    t.tab->_printReport();  // a second print does not start
    QTest::qWait(20);
    // The first preview has closed and the second call has opened no other.
    QCOMPARE(h.window.findChildren<ZtkDialog*>("reportPreviewDialog").size(), 0);
    QTRY_VERIFY(!t.tab->printing());
    ZtkSnack* snack = ZtkSnack::current(t.tab);
    QVERIFY(snack);
    // No printer is set up on this till.
    QCOMPARE(snack->text(), ReceiptPrinter::kNoPrinterText);
    QCOMPARE(snack->background(), ZtkColors::danger);
    // The button pointer was taken before printing started, so this also shows the same button
    // coming back into use.
    QVERIFY(button->isEnabled());
  }

  // The tab's actions draw it afresh or disable the button that had the
  // keyboard focus; Esc still closes the page afterwards.
  void escClosesThePageAfterAnAction_data() {
    QTest::addColumn<bool>("firstLoadFails");
    QTest::addColumn<QString>("button");
    QTest::newRow("try again") << true << "reportRetry";
    QTest::newRow("print report") << false << "printReport";
  }
  void escClosesThePageAfterAnAction() {
    QFETCH(bool, firstLoadFails);
    QFETCH(QString, button);
    Host h;
    h.server.on("GET", kReport,
                firstLoadFails ? Response::json(500, {{"error", "Report is being built."}})
                               : Response::json(200, report()));
    Tab t(h);
    // Keys sent to the window reach the widget with the focus, and there is one only while the
    // window is active.
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    t.screen->_setTab(1);
    QVERIFY(t.idle());
    // Sets the answer for the second load, which only the "try again" row makes.
    h.server.on("GET", kReport, Response::json(200, report()));
    QTRY_VERIFY(t.find<QAbstractButton>(button.toLatin1().constData()));
    QTest::mouseClick(t.find<QAbstractButton>(button.toLatin1().constData()), Qt::LeftButton);
    // Only the print row opens a preview. For the other row nothing is found and the block is
    // skipped.
    if (ZtkDialog* preview = h.window.findChild<ZtkDialog*>("reportPreviewDialog")) {
      QTest::qWait(0);  // the window settles, as before a person types
      QTest::keyClick(h.window.windowHandle(), Qt::Key_Return);  // "Print" has the focus
      QTRY_VERIFY(!h.window.findChild<ZtkDialog*>("reportPreviewDialog"));
      QTRY_VERIFY(ZtkSnack::current(t.tab));
      QVERIFY(!t.tab->printing());
    }
    QVERIFY(t.idle());
    QTRY_VERIFY(t.find<QWidget>("reportPage"));
    // The key goes to the window and not to a chosen widget, so it closes the page only if the
    // focus is still somewhere inside it.
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(h.nav->depth(), 1);
  }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestSalesReportTab)
#include "tst_sales_report_tab.moc"
