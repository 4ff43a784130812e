// The "Sales & returns" page driven through its widgets against a scripted
// back office: what it asks for, which replies count, paging, the filter
// dialog, the layouts and opening a sale.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <ctime>

#include "export/export_files.h"
#include "export/table_export/export_button.h"
#include "sales_fixture.h"
#include "screens/sales_screen/filter_buttons.h"
#include "screens/sales_screen/sale_detail_screen.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "screens/sales_screen/sales_filter_dialog.h"
#include "screens/sales_screen/sales_list_view.h"
#include "screens/sales_screen/sales_report_tab.h"
#include "screens/sales_screen/sales_screen.h"
#include "ui/chip.h"
#include "ui/date_range_picker.h"
#include "ui/dropdown_field.h"
#include "ui/empty_state.h"
#include "ui/inline_alert.h"
#include "ui/linear_progress.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/text_field.h"

using namespace salesfx;

namespace {
// Drives the whole sales page through its chips, fields, buttons and dialogs, and checks both the
// requests that reach a scripted server and what the page then shows. Most tests set a reply or a
// handler on the host, open a Page, wait with settle() for the first load, act, and compare the
// last request's full address. Handlers that answer late or fail for certain queries stage the
// overlaps and errors. The save dialog and the date picker are replaced through global hooks,
// which have to be taken back after use.
const QByteArray kSales = "/api/v1/pos/sales";

// Opens a sales page on the host and finds its widgets by object name. The screen is a QPointer
// because some tests close the page and then check that it has been destroyed.
struct Page {
  Host& host;
  QPointer<SalesScreen> screen;

  // Passing false for showReports leaves out the report tab and, in the filter dialog, the cashier
  // choice.
  explicit Page(Host& h, bool showReports = true) : host(h) {
    screen = new SalesScreen(h.api.get(), h.store.store(), showReports);
    h.nav->push(screen);
  }
  template <typename T>
  T* find(const char* name) const {
    return screen->findChild<T*>(QString::fromLatin1(name));
  }
  SalesListView* list() const { return find<SalesListView>("salesList"); }
  // Counts sales only. The model's rowCount() is a separate figure, as the "Load more" entry is
  // part of the list too.
  int rows() const { return list()->salesModel()->saleCount(); }
  ZtkButton* loadMore() const { return list()->loadMoreButton(); }
  // The model decides whether the entry is there; the button on its own doesn't prove that it is
  // shown.
  bool loadMoreShown() const { return list()->salesModel()->hasMore() && loadMore(); }
  // A failed QVERIFY2 here returns from this helper only. The test is marked as failed but goes on
  // with its next line.
  void click(const char* name) const {
    auto* b = find<QAbstractButton>(name);
    QVERIFY2(b, name);
    b->click();
  }
  // Gives an empty text both when there is no empty state and when it has no message, so the
  // callers need no null checks.
  QString emptyMessage() const {
    auto* empty = find<EmptyState>("salesEmpty");
    return empty && empty->messageLabel() ? empty->messageLabel()->text() : QString();
  }
  // Waits until the page has no load running.
  bool settle() const {
    // Watches the list's two load flags and nothing else, so a sale's details or the report need a
    // wait of their own. It is true at once when nothing runs, hence the calls come after the step
    // that starts a load.
    return QTest::qWaitFor(
        [this] { return !screen->list().loading() && !screen->list().loadingMore(); });
  }
};
}  // namespace

class TestSalesScreen : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    // The rows show local times, so the zone is fixed before any are formatted. Nairobi is three
    // hours ahead of UTC all year. tzset() makes the C library read the changed variable.
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    installZtkTheme();
  }
  // The picker's answer is global, and one test's answer refers to a local variable. It is removed
  // after every test, so no later one can call it.
  void cleanup() { setDateRangeAnswerForTests({}); }

  // The first load needs no click: opening the page asks for page 1 of today, with the same day at
  // both ends.
  void opensOnTodaysSales() {
    Host h;
    h.server.on("GET", kSales, Response::json(200, page(1, 3)));
    Page p(h);
    QVERIFY(h.server.waitForRequests(1));
    QCOMPARE(h.targets(kSales),
             QStringList({"/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07"}));
    QVERIFY(p.settle());
    QCOMPARE(p.rows(), 3);
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("3 sales"));
    QCOMPARE(p.find<QLabel>("salesValue")->text(), QString("KES 3,000"));
    QVERIFY(p.find<ZtkChip>("period-today")->isChecked());
    QVERIFY(p.find<ZtkChip>("status-all")->isChecked());
    // The page's title and the branch.
    QVERIFY(p.screen->findChild<QLabel*>() != nullptr);
    // The branch label is not looked up by a name of its own, so the texts of all labels are
    // searched.
    bool branch = false;
    for (QLabel* l : p.screen->findChildren<QLabel*>()) branch |= l->text() == "Westlands";
    QVERIFY(branch);
  }

  void periodChips_data() {
    // The targets are compared whole, including the order of the parameters, so a stray extra
    // parameter fails as well.
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("target");
    QTest::newRow("all time") << "period-all"
                              << "/api/v1/pos/sales?page=1";
    QTest::newRow("last 7 days") << "period-7d"
                                 << "/api/v1/pos/sales?page=1&from=2025-03-01&to=2025-03-07";
    QTest::newRow("this month") << "period-month"
                                << "/api/v1/pos/sales?page=1&from=2025-03-01&to=2025-03-07";
    // A status chip adds to the query and leaves the period at today.
    QTest::newRow("voided")
        << "status-voided"
        << "/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07&status=voided";
  }
  void periodChips() {
    QFETCH(QString, chip);
    QFETCH(QString, target);
    Host h;
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    Page p(h);
    QVERIFY(p.settle());
    p.click(chip.toLatin1().constData());
    QVERIFY(h.server.waitForRequests(2));
    QCOMPARE(h.targets(kSales).last(), target);
    QVERIFY(p.find<ZtkChip>(chip.toLatin1().constData())->isChecked());
    // Choosing the chosen chip again loads again.
    p.click(chip.toLatin1().constData());
    QVERIFY(h.server.waitForRequests(3));
    // The click on a chip that is already checked must not switch it off, as a plain toggle would;
    // one chip of the group stays chosen.
    QVERIFY(p.find<ZtkChip>(chip.toLatin1().constData())->isChecked());
  }

  void customRangeOfOneDay() {
    Host h;
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    Page p(h);
    QVERIFY(p.settle());
    DateRangePickerOptions asked;
    // Answers in place of the picker and keeps the options it was called with, so that they can be
    // checked after the click.
    setDateRangeAnswerForTests([&](const DateRangePickerOptions& o) {
      asked = o;
      return std::optional(DateRange{QDate(2025, 3, 2), QDate(2025, 3, 2)});
    });
    p.click("period-custom");
    QVERIFY(h.server.waitForRequests(2));
    QCOMPARE(asked.first, QDate(2024, 1, 1));
    QCOMPARE(asked.last, kToday);
    QCOMPARE(asked.initial, std::optional(DateRange{QDate(2025, 3, 1), kToday}));
    QCOMPARE(asked.helpText, QString("Choose the sales period"));
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&from=2025-03-02&to=2025-03-02"));
    auto* custom = p.find<ZtkChip>("period-custom");
    // Start and end are the same day, so the chip shows one date in place of its usual text.
    QCOMPARE(custom->text(), QString("2 Mar 2025"));
    QVERIFY(custom->isChecked());
    QVERIFY(!p.find<ZtkChip>("period-today")->isChecked());
    // A cancelled picker changes nothing and loads nothing.
    QVERIFY(p.settle());
    // An empty answer stands for a cancelled picker.
    setDateRangeAnswerForTests([](const DateRangePickerOptions&) { return std::nullopt; });
    p.click("period-custom");
    QTest::qWait(50);
    // Two is the opening load plus the one for 2 March; the cancelled picker has added none.
    QCOMPARE(h.targets(kSales).size(), 2);
    QVERIFY(custom->isChecked());
    QCOMPARE(p.screen->filters().customRange,
             std::optional(DateRange{QDate(2025, 3, 2), QDate(2025, 3, 2)}));
  }

  void searchWaitsAndSendsNoBlanks() {
    Host h;
    // The reply has no rows, so the message for an empty list can be read after each search.
    h.server.on("GET", kSales, Response::json(200, Json{{"items", Json::array()}}));
    Page p(h);
    QVERIFY(p.settle());
    auto* field = p.find<ZtkTextField>("salesSearch");
    QTest::keyClicks(field->lineEdit(), "   ");
    QVERIFY(p.screen->searchTimer()->isActive());
    // Has to be read before the timer is restarted below, since start(0) also changes the
    // interval.
    QCOMPARE(p.screen->searchTimer()->interval(), 350);
    QCOMPARE(h.targets(kSales).size(), 1);  // nothing before the pause
    p.screen->searchTimer()->start(0);      // the pause ends now
    QVERIFY(h.server.waitForRequests(2));
    QVERIFY(p.settle());
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07"));
    // The empty list quotes the field as typed.
    QCOMPARE(p.emptyMessage(), QString("Nothing matches \"   \" in this period."));
    // Enter asks at once; the clear button empties and asks again.
    field->setText(" 0712 ");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // Enter must stop the running timer; otherwise the same search would be sent a second time
    // when the pause ended.
    QVERIFY(!p.screen->searchTimer()->isActive());
    QVERIFY(h.server.waitForRequests(3));
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&q=0712&from=2025-03-07&to=2025-03-07"));
    // isVisibleTo() asks whether the button is shown within the field, whatever the state of the
    // windows around it.
    QVERIFY(p.find<ZtkButton>("salesSearchClear")->isVisibleTo(field));
    QVERIFY(p.settle());
    p.click("salesSearchClear");
    QVERIFY(h.server.waitForRequests(4));
    QCOMPARE(field->text(), QString());
    // Clearing changes the text too, and that must not leave a delayed search behind the one
    // already sent.
    QVERIFY(!p.screen->searchTimer()->isActive());
    QVERIFY(p.settle());
    QCOMPARE(p.emptyMessage(), QString("No sales in this period. Try a longer date range."));
  }

  void staleReplyChangesNothing() {
    Host h;
    // The first load (today) answers late; the second (all time) at once.
    h.server.setHandler([](const FakeBackOffice::Request& r) {
      // Only the load for today sends dates, so "from" tells the two requests apart.
      if (r.query().contains("from")) {
        // The late reply differs in every respect checked below: five rows instead of two, other
        // ids, and more to come.
        Response slow = Response::json(200, page(1, 5, {{"has_more", true}}));
        slow.headDelayMs = 400;
        return slow;
      }
      return Response::json(200, page(100, 2));
    });
    Page p(h);
    QVERIFY(h.server.waitForRequests(1));
    p.click("period-all");
    QVERIFY(h.server.waitForRequests(2));
    QTRY_COMPARE(p.rows(), 2);
    QVERIFY(!p.screen->list().loading());
    // Kept to show that the dropped reply does not set off a load of its own.
    const int seq = p.screen->list().loadSeq();
    // The late reply of the first load arrives and is dropped whole.
    QTest::qWait(500);
    // The wait of 500 ms is longer than the 400 ms delay, so the late reply has had time to
    // arrive.
    QCOMPARE(p.rows(), 2);
    QCOMPARE(p.screen->list().sales().first().id, 100);
    QVERIFY(!p.screen->list().hasMore());
    QVERIFY(!p.loadMoreShown());
    QVERIFY(!p.screen->list().loading() && !p.screen->list().loadingMore());
    QCOMPARE(p.screen->list().loadSeq(), seq);
  }

  // Page 1 brings 50 of 60 sales and page 2 the last 10.
  void pagingWithLoadMore() {
    Host h;
    h.server.setHandler([](const FakeBackOffice::Request& r) {
      if (r.query().startsWith("page=2")) return Response::json(200, page(51, 10, {{"count", 60}}));
      return Response::json(200, page(1, 50, {{"has_more", true}, {"count", 60}}));
    });
    Page p(h);
    QVERIFY(p.settle());
    QCOMPARE(p.rows(), 50);
    QVERIFY(p.loadMoreShown());
    QCOMPARE(p.loadMore()->text(), QString("Load more sales"));
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("60 sales"));
    p.loadMore()->click();
    // Read straight after the click, without letting events run: the text and the lock must change
    // in the click itself, so a quick second press finds the button disabled.
    QCOMPARE(p.loadMore()->text(), QString("Loading\u2026"));
    QVERIFY(!p.loadMore()->isEnabled());
    QVERIFY(p.settle());
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=2&from=2025-03-07&to=2025-03-07"));
    QCOMPARE(p.rows(), 60);
    // Index 50 is the first row of the second page; id 51 there shows that the pages follow each
    // other without a gap or an overlap.
    QCOMPARE(p.screen->list().sales()[50].id, 51);
    // No "has_more" in the reply: no entry.
    QVERIFY(!p.loadMoreShown());
    // With nothing more to load the model holds the 60 sales and no entry after them.
    QCOMPARE(p.list()->salesModel()->rowCount(), 60);
  }

  void loadMoreWaitsForAReload() {
    Host h;
    h.server.setHandler([](const FakeBackOffice::Request& r) {
      Response reply = Response::json(200, page(1, 50, {{"has_more", true}}));
      // The delay keeps the reload running while the test tries to load more.
      if (r.query().contains("status=voided")) reply.headDelayMs = 300;
      return reply;
    });
    Page p(h);
    QVERIFY(p.settle());
    QVERIFY(p.loadMore()->isEnabled());
    p.click("status-voided");  // a reload with the old rows on screen
    QVERIFY(p.screen->list().loading());
    QVERIFY(p.find<LinearProgress>("salesReloading")->isVisibleTo(p.screen));
    QVERIFY(!p.loadMore()->isEnabled());
    // The disabled button swallows this click. The direct call after it goes round the button and
    // shows that the refusal doesn't depend on the widget.
    p.loadMore()->click();
    p.screen->_load(true);
    QVERIFY(p.settle());
    // Only the two page-1 loads were asked.
    for (const QString& t : h.targets(kSales)) QVERIFY2(t.contains("page=1"), qPrintable(t));
    QVERIFY(p.loadMore()->isEnabled());
  }

  void failedReloadKeepsRowsWithANotice() {
    Host h;
    h.server.setHandler([](const FakeBackOffice::Request& r) {
      // Any status filter fails and the plain list works, so the chips alone decide which reply
      // comes.
      if (r.query().contains("status=")) return Response::json(500, {{"error", "Server error."}});
      return Response::json(200, page(1, 4, {{"count", 4}}));
    });
    Page p(h);
    QVERIFY(p.settle());
    // The notice exists from the start and is only shown or hidden, so this pointer can be used
    // through the whole test.
    auto* notice = p.find<InlineAlert>("refreshNotice");
    QVERIFY(!notice->isVisibleTo(p.screen));
    p.click("status-completed");
    QVERIFY(p.settle());
    QCOMPARE(p.rows(), 4);
    // The total belongs to the rows still on screen and not to the filters just chosen.
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("4 sales"));
    QVERIFY(notice->isVisibleTo(p.screen));
    // The notice has to say both that the rows are not of these filters and what the server
    // answered.
    QVERIFY(notice->message().contains("could not be refreshed for these filters"));
    QVERIFY(notice->message().contains("Server error."));
    // "Try again" asks for the same filters.
    p.click("refreshRetry");
    QVERIFY(h.server.waitForRequests(3));
    // The failed filters stay chosen; a retry without the status would bring today's sales back
    // under the "Completed" chip.
    QVERIFY(h.targets(kSales).last().contains("status=completed"));
    QVERIFY(p.settle());
    // Back to filters that load: the notice goes.
    p.click("status-all");
    QVERIFY(p.settle());
    QVERIFY(!notice->isVisibleTo(p.screen));
  }

  // 50 of today's sales with more to come; "Voided" fails: the rows shown
  // are still today's, so no page of the voided sales may follow them
  // until "Try again" has brought page 1.
  void failedReloadAllowsNoFurtherPage() {
    Host h;
    // The handler captures this by reference, so the test can let the same request succeed later.
    bool voidedFails = true;
    h.server.setHandler([&](const FakeBackOffice::Request& r) {
      if (r.query().contains("status=voided")) {
        if (voidedFails) return Response::json(500, {{"error", "Server error."}});
        return Response::json(200, page(201, 3, {{"status", "voided"}}));
      }
      return Response::json(200, page(1, 50, {{"has_more", true}, {"count", 60}}));
    });
    Page p(h);
    QVERIFY(p.settle());
    QVERIFY(p.loadMore()->isEnabled());
    QTest::mouseClick(p.find<QAbstractButton>("status-voided"), Qt::LeftButton);
    QTRY_COMPARE(h.targets(kSales).size(), 2);
    QVERIFY(p.settle());
    QVERIFY(p.find<InlineAlert>("refreshNotice")->isVisibleTo(p.screen));
    QCOMPARE(p.rows(), 50);
    // The entry is still shown, because "has_more" comes from the last applied reply, but it can't
    // be pressed.
    QVERIFY(p.loadMoreShown());
    QVERIFY(!p.loadMore()->isEnabled());
    // Tries both ways to a further page, the button and the direct call. Either one getting
    // through would raise the request count checked after the pause.
    QTest::mouseClick(p.loadMore(), Qt::LeftButton);
    p.screen->_load(true);
    QTest::qWait(50);
    QCOMPARE(h.targets(kSales).size(), 2);
    QVERIFY(!p.screen->list().loadingMore());

    // From here on the voided sales load, and their page 1 replaces the 50 rows of today.
    voidedFails = false;
    QTest::mouseClick(p.find<QAbstractButton>("refreshRetry"), Qt::LeftButton);
    QVERIFY(h.server.waitForRequests(3));
    QVERIFY(p.settle());
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07&status=voided"));
    QCOMPARE(p.rows(), 3);
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("3 sales"));
    QVERIFY(!p.find<InlineAlert>("refreshNotice")->isVisibleTo(p.screen));
    QVERIFY(!p.loadMoreShown());
    // Looks at the whole history of requests, so a second page asked at any point of the test
    // would be found.
    for (const QString& t : h.targets(kSales)) QVERIFY2(t.contains("page=1"), qPrintable(t));
  }

  // A failed "Load more sales" changes no filter: the rows stay, nothing is
  // said, and pressing it again asks for the same page.
  void failedLoadMoreAsksTheSamePageAgain_data() {
    // A server's error and a reply that never arrives take different ways through the client, yet
    // must end the same here.
    QTest::addColumn<bool>("lost");
    QTest::newRow("server error") << false;
    QTest::newRow("reply lost") << true;
  }
  void failedLoadMoreAsksTheSamePageAgain() {
    QFETCH(bool, lost);
    Host h;
    // Counts the requests for page 2, so that only the first of them fails.
    int secondPages = 0;
    h.server.setHandler([&](const FakeBackOffice::Request& r) {
      if (r.query().startsWith("page=2")) {
        if (++secondPages == 1)
          return lost ? Response::lost() : Response::json(500, {{"error", "Server error."}});
        return Response::json(200, page(51, 10, {{"count", 60}}));
      }
      return Response::json(200, page(1, 50, {{"has_more", true}, {"count", 60}}));
    });
    Page p(h);
    QVERIFY(p.settle());
    QTest::mouseClick(p.loadMore(), Qt::LeftButton);
    QVERIFY(h.server.waitForRequests(2));
    QVERIFY(p.settle());
    QCOMPARE(p.rows(), 50);
    QVERIFY(!p.find<InlineAlert>("refreshNotice")->isVisibleTo(p.screen));
    // The empty state may be missing altogether or be there but hidden; both are fine, as the rows
    // are still shown.
    QVERIFY(!p.find<EmptyState>("salesEmpty") ||
            !p.find<EmptyState>("salesEmpty")->isVisibleTo(p.screen));
    QVERIFY(p.loadMore()->isEnabled());
    QTest::mouseClick(p.loadMore(), Qt::LeftButton);
    QVERIFY(h.server.waitForRequests(3));
    QVERIFY(p.settle());
    const QStringList asked = h.targets(kSales);
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked[1], QString("/api/v1/pos/sales?page=2&from=2025-03-07&to=2025-03-07"));
    // The repeated request must match the failed one exactly; asking for page 3 here would skip
    // ten sales.
    QCOMPARE(asked[2], asked[1]);
    QCOMPARE(p.rows(), 60);
  }

  void firstLoadErrors() {
    Host h;
    h.server.on("GET", kSales, Response::json(403, {{"error", "Not allowed."}}));
    Page p(h);
    QVERIFY(p.settle());
    auto* empty = p.find<EmptyState>("salesEmpty");
    QVERIFY(empty);
    QCOMPARE(empty->titleLabel()->text(), QString("Couldn\u2019t load sales"));
    // A first load that fails has no rows to keep, so the server's own text takes the place of the
    // list.
    QCOMPARE(p.emptyMessage(), QString("Not allowed."));
    // The new reply must be in place before the retry is pressed, since the press sends the
    // request.
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    p.click("salesRetry");
    QVERIFY(p.settle());
    QCOMPARE(p.rows(), 1);
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("1 sale"));
  }

  void unreachableServer() {
    Host h;
    // Replaced before the page is made, as the page keeps the pointer it is given. The failed
    // connection shows the fixed text instead of a message from a server.
    h.api = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:1"));
    Page p(h);
    QVERIFY(p.settle());
    QCOMPARE(p.emptyMessage(), QString("No connection \u2014 sales history needs the internet."));
  }

  void filterDialog() {
    Host h;
    // The cashiers to choose from come with the list's reply, so they are there only once the
    // first load is in.
    h.server.on(
        "GET", kSales,
        Response::json(
            200, page(1, 2,
                      {{"cashiers",
                        {{{"id", 12}, {"name", "Brian"}}, {{"id", 14}, {"name", "Amina"}}}}})));
    Page p(h);
    QVERIFY(p.settle());
    p.click("filtersButton");
    SalesFilterDialog* dialog = nullptr;
    // The dialog is searched in the window and not under the page. The inner brackets hold an
    // assignment that is repeated until the dialog has appeared.
    QTRY_VERIFY((dialog = h.window.findChild<SalesFilterDialog*>()));
    auto* from = dialog->findChild<ZtkTextField*>("filterFrom");
    auto* to = dialog->findChild<ZtkTextField*>("filterTo");
    // Digits only.
    QTest::keyClicks(from->lineEdit(), "5a0b00");
    // The letters are dropped as they are typed: "5a0b00" leaves 5, 0, 0 and 0.
    QCOMPARE(from->text(), QString("5000"));
    QTest::keyClicks(to->lineEdit(), "1000");
    dialog->findChild<QAbstractButton*>("filterApply")->click();
    // A refused draft keeps the dialog open with the reason in it, and nothing is sent.
    QCOMPARE(dialog->error(), QString("The \"From\" amount must be less than the \"To\" amount."));
    QVERIFY(dialog->isVisible());
    QCOMPARE(h.targets(kSales).size(), 1);
    to->setText("5000");  // equal amounts are fine
    dialog->findChild<ZtkSegmented*>("filterMethod")->setSelected("mpesa_manual");
    // The test sends the signal itself after setting the choice, standing in for a person's press.
    // The cashier field below is handled in the same way.
    Q_EMIT dialog->findChild<ZtkSegmented*>("filterMethod")->changed("mpesa_manual");
    auto* cashier = dialog->findChild<ZtkDropdownField*>("filterCashier");
    // Three entries for two cashiers: the first is the one for no particular cashier, so index 1
    // is Brian with id 12.
    QCOMPARE(cashier->count(), 3);
    cashier->setCurrentIndex(1);
    Q_EMIT cashier->activated(1);
    dialog->findChild<QAbstractButton*>("filterApply")->click();
    QVERIFY(h.server.waitForRequests(2));
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07&method=mpesa_manual&"
                     "cashier=12&min=5000&max=5000"));
    // The three are payment, cashier and amount; "From" and "To" together count once.
    QCOMPARE(p.find<FiltersButton>("filtersButton")->text(), QString("Filters \u00B7 3"));
    QVERIFY(p.find<QWidget>("activeFilters")->isVisibleTo(p.screen));
    QCOMPARE(p.find<FilterTag>("activeCashier")->text(), QString("Cashier: Brian"));
    QCOMPARE(p.find<FilterTag>("activeAmount")->text(),
             QString("Amount KES 5,000 \u2013 KES 5,000"));
    QVERIFY(p.settle());
    // Removing a chip clears that filter only.
    p.click("activeMethod");
    QVERIFY(h.server.waitForRequests(3));
    QVERIFY(!h.targets(kSales).last().contains("method="));
    // The cashier must still be sent after the payment tag has been removed.
    QVERIFY(h.targets(kSales).last().contains("cashier=12"));
    QVERIFY(p.settle());
    p.click("clearFilters");
    QVERIFY(h.server.waitForRequests(4));
    // The filters of the dialog are gone from the query, while the period stays at today.
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07"));
    QCOMPARE(p.find<FiltersButton>("filtersButton")->text(), QString("Filters"));
    QVERIFY(!p.find<QWidget>("activeFilters")->isVisibleTo(p.screen));
  }

  void filterDialogCancelAndReset() {
    Host h;
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    Page p(h, false);
    QVERIFY(p.settle());
    p.click("filtersButton");
    SalesFilterDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window.findChild<SalesFilterDialog*>()));
    QVERIFY(!dialog->findChild<ZtkDropdownField*>("filterCashier"));  // no reports, no cashier
    // Makes a contradiction on purpose, 9 to 1, so that there is an error for the reset to remove.
    dialog->findChild<ZtkTextField*>("filterFrom")->setText("9");
    dialog->findChild<ZtkTextField*>("filterTo")->setText("1");
    dialog->apply();
    QVERIFY(!dialog->error().isEmpty());
    dialog->reset();
    QVERIFY(dialog->error().isEmpty());
    QCOMPARE(dialog->findChild<ZtkTextField*>("filterFrom")->text(), QString());
    // Reset empties the draft but leaves the dialog open, and the page's filters change only when
    // the draft is applied.
    QVERIFY(dialog->isVisible());
    dialog->findChild<QAbstractButton*>("filterCancel")->click();
    QTest::qWait(50);
    // Neither the refused attempt, the reset nor the cancel may have asked the server for
    // anything.
    QCOMPARE(h.targets(kSales).size(), 1);
    QCOMPARE(p.screen->filters().advancedCount(), 0);
  }

  void emptyListMessages() {
    Host h;
    h.server.on("GET", kSales, Response::json(200, Json{{"items", Json::array()}}));
    Page p(h);
    QVERIFY(p.settle());
    auto* empty = p.find<EmptyState>("salesEmpty");
    QCOMPARE(empty->titleLabel()->text(), QString("No sales found"));
    QCOMPARE(p.emptyMessage(), QString("No sales in this period. Try a longer date range."));
    p.click("status-voided");
    QVERIFY(p.settle());
    // With a filter set the advice changes: a longer date range is suggested only when the period
    // alone limits the list.
    QCOMPARE(p.emptyMessage(), QString("No sales match these filters. Try clearing some of them."));
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("0 sales"));
  }

  // The rows sit on both sides of the two limits: from 1100 there is a side pane of 480, and from
  // 1400 it is 560 wide.
  void widths_data() {
    QTest::addColumn<int>("tabWidth");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("pane");
    QTest::newRow("1099") << 1099 << false << 0;
    QTest::newRow("1100") << 1100 << true << 480;
    QTest::newRow("1399") << 1399 << true << 480;
    QTest::newRow("1400") << 1400 << true << 560;
  }
  void widths() {
    QFETCH(int, tabWidth);
    QFETCH(bool, wide);
    QFETCH(int, pane);
    // The page pads its body by 28 on each side from 1100 wide.
    Host h({tabWidth + 56, 800});
    // The window is made 56 wider than the tab to allow for the padding, so a tab of 1100 needs a
    // window of 1156.
    h.server.on("GET", kSales, Response::json(200, page(1, 3)));
    h.server.on("GET", "/api/v1/pos/sales/2", Response::json(200, Json{{"sale", sale(2)}}));
    Page p(h);
    QVERIFY(p.settle());
    // The width is waited for, because everything below depends on the layout having reached it.
    QTRY_COMPARE(p.find<QWidget>("salesTab")->width(), tabWidth);
    QCOMPARE(p.screen->wideLayout(), wide);
    QCOMPARE(p.screen->paneWidth(), pane);
    QCOMPARE(p.find<QWidget>("salesPane")->isVisibleTo(p.screen), wide);
    auto* header = p.find<SalesListHeader>("salesListHeader");
    // The payment column is there only in the narrow layout; beside the pane the list goes without
    // it.
    QCOMPARE(header->titles().contains("PAYMENT"), !wide);
    // A tap on a row: the pane (wide) or a page of its own (narrow).
    SalesListView* list = p.list();
    // Item views take mouse events on their viewport, and rowRect() is used as a position in it.
    // Row 1 is the second sale, with id 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    if (wide) {
      QCOMPARE(p.screen->selectedId(), std::optional<qint64>(2));
      QVERIFY(p.screen->paneView());
      QCOMPARE(p.screen->paneView()->saleId(), 2);
      // Depth 2 is the first page with this one on top, so the sale opened in the pane has pushed
      // nothing.
      QCOMPARE(h.nav->depth(), 2);
    } else {
      QCOMPARE(h.nav->depth(), 3);
      auto* detail = qobject_cast<SaleDetailScreen*>(h.nav->top());
      QVERIFY(detail);
      QCOMPARE(detail->view()->saleId(), 2);
      // The narrow layout opens the sale as a page and selects nothing in the list.
      QVERIFY(!p.screen->selectedId());
    }
  }

  // The filter bar at the windows a till has: the search box shows its whole
  // hint wherever its row has room for it (the count and value move down
  // beside the chips to make that room); every chip shows whole, on a
  // further row where one is not enough; nothing overlaps.
  void filterBarFitsTheWindow_data() {
    // The flag is what a size must at least achieve. For 1156 the hint may be cut, but only if the
    // row really lacks the room, which the test works out for itself.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wholeHint");  // expected at this size
    QTest::newRow("1156 x 768, narrowest wide") << QSize(1156, 768) << false;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << true;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true;
    QTest::newRow("1000 x 800, narrow") << QSize(1000, 800) << true;
    QTest::newRow("900 x 800, narrow") << QSize(900, 800) << true;
  }
  void filterBarFitsTheWindow() {
    QFETCH(QSize, size);
    QFETCH(bool, wholeHint);
    Host h(size);
    // A large count and value make the totals wide, which is the hard case for the row they share.
    h.server.on("GET", kSales,
                Response::json(200, page(1, 3, {{"count", 1432}, {"value", 12345678}})));
    Page p(h);
    QVERIFY(p.settle());
    QTRY_COMPARE(p.find<QLabel>("salesValue")->text(), QStringLiteral("KES 12,345,678"));
    // The count and value whole, once the layouts have followed the new text.
    for (QLabel* l : {p.find<QLabel>("salesCount"), p.find<QLabel>("salesValue")})
      QTRY_VERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
    auto* bar = p.find<QWidget>("salesFilterBar");
    // Puts the widgets into the bar's own coordinates, because they have different parents and
    // their plain positions could not be compared.
    const auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(bar, QPoint()), w->size()); };

    auto* search = p.find<ZtkTextField>("salesSearch");
    QLineEdit* edit = search->lineEdit();
    const QString hint = QStringLiteral("Search receipt number, customer name or phone");
    QCOMPARE(edit->placeholderText(), hint);
    const bool whole = edit->width() - 4 >= edit->fontMetrics().horizontalAdvance(hint);
    // The room the row leaves the search box beside Filters and Export.
    const int room = bar->width() - p.find<QWidget>("filtersButton")->width() -
                     p.find<QWidget>("salesExport")->width() - 2 * 10;
    // Even where the table doesn't ask for the whole hint, it must be whole if the row has the
    // room: the bar's width less both buttons and two gaps of 10.
    if (wholeHint || room >= search->widthForWholeHint())
      QVERIFY2(whole, qPrintable(QString::number(edit->width())));

    QList<QWidget*> pieces = {search, p.find<QWidget>("filtersButton"),
                              p.find<QWidget>("salesExport"), p.find<QWidget>("salesTotals")};
    auto* chips = p.find<QWidget>("salesChips");
    for (ZtkChip* chip : chips->findChildren<ZtkChip*>()) {
      QVERIFY2(chip->isVisible(), qPrintable(chip->text()));
      QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->text()));
      // A chip can be visible and wide enough and still stick out of its container, where it would
      // be cut off, so its place is checked as well.
      QVERIFY2(chips->rect().contains(QRect(chip->mapTo(chips, QPoint()), chip->size())),
               qPrintable(chip->text()));
      pieces << chip;
    }
    // Four fixed pieces and twelve chips. If a chip were not found, the overlap check below would
    // silently leave it out.
    QCOMPARE(pieces.size(), 4 + 12);
    // A chip goes on to a further row only when the row before is full: it
    // would not have fitted at that row's end.
    QList<ZtkChip*> inOrder = chips->findChildren<ZtkChip*>();
    // findChildren() follows the tree of objects and not the screen, so the chips are put in
    // reading order first, by row and then from left to right.
    std::sort(inOrder.begin(), inOrder.end(), [&](ZtkChip* a, ZtkChip* b) {
      const QPoint pa = a->mapTo(chips, QPoint()), pb = b->mapTo(chips, QPoint());
      return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    for (int i = 1; i < inOrder.size(); ++i) {
      const QRect before(inOrder[i - 1]->mapTo(chips, QPoint()), inOrder[i - 1]->size());
      const QRect chip(inOrder[i]->mapTo(chips, QPoint()), inOrder[i]->size());
      // Two chips with the same top edge are in one row, so there is no wrap to judge.
      if (chip.top() == before.top()) continue;
      // The gap between chips is 8. In a container 1000 wide, after a chip ending at 900, one 90
      // wide may not wrap, as 900 + 8 + 90 = 998 would still fit; one 100 wide gives 1008 and has
      // to.
      QVERIFY2(
          before.right() + 8 + chip.width() > chips->width(),
          qPrintable(inOrder[i]->text() + " wrapped with room to spare at " +
                     QString::number(before.right()) + " of " + QString::number(chips->width())));
    }
    for (int i = 0; i < pieces.size(); ++i) {
      QVERIFY2(bar->rect().contains(rectOf(pieces[i])), qPrintable(pieces[i]->objectName()));
      // Starting at i + 1 compares each pair once and no piece with itself.
      for (int j = i + 1; j < pieces.size(); ++j)
        QVERIFY2(!rectOf(pieces[i]).intersects(rectOf(pieces[j])),
                 qPrintable(pieces[i]->objectName() + " and " + pieces[j]->objectName()));
    }
    // The rule between the period and the status chips shows only between
    // two chips of one row.
    auto* rule = p.find<QWidget>("chipGroupsRule");
    // These two chips stand on either side of the rule: the last one of the periods and the first
    // one of the statuses.
    const QRect custom = rectOf(p.find<QWidget>("period-custom"));
    const QRect all = rectOf(p.find<QWidget>("status-all"));
    if (custom.top() == all.top()) {
      QVERIFY(rule->width() > 0);
      QVERIFY(rectOf(rule).left() > custom.right() && rectOf(rule).right() < all.left());
    } else {
      // With the groups on different rows the rule has no area left, so no stray line hangs at the
      // end of a row.
      QVERIFY(rule->width() == 0 || rule->height() == 0);
    }
    // The list starts under the bar.
    QVERIFY(p.find<QWidget>("salesListArea")->mapTo(p.screen, QPoint()).y() >=
            bar->mapTo(p.screen, QPoint(0, bar->height())).y());
  }

  // A sale opened as a page of its own may have been changed there, so coming back loads page 1
  // again.
  void narrowDetailClosingReloads() {
    Host h({1000, 800});
    h.server.on("GET", kSales, Response::json(200, page(1, 3)));
    h.server.on("GET", "/api/v1/pos/sales/1", Response::json(200, Json{{"sale", sale(1)}}));
    Page p(h);
    QVERIFY(p.settle());
    QVERIFY(!p.screen->wideLayout());
    p.list()->setFocus();
    // Return opens the current row, and a list that was only given the focus need not have one.
    p.list()->setCurrentIndex(p.list()->salesModel()->index(0));
    QTest::keyClick(p.list(), Qt::Key_Return);  // the keyboard opens it too
    QCOMPARE(h.nav->depth(), 3);
    // The second request is the one for the sale itself, which the new page loads.
    QVERIFY(h.server.waitForRequests(2));
    h.nav->pop();
    QVERIFY(h.server.waitForRequests(3));
    // Three requests in all but only two for the list; the sale's own address is not counted here.
    QCOMPARE(h.targets(kSales).size(), 2);  // page 1 again
    QCOMPARE(h.targets(kSales).last(),
             QString("/api/v1/pos/sales?page=1&from=2025-03-07&to=2025-03-07"));
  }

  // A refund from the side pane: the sale and the list are drawn afresh and
  // the widgets that had the keyboard go; Esc still closes the page.
  void escClosesThePageAfterARefundInThePane() {
    Host h({1400, 800});
    h.server.on("GET", kSales, Response::json(200, page(1, 3)));
    // The sale has to be refundable for the dialog to get anywhere: one item not yet returned, a
    // confirmed cash payment of 1000, and no earlier refund or void.
    const Json detail{
        {"sale", sale(1)},
        {"items",
         {{{"id", 1},
           {"name", "Lipstick"},
           {"qty", 1},
           {"unit_price", 1000},
           {"line_total", 1000},
           {"returned_qty", 0}}}},
        {"tenders", {{{"method", "cash"}, {"amount", 1000}, {"status", "confirmed"}}}},
        {"returns", Json::array()},
        {"refunds", Json::array()},
        {"void", nullptr}};
    h.server.on("GET", "/api/v1/pos/sales/1", Response::json(200, detail));
    h.server.on("POST", "/api/v1/pos/refunds",
                Response::json(200, {{"result", {{"refund_no", "RF-5"}}}}));
    Page p(h);
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    QVERIFY(p.settle());
    SalesListView* list = p.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    // Two waits are needed: first for the pane to have the sale's details, then for it to stop
    // being busy, before its refund button is pressed.
    QTRY_VERIFY(p.screen->paneView() && p.screen->paneView()->detail());
    QTRY_VERIFY(!p.screen->paneView()->busy());
    QTest::mouseClick(p.find<QAbstractButton>("saleRefund"), Qt::LeftButton);
    QWidget* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window.findChild<QWidget*>("actionDialog")));
    QTest::qWait(0);  // the window settles, as before a person types
    // findChild() gives the first chip of that name; which reason it stands for doesn't matter
    // here.
    QTest::mouseClick(dialog->findChild<ZtkChip*>("reasonChip"), Qt::LeftButton);
    auto* method = dialog->findChild<ZtkSegmented*>("refundMethod");
    QTest::mouseClick(method, Qt::LeftButton, {}, method->segmentRect(0).center());
    // The first entry spells out std::pair so that the list has a type to deduce; the second one
    // is converted to it.
    for (auto [name, text] : {std::pair{"actionEmail", "boss@shop.test"}, {"actionPin", "2468"}}) {
      QLineEdit* edit = dialog->findChild<ZtkTextField*>(name)->lineEdit();
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClicks(edit, text);
    }
    // Taken just before the refund is sent, so that only a load caused by the refund can raise the
    // number.
    const qsizetype listLoads = h.targets(kSales).size();
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Return);
    // Asks for the current snack on each try, since there is none until the refund's reply is in.
    auto snack = [&] {
      ZtkSnack* s = ZtkSnack::current(p.screen);
      return s ? s->text() : QString();
    };
    QTRY_COMPARE(snack(), QString("Refund RF-5 of KES 1,000 recorded"));
    QTRY_VERIFY(h.targets(kSales).size() > listLoads);  // the list is loaded again
    QVERIFY(p.settle());
    // Esc must not be pressed while the dialog is still there, as the key would then be meant for
    // the dialog and not the page.
    QTRY_VERIFY(!h.window.findChild<QWidget*>("actionDialog"));
    // Sent to the window, so the key arrives at the page only if the focus was handed on when the
    // old widgets went.
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(h.nav->depth(), 1);
  }

  // A selection is kept by the sale's id and has to outlast both a new load of the list and a
  // change of layout.
  void selectionSurvivesLoadsAndLayouts() {
    Host h({1400, 800});
    h.server.on("GET", kSales, Response::json(200, page(1, 3)));
    h.server.on("GET", "/api/v1/pos/sales/3", Response::json(200, Json{{"sale", sale(3)}}));
    Page p(h);
    QVERIFY(p.settle());
    p.screen->_open(p.screen->list().sales()[2], true);
    // A QPointer turns null when its widget is destroyed, so the comparison below notices a pane
    // that was rebuilt.
    QPointer<SaleDetailView> pane = p.screen->paneView();
    p.click("period-all");
    QVERIFY(p.settle());
    QCOMPARE(p.screen->selectedId(), std::optional<qint64>(3));
    QCOMPARE(p.screen->paneView(), pane.data());  // not built again for the same sale
    h.window.resize(1000, 800);
    QTRY_VERIFY(!p.screen->wideLayout());
    // The narrow layout has no pane, but the id is kept so that the pane can be filled again.
    QCOMPARE(p.screen->selectedId(), std::optional<qint64>(3));
    h.window.resize(1400, 800);
    QTRY_VERIFY(p.screen->wideLayout());
    // Only the sale is compared this time, as the pane may have been built anew after the narrow
    // spell.
    QCOMPARE(p.screen->paneView()->saleId(), 3);
  }

  // Each of the three sales covers a case: a full row, a voided one with a refund and a return,
  // and one with an unreadable time.
  void rowsAsShown() {
    Host h;
    Json items = Json::array({sale(1, {{"customer_name", "Wanjiru"},
                                       {"items_count", 1},
                                       {"methods", {"cash", "mpesa_manual"}}}),
                              sale(2, {{"created_at", "2025-03-05T12:30:00Z"},
                                       {"cashier", ""},
                                       {"status", "voided"},
                                       {"refunded", 500},
                                       {"returns_count", 1},
                                       {"methods", Json::array()}}),
                              sale(3, {{"created_at", "not a time"}})});
    h.server.on("GET", kSales, Response::json(200, Json{{"items", items}}));
    Page p(h);
    QVERIFY(p.settle());
    SalesListModel* m = p.list()->salesModel();
    QCOMPARE(m->row(0).time, QString("10:15"));
    QCOMPARE(m->row(0).dateLine, QString());  // today: the time alone
    // The flag decides whether the payment methods are added at the end, which the layouts with a
    // payment column don't need.
    QCOMPARE(m->row(0).detailLine(true),
             QString("Wanjiru \u00B7 1 item \u00B7 Brian Otieno \u00B7 Cash + M-Pesa"));
    QCOMPARE(m->row(0).detailLine(false), QString("Wanjiru \u00B7 1 item \u00B7 Brian Otieno"));
    // 12:30 UTC is 15:30 in Nairobi, and since the day is not today the date gets a line as well.
    QCOMPARE(m->row(1).time, QString("15:30"));
    QCOMPARE(m->row(1).dateLine, QString("5 Mar 2025"));
    // No customer reads as "Walk-in"; the empty cashier and the empty list of methods are left out
    // together with their separators.
    QCOMPARE(m->row(1).detailLine(true), QString("Walk-in \u00B7 2 items"));
    QCOMPARE(m->row(1).refunded, QString("- KES 500 refunded"));
    // The two marks have different sources: one is the status, the other a count of returns above
    // 0.
    QVERIFY(m->row(1).voided && m->row(1).returned);
    QCOMPARE(m->row(1).status, QString("Voided"));
    // A time that can't be read shows as a dash, and the row is still listed.
    QCOMPARE(m->row(2).time, QString("\u2014"));
    QCOMPARE(m->row(2).dateLine, QString());
    // The count falls back to the rows held.
    QCOMPARE(p.find<QLabel>("salesCount")->text(), QString("3 sales"));
  }

  void tabsAndRefresh() {
    Host h;
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    Response report = Response::json(200, Json{{"branch", "Westlands"}});
    // Slow enough for the test to see the refresh button disabled while the report is loading.
    report.headDelayMs = 150;
    h.server.on("GET", "/api/v1/pos/reports", report);
    Page p(h);
    QVERIFY(p.settle());
    auto* refresh = p.find<ZtkButton>("salesRefresh");
    QVERIFY(refresh->isEnabled());
    refresh->click();
    // One refresh button serves both tabs, so it is locked during a load of whichever tab is
    // shown.
    QVERIFY(!refresh->isEnabled());  // while the list loads
    QVERIFY(p.settle());
    QVERIFY(refresh->isEnabled());
    p.screen->_setTab(1);
    QCOMPARE(p.find<ZtkSegmented>("salesTabs")->selectedIndex(), 1);
    QVERIFY(!refresh->isEnabled());  // while the report loads
    QTRY_VERIFY(refresh->isEnabled());
    QCOMPARE(h.targets("/api/v1/pos/reports").size(), 1);
    refresh->click();  // on the report tab: the report again
    // Still two, the opening load and the first refresh: on the report tab the button leaves the
    // list alone.
    QCOMPARE(h.targets(kSales).size(), 2);
    // Four requests in all, two for the list and two for the report.
    QVERIFY(h.server.waitForRequests(4));
    QCOMPARE(h.targets("/api/v1/pos/reports").size(), 2);
  }

  void withoutReportsNoTabs() {
    Host h;
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    Page p(h, false);
    QVERIFY(p.settle());
    QVERIFY(!p.find<ZtkSegmented>("salesTabs"));
    QVERIFY(!p.screen->reportTab());
    // Asking for the missing tab has to be ignored; otherwise the page would stand on a tab that
    // doesn't exist.
    p.screen->_setTab(1);
    QCOMPARE(p.screen->tab(), 0);
  }

  void exportsTheFilteredSales() {
    Host h;
    QTemporaryDir out;
    ScriptedSaveDialog dialog;
    // The answer has no extension on purpose: the file saved at the end is march.xlsx.
    dialog.answer = out.filePath("march");
    // The hook keeps a pointer to a local object, so the test's last line sets it back to null.
    SaveDialog::setForTests(&dialog);
    h.server.setHandler([](const FakeBackOffice::Request& r) {
      Response reply = Response::json(200, page(1, 3, {{"by_method", Json::array()}}));
      // Only an export asks for 500 to a page. The delay leaves time to see the progress row and
      // the busy button.
      if (r.query().contains("per_page=500")) reply.headDelayMs = 100;
      return reply;
    });
    Page p(h);
    QVERIFY(p.settle());
    p.click("period-7d");
    p.click("status-completed");
    p.find<ZtkTextField>("salesSearch")->setText("0712");
    QVERIFY(p.settle());
    // Forgets the loads of the list, so the export's requests can be counted alone.
    h.server.clearRequests();
    auto* button = p.find<ExportFormatButton>("salesExport");
    QVERIFY(button);
    // Skips the menu and sends its choice directly; the way through the menu is taken by the test
    // of the closed page.
    Q_EMIT button->formatChosen("xlsx");
    QTRY_VERIFY(p.screen->exporting());
    QCOMPARE(dialog.asked.size(), 1);
    QVERIFY(dialog.asked[0].suggestedName.startsWith("sales-"));
    QVERIFY(button->busy());
    QVERIFY(p.find<QWidget>("exportProgressRow")->isVisibleTo(p.screen));
    QTRY_VERIFY(!p.screen->exporting());
    // One request is enough, because the reply doesn't say that there is more.
    QCOMPARE(h.server.requests().size(), 1);
    // The query has the filters of the list, but larger pages and a request for the summary, which
    // the list's loads leave out.
    QCOMPARE(QString::fromUtf8(h.server.requests()[0].target),
             QString("/api/v1/pos/sales?page=1&per_page=500&q=0712&from=2025-03-01&to=2025-03-07&"
                     "status=completed&summary=1"));
    QVERIFY(!button->busy());
    QVERIFY(!p.find<QWidget>("exportProgressRow")->isVisibleTo(p.screen));
    QVERIFY(QFile::exists(out.filePath("march.xlsx")));
    QCOMPARE(ZtkSnack::current(p.screen)->text(), QString("Exported 3 sales to march.xlsx"));
    SaveDialog::setForTests(nullptr);
  }

  void exportsTodaysReport() {
    Host h;
    ScriptedSaveDialog dialog;  // cancelled: nothing is asked of the server
    SaveDialog::setForTests(&dialog);
    h.server.on("GET", kSales, Response::json(200, page(1, 1)));
    h.server.on("GET", "/api/v1/pos/reports", Response::json(200, Json{{"branch", "Westlands"}}));
    Page p(h);
    QVERIFY(p.settle());
    // Sets a filter on the list that the report's export must not pick up.
    p.click("status-voided");
    QVERIFY(p.settle());
    p.screen->_setTab(1);
    auto* button = p.screen->reportTab()->findChild<ExportFormatButton*>("reportExport");
    // Looked up again until found, as the export button is not there until the report has been
    // drawn.
    QTRY_VERIFY((button = p.screen->reportTab()->findChild<ExportFormatButton*>("reportExport")));
    const int before = int(h.server.requests().size());
    Q_EMIT button->formatChosen("pdf");
    QTRY_COMPARE(dialog.asked.size(), 1);
    QVERIFY(dialog.asked[0].suggestedName.startsWith("daily-report-"));
    QVERIFY(dialog.asked[0].suggestedName.endsWith(".pdf"));
    // Leaves time for a request that should not come after the cancelled dialog.
    QTest::qWait(50);
    QCOMPARE(int(h.server.requests().size()), before);
    QVERIFY(!p.screen->exporting());
    // With a place to save: today's sales, oldest first, no filters.
    QTemporaryDir out;
    dialog.answer = out.filePath("today.pdf");
    Q_EMIT button->formatChosen("pdf");
    QVERIFY(h.server.waitForRequests(before + 1));
    // No "status=voided" although that chip is still chosen on the list; the report covers the
    // whole day.
    QCOMPARE(QString::fromUtf8(h.server.requests().last().target),
             QString("/api/v1/pos/sales?page=1&per_page=500&from=2025-03-07&to=2025-03-07&"
                     "sort=oldest&summary=1"));
    QTRY_VERIFY(!p.screen->exporting());
    SaveDialog::setForTests(nullptr);
  }

  void closedPageIgnoresLateReplies() {
    Host h;
    Response slow = Response::json(200, page(1, 2));
    slow.headDelayMs = 200;
    h.server.on("GET", kSales, slow);
    Page p(h);
    QVERIFY(h.server.waitForRequests(1));
    // Typing starts the search pause of 350 ms, so there are two things pending when the page
    // closes: the slow reply and the search.
    QTest::keyClicks(p.find<ZtkTextField>("salesSearch")->lineEdit(), "abc");
    h.nav->pop();
    // 450 ms is more than the 200 of the reply and the 350 of the pause, so both have had their
    // chance.
    QTest::qWait(450);  // past the reply and the search pause
    QVERIFY(!p.screen);
    // Only the opening load was sent; the pending search went with the page.
    QCOMPARE(h.targets(kSales).size(), 1);
  }

  // The file was chosen while the page was open: closing the page (Esc)
  // while the sales are still coming in does not stop the export; the file
  // is saved and nothing is shown any more.
  void closedPageStillSavesTheExport() {
    Host h;
    QTemporaryDir out;
    ScriptedSaveDialog dialog;
    dialog.answer = out.filePath("late");
    SaveDialog::setForTests(&dialog);
    h.server.setHandler([](const FakeBackOffice::Request& r) {
      Response reply = Response::json(200, page(1, 3, {{"by_method", Json::array()}}));
      // Keeps the export waiting for its sales long enough for the page to be closed meanwhile.
      if (r.query().contains("per_page=500")) reply.headDelayMs = 300;
      return reply;
    });
    Page p(h);
    QVERIFY(p.settle());
    h.server.clearRequests();
    auto* button = p.find<ExportFormatButton>("salesExport");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->menu()->isVisible());
    // Two steps down lead to the second entry, as the menu opens with none chosen.
    QTest::keyClick(button->menu(), Qt::Key_Down);
    QTest::keyClick(button->menu(), Qt::Key_Down);
    QTest::keyClick(button->menu(), Qt::Key_Return);  // "PDF report"
    QVERIFY(h.server.waitForRequests(1));
    // The export must be under way before the page closes, or the test would not cover the case it
    // is for.
    QVERIFY(p.screen->exporting());
    QTest::keyClick(p.find<QWidget>("salesRefresh"), Qt::Key_Escape);
    QTRY_VERIFY(!p.screen);
    // Making the PDF can take far longer than the usual wait, hence the larger limit.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out.filePath("late.pdf")), 20000);
    // Reads the text back from the file, as a file that merely exists could still be empty; the 3
    // is the number of sales in the reply.
    QVERIFY(exportfiles::squeezed(exportfiles::pdfText(out.filePath("late.pdf")))
                .contains("Sales (3)"));
    QTest::qWait(100);
    // The page that would have shown the message is gone, and it must not turn up elsewhere in the
    // window.
    QVERIFY(!ZtkSnack::current(&h.window));
    QCOMPARE(h.nav->depth(), 1);
    SaveDialog::setForTests(nullptr);
  }
};

QTEST_MAIN(TestSalesScreen)
#include "tst_sales_screen.moc"
