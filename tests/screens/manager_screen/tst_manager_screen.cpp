// The manager console's page driven with clicks and keys: the tab selector
// and header, the overview's approvals card and attention rows, the stock
// tab's chips and export, the approvals tab offline, the decision dialog,
// and the overview's layout at its two thresholds.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "export/export_files.h"
#include "export/table_export/export_button.h"
#include "manager_fixtures.h"
#include "screens/manager_screen/approval_row.h"
#include "screens/manager_screen/approvals_tab.h"
#include "screens/manager_screen/console_widgets.h"
#include "screens/manager_screen/decision_dialog.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/manager_screen.h"
#include "screens/manager_screen/overview_tab.h"
#include "screens/manager_screen/stock_tab.h"
#include "screens/manager_screen/stock_table_model.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/empty_state.h"
#include "ui/field_frame.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/section_card.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/clock.h"

using namespace managerfix;
using Response = FakeBackOffice::Response;

namespace {
// The path and query under which the waiting requests are scripted. It has to match what the
// console asks for, and decisionDialog uses it again to change the list after a decision.
const QByteArray kPending = "/api/v1/pos/approvals?status=pending&limit=50";

// Quantities 0, 5, -1 and 40 give two lines out of stock and one running low, the counts on the
// chips. The last two entries have no shade_id, as products without shades are sent.
Json stockJson() {
  return {{"items", Json::array({{{"product_id", 1}, {"shade_id", 11}, {"qty", 0}},
                                 {{"product_id", 1}, {"shade_id", 12}, {"qty", 5}},
                                 {{"product_id", 2}, {"qty", -1}},
                                 {{"product_id", 3}, {"qty", 40}}})}};
}

// The console as the register pushes it, on a scripted back office.
struct Page {
  // The order of these members matters. The client takes the server's address, so the server comes
  // first. Members are destroyed in reverse, so the window goes before the client, the store and
  // the server that its screen uses.
  FakeBackOffice server;
  TempStore store;
  ApiClient api{server.origin()};
  QWidget window;
  Navigator* nav;
  // Becomes null by itself if the navigator deletes the screen, where a plain pointer would
  // dangle.
  QPointer<ManagerScreen> screen;

  explicit Page(int pending = 2, const QStringList& permissions = {"*"}, bool offline = false,
                QSize size = {1280, 800}) {
    // The replies have to be scripted before the screen is built, because the opening load is
    // already running when the constructor returns.
    server.on("GET", "/api/v1/pos/reports",
              Response::json(200, {{"sales_today", {{"value", 5000}, {"count", 1}}}}));
    server.on("GET", "/api/v1/pos/stock", Response::json(200, stockJson()));
    server.on("GET", kPending, Response::json(200, requestsJson(pending)));
    (void)store->setOffline(offline);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    nav->setHome(new QWidget);
    auto b = std::make_shared<const BootData>(boot(permissions));
    // Any one of the three permissions is enough to decide requests. The result is handed to the
    // screen, which leaves out its approvals part when it is false.
    const bool approve = b->can("void") || b->can("return") || b->can("refund");
    screen = new ManagerScreen(&api, store.store(), b, b->can("reconcile"), approve,
                               std::make_unique<ManualTicker>());
    nav->push(screen);
    window.resize(size);
    window.show();
  }
  ManagerConsole& console() const { return screen->console(); }
  // Waits until no load runs and one has finished. The time stamp stays set after the first load,
  // so a later call depends on _loading alone; that works only because a click on Refresh sets it
  // at once, which headerFollowsTheLoad checks.
  bool loaded() {
    return QTest::qWaitFor([&] { return !console()._loading && console()._updatedAt; }, 5000);
  }
  template <typename T>
  T* find(const char* name) const {
    return screen->findChild<T*>(QString::fromLatin1(name));
  }
  ZtkSegmented* tabs() const { return find<ZtkSegmented>("managerTabs"); }
  // Counts rows that are not hidden within the card. Visibility relative to the card is used so
  // that the answer does not depend on which tab is in front.
  QList<ApprovalRow*> cardRows() const {
    SectionCard* card = screen->overview()->approvalsCard();
    QList<ApprovalRow*> rows;
    for (ApprovalRow* r : card->findChildren<ApprovalRow*>())
      if (r->isVisibleTo(card)) rows << r;
    return rows;
  }
  // Null when no dialog exists. A closed dialog may still be found for a while, so tests that wait
  // for closing also accept one that is no longer visible.
  DecisionDialog* dialog() const { return window.findChild<DecisionDialog*>(); }
};

}  // namespace

class TestManagerScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    // Fixes the time at 10:24 on 5 March 2026. The text "Updated 10:24" and the end of the
    // export's file name, -2026-03-05-1024, both rest on it.
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  }
  // Qt Test calls this after each test function, also when a check has failed and returned early.
  // The reset belongs here because the scripted save dialog is a local variable of its test, and
  // its pointer must not outlive it.
  void cleanup() {
    Clock::setSourceForTests({});
    SaveDialog::setForTests(nullptr);
  }

  void headerFollowsTheLoad() {
    Page p;
    ZtkButton* refresh = p.find<ZtkButton>("managerRefresh");
    QCOMPARE(refresh->toolTip(), QStringLiteral("Refresh"));
    // Read before the event loop has run, so the replies cannot have been handled yet. A wait
    // placed above this line would break the check.
    QVERIFY(!refresh->isEnabled());  // the opening load runs
    QVERIFY(refresh->busy());
    QVERIFY(p.loaded());
    QVERIFY(refresh->isEnabled());
    QLabel* updated = p.find<QLabel>("updatedAt");
    QVERIFY(updated->isVisibleTo(p.screen));
    QCOMPARE(updated->text(), QStringLiteral("Updated 10:24"));
    QCOMPARE(p.tabs()->count(), 3);
    QTRY_COMPARE(p.tabs()->selectedIndex(), 0);
    p.server.clearRequests();
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(p.console()._loading);
    QVERIFY(p.loaded());
    // One request each for the report, the stock and the waiting approvals. The count starts from
    // zero because the opening load's requests were cleared above.
    QCOMPARE(p.server.requests().size(), 3);
    // Switching tabs loads nothing.
    QTest::mouseClick(p.tabs(), Qt::LeftButton, {}, p.tabs()->segmentRect(1).center());
    QCOMPARE(p.screen->tab(), 1);
    // A request sent by mistake needs a moment to reach the server; without the pause the count
    // could pass too early.
    QTest::qWait(50);
    QCOMPARE(p.server.requests().size(), 3);
  }

  // Five waiting is the first number that does not fit on the card: four rows and the button for
  // the rest. Exactly four needs no button, and none drops the number from the segment's text.
  void approvalsCardShowsFourAtMost_data() {
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("viewAll");
    QTest::addColumn<QString>("segment");
    QTest::newRow("five") << 5 << 4 << true << "Approvals \u00B7 5";
    QTest::newRow("four") << 4 << 4 << false << "Approvals \u00B7 4";
    QTest::newRow("none") << 0 << 0 << false << "Approvals";
  }
  void approvalsCardShowsFourAtMost() {
    QFETCH(int, pending);
    QFETCH(int, rows);
    QFETCH(bool, viewAll);
    QFETCH(QString, segment);
    Page p(pending);
    QVERIFY(p.loaded());
    SectionCard* card = p.screen->overview()->approvalsCard();
    QTRY_COMPARE(p.cardRows().size(), rows);
    if (rows) QCOMPARE(p.cardRows()[0]->request().id, 1);
    QCOMPARE(card->subtitleLabel()->text(),
             pending ? QString::number(pending) + " waiting for a manager"
                     : QStringLiteral("Requests from other tills appear here"));
    // The label and the button must not exist when they do not apply, so these checks ask whether
    // they are found and not whether they are visible.
    QCOMPARE(card->findChild<QLabel*>("nothingWaiting") != nullptr, pending == 0);
    auto* button = card->findChild<ZtkButton*>("viewAllApprovals");
    QCOMPARE(button != nullptr, viewAll);
    // The tab selector's third segment and the "Waiting" chip count them.
    QCOMPARE(p.screen->tabLabel(2), segment);
    QCOMPARE(p.find<ZtkChip>("statusChip_pending")->text(),
             pending ? "Waiting \u00B7 " + QString::number(pending) : QStringLiteral("Waiting"));
    // The button changes the page and also has to move the selector, so both are compared.
    if (viewAll) {
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(p.screen->tab(), 2);
      QCOMPARE(p.tabs()->selectedIndex(), 2);
    }
  }

  void withoutApprovingThereIsNoApprovalsPart() {
    // Neither permission allows a void, return or refund, so the approvals part is not built. The
    // load must still finish without the approvals request.
    Page p(3, {"reports", "reconcile"});
    QVERIFY(p.loaded());
    QCOMPARE(p.tabs()->count(), 2);
    // Both accessors return null for a user who cannot approve, so callers have to check them
    // before use.
    QVERIFY(!p.screen->overview()->approvalsCard());
    QVERIFY(!p.screen->approvalsTab());
    for (const auto& r : p.server.requests()) QVERIFY(!r.target.contains("approvals"));
    p.screen->_setTab(2);  // nothing there: the overview stays
    QCOMPARE(p.screen->tab(), 0);
  }

  void attentionRowsOpenTheStockTabFiltered() {
    Page p;
    QVERIFY(p.loaded());
    auto* out = p.find<TapRow>("attentionOut");
    // The row can be tapped only once the stock has arrived and its count is above zero, so the
    // click has to wait for that.
    QTRY_VERIFY(out && out->tappable());
    QTest::mouseClick(p.find<TapRow>("attentionOut"), Qt::LeftButton);
    QCOMPARE(p.screen->tab(), 1);
    StockTab* tab = p.screen->stockTab();
    QVERIFY(p.find<ZtkChip>("stockChip_out")->isChecked());
    QVERIFY(!p.find<ZtkChip>("stockChip_all")->isChecked());
    // The lines with 0 and -1 units.
    QCOMPARE(tab->shownRows().size(), 2);
    QCOMPARE(p.find<ZtkChip>("stockChip_all")->text(), QStringLiteral("All \u00B7 4"));
    QCOMPARE(p.find<ZtkChip>("stockChip_low")->text(), QStringLiteral("Running low \u00B7 1"));
    QCOMPARE(p.find<ZtkChip>("stockChip_out")->text(), QStringLiteral("Out of stock \u00B7 2"));
    // The -1 is not subtracted: lines that are out add no units and no value, so the summary reads
    // 0 and not less.
    QCOMPARE(p.find<QLabel>("stockSummary")->text(),
             QStringLiteral("2 lines \u00B7 0 units \u00B7 KES 0 at selling price"));

    // The search filters as it is typed; the "All" chip still counts all.
    QTest::mouseClick(p.find<ZtkChip>("stockChip_all"), Qt::LeftButton);
    QVERIFY(p.find<ZtkChip>("stockChip_all")->isChecked());
    // Typed key by key, so the field's own editing signals drive the filter with no Enter or
    // button in between.
    QTest::keyClicks(tab->searchField()->lineEdit(), "nude");
    QCOMPARE(tab->shownRows().size(), 1);
    QCOMPARE(tab->model()->rowCount(), 1);
    QCOMPARE(p.find<ZtkChip>("stockChip_all")->text(), QStringLiteral("All \u00B7 4"));
    // The keys are added to what is already there, so the search is now "nudezzz", which matches
    // nothing.
    QTest::keyClicks(tab->searchField()->lineEdit(), "zzz");
    QVERIFY(tab->shownRows().isEmpty());
    QVERIFY(p.find<EmptyState>("stockEmpty")->isVisible());
  }

  void exportsWhatIsShownEvenWhenNothingMatches() {
    Page p;
    QVERIFY(p.loaded());
    p.screen->_setTab(1);
    StockTab* tab = p.screen->stockTab();
    // The text matches no line. The stock export stays enabled all the same, unlike the approvals
    // export further down.
    tab->searchField()->setText("nothing like this");
    QVERIFY(tab->exportButton()->isEnabled());
    QTemporaryDir out;
    ScriptedSaveDialog dialog;
    // The scripted dialog answers with this path instead of asking the user, and records what it
    // was asked for.
    dialog.answer = out.filePath("stock.xlsx");
    SaveDialog::setForTests(&dialog);
    QList<QAction*> formats = tab->exportButton()->menu()->actions();
    formats[0]->trigger();
    // The export finishes after the click has returned, so the file may be looked for only once
    // the button is no longer busy.
    QTRY_VERIFY(!tab->exportButton()->busy());
    QCOMPARE(dialog.asked.size(), 1);
    QVERIFY(dialog.asked[0].suggestedName.startsWith("branch-stock-"));
    QVERIFY(dialog.asked[0].suggestedName.endsWith("-2026-03-05-1024.xlsx"));
    QVERIFY(QFile::exists(out.filePath("stock.xlsx")));
    QVERIFY(p.console()._stockExport().rows.isEmpty());

    // The approvals export is offered only while requests are shown.
    p.screen->_setTab(2);
    ApprovalsTab* approvals = p.screen->approvalsTab();
    QVERIFY(approvals->exportButton()->isEnabled());
    QCOMPARE(p.find<QLabel>("approvalsCount")->text(), QStringLiteral("2 requests"));
    // One of the two scripted requests is a void. The type and the search then narrow together,
    // down to none.
    QTest::mouseClick(p.find<ZtkChip>("typeChip_void"), Qt::LeftButton);
    QCOMPARE(p.find<QLabel>("approvalsCount")->text(), QStringLiteral("1 request"));
    QVERIFY(approvals->exportButton()->isEnabled());
    approvals->searchField()->setText("no such cashier");
    QCOMPARE(p.find<QLabel>("approvalsCount")->text(), QStringLiteral("0 requests"));
    QVERIFY(!approvals->exportButton()->isEnabled());
    // Under "pending" a type and search that match nothing still read as
    // nothing waiting.
    QVERIFY(p.find<QWidget>("approvalsEmptyPending")->isVisible());
  }

  // The export button beside a search field is as tall as the field's box
  // and level with it.
  void exportButtonsStandLevelWithTheirFields_data() {
    // Tab 1 is the stock and tab 2 the approvals. Both are tried at two window sizes, as the level
    // can be lost by a layout that stretches.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QSize>("window");
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
      QTest::addRow("branch stock, %dx%d", size.width(), size.height()) << 1 << size;
      QTest::addRow("approvals, %dx%d", size.width(), size.height()) << 2 << size;
    }
  }
  void exportButtonsStandLevelWithTheirFields() {
    QFETCH(int, tab);
    QFETCH(QSize, window);
    Page p(2, {"*"}, false, window);
    QVERIFY(p.loaded());
    QTest::mouseClick(p.tabs(), Qt::LeftButton, {}, p.tabs()->segmentRect(tab).center());
    // The cast gives both branches the common type QWidget, so the same geometry checks serve
    // either tab.
    QWidget* field = tab == 1 ? static_cast<QWidget*>(p.screen->stockTab()->searchField())
                              : p.screen->approvalsTab()->searchField();
    QWidget* button = tab == 1 ? static_cast<QWidget*>(p.screen->stockTab()->exportButton())
                               : p.screen->approvalsTab()->exportButton();
    QTRY_VERIFY(button->isVisible());
    // Handles layout events still waiting after the tab change, so the positions read below are
    // final.
    QCoreApplication::processEvents();
    // The field is taller than its box, as its label stands above. The box therefore starts
    // kLabelInset below the field's top and is kBoxHeight high. Both rectangles are mapped to the
    // window because field and button may have different parents.
    const QRect box(field->mapTo(&p.window, QPoint(0, FieldFrame::kLabelInset)),
                    QSize(field->width(), FieldFrame::kBoxHeight));
    const QRect face(button->mapTo(&p.window, QPoint()), button->size());
    QCOMPARE(face.height(), box.height());
    QCOMPARE(face.top(), box.top());
  }

  void offlineShowsTheBannerAndNoApprovalsTab() {
    // The third argument sets the store offline before the screen is built, so the page opens in
    // that state.
    Page p(2, {"*"}, true);
    QVERIFY(p.loaded());  // opening and Refresh still load
    QVERIFY(p.find<InlineAlert>("offlineBanner")->isVisible());
    QCOMPARE(p.find<InlineAlert>("offlineBanner")->message(),
             QStringLiteral("Offline \u2014 showing the last saved figures. Approvals and "
                            "reconciling need a connection."));
    QTRY_COMPARE(p.cardRows().size(), 2);  // the card still lists them
    // The approvals tab still opens when offline, but shows a message that it needs a connection.
    p.screen->_setTab(2);
    QVERIFY(p.find<EmptyState>("approvalsOffline")->isVisible());
    QCOMPARE(p.find<EmptyState>("approvalsOffline")->titleLabel()->text(),
             QStringLiteral("Approvals need a connection"));
    p.screen->_setTab(1);
    QVERIFY(p.find<InlineAlert>("offlineBanner")->isVisible());
  }

  void decisionDialog() {
    Page p;
    QVERIFY(p.loaded());
    QTRY_COMPARE(p.cardRows().size(), 2);
    QTest::mouseClick(p.cardRows()[0]->findChild<QAbstractButton*>("decideButton"), Qt::LeftButton);
    DecisionDialog* d = p.dialog();
    QVERIFY(d);
    QCOMPARE(d->title(), QStringLiteral("Void \u00B7 S-1"));
    // The focus arrives with the window's events after the click, so it is waited for.
    QTRY_VERIFY(d->pinField()->lineEdit()->hasFocus());
    QCOMPARE(d->pinField()->lineEdit()->echoMode(), QLineEdit::Password);
    QStringList payload;
    for (QLabel* l : d->findChildren<QLabel*>("payloadLine")) payload << l->text();
    QCOMPARE(payload, QStringList{"Reason: Damaged"});

    // An empty PIN keeps the main button off; blanks are a PIN.
    QVERIFY(!d->mainButton()->isEnabled());
    QCOMPARE(d->mainButton()->text(), QStringLiteral("Approve request"));
    // Three blanks count as a PIN: the dialog does not trim them, and the request body below must
    // carry them unchanged. The note is treated differently and is sent trimmed.
    QTest::keyClicks(d->pinField()->lineEdit(), "   ");
    QVERIFY(d->mainButton()->isEnabled());
    d->setDecision("decline");
    QCOMPARE(d->mainButton()->text(), QStringLiteral("Decline request"));
    QVERIFY(d->mainButton()->destructive());
    d->noteField()->setText("  Bring the receipt  ");

    // A failed decision keeps the dialog, its choice, PIN and note.
    Response refused = Response::json(403, {{"error", "Wrong PIN."}});
    // Holds the reply back long enough for the busy state to be seen. An immediate answer could
    // end it before the checks run.
    refused.headDelayMs = 150;
    p.server.on("POST", "/api/v1/pos/approvals/1/decide", refused);
    p.server.clearRequests();
    QTest::mouseClick(d->mainButton(), Qt::LeftButton);
    QVERIFY(d->busy());
    QCOMPARE(d->mainButton()->text(), QStringLiteral("Submitting\u2026"));
    QVERIFY(!d->mainButton()->isEnabled());
    QVERIFY(!d->cancelButton()->isEnabled());
    d->reject();  // cannot close while busy
    QVERIFY(d->isVisible());
    QTRY_VERIFY(!d->busy());
    QCOMPARE(d->error(), QStringLiteral("Wrong PIN."));
    QVERIFY(d->findChild<InlineAlert*>("decisionError")->isVisible());
    QCOMPARE(d->pinField()->text(), QStringLiteral("   "));
    QCOMPARE(d->decision(), QStringLiteral("decline"));
    // The attempt to close and the disabled button must not lead to a second request.
    QCOMPARE(p.server.requests().size(), 1);
    const auto& sent = p.server.requests()[0];
    QCOMPARE(sent.method, QByteArray("POST"));
    // Compared byte for byte, so the order of the keys counts as well: decision, pin, note.
    QCOMPARE(sent.body,
             QByteArray(R"({"decision":"decline","pin":"   ","note":"Bring the receipt"})"));

    // Accepted: the dialog closes, the message shows, the lists reload.
    p.server.on("POST", "/api/v1/pos/approvals/1/decide", Response::json(200, {{"ok", true}}));
    // The next load finds one request left, with id 2, as it would be once request 1 is decided.
    // Scripting a path again replaces its earlier reply.
    p.server.on("GET", kPending, Response::json(200, requestsJson(1, "pending", 2)));
    // The same dialog is sent again with the choice, PIN and note it kept, so nothing has to be
    // entered twice.
    QTest::mouseClick(d->mainButton(), Qt::LeftButton);
    // Asks for the dialog anew instead of using d, which may already point to a deleted object
    // once the dialog has closed.
    QTRY_VERIFY(!p.dialog() || !p.dialog()->isVisible());
    QTRY_VERIFY(ZtkSnack::current(p.screen));
    QCOMPARE(ZtkSnack::current(p.screen)->text(), QStringLiteral("Decision sent to the till."));
    QTRY_COMPARE(p.cardRows().size(), 1);
    QCOMPARE(p.cardRows()[0]->request().id, 2);
  }

  void cancelSendsNothing() {
    Page p;
    QVERIFY(p.loaded());
    p.screen->_setTab(2);
    // The tab can hold rows in lists that are not in front, and a click has to go to one the user
    // could see.
    auto shownRow = [&]() -> ApprovalRow* {
      for (ApprovalRow* r : p.screen->approvalsTab()->findChildren<ApprovalRow*>())
        if (r->isVisible()) return r;
      return nullptr;
    };
    QTRY_VERIFY(shownRow());
    QTest::mouseClick(shownRow()->findChild<QAbstractButton*>("decideButton"), Qt::LeftButton);
    DecisionDialog* d = p.dialog();
    QVERIFY(d);
    d->pinField()->setText("2468");
    p.server.clearRequests();
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!p.dialog() || !p.dialog()->isVisible());
    // Leaves time for a request sent by mistake to arrive, so that the empty list means something.
    QTest::qWait(50);
    QVERIFY(p.server.requests().isEmpty());
  }

  void overviewLayoutThresholds_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("columns");
    QTest::addColumn<bool>("kpiRow");
    // Both limits are inclusive: at 1100 the cards stand side by side and at 1099 they do not; at
    // 900 the five tiles share one row and at 899 they wrap.
    QTest::newRow("1100") << 1100 << true << true;
    QTest::newRow("1099") << 1099 << false << true;
    QTest::newRow("900") << 900 << false << true;
    QTest::newRow("899") << 899 << false << false;
  }
  void overviewLayoutThresholds() {
    QFETCH(int, width);
    QFETCH(bool, columns);
    QFETCH(bool, kpiRow);
    TempStore store;
    // The console has no client and no load is started, so it holds no report. That is enough for
    // the layout and gives the dashes checked at the end.
    ManagerConsole console(nullptr, store.store(), std::make_shared<const BootData>(boot()), true,
                           true, std::make_unique<ManualTicker>());
    OverviewTab tab(console, {});
    tab.resize(width, 900);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCOMPARE(tab.wideColumns(), columns);
    QCOMPARE(tab.oneKpiRow(), kpiRow);
    // Waits for the last tile, since the positions compared below are meaningful only once all
    // five have been placed.
    QTRY_VERIFY(tab.tiles().size() == 5 && tab.tiles()[4]->isVisible());
    const QList<KpiTileView*> tiles = tab.tiles();
    QCOMPARE(tiles[4]->y() == tiles[0]->y(), kpiRow);
    // The first tile is to the others as 3 to 2, so twice its width equals three times theirs. One
    // pixel of rounding in each can add up to 2 + 3 = 5, hence the tolerance of 6.
    if (kpiRow) {
      // 3 : 2 : 2 : 2 : 2 with gaps of 12.
      QVERIFY(qAbs(tiles[0]->width() * 2 - tiles[1]->width() * 3) <= 6);
      QCOMPARE(tiles[1]->height(), tiles[0]->height());
    } else {
      // In the narrow layout the first two tiles share a row at equal width, and the third starts
      // the next row 12 pixels below.
      QCOMPARE(tiles[1]->y(), tiles[0]->y());
      QVERIFY(qAbs(tiles[0]->width() - tiles[1]->width()) <= 1);
      QCOMPARE(tiles[2]->y(), tiles[0]->y() + tiles[0]->height() + 12);
    }
    auto* takings = tab.findChild<SectionCard*>("takingsCard");
    auto* attention = tab.findChild<SectionCard*>("attentionCard");
    // Equal tops mean the cards stand side by side. Both are mapped to the tab first, as a plain y
    // is relative to each card's own parent.
    QCOMPARE(attention->mapTo(&tab, QPoint()).y() == takings->mapTo(&tab, QPoint()).y(), columns);
    // Without a report: dashes and the offline sentence.
    QCOMPARE(tiles[0]->valueText(), QStringLiteral("\u2014"));
    QCOMPARE(tab.findChild<QLabel*>("takingsEmpty")->text(),
             QStringLiteral("Figures load when the till is online."));
    // The console was built with the right to reconcile, so the row is not tappable only because
    // no payments are known.
    QVERIFY(!tab.findChild<TapRow*>("attentionPayments")->tappable());
  }
};

// Defines main() for this test, so it has to be built as a program apart from the logic tests,
// which have a main() of their own.
QTEST_MAIN(TestManagerScreen)
#include "tst_manager_screen.moc"
