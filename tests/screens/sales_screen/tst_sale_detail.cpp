// One sale's detail, as a pane and as a page: what it shows, which actions
// it offers and when they are enabled, and its loads.
#include <QLabel>
#include <QTextLayout>
#include <QtTest>
#include <ctime>

#include "sales_fixture.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "ui/chip.h"
#include "ui/dialog.h"
#include "ui/empty_state.h"
#include "ui/inline_alert.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"

using namespace salesfx;

namespace {
// The path for sale id 1, the id that View and the SaleDetailScreen tests pass in. A reply
// registered under another path would not answer their loads.
const QByteArray kSale = "/api/v1/pos/sales/1";

// Builds the reply for a fully paid sale: 2 x 1500 makes 3000, covered by one confirmed cash
// tender of 3000. The customer name is padded with spaces on purpose, as headerAndFigures expects
// it trimmed to "Wanjiru". Changing a default here shifts the figures, tooltips and buttons that
// several tests expect.
Json detail(Json saleExtra = Json::object(), Json extra = Json::object()) {
  Json s{{"id", 1},
         {"sale_no", "WL-1001"},
         {"status", "completed"},
         {"created_at", "2025-03-07T07:15:00Z"},
         {"cashier", "Brian Otieno"},
         {"customer_name", "  Wanjiru  "},
         {"customer_phone", "0712 345 678"},
         {"subtotal", 3000},
         {"discount", 0},
         {"total", 3000}};
  // Overrides single fields of the sale, so {{"status", "voided"}} keeps the number, cashier and
  // amounts. Passing {} changes nothing.
  for (auto& [k, v] : saleExtra.items()) s[k] = v;
  Json d{{"sale", s},
         {"items",
          {{{"id", 1},
            {"name", "Velvet Matte Lipstick"},
            {"qty", 2},
            {"unit_price", 1500},
            {"line_total", 3000},
            {"returned_qty", 0}}}},
         {"tenders", {{{"method", "cash"}, {"amount", 3000}, {"status", "confirmed"}}}},
         {"returns", Json::array()},
         {"refunds", Json::array()},
         {"void", nullptr}};
  // Replaces whole top-level values without merging: passing "tenders" drops the default cash
  // tender, and passing "sale" would discard everything saleExtra set.
  for (auto& [k, v] : extra.items()) d[k] = v;
  return d;
}

// Puts a SaleDetailView on a page of the host's navigator and gives the tests short ways to query
// it. Building one starts the first load, so the server's reply, the offline flag and any
// replacement of h.api must be in place beforehand. It keeps a reference to the Host, which must
// outlive it.
struct View {
  Host& host;
  QPointer<SaleDetailView> view;
  int changed = 0;

  explicit View(Host& h) : host(h) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The callback writes to this object through the captured pointer, so a View must stay where
    // it was built and not be copied or moved while the widget can still call back.
    view = new SaleDetailView(h.api.get(), h.store.store(), 1, [this] { ++changed; });
    layout->addWidget(view);
    h.nav->push(page);
  }
  // Gives null when there is no such child, which tests use to prove that a banner, button or page
  // was not built.
  template <typename T>
  T* find(const char* name) const {
    return view->findChild<T*>(QString::fromLatin1(name));
  }
  // Tells that the load has ended, not that it succeeded: loadFailures relies on it returning true
  // after a refused connection. It returns at once if the view is not busy, so a load has to be
  // under way before the call.
  bool loaded() const {
    return QTest::qWaitFor([this] { return !view->busy(); });
  }
  // The action buttons shown, in order.
  QStringList actions() const {
    QStringList out;
    // The result follows the order of this list, not positions on screen. Missing buttons are
    // skipped, while disabled ones are still listed, so whether an action is offered and whether
    // it is enabled are checked apart.
    for (const char* name : {"salePrint", "saleReturn", "saleRefund", "saleVoid"})
      if (auto* b = find<QAbstractButton>(name)) out << b->text();
    return out;
  }
  // The button must exist, as the pointer is used unchecked; look it up with find() first where it
  // may be absent. The same holds for text() and its label.
  bool enabled(const char* name) const { return find<QAbstractButton>(name)->isEnabled(); }
  QString text(const char* name) const { return find<QLabel>(name)->text(); }
};
}  // namespace

// Each test slot builds its own Host, so replies and views do not leak from one test to the next.
// A slot whose name ends in _data supplies the rows for the slot named without that ending, which
// then runs once per row.
class TestSaleDetail : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Fixes the zone so the expected times hold on any machine: Nairobi is UTC+3, so 07:15Z reads
  // 10:15. tzset() makes the C library take up the changed variable, and both calls must come
  // before any time is converted.
  void initTestCase() {
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    installZtkTheme();
  }

  void actions_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QStringList>("shown");
    // Void is not among these: of the rows below, just the unpaid one expects it, in place of
    // Return and Refund.
    const QStringList all{"Print", "Return", "Refund"};
    QTest::newRow("paid") << QByteArray::fromStdString(detail().dump()) << false << all;
    QTest::newRow("voided")
        << QByteArray::fromStdString(
               detail({{"status", "voided"}},
                      {{"void", {{"void_no", "V-7"}, {"reason", "Wrong item"}, {"restock", 1}}}})
                   .dump())
        << false << QStringList{"Print"};
    // The sole tender still awaits verification, so no money counts as received: there is nothing
    // to return or refund, and the sale can be voided instead.
    QTest::newRow("unpaid") << QByteArray::fromStdString(
                                   detail({{"status", "pending_verification"}},
                                          {{"tenders",
                                            {{{"method", "mpesa_manual"},
                                              {"amount", 3000},
                                              {"reference", "QK12AB"},
                                              {"status", "pending_verification"}}}}})
                                       .dump())
                            << false << QStringList{"Print", "Void"};
    // Both units sold have come back (returned_qty 2 of qty 2), so Return goes. The 3000 paid has
    // not been refunded, so Refund stays.
    QTest::newRow("all returned, paid")
        << QByteArray::fromStdString(detail({}, {{"items",
                                                  {{{"id", 1},
                                                    {"name", "Lipstick"},
                                                    {"qty", 2},
                                                    {"unit_price", 1500},
                                                    {"line_total", 3000},
                                                    {"returned_qty", 2}}}}})
                                         .dump())
        << false << QStringList{"Print", "Refund"};
    // Being offline hides nothing: the same buttons are expected as for "paid", and actions()
    // checks that they are disabled.
    QTest::newRow("offline") << QByteArray::fromStdString(detail().dump()) << true << all;
  }
  void actions() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, offline);
    QFETCH(QStringList, shown);
    Host h;
    // Set before the view is built, so it starts out offline. The flag lives in the store alone;
    // the fake server still answers, which is how an offline row gets a sale to show.
    h.store->setOffline(offline);
    h.server.on("GET", kSale, Response::json(200, json::parse(reply)));
    View v(h);
    QVERIFY(v.loaded());
    QCOMPARE(v.actions(), shown);
    // Print has to work in every row, offline and voided included, so it stays out of the loop
    // below.
    QVERIFY(v.enabled("salePrint"));
    // Buttons the row does not offer are skipped, since enabled() needs one that exists.
    for (const char* name : {"saleReturn", "saleRefund", "saleVoid"})
      if (v.find<QAbstractButton>(name)) QCOMPARE(v.enabled(name), !offline);
    QCOMPARE(bool(v.find<InlineAlert>("offlineBanner")), offline);
    if (offline)
      QCOMPARE(v.find<InlineAlert>("offlineBanner")->message(),
               QString("Offline mode \u2014 void, return and refund need a connection."));
  }

  // Uses a part-paid sale to tell the figures apart. The total is 3000 - 200 = 2800, but just the
  // confirmed 1000 counts as paid; the pending 1800 raises the banner instead.
  void headerAndFigures() {
    Host h;
    h.server.on("GET", kSale,
                Response::json(
                    200, detail({{"discount", 200}, {"total", 2800}},
                                {{"tenders",
                                  {{{"method", "cash"}, {"amount", 1000}, {"status", "confirmed"}},
                                   {{"method", "mpesa_manual"},
                                    {"amount", 1800},
                                    {"reference", "QK12AB"},
                                    {"status", "pending_verification"}}}},
                                 {"refunds",
                                  {{{"refund_no", "RF-1"},
                                    {"amount", 1},
                                    {"method", "cash"},
                                    {"reason", "Damaged"},
                                    {"created_at", "2025-03-07T08:00:00Z"}}}}})));
    View v(h);
    QVERIFY(v.loaded());
    QCOMPARE(v.text("saleNumber"), QString("WL-1001"));
    QCOMPARE(v.find<StatusPill>("saleStatus")->label(), QString("Paid"));
    // Covers three conversions at once: the time moved from UTC to local, the padded name trimmed,
    // and the phone number's spaces turned into no-break spaces.
    QCOMPARE(v.text("saleSubtitle"),
             QString("7 Mar 2025 \u00B7 10:15 \u00B7 Brian Otieno \u00B7 Wanjiru \u00B7 "
                     "0712\u00A0345\u00A0678"));
    // Paid below the total: amber; a refund of one shilling: red.
    auto figure = [&](const char* name) { return v.view->findChild<QWidget*>(name); };
    QVERIFY(figure("figurePAID"));
    QCOMPARE(figure("figurePAID")->accessibleName(), QString("KES 1,000"));
    QCOMPARE(figure("figureREFUNDED")->accessibleName(), QString("KES 1"));
    auto colour = [&](const char* name) {
      return figure(name)->property("textColor").value<QColor>();
    };
    QCOMPARE(colour("figureTOTAL"), ZtkColors::ink);
    QCOMPARE(colour("figurePAID"), ZtkColors::warning);
    QCOMPARE(colour("figureREFUNDED"), ZtkColors::danger);
    QVERIFY(v.find<InlineAlert>("pendingBanner"));
    QVERIFY(v.find<QWidget>("saleDiscount"));
    QVERIFY(!v.find<InlineAlert>("voidBanner"));
    // The limit is what was paid less what was already refunded: 1000 - 1 = 999. Neither the total
    // nor the pending tender enters into it.
    QCOMPARE(v.find<QAbstractButton>("saleRefund")->toolTip(), QString("Refund up to KES 999"));
  }

  // However narrow the pane, the header's line breaks before the phone
  // number, never inside it.
  void phoneNumberStaysOnOneLine_data() {
    QTest::addColumn<QString>("phone");
    QTest::newRow("groups of three") << QStringLiteral("0722 418 903");
    QTest::newRow("international") << QStringLiteral("+254 722 418 903");
  }
  // Repeats the label's line breaking with QTextLayout at each pixel width, rather than resizing
  // the real label, so that no width at which a break moves is missed.
  void phoneNumberStaysOnOneLine() {
    QFETCH(QString, phone);
    Host h({1366, 768});
    h.server.on("GET", kSale,
                Response::json(200, detail({{"customer_name", "Achieng Odhiambo"},
                                            {"cashier", "Amina Wanjiku"},
                                            {"customer_phone", phone.toStdString()}})));
    View v(h);
    QVERIFY(v.loaded());
    auto* subtitle = v.find<QLabel>("saleSubtitle");
    // The simulation below wraps at words, so it speaks for the label only if the label wraps too.
    QVERIFY(subtitle->wordWrap());
    // Broken as the label breaks it, at every width from one that holds
    // the whole line down to one that barely holds the number.
    const QFontMetrics fm(subtitle->font());
    // The narrowest width tried is that of the number itself plus 2 pixels of slack. Below that no
    // layout could keep it on one line.
    const int digits = fm.horizontalAdvance(phone);
    bool wrapped = false;
    for (int width = fm.horizontalAdvance(subtitle->text()) + 2; width >= digits + 2; --width) {
      QTextLayout layout(subtitle->text(), subtitle->font());
      QTextOption option;
      // WordWrap breaks only between words, and a no-break space is not a place to break. A mode
      // that may break anywhere could split the number whatever spaces it held.
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      QStringList lines;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, because setting it is
        // what decides how much text the line takes.
        line.setLineWidth(width);
        lines << subtitle->text().mid(line.textStart(), line.textLength());
      }
      layout.endLayout();
      wrapped = wrapped || lines.size() > 1;
      // No-break spaces become plain ones so the line can be compared with the phone as given. Had
      // "0722 418 903" been split, the last line would hold just a tail such as "903" and the
      // check would fail.
      const QString last = lines.last().trimmed().replace(QChar::Nbsp, QLatin1Char(' '));
      QVERIFY2(last.endsWith(phone),
               qPrintable(QStringLiteral("%1: %2").arg(width).arg(lines.join('|'))));
    }
    // Guards against a loop that proves nothing: at least one width must have needed more than one
    // line.
    QVERIFY(wrapped);
    // On the page as shown, the label holds every line it breaks into.
    QTRY_VERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
  }

  // Covers what stands in for absent details. An empty name becomes "Walk-in customer", an empty
  // phone drops out along with its separator, and a discount of 0 gets no row.
  void headerDefaults() {
    Host h;
    Json d = detail({{"customer_name", ""}, {"customer_phone", ""}, {"discount", 0}});
    // Removed rather than emptied, so this covers a key absent from the reply, while the name and
    // phone cover empty strings.
    d["sale"].erase("cashier");
    h.server.on("GET", kSale, Response::json(200, d));
    View v(h);
    QVERIFY(v.loaded());
    QCOMPARE(v.text("saleSubtitle"),
             QString("7 Mar 2025 \u00B7 10:15 \u00B7 Cashier \u00B7 Walk-in customer"));
    QVERIFY(!v.find<QWidget>("saleDiscount"));
    // Fully paid, nothing refunded: green and grey.
    auto colour = [&](const char* name) {
      return v.view->findChild<QWidget*>(name)->property("textColor").value<QColor>();
    };
    QCOMPARE(colour("figurePAID"), ZtkColors::success);
    QCOMPARE(colour("figureREFUNDED"), ZtkColors::faint);
  }

  // The restock flag comes as true in the void and as 1 or 0 in the returns, and both forms must
  // be understood. An empty credit note number must leave no trailing separator after "R-3".
  void voidAndReturnHistory() {
    Host h;
    h.server.on(
        "GET", kSale,
        Response::json(
            200,
            detail({{"status", "voided"}},
                   {{"void", {{"void_no", "V-7"}, {"reason", "Wrong item"}, {"restock", true}}},
                    {"returns",
                     {{{"return_no", "R-3"},
                       {"credit_note_no", ""},
                       {"reason", "Shade"},
                       {"subtotal", 1500},
                       {"restock", 1},
                       {"created_at", "2025-03-07T08:00:00Z"}},
                      {{"return_no", "R-4"},
                       {"credit_note_no", "CN-9"},
                       {"reason", "Size"},
                       {"subtotal", 500},
                       {"restock", 0},
                       {"created_at", "2025-03-07T09:00:00Z"}}}}})));
    View v(h);
    QVERIFY(v.loaded());
    QCOMPARE(v.find<InlineAlert>("voidBanner")->message(),
             QString("Voided V-7 \u00B7 Wrong item \u00B7 items restocked"));
    QStringList titles, subtitles;
    // findChildren() walks children in order, so titles and subtitles line up by index and also
    // show that the returns keep the reply's order.
    for (QLabel* l : v.view->findChildren<QLabel*>("historyTitle")) titles << l->text();
    for (QLabel* l : v.view->findChildren<QLabel*>("historySubtitle")) subtitles << l->text();
    QCOMPARE(titles, QStringList({"R-3", "R-4 \u00B7 CN-9"}));
    QCOMPARE(subtitles, QStringList({"Shade \u00B7 restocked \u00B7 7 Mar 2025 \u00B7 11:00",
                                     "Size \u00B7 7 Mar 2025 \u00B7 12:00"}));
  }

  void loadFailures() {
    Host h;
    // Points the client at a local port where no server is expected, so the request is refused. It
    // has to be swapped before the View is built, as the view is handed the raw pointer.
    h.api = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:1"));
    View v(h);
    // No events have run since the view was built, so the load cannot have finished yet.
    // isVisibleTo() asks whether the widget is hidden within the view, whether or not the window
    // is showing.
    QVERIFY(v.find<QWidget>("saleLoading")->isVisibleTo(v.view));
    QVERIFY(v.loaded());
    auto* error = v.find<EmptyState>("saleError");
    QVERIFY(error);
    QCOMPARE(error->titleLabel()->text(), QString("Sale unavailable"));
    QCOMPARE(error->messageLabel()->text(),
             QString("No connection \u2014 reconnect to view this sale."));
    QVERIFY(!v.find<QWidget>("salePage"));
  }

  // Contrasts a failure with nothing loaded yet, which shows the error page with the server's own
  // message, with a failure once a sale is on screen, which leaves the sale there.
  void retryAndFailedRefresh() {
    Host h;
    h.server.on("GET", kSale, Response::json(404, {{"error", "Sale not found."}}));
    View v(h);
    QVERIFY(v.loaded());
    QCOMPARE(v.find<EmptyState>("saleError")->messageLabel()->text(), QString("Sale not found."));
    h.server.on("GET", kSale, Response::json(200, detail()));
    // The click must make the view busy before it returns, or loaded() would pass at once on the
    // old state.
    v.find<QAbstractButton>("saleRetry")->click();
    QVERIFY(v.loaded());
    QCOMPARE(v.text("saleNumber"), QString("WL-1001"));
    // A failed refresh keeps the sale on screen and says nothing.
    Response slow = Response::json(500, {{"error", "Boom"}});
    // Holds the reply back for 150 ms so that the busy state lasts while the checks below run.
    slow.headDelayMs = 150;
    h.server.on("GET", kSale, slow);
    v.find<QAbstractButton>("saleRefresh")->click();
    QVERIFY(v.view->busy());
    QVERIFY(v.find<QWidget>("saleBusy")->isVisibleTo(v.view));
    QVERIFY(!v.enabled("saleRefresh"));
    // Return and Refund are held back while the sale is being reloaded; Print is not.
    QVERIFY(!v.enabled("saleReturn") && !v.enabled("saleRefund"));
    QVERIFY(v.enabled("salePrint"));
    QVERIFY(v.loaded());
    QCOMPARE(v.text("saleNumber"), QString("WL-1001"));
    QVERIFY(!v.find<EmptyState>("saleError"));
    // The failure is kept in error() even though nothing on screen mentions it.
    QCOMPARE(*v.view->error(), QString("Boom"));
    QVERIFY(v.enabled("saleReturn"));
  }

  // The reply is a 200 with valid JSON, but "items" is a string where a list belongs. It must end
  // as a reported load failure, not as a half-filled page.
  void unreadableReplyIsReported() {
    Host h;
    h.server.on("GET", kSale, Response::json(200, Json{{"sale", sale(1)}, {"items", "none"}}));
    View v(h);
    QVERIFY(v.loaded());
    QCOMPARE(v.find<EmptyState>("saleError")->messageLabel()->text(),
             QString("Unexpected response from server."));
  }

  void printOpensTheReceiptPreview() {
    Host h;
    h.server.on("GET", kSale, Response::json(200, detail()));
    View v(h);
    QVERIFY(v.loaded());
    v.find<QAbstractButton>("salePrint")->click();
    ZtkDialog* preview = nullptr;
    // The assignment sits inside the condition so that each retry searches again. The search
    // starts at the window because the dialog need not be a child of the view.
    QTRY_VERIFY((preview = h.window.findChild<ZtkDialog*>("receiptPreview")));
    // The sale's own receipt: its number and line are on the paper.
    auto* paper = preview->findChild<QWidget*>("receiptPaper");
    QVERIFY(paper);
    QVERIFY(paper->accessibleDescription().contains(QLatin1String("WL-1001")));
    QVERIFY(paper->accessibleDescription().contains(QLatin1String("Velvet Matte Lipstick")));
  }

  // Pins the order after an action: the message shows at once, the sale is loaded again, and then
  // the opener's callback runs, so an opener that refreshes in response does so after the view is
  // up to date.
  void afterSuccessReloadsThenTellsTheOpener() {
    Host h;
    h.server.on("GET", kSale, Response::json(200, detail()));
    View v(h);
    QVERIFY(v.loaded());
    // Swapped in before _afterSuccess(), because the reload it starts must fetch the voided sale.
    h.server.on("GET", kSale, Response::json(200, detail({{"status", "voided"}})));
    v.view->_afterSuccess(QStringLiteral("Sale voided."));
    QCOMPARE(ZtkSnack::current(v.view)->text(), QString("Sale voided."));
    QCOMPARE(v.changed, 0);  // not before the sale is loaded again
    QTRY_COMPARE(v.changed, 1);
    QCOMPARE(v.find<StatusPill>("saleStatus")->label(), QString("Voided"));
    // With false as the second argument the message is shown as a failure, in the danger colour.
    v.view->_snack(QStringLiteral("Refund failed."), false);
    QCOMPARE(ZtkSnack::current(v.view)->background(), ZtkColors::danger);
  }

  // Two loads overlap: whichever answers first, only the newer one's reply
  // is shown and ends the busy state; what each carried runs once, in order,
  // when the newer one has landed.
  void newestLoadOnly_data() {
    QTest::addColumn<int>("olderDelayMs");
    QTest::addColumn<int>("newerDelayMs");
    QTest::newRow("older answers last") << 1000 << 0;
    QTest::newRow("older answers first") << 0 << 1000;
  }
  // The server tells the loads apart by arrival: request 1 is the view's own first load, request 2
  // the older one with 100 refunded, request 3 the newer one with 500. The amount on screen
  // therefore says which reply was used.
  void newestLoadOnly() {
    QFETCH(int, olderDelayMs);
    QFETCH(int, newerDelayMs);
    Host h;
    auto refunds = [](int amount) {
      return detail({}, {{"refunds", {{{"refund_no", "RF"}, {"amount", amount}}}}});
    };
    int gets = 0;
    h.server.setHandler([&](const FakeBackOffice::Request&) {
      ++gets;
      if (gets == 1) return Response::json(200, detail());
      Response r = Response::json(200, refunds(gets == 2 ? 100 : 500));
      r.headDelayMs = gets == 2 ? olderDelayMs : newerDelayMs;
      return r;
    });
    View v(h);
    QVERIFY(v.loaded());
    auto refunded = [&] { return v.view->findChild<QWidget*>("figureREFUNDED")->accessibleName(); };
    QStringList ran;
    v.view->_load([&] { ran << "older"; });
    QVERIFY(h.server.waitForRequests(2));  // so the older one is asked first
    v.view->_load([&] { ran << "newer"; });
    QVERIFY(h.server.waitForRequests(3));
    // Applies to the row where the older reply comes at once and the newer after 1000 ms. Waiting
    // 300 ms lands between the two, when the view must still be busy and show the first load's
    // figure of 0.
    if (olderDelayMs < newerDelayMs) {
      // The older reply is in by now and changed nothing.
      QTest::qWait(300);
      QVERIFY(v.view->busy());
      QVERIFY(!v.enabled("saleRefresh"));
      QVERIFY(ran.isEmpty());
      QCOMPARE(refunded(), QString("KES 0"));
    }
    QTRY_COMPARE(ran, QStringList({"older", "newer"}));
    QVERIFY(!v.view->busy());
    QCOMPARE(refunded(), QString("KES 500"));
    // 3000 paid less the newer reply's 500 leaves 2,500; the older reply would have given 2,900.
    QCOMPARE(v.find<QAbstractButton>("saleRefund")->toolTip(), QString("Refund up to KES 2,500"));
    // A late older reply lands now, or has already: the newest stays.
    QTest::qWait(qMax(olderDelayMs, newerDelayMs) + 200);
    // The wait is 1000 + 200 ms in both rows, long enough for the slower reply to arrive before
    // these checks.
    QCOMPARE(ran, QStringList({"older", "newer"}));
    QCOMPARE(refunded(), QString("KES 500"));
    QVERIFY(!v.view->busy() && v.enabled("saleRefund"));
  }

  void asAPageOfItsOwn() {
    Host h;
    h.server.on("GET", kSale, Response::json(200, detail()));
    auto* page = new SaleDetailScreen(h.api.get(), h.store.store(), 1);
    h.nav->push(page);
    QTRY_VERIFY(!page->view()->busy());
    bool titled = false;
    for (QLabel* l : page->findChildren<QLabel*>()) titled |= l->text() == "Sale";
    QVERIFY(titled);
    // The key goes to a button inside the page, so it must travel up from there to close the page.
    // A depth of 1 means just the navigator's first page is left.
    QTest::keyClick(page->view()->findChild<QWidget*>("saleRefresh"), Qt::Key_Escape);
    QTRY_COMPARE(h.nav->depth(), 1);
  }

  // An action ends with the sale drawn afresh; the widgets that had the
  // keyboard on the way (the action's button, the dialog's fields) are gone
  // or disabled. Esc still closes the page afterwards.
  void escClosesThePageAfterAnAction_data() {
    QTest::addColumn<QByteArray>("sale");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("post");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QString>("status");
    // The void row needs an unpaid sale, because a paid one does not offer Void.
    const Json unpaid =
        detail({{"status", "pending_verification"}}, {{"tenders",
                                                       {{{"method", "mpesa_manual"},
                                                         {"amount", 3000},
                                                         {"reference", "QK12AB"},
                                                         {"status", "pending_verification"}}}}});
    QTest::newRow("void") << QByteArray::fromStdString(unpaid.dump()) << "saleVoid"
                          << QByteArray("/api/v1/pos/void")
                          << QByteArray(R"({"result":{"void_no":"VD-9"}})") << "voided";
    QTest::newRow("refund") << QByteArray::fromStdString(detail().dump()) << "saleRefund"
                            << QByteArray("/api/v1/pos/refunds")
                            << QByteArray(R"({"result":{"refund_no":"RF-5"}})") << "refunded";
  }
  // Goes through the whole action with real mouse and key events, since it is about where the
  // keyboard focus ends up. Calling click() on the button would not move the focus as a mouse
  // press can.
  void escClosesThePageAfterAnAction() {
    QFETCH(QByteArray, sale);
    QFETCH(QString, button);
    QFETCH(QByteArray, post);
    QFETCH(QByteArray, result);
    QFETCH(QString, status);
    Host h;
    h.server.on("GET", kSale, Response::json(200, Json::parse(sale.toStdString())));
    auto* page = new SaleDetailScreen(h.api.get(), h.store.store(), 1);
    h.nav->push(page);
    // Focus and key events need an active window, so nothing is clicked before this.
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // detail() is null until a load succeeds, and it is dereferenced further down, so not being
    // busy is not enough.
    QTRY_VERIFY(page->view()->detail() && !page->view()->busy());

    QTest::mouseClick(page->view()->findChild<QAbstractButton*>(button), Qt::LeftButton);
    ZtkDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window.findChild<ZtkDialog*>("actionDialog")));
    QTest::qWait(0);  // the window settles, as before a person types
    QTest::mouseClick(dialog->findChildren<ZtkChip*>().first(), Qt::LeftButton);
    // The method control is looked for and skipped if the dialog has none. It is a single widget,
    // so the spot clicked decides which segment is chosen.
    if (auto* method = dialog->findChild<ZtkSegmented*>("refundMethod"))
      QTest::mouseClick(method, Qt::LeftButton, {}, method->segmentRect(0).center());
    for (auto [name, text] : {std::pair{"actionEmail", "boss@shop.test"}, {"actionPin", "2468"}}) {
      QLineEdit* edit = dialog->findChild<ZtkTextField*>(name)->lineEdit();
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClicks(edit, text);
    }
    // The replies are switched before the dialog is submitted, as the action posts and then loads
    // the sale again. Only the status differs, which is how the test knows the reload has landed.
    Json after = Json::parse(sale.toStdString());
    after["sale"]["status"] = status.toStdString();
    h.server.on("GET", kSale, Response::json(200, after));
    h.server.on("POST", post, Response::json(200, Json::parse(result.toStdString())));
    // Sent to the window rather than to a widget, so Qt delivers it to whatever holds the focus,
    // here the last field typed into.
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Return);
    QTRY_COMPARE(page->view()->detail()->status(), status);
    // Both must hold before Esc is pressed: with the dialog still open, the key could go to the
    // dialog and not the page.
    QTRY_VERIFY(!h.window.findChild<ZtkDialog*>("actionDialog") && !page->view()->busy());
    // Again sent to the window, without naming a target. If the focus had been lost with the
    // removed widgets, the key would not reach the page and the depth would stay at 2.
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(h.nav->depth(), 1);
  }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSaleDetail)
#include "tst_sale_detail.moc"
