// Payment reconciliation against a scripted back office: what opening asks
// for, the filters and their dates, the search pause, the newest load
// winning, replies that cannot be read, both decisions and the export.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "screens/reconciliation_screen/reconciliation_screen.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/colors.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/date_range_picker.h"
#include "ui/dialog.h"
#include "ui/dropdown_field.h"
#include "ui/empty_state.h"
#include "ui/field_frame.h"
#include "ui/inline_alert.h"
#include "ui/metric_card.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/section_card.h"
#include "ui/snack.h"
#include "ui/spinner.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"
#include "util/clock.h"
#include "util/format.h"

using Response = FakeBackOffice::Response;

namespace {
// Every test runs at this fixed local time, which init() installs as the clock. Expected preset
// dates are counted from 10 March 2025, so changing it means recomputing them.
const QDateTime kNow(QDate(2025, 3, 10), QTime(9, 30));
const QByteArray kPath = "/api/v1/pos/payments";
// A UTC stamp. The text expected on screen is derived from it with formatStamp rather than written
// out, so the date checks don't depend on the time zone of the machine running them.
const char* const kCreatedAt = "2025-03-10T06:00:00Z";
// The payments' time as the till shows it, in its own time zone.
const QString kShownAt = formatStamp(QString::fromLatin1(kCreatedAt));

// Builds one payment as the server would send it. Even ids get a null customer name and phone, a
// null reference pointer becomes JSON null, and the sale total is the amount plus 500. So
// payment(2, "confirmed", "bank", 4200, nullptr) is sale WL-2 with a total of 4700, no reference
// and no customer.
Json payment(qint64 id, const char* status, const char* method = "mpesa_manual",
             qint64 amount = 1500, const char* reference = "QB2") {
  return Json{{"id", id},
              {"sale_no", QStringLiteral("WL-%1").arg(id).toStdString()},
              {"method", method},
              {"amount", amount},
              {"reference", reference ? Json(reference) : Json(nullptr)},
              {"status", status},
              {"sale_total", amount + 500},
              {"customer_name", id % 2 ? Json("Achieng") : Json(nullptr)},
              {"customer_phone", id % 2 ? Json("0712") : Json(nullptr)},
              {"cashier", "Brian"},
              {"location", "Westlands"},
              {"created_at", kCreatedAt}};
}

// Wraps payments in the reply's envelope. The counters are fixed and independent of the items: one
// payment still comes with a pending count of 2, so a card showing 2 must have read the summary
// rather than counted rows.
Response list(const Json& items, qint64 pending = 2) {
  return Response::json(200, {{"items", items},
                              {"summary",
                               {{"pending_count", pending},
                                {"pending_value", 3000},
                                {"confirmed_today_count", 4},
                                {"declined_today_count", 1}}}});
}

// Takes the reply by value and returns the delayed copy, so a call can be nested straight into
// server_.on(). The delay holds a load or a decision open long enough for a test to look at the
// state in between.
Response slow(Response r, int ms) {
  r.headDelayMs = ms;
  return r;
}

// A window with the screen opened on a navigator, plus shortcuts for reading it. Tests declare
// their TempStore before the Page, because locals are destroyed in reverse order and the screen
// was given a reference to that store.
struct Page {
  QWidget window;
  Navigator* nav;
  ApiClient api;
  // Turns null by itself once the screen is destroyed, which can happen before the Page ends
  // because the navigator can close it.
  QPointer<ReconciliationScreen> screen;

  // The token is set before the screen is created, since the first load is already under way when
  // this constructor returns. A test that wants a special first reply must therefore script it
  // before making its Page.
  Page(PosStore& store, const QString& origin) : api(origin) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    // An empty home page sits below the screen, so a navigator depth of 1 means that the screen
    // has been closed.
    nav->setHome(new QWidget);
    api.setToken(QStringLiteral("tok"));
    screen = new ReconciliationScreen(&api, store);
    nav->push(screen);
    window.resize(1280, 800);
    window.show();
  }
  ReconciliationState& state() { return screen->state(); }
  // No load and no decision runs.
  bool idle() {
    // Runs the event loop until neither is active and gives false after five seconds, so callers
    // wrap it in QVERIFY. It returns at once when nothing is running yet, so work that starts
    // later through the event loop needs a wait of its own.
    return QTest::qWaitFor([&] { return !state().busy(); }, 5000);
  }
  // Looks a widget up by object name and type, and gives null when either doesn't match. Most
  // callers use the result directly, so renaming an object in the screen crashes a test rather
  // than failing it neatly.
  template <typename T>
  T* find(const char* name) const {
    return screen->findChild<T*>(QString::fromLatin1(name));
  }
  // Empty when no message is visible, which lets tests wait for a message to appear. The
  // const_cast is there because the lookup takes a non-const widget while this method is const.
  QString snack() const {
    ZtkSnack* s = ZtkSnack::current(const_cast<QWidget*>(&window));
    return s && s->isVisible() ? s->text() : QString();
  }
  // Pending events run first so that a queued redraw of the list can take place. Hidden tiles are
  // left out. The pointers hold only until the list is next redrawn, so tests call this again
  // after a load instead of keeping them.
  QList<QWidget*> tiles() const {
    QCoreApplication::processEvents();
    QList<QWidget*> out;
    for (QWidget* w : screen->findChildren<QWidget*>("paymentTile"))
      if (w->isVisibleTo(screen)) out << w;
    return out;
  }
  // The dialog opened last, or null when none is open or the last one is of another type. Tests
  // use the null to see that a dialog has closed or didn't open.
  ZtkDialog* dialog() const {
    const auto open = nav->openDialogs();
    return open.isEmpty() ? nullptr : qobject_cast<ZtkDialog*>(open.last());
  }
};
}  // namespace

// One scripted server serves all the tests. Qt Test calls init() and cleanup() around each test
// function and each of its data rows, so rows don't inherit the recorded requests or the list
// reply of the row before.
class TestReconciliationScreen : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

  // The query strings of the list loads, oldest first. Only the exact list path counts, so a
  // decision posted to a path below it isn't mistaken for a load.
  QList<QByteArray> queries() const {
    QList<QByteArray> out;
    for (const auto& r : server_.requests())
      if (r.path() == kPath) out << r.query();
    return out;
  }

 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }
  // Sets the default that tests start from: no recorded requests, one pending payment in the list,
  // and the fixed clock. A test needing another first list replaces this reply before it makes a
  // Page.
  void init() {
    server_.clearRequests();
    server_.on("GET", kPath, list(Json::array({payment(1, "pending_verification")})));
    Clock::setSourceForTests([] { return kNow; });
  }
  // Runs after a failed test as well, since a failing QVERIFY merely returns from the test
  // function. That matters for the date range hook: customRangeFromThePicker installs a lambda
  // holding references to its own locals, which must not stay installed after it returns.
  void cleanup() {
    Clock::setSourceForTests({});
    setDateRangeAnswerForTests({});
  }

  // The reply is held back for 150 ms so that the loading state can be checked first: spinner
  // shown, refresh disabled, counters hidden. After idle() the same widgets are checked again in
  // their loaded state.
  void opensOnPendingPayments() {
    server_.on("GET", kPath,
               slow(list(Json::array({payment(1, "pending_verification"),
                                      payment(2, "pending_verification", "bank", 2500, nullptr)})),
                    150));
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.state().loading());
    QVERIFY(p.find<ZtkSpinner>("listSpinner")->isVisibleTo(p.screen));
    QVERIFY(!p.find<QWidget>("refresh")->isEnabled());
    QVERIFY(!p.find<MetricCard>("pendingCard")->isVisibleTo(p.screen));  // no counters yet
    QVERIFY(p.idle());
    // Opening sends exactly one request. An unset method and the "all" range add nothing to the
    // query, so neither appears here.
    QCOMPARE(queries(), QList<QByteArray>{"status=pending_verification&limit=500"});
    QCOMPARE(p.state().status(), QStringLiteral("pending_verification"));
    QCOMPARE(p.state().method(), QString());
    QCOMPARE(p.state().range(), QStringLiteral("all"));
    QVERIFY(p.find<ZtkChip>("status_pending_verification")->isChecked());
    QVERIFY(p.find<ZtkChip>("method_any")->isChecked());

    QVERIFY(!p.find<ZtkSpinner>("listSpinner")->isVisibleTo(p.screen));
    QVERIFY(p.find<QWidget>("refresh")->isEnabled());
    QCOMPARE(p.find<MetricCard>("pendingCard")->value(), QStringLiteral("2"));
    QCOMPARE(p.find<MetricCard>("confirmedCard")->value(), QStringLiteral("4"));
    QCOMPARE(p.find<MetricCard>("declinedCard")->value(), QStringLiteral("1"));
    // The sum is taken over the listed payments, 1500 + 2500 = 4000.
    QCOMPARE(p.find<SectionCard>("paymentsCard")->subtitleLabel()->text(),
             QStringLiteral("2 records · KES 4,000"));
    const QList<QWidget*> tiles = p.tiles();
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0]->findChild<QLabel*>("paymentTitle")->text(),
             QStringLiteral("M-Pesa · KES 1,500"));
    // Collects just the labels whose parent is named "meta", which leaves out the tile's title.
    // The second payment has no reference and, having an even id, no customer, so this checks both
    // substitute texts: a dash for the reference and "Not recorded" for the customer.
    QStringList facts;
    for (QLabel* l : tiles[1]->findChildren<QLabel*>())
      if (l->parentWidget()->objectName() == "meta") facts << l->text();
    QCOMPARE(facts, (QStringList{"Reference: —", "Customer: Not recorded", "Cashier: Brian",
                                 "Location: Westlands", "Date: " + kShownAt}));
    QVERIFY(tiles[1]->findChild<ZtkButton*>("confirm"));
    QVERIFY(p.find<QWidget>("exportButton")->isEnabled());
  }

  // The export button beside the search and date fields is as tall as
  // their boxes and level with them.
  void exportButtonStandsLevelWithTheFields_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
  }
  void exportButtonStandsLevelWithTheFields() {
    QFETCH(QSize, window);
    server_.on("GET", kPath, list(Json::array({payment(1, "pending_verification")})));
    TempStore t;
    Page p(t.store(), server_.origin());
    p.window.resize(window);
    QVERIFY(p.idle());
    // Lets the layouts settle after the resize, because the positions compared below are only
    // meaningful once they have been applied.
    QCoreApplication::processEvents();
    auto* field = p.find<QWidget>("search");
    auto* button = p.find<QWidget>("exportButton");
    // The search widget is taller than its visible box, which starts kLabelInset below the
    // widget's top. The button is therefore compared with a rectangle worked out for the box, with
    // both mapped to window coordinates because the two widgets may have different parents.
    const QRect box(field->mapTo(&p.window, QPoint(0, FieldFrame::kLabelInset)),
                    QSize(field->width(), FieldFrame::kBoxHeight));
    const QRect face(button->mapTo(&p.window, QPoint()), button->size());
    QCOMPARE(face.height(), box.height());
    QCOMPARE(face.top(), box.top());
  }

  // Presets count today as one of their days. Seven days ending on 10 March start six days
  // earlier, on 4 March; thirty days start 29 days earlier, on 9 February, as February 2025 has 28
  // days.
  void presetDates_data() {
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("label");
    QTest::newRow("any date") << "all"
                              << ""
                              << ""
                              << "Any date";
    QTest::newRow("today") << "today"
                           << "2025-03-10"
                           << "2025-03-10"
                           << "Today";
    QTest::newRow("7d") << "7d"
                        << "2025-03-04"
                        << "2025-03-10"
                        << "Last 7 days";
    QTest::newRow("30d") << "30d"
                         << "2025-02-09"
                         << "2025-03-10"
                         << "Last 30 days";
  }
  void presetDates() {
    QFETCH(QString, range);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, label);
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.clearRequests();
    auto* field = p.find<ZtkDropdownField>("dateField");
    // The index is set first and activated is then emitted by hand, standing in for a user's pick
    // from the list.
    field->setCurrentIndex(field->findData(range));
    emit field->activated(field->currentIndex());
    QVERIFY(p.idle());
    QCOMPARE(p.state().dates(), std::pair(from, to));
    QCOMPARE(p.state().rangeLabel(), label);
    // The two dates are sent together or not at all: "any date" leaves the query as it was on
    // opening, and "today" sends the same day as both from and to.
    QByteArray expected = "status=pending_verification&limit=500";
    if (!from.isEmpty()) expected += "&from=" + from.toLatin1() + "&to=" + to.toLatin1();
    QCOMPARE(queries(), QList<QByteArray>{expected});
  }

  void customRangeFromThePicker() {
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.clearRequests();
    // "custom" before a range is picked sends no dates, and the picker
    // offers 2024-01-01 to today.
    QCOMPARE(ReconciliationState::d(QDate(2025, 3, 4)), QStringLiteral("2025-03-04"));
    // The hook below replaces the real picker. It records the options it was called with in asked
    // and returns answer, where an empty answer means the user cancelled.
    std::optional<DateRangePickerOptions> asked;
    std::optional<DateRange> answer;
    setDateRangeAnswerForTests([&](const DateRangePickerOptions& o) {
      asked = o;
      return answer;
    });
    auto* field = p.find<ZtkDropdownField>("dateField");
    const int custom = field->findData(QStringLiteral("custom"));
    QCOMPARE(field->itemText(custom), QStringLiteral("Custom dates…"));
    field->setCurrentIndex(custom);
    emit field->activated(custom);
    // The picker is opened through the event loop rather than inside the signal, so the test has
    // to wait for the hook to be called.
    QTRY_VERIFY(asked);
    QCOMPARE(asked->first, QDate(2024, 1, 1));
    QCOMPARE(asked->last, QDate(2025, 3, 10));
    QVERIFY(!asked->initial);
    // Cancelled: nothing loads, and the field shows the preset in force.
    QTest::qWait(50);
    QCOMPARE(queries().size(), 0);
    QCOMPARE(p.state().range(), QStringLiteral("all"));
    // The field is looked up again here and before each later use, so the test doesn't rely on the
    // same widget surviving a change of filter. The index of the custom entry is reused and has to
    // stay the same.
    QCOMPARE(p.find<ZtkDropdownField>("dateField")->value().toString(), QStringLiteral("all"));

    answer = DateRange{QDate(2025, 3, 1), QDate(2025, 3, 7)};
    asked.reset();
    field = p.find<ZtkDropdownField>("dateField");
    field->setCurrentIndex(custom);
    emit field->activated(custom);
    QVERIFY(p.idle());
    // idle() may have returned before the picker even answered, as no load was running yet.
    // Waiting for the request itself is what proves that the range was loaded.
    QTRY_COMPARE(queries().size(), 1);
    QCOMPARE(queries()[0],
             QByteArray("status=pending_verification&limit=500&from=2025-03-01&to=2025-03-07"));
    QCOMPARE(p.state().rangeLabel(), QStringLiteral("2025-03-01 – 2025-03-07"));
    QTRY_COMPARE(p.find<ZtkDropdownField>("dateField")->currentText(),
                 QStringLiteral("2025-03-01 – 2025-03-07"));
    // Asked again, the picker starts on the range in force.
    asked.reset();
    // An empty answer cancels this third call, so only the options passed to the picker matter
    // here.
    answer.reset();
    field = p.find<ZtkDropdownField>("dateField");
    field->setCurrentIndex(custom);
    emit field->activated(custom);
    QTRY_VERIFY(asked);
    QCOMPARE(asked->initial, p.state().custom());
  }

  // Tapping the chip already chosen sends the same query again, so it works as a refresh. Filters
  // add up: the bank method chosen second is still in the query after the status changes. Waiting
  // for idle() between clicks gives each load time to end before the next starts.
  void chipsLoadAtOnceAlsoWhenChosenAgain() {
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.clearRequests();
    QTest::mouseClick(p.find<ZtkChip>("status_pending_verification"), Qt::LeftButton);
    QVERIFY(p.idle());
    QTest::mouseClick(p.find<ZtkChip>("method_bank"), Qt::LeftButton);
    QVERIFY(p.idle());
    QTest::mouseClick(p.find<ZtkChip>("status_all"), Qt::LeftButton);
    QVERIFY(p.idle());
    QCOMPARE(queries(), (QList<QByteArray>{"status=pending_verification&limit=500",
                                           "status=pending_verification&limit=500&method=bank",
                                           "status=all&limit=500&method=bank"}));
    QVERIFY(p.find<ZtkChip>("status_all")->isChecked());
    QVERIFY(!p.find<ZtkChip>("status_pending_verification")->isChecked());
    QVERIFY(p.find<ZtkChip>("method_bank")->isChecked());
  }

  // Three keys are typed 60 ms apart, and one request must follow the last of them. The trailing
  // space is typed as well but trimmed from the query, so "QB " is sent as q=QB.
  void typingLoadsOnceAfterThePause() {
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.clearRequests();
    QLineEdit* edit = p.find<ZtkTextField>("search")->lineEdit();
    edit->setFocus();
    QElapsedTimer sinceLast;
    for (const char* key : {"Q", "B", " "}) {
      // Restarted just before each key, so in the end it measures from the last one. Starting it
      // ahead of the key means the measured time can't come out shorter than the pause itself.
      sinceLast.start();
      QTest::keyClicks(edit, key);
      QTest::qWait(60);
    }
    QVERIFY(server_.waitForRequests(1, 2000));
    QVERIFY2(sinceLast.elapsed() >= ReconciliationState::kSearchPauseMs,
             qPrintable(QString::number(sinceLast.elapsed())));
    // Leaves time for a second request to show up, which would mean that an earlier key had
    // started a search of its own.
    QTest::qWait(500);
    QCOMPARE(queries(), QList<QByteArray>{"status=pending_verification&limit=500&q=QB"});
  }

  // Only the newest load's reply counts, an error included.
  void staleRepliesAreDropped_data() {
    QTest::addColumn<bool>("staleError");
    QTest::newRow("stale list") << false;
    QTest::newRow("stale error") << true;
  }
  // The refresh gets a reply held back for 300 ms, and a chip tapped meanwhile gets an immediate
  // one. Payment 8 from the newer load must stay after the older reply arrives, whether that
  // carries payment 7 or an error.
  void staleRepliesAreDropped() {
    QFETCH(bool, staleError);
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    const Response old = staleError ? Response::json(500, {{"error", "Old failure"}})
                                    : list(Json::array({payment(7, "pending_verification")}));
    server_.on("GET", kPath, slow(old, 300));
    QTest::mouseClick(p.find<QWidget>("refresh"), Qt::LeftButton);
    // The opening load and the refresh make two. The refresh must have reached the server before
    // the reply is scripted anew, or it could be answered with the new list and there would be no
    // stale reply to drop.
    QTRY_COMPARE(server_.requests().size(), 2);
    server_.on("GET", kPath, list(Json::array({payment(8, "confirmed")})));
    QTest::mouseClick(p.find<ZtkChip>("status_confirmed"), Qt::LeftButton);
    // value(0) gives a default item when the list is empty, so the comparison can be retried
    // without reading past the end.
    QTRY_COMPARE(p.state().items().value(0).id, 8);
    QVERIFY(!p.state().loading());
    QTest::qWait(450);  // the old reply has come and gone
    QCOMPARE(p.state().items()[0].id, 8);
    QVERIFY(!p.state().error());
    QVERIFY(!p.find<InlineAlert>("loadError")->isVisibleTo(p.screen));
  }

  // A reply that cannot be read, or a failure, ends the load: the error
  // shows, the last good list and counters stay, and refresh works again.
  void failedLoadsKeepTheLastList_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("items not a list") << 200 << QByteArray(R"({"items":"none"})")
                                      << "The server's answer could not be read. Refresh to try "
                                         "again.";
    QTest::newRow("payment id as text") << 200 << QByteArray(R"({"items":[{"id":"x"}]})")
                                        << "The server's answer could not be read. Refresh to "
                                           "try again.";
    // The items here are a valid empty list, yet the earlier payment has to stay on screen. A
    // reply with one unreadable part is refused as a whole instead of being applied halfway.
    QTest::newRow("summary a list") << 200 << QByteArray(R"({"items":[],"summary":[]})")
                                    << "The server's answer could not be read. Refresh to try "
                                       "again.";
    // When the server gives an error text of its own, that text is shown instead of a general
    // message.
    QTest::newRow("server error") << 503 << QByteArray(R"({"error":"Try later"})") << "Try later";
    // Status 0 isn't a reply: it tells the test to close the API client instead of scripting the
    // server.
    QTest::newRow("no connection")
        << 0 << QByteArray() << "Reconciliation needs a connection. Reconnect and try again.";
  }
  void failedLoadsKeepTheLastList() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    QCOMPARE(p.state().items().size(), 1);
    if (status == 0) {
      p.api.close();  // every later call fails as unreachable
    } else {
      server_.on("GET", kPath, Response::raw(status, "application/json", body));
    }
    QTest::mouseClick(p.find<QWidget>("refresh"), Qt::LeftButton);
    QVERIFY(p.idle());
    QCOMPARE(p.state().error(), std::optional<QString>(error));
    QVERIFY(p.find<InlineAlert>("loadError")->isVisibleTo(p.screen));
    QCOMPARE(p.find<InlineAlert>("loadError")->message(), error);
    QCOMPARE(p.state().items().size(), 1);
    QCOMPARE(p.tiles().size(), 1);
    // The failed replies carry no usable counters, so the 2 can only be left over from the first
    // load.
    QCOMPARE(p.find<MetricCard>("pendingCard")->value(), QStringLiteral("2"));
    QVERIFY(p.find<QWidget>("refresh")->isEnabled());
    // A failed refresh doesn't lock the payments kept from the earlier load; they can still be
    // decided.
    QVERIFY(p.tiles()[0]->findChild<ZtkButton*>("confirm")->isEnabled());
  }

  void subtitleCountsRecords_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("none") << 0 << "0 records · KES 0";
    QTest::newRow("one") << 1 << "1 record · KES 1,500";
    QTest::newRow("two") << 2 << "2 records · KES 3,000";
    // 500 is the limit sent with each load, so a list of that length may have been cut off and the
    // subtitle says so. The sum is 500 × 1500 = 750,000.
    QTest::newRow("500") << 500
                         << "500 records · KES 750,000 · showing the latest 500, narrow the "
                            "filters for more";
  }
  void subtitleCountsRecords() {
    QFETCH(int, n);
    QFETCH(QString, subtitle);
    Json items = Json::array();
    for (int i = 0; i < n; ++i) items.push_back(payment(i + 1, "confirmed"));
    server_.on("GET", kPath, list(items));
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    QCOMPARE(p.find<SectionCard>("paymentsCard")->subtitleLabel()->text(), subtitle);
    // An empty list has nothing to export, so the button follows the number of records, and the
    // empty state appears in just that one row.
    QCOMPARE(p.find<QWidget>("exportButton")->isEnabled(), n > 0);
    QCOMPARE(p.find<EmptyState>("emptyState")->isVisibleTo(p.screen), n == 0);
  }

  // Only pending payments have buttons; colours follow the status.
  void tilesFollowTheStatus() {
    server_.on("GET", kPath,
               list(Json::array({payment(1, "pending_verification"), payment(2, "confirmed"),
                                 payment(3, "declined"), payment(4, "voided")})));
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    const QList<QWidget*> tiles = p.tiles();
    QCOMPARE(tiles.size(), 4);
    const QList<QColor> colours = {ZtkColors::warning, ZtkColors::success, ZtkColors::danger,
                                   ZtkColors::danger};
    // Index 0 is the pending payment. The others must not contain the buttons at all, which is
    // stricter than having them disabled. Declined and voided share the danger colour and are told
    // apart by their label.
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(tiles[i]->findChild<StatusPill*>("paymentStatus")->color(), colours[i]);
      QCOMPARE(tiles[i]->findChild<ZtkButton*>("confirm") != nullptr, i == 0);
      QCOMPARE(tiles[i]->findChild<ZtkButton*>("decline") != nullptr, i == 0);
    }
    QCOMPARE(tiles[3]->findChild<StatusPill*>("paymentStatus")->label(), QStringLiteral("Voided"));
  }

  void confirmSendsTheReference_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    // The dialog opens with QB2 filled in and this row empties the field. The reference is then
    // still sent, as an empty string, rather than left out of the request.
    QTest::newRow("kept") << ""
                          << "";
    // Spaces around the typed reference are removed before it is sent.
    QTest::newRow("corrected") << "  QB2-FIXED "
                               << "QB2-FIXED";
  }
  void confirmSendsTheReference() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.on(
        "POST", "/api/v1/pos/payments/1/confirm",
        slow(Response::json(
                 200, {{"status", "confirmed"}, {"sale_no", "WL-1"}, {"sale_status", "completed"}}),
             100));
    // Drops the opening load from the record, so that index 0 below is the decision and index 1
    // the reload after it.
    server_.clearRequests();
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("confirm"), Qt::LeftButton);
    ZtkDialog* dialog = p.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("Confirm payment received"));
    auto* field = dialog->findChild<ZtkTextField*>("reference");
    QCOMPARE(field->text(), QStringLiteral("QB2"));  // the payment's own reference
    field->setText(typed);
    QTest::mouseClick(dialog->findChild<ZtkButton*>("accept"), Qt::LeftButton);
    // While it runs, nothing else can be decided or refreshed.
    QVERIFY(p.state().deciding());
    QVERIFY(!p.find<QWidget>("refresh")->isEnabled());
    QVERIFY(!p.tiles()[0]->findChild<ZtkButton*>("decline")->isEnabled());
    QTRY_COMPARE(p.snack(),
                 QStringLiteral("Payment marked Confirmed. Sale WL-1 is now Completed."));
    QVERIFY(p.idle());
    QCOMPARE(server_.requests().size(), 2);  // the decision, then the list again
    QCOMPARE(server_.requests()[0].json(), (Json{{"reference", sent.toStdString()}}));
    QCOMPARE(server_.requests()[1].path(), kPath);
  }

  void declineNeedsAReason() {
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.on("POST", "/api/v1/pos/payments/1/decline",
               Response::json(200, {{"status", "declined"}, {"sale_no", "WL-1"}}));
    server_.clearRequests();
    // Both an empty reason and one made only of spaces close the dialog without sending anything,
    // and the payment stays open to another try.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
      QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("decline"), Qt::LeftButton);
      ZtkDialog* dialog = p.dialog();
      QVERIFY(dialog);
      QCOMPARE(dialog->title(), QStringLiteral("Decline payment"));
      dialog->findChild<ZtkTextField*>("reason")->setText(blank);
      QTest::mouseClick(dialog->findChild<ZtkButton*>("accept"), Qt::LeftButton);
      QTRY_VERIFY(!p.dialog());
    }
    QTest::qWait(50);
    // The short wait before this gives a request sent through the event loop time to arrive and be
    // counted.
    QCOMPARE(server_.requests().size(), 0);  // nothing sent

    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("decline"), Qt::LeftButton);
    p.dialog()->findChild<ZtkTextField*>("reason")->setText(QStringLiteral(" Code not found "));
    QTest::mouseClick(p.dialog()->findChild<ZtkButton*>("accept"), Qt::LeftButton);
    QTRY_COMPARE(p.snack(), QStringLiteral("Payment marked Declined. Sale WL-1 is now ."));
    QVERIFY(p.idle());
    // The reason is trimmed before sending. The blank attempts sent nothing, so the decision is
    // the first request recorded.
    QCOMPARE(server_.requests()[0].json(), (Json{{"reason", "Code not found"}}));
  }

  // A 409 is a definite answer: its text is shown, the list isn't loaded again and the payment can
  // be tried once more. Compare aDecisionWithoutAnswerReloadsTheList, where the outcome is unknown
  // and a reload follows.
  void failedDecisionKeepsThePayment() {
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    server_.on("POST", "/api/v1/pos/payments/1/confirm",
               Response::json(409, {{"error", "This payment is already confirmed."}}));
    server_.clearRequests();
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("confirm"), Qt::LeftButton);
    QTest::mouseClick(p.dialog()->findChild<ZtkButton*>("accept"), Qt::LeftButton);
    QTRY_COMPARE(p.snack(), QStringLiteral("This payment is already confirmed."));
    QVERIFY(!p.state().busy());
    QCOMPARE(server_.requests().size(), 1);  // not loaded again
    QVERIFY(p.tiles()[0]->findChild<ZtkButton*>("confirm")->isEnabled());

    // Cancel sends nothing.
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("confirm"), Qt::LeftButton);
    QTest::mouseClick(p.dialog()->findChild<ZtkButton*>("cancel"), Qt::LeftButton);
    QTRY_VERIFY(!p.dialog());
    QTest::qWait(50);
    QCOMPARE(server_.requests().size(), 1);
  }

  // A decision counts as running until the list loaded after it has ended:
  // a load that ends first (a chip tapped meanwhile) does not offer the
  // payment again, and a decision that ends first does not end a load's
  // busy state. Either way the payment is decided once.
  void aPaymentIsDecidedOnce_data() {
    QTest::addColumn<int>("decisionMs");
    QTest::addColumn<int>("decisionStatus");
    QTest::addColumn<int>("loadMs");
    QTest::addColumn<bool>("decisionEndsFirst");
    // The delays set the order of events. Here the load answers at once while the decision takes
    // 400 ms; in the other two rows the decision ends after 100 ms while the load runs for 600 ms.
    QTest::newRow("a load ends while it runs") << 400 << 200 << 0 << false;
    QTest::newRow("it succeeds while a load runs") << 100 << 200 << 600 << true;
    QTest::newRow("it fails while a load runs") << 100 << 409 << 600 << true;
  }
  void aPaymentIsDecidedOnce() {
    QFETCH(int, decisionMs);
    QFETCH(int, decisionStatus);
    QFETCH(int, loadMs);
    QFETCH(bool, decisionEndsFirst);
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    const QByteArray confirmPath = "/api/v1/pos/payments/1/confirm";
    const Json answer = decisionStatus == 200
                            ? Json{{"status", "confirmed"}, {"sale_no", "WL-1"}}
                            : Json{{"error", "This payment is already confirmed."}};
    server_.on("POST", confirmPath, slow(Response::json(decisionStatus, answer), decisionMs));
    // Scripted after the page has opened, so the delay applies to the load started by the chip and
    // not to the opening one.
    server_.on("GET", kPath, slow(list(Json::array({payment(1, "pending_verification")})), loadMs));
    server_.clearRequests();
    auto posts = [&] {
      int n = 0;
      for (const auto& r : server_.requests()) n += r.path() == confirmPath;
      return n;
    };
    // True when the user could act: refresh is enabled, or the first payment's confirm button is.
    // It has to be false for as long as either the decision or a load is running.
    auto offered = [&] {
      QList<QWidget*> tiles = p.tiles();
      return p.find<QWidget>("refresh")->isEnabled() ||
             (!tiles.isEmpty() && tiles[0]->findChild<ZtkButton*>("confirm")->isEnabled());
    };

    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("confirm"), Qt::LeftButton);
    QTest::mouseClick(p.dialog()->findChild<ZtkButton*>("accept"), Qt::LeftButton);
    QVERIFY(p.state().deciding());
    // The status chip, also when already chosen, loads while it runs.
    QTest::mouseClick(p.find<ZtkChip>("status_pending_verification"), Qt::LeftButton);
    QVERIFY(p.state().loading());
    // Both the decision and the chip's load must have reached the server before the list reply is
    // replaced below; otherwise the load could get the 200 ms delay instead of its own.
    QVERIFY(server_.waitForRequests(2));
    // Whatever is loaded after the decision answers quickly enough.
    server_.on("GET", kPath, slow(list(Json::array({payment(1, "pending_verification")})), 200));

    if (decisionEndsFirst) {
      QTRY_VERIFY(!p.snack().isEmpty());  // the decision's own message
      // After a success the list is loading again, and after a failure the chip's load is still
      // running. In both cases the end of the decision must leave the loading state alone.
      QVERIFY(p.state().loading());
    } else {
      QTRY_VERIFY(!p.state().loading());
      QVERIFY(p.state().deciding());
    }
    QVERIFY(p.state().busy());
    QVERIFY(!offered());
    // Nothing decides the payment a second time meanwhile.
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("confirm"), Qt::LeftButton);
    QVERIFY(!p.dialog());
    // A dialog accepted now would not send either while the first runs.
    if (decisionStatus == 200) {
      // Only the successful rows get here. In the failing row the decision is already over, so
      // another confirm would be a legitimate new request.
      QVERIFY(p.state().deciding());
      // Calls the state directly, past the disabled buttons, to show that the state itself ignores
      // a decision while one is running.
      p.state().confirm(p.state().items()[0], QString());
      p.state().decline(p.state().items()[0], QStringLiteral("Twice"));
    }

    QVERIFY(p.idle());
    // In the second row the decision ends at about 100 ms and its reload about 200 ms later, so
    // the page is idle near 300 ms while the chip's older reply is due at 600 ms. Waiting a
    // further 700 ms checks that this late reply changes nothing.
    QTest::qWait(loadMs + 100);  // every reply has landed
    QVERIFY(!p.state().busy());
    // The scripted list still shows the payment as pending, so once everything has ended it may be
    // offered again.
    QVERIFY(offered());
    QCOMPARE(posts(), 1);
    QCOMPARE(p.state().items().size(), 1);
    QVERIFY(!p.state().error());
  }

  // A lost reply or a gateway's error says nothing of whether the server
  // decided: the list is loaded again and shows the payment as it now is.
  void aDecisionWithoutAnswerReloadsTheList_data() {
    QTest::addColumn<int>("status");
    // Status 0 stands for a reply lost on the way; the other rows are gateway errors that carry a
    // message.
    QTest::newRow("reply lost") << 0;
    QTest::newRow("502") << 502;
    QTest::newRow("503") << 503;
    QTest::newRow("504") << 504;
  }
  void aDecisionWithoutAnswerReloadsTheList() {
    QFETCH(int, status);
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    const QString gateway = QStringLiteral("Gateway %1").arg(status);
    server_.on("POST", "/api/v1/pos/payments/1/confirm",
               slow(status == 0 ? Response::lost()
                                : Response::json(status, {{"error", gateway.toStdString()}}),
                    100));
    // The server did confirm it.
    server_.on("GET", kPath, list(Json::array({payment(1, "confirmed")}), 1));
    server_.clearRequests();
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>("confirm"), Qt::LeftButton);
    QTest::mouseClick(p.dialog()->findChild<ZtkButton*>("accept"), Qt::LeftButton);
    QTRY_COMPARE(p.snack(), status == 0 ? ApiException::unreachable().message : gateway);
    QVERIFY(p.idle());
    // One decision and one reload: the decision isn't sent again by itself, as it may already have
    // taken effect.
    QCOMPARE(server_.requests().size(), 2);
    QCOMPARE(server_.requests()[1].path(), kPath);
    const QList<QWidget*> tiles = p.tiles();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->findChild<StatusPill*>("paymentStatus")->label(),
             QStringLiteral("Confirmed"));
    QVERIFY(!tiles[0]->findChild<ZtkButton*>("confirm"));
    QCOMPARE(p.find<MetricCard>("pendingCard")->value(), QStringLiteral("1"));
  }

  void exportFollowsTheFilters() {
    server_.on("GET", kPath,
               list(Json::array({payment(1, "pending_verification"),
                                 payment(2, "confirmed", "bank", 4200, nullptr)})));
    TempStore t;
    Page p(t.store(), server_.origin());
    QVERIFY(p.idle());
    ExportTable table = p.state().exportTable();
    QCOMPARE(table.title, QStringLiteral("Payment reconciliation"));
    QCOMPARE(table.slug, QStringLiteral("payments"));
    QVERIFY(table.totals);
    // Status and date are listed even at their defaults. With no method chosen and no search there
    // is no entry for them, so the list grows from two entries here to four further down.
    QCOMPARE(table.filters, (QStringList{"Pending", "Any date"}));
    QStringList labels;
    for (const ExportColumn& c : table.columns) labels << c.label;
    QCOMPARE(labels, (QStringList{"Date", "Sale", "Method", "Reference", "Amount (KES)", "Status",
                                  "Sale total (KES)", "Customer", "Phone", "Cashier"}));
    QCOMPARE(table.columns[4].money, true);
    QCOMPARE(table.columns[6].money, true);
    QCOMPARE(table.rows.size(), 2);
    // Amounts are exported as plain integers, 4200 and 4200 + 500 = 4700, not as formatted text.
    // Missing values are empty strings, unlike the dash and "Not recorded" shown on the tiles.
    QCOMPARE(table.rows[1],
             (QList<ExportValue>{kShownAt, QStringLiteral("WL-2"), QStringLiteral("Bank"),
                                 QString(), qint64(4200), QStringLiteral("Confirmed"), qint64(4700),
                                 QString(), QString(), QStringLiteral("Brian")}));

    // The filters are changed one after another without waiting. Each change may start a load
    // while an earlier one runs, which is allowed because only the newest reply counts.
    QTest::mouseClick(p.find<ZtkChip>("status_all"), Qt::LeftButton);
    QTest::mouseClick(p.find<ZtkChip>("method_mpesa_manual"), Qt::LeftButton);
    auto* field = p.find<ZtkDropdownField>("dateField");
    field->setCurrentIndex(field->findData(QStringLiteral("7d")));
    emit field->activated(field->currentIndex());
    p.find<ZtkTextField>("search")->setText(QStringLiteral("  Achieng "));
    QVERIFY(p.idle());
    QCOMPARE(p.state().exportTable().filters,
             (QStringList{"All statuses", "M-Pesa only", "Last 7 days", "Search: \"Achieng\""}));
    QTest::mouseClick(p.find<ZtkChip>("method_bank"), Qt::LeftButton);
    // Checked before the reply can be awaited: the filter texts follow the current choice, not the
    // list loaded last. The method's entry sits between status and date.
    QCOMPARE(p.state().exportTable().filters[1], QStringLiteral("Bank only"));
    QVERIFY(p.idle());
  }

  // A decision ends with the list drawn afresh, the tile whose button had
  // the keyboard focus gone with it; Esc still closes the page afterwards.
  void escClosesThePageAfterADecision_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("status");
    QTest::newRow("confirm") << "confirm"
                             << ""
                             << "confirmed";
    QTest::newRow("decline") << "decline"
                             << "Code not found"
                             << "declined";
  }
  void escClosesThePageAfterADecision() {
    QFETCH(QString, button);
    QFETCH(QString, reason);
    QFETCH(QString, status);
    TempStore t;
    Page p(t.store(), server_.origin());
    // Key presses are only delivered by real focus when the window is active, and the Esc at the
    // end depends on that.
    QVERIFY(QTest::qWaitForWindowActive(&p.window));
    QVERIFY(p.idle());
    const QByteArray path = "/api/v1/pos/payments/1/" + button.toLatin1();
    server_.on("POST", path,
               Response::json(200, {{"status", status.toStdString()}, {"sale_no", "WL-1"}}));
    // The reload shows the payment as decided, so its redrawn tile has no buttons and the one that
    // was clicked is gone.
    server_.on("GET", kPath, list(Json::array({payment(1, status.toLatin1().constData())}), 0));
    QTest::mouseClick(p.tiles()[0]->findChild<ZtkButton*>(button), Qt::LeftButton);
    QVERIFY(p.dialog());
    QTest::qWait(0);  // the window settles, as before a person types
    if (!reason.isEmpty()) {
      // The reason is entered by clicking and typing instead of setText(), so that the keyboard
      // focus really moves into the dialog before it closes.
      QLineEdit* edit = p.dialog()->findChild<ZtkTextField*>("reason")->lineEdit();
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClicks(edit, reason);
    }
    QTest::mouseClick(p.dialog()->findChild<ZtkButton*>("accept"), Qt::LeftButton);
    QTRY_VERIFY(p.snack().startsWith(QStringLiteral("Payment marked")));
    QVERIFY(p.idle());
    // Fetches the tiles afresh on each try, and so waits until the redraw has removed the clicked
    // button before Esc is pressed.
    QTRY_VERIFY(!p.tiles().isEmpty() && !p.tiles()[0]->findChild<ZtkButton*>(button));
    // Sent to the native window rather than to a chosen widget, so Qt routes the key by the actual
    // focus. Naming a widget as the target would hide a focus lost in the redraw.
    QTest::keyClick(p.window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(p.nav->depth(), 1);
  }

  // Closing cancels the search pause; later replies change nothing.
  void closingStopsEverything() {
    TempStore t;
    // Scripted before the page is made, so that the opening load is still waiting for its reply
    // when the screen closes.
    server_.on("GET", kPath, slow(list(Json::array({payment(5, "confirmed")})), 150));
    Page p(t.store(), server_.origin());
    // Starts the search pause, which gives closing two things to deal with: a running load and a
    // search that hasn't been sent yet.
    p.find<ZtkTextField>("search")->setText("QB");
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    // Taken while the screen is still open, because p.state() goes through the screen pointer and
    // that may be null later. Being a QPointer, it clears itself if the state is destroyed.
    QPointer<ReconciliationState> state = &p.state();
    QVERIFY(state->searchTimer()->isActive());
    QTest::keyClick(p.screen->scaffold(), Qt::Key_Escape);
    QCOMPARE(p.nav->depth(), 1);
    QVERIFY(state->closed());
    QVERIFY(!state->searchTimer()->isActive());
    int changes = 0;
    // Connected after closing, so changes made by the closing itself aren't counted, only those
    // from replies or timers that come later.
    connect(state, &ReconciliationState::changed, [&] { ++changes; });
    // Long enough for the delayed opening reply, due after 150 ms, to arrive at the closed page.
    QTest::qWait(600);
    QCOMPARE(changes, 0);
    for (const QByteArray& q : queries()) QVERIFY(!q.contains("q=QB"));  // no search ran
  }
};

// Supplies main() with a QApplication and runs the slots above. The .moc file has to be included
// below it because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestReconciliationScreen)
#include "tst_reconciliation_screen.moc"
