// The sales export run against the fake back office: what it asks the
// server page by page, what it tells the page while it runs, the file it
// writes and every way it can end. Runs in Nairobi time (UTC+3).
#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "api/api_client.h"
#include "export/export_files.h"
#include "export/pdf/pdf_document.h"
#include "export/sales_export/sales_export_flow.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "util/clock.h"

using namespace exportfiles;
using Response = FakeBackOffice::Response;

namespace {

// Local time. The minute shows up in suggested file names as 2025-03-07-1405 and in the reports as
// 14:05; the seconds do not appear in either.
const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5, 30));

// The id also makes the sale number, so a test can find a given sale in the finished file: id 5
// becomes MS-5. created_at is UTC, so 06:05Z must come out as 09:05 local time. The empty customer
// name is what the reports print as Walk-in.
Json saleJson(int id, qint64 total = 1000, const char* status = "completed") {
  return Json{{"id", id},
              {"sale_no", QStringLiteral("MS-%1").arg(id).toStdString()},
              {"total", total},
              {"status", status},
              {"created_at", "2025-03-07T06:05:00Z"},
              {"customer_name", ""},
              {"cashier", "Amina"},
              {"items_count", 1},
              {"methods", Json::array({"cash"})},
              {"returns_count", 0},
              {"refunded", 0}};
}

// A reply with sales `first`..`last` (ids) and has_more.
Json page(int first, int last, bool more) {
  // Starts as an explicit array so that a range with last below first, such as page(1, 0, false),
  // still sends an empty list.
  Json items = Json::array();
  for (int id = first; id <= last; ++id) items.push_back(saleJson(id));
  return Json{{"items", items}, {"has_more", more}};
}

// Adds the totals to its own copy of the reply. The count is passed in apart from the items so
// that a test can make the two disagree; the money figures are the same whatever the items are.
Json withSummary(Json reply, qint64 count) {
  reply["count"] = count;
  reply["value"] = 5000;
  reply["refunded"] = 200;
  reply["by_method"] = Json::array({Json{{"method", "cash"}, {"count", 5}, {"value", 5000}}});
  reply["by_status"] = Json::array({Json{{"status", "completed"}, {"count", 5}, {"value", 5000}}});
  return reply;
}

// Gives 0 when the query has no page number, because toInt() returns 0 for text it cannot read.
int pageOf(const FakeBackOffice::Request& r) {
  return QUrlQuery(QString::fromLatin1(r.query())).queryItemValue("page").toInt();
}

// What the flow tells the page, in order.
struct Watch {
  QStringList progress;
  // A run that got past the save dialog leaves exactly true, false here, whether it succeeded or
  // failed.
  QList<bool> busy;
  QStringList exported;  // message, path, ...
  QStringList failed;

  // The lambdas keep this object's address and have no context object to disconnect them, so a
  // Watch must stay in place for as long as the flow can emit.
  explicit Watch(SalesExportFlow& flow) {
    QObject::connect(&flow, &SalesExportFlow::progressChanged,
                     [this](const QString& t) { progress.append(t); });
    QObject::connect(&flow, &SalesExportFlow::busyChanged, [this](bool b) { busy.append(b); });
    QObject::connect(&flow, &SalesExportFlow::exported,
                     [this](const QString& m, const QString& p) { exported << m << p; });
    QObject::connect(&flow, &SalesExportFlow::failed,
                     [this](const QString& m) { failed.append(m); });
  }
  // True for success and failure alike, so a test that waits on it should check failed next. Tests
  // of silent endings require it to stay false.
  bool ended() const { return !exported.isEmpty() || !failed.isEmpty(); }
};

// One flow with its store, server, client and dialog.
struct Rig {
  // The order of these members matters: the client needs the server's origin, the flow is built
  // from the client, store and dialog, and the watch connects to the flow. Destruction runs the
  // other way round, so the flow goes before the things it was given.
  TempStore store;
  FakeBackOffice server;
  // Held by pointer so that signedOutRegister can destroy the client in the middle of an export.
  std::unique_ptr<ApiClient> api = std::make_unique<ApiClient>(server.origin());
  // A test sets answer to the path the person picks; left unset, the dialog counts as cancelled.
  // Each question the flow puts is kept in asked.
  ScriptedSaveDialog dialog;
  // Removed with the rig. Tests that expect no output check that the whole folder is empty, which
  // also catches a partial or temporary file under another name.
  QTemporaryDir out;
  SalesExportFlow flow{*api, store.store(), dialog};
  Watch watch{flow};

  explicit Rig(bool withBoot = true) {
    if (withBoot) store->setBoot(exportBoot());
  }
  // Path and query exactly as received, so comparisons also pin the order of the query keys. The
  // local out hides the member folder of the same name.
  QStringList targets() const {
    QStringList out;
    for (const auto& r : server.requests()) out.append(QString::fromLatin1(r.target));
    return out;
  }
};

}  // namespace

// Qt Test runs init() and cleanup() around each test function, and again for each data row.
class TestSalesExportFlow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    Clock::setSourceForTests([] { return kNow; });
  }
  // Resetting here instead of at the end of a test matters because a failed QVERIFY or QCOMPARE
  // returns from the test at once; the pinned clock or the font folder set by unreadableFonts
  // would otherwise leak into the next one.
  void cleanup() {
    Clock::setSourceForTests({});
    Pdf::setFontDirForTests(QString());
  }

  // Five sales arrive as pages of 2, 2 and 1. The totals come with the first page alone, so the
  // flow has to keep that count of 5 for the later progress lines.
  void dailyReport() {
    Rig rig;
    rig.server.setHandler([](const FakeBackOffice::Request& r) {
      switch (pageOf(r)) {
        case 1:
          return Response::json(200, withSummary(page(1, 2, true), 5));
        case 2:
          return Response::json(200, page(3, 4, true));
        default:
          return Response::json(200, page(5, 5, false));
      }
    });
    // Has no extension, so the flow must add .pdf itself; the path checked below is daily.pdf.
    rig.dialog.answer = rig.out.filePath("daily");
    SalesExportRequest request{.format = "pdf", .today = true};
    // The sales tab's filters do not reach the daily report.
    request.filters.status = "voided";
    request.filters.search = "0712";
    request.filters.cashier = 4;
    request.filterLabels = {"Status: Voided"};
    // start() only reports whether the run was accepted. The rest happens in the event loop, which
    // QTRY_VERIFY keeps turning until the flow reports an end.
    QVERIFY(rig.flow.start(request));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.failed, QStringList());

    QCOMPARE(rig.dialog.asked.size(), 1);
    QCOMPARE(rig.dialog.asked[0].suggestedName,
             QStringLiteral("daily-report-main-street-2025-03-07-1405.pdf"));
    QCOMPARE(rig.dialog.asked[0].typeLabel, QStringLiteral("PDF document"));
    QCOMPARE(rig.dialog.asked[0].extension, QStringLiteral("pdf"));
    // Both dates come from the pinned clock because today is set. Page 1 adds summary=1 to these
    // keys and the later pages leave it out.
    const QString keys = "per_page=500&from=2025-03-07&to=2025-03-07&sort=oldest";
    QCOMPARE(rig.targets(),
             QStringList({"/api/v1/pos/sales?page=1&" + keys + "&summary=1",
                          "/api/v1/pos/sales?page=2&" + keys, "/api/v1/pos/sales?page=3&" + keys}));
    // One line before the first reply, one after each page with the running total (2, 4, 5), and
    // one before the file is made.
    QCOMPARE(rig.watch.progress,
             QStringList({"Collecting sales\u2026", "Collected 2 of 5 sales\u2026",
                          "Collected 4 of 5 sales\u2026", "Collected 5 of 5 sales\u2026",
                          "Creating the PDF\u2026"}));
    QCOMPARE(rig.watch.busy, QList<bool>({true, false}));
    const QString path = rig.out.filePath("daily.pdf");
    QCOMPARE(rig.watch.exported, QStringList({"Exported 5 sales to daily.pdf", path}));
    QVERIFY(!rig.flow.busy());

    const auto info = pdfInfo(path);
    QCOMPARE(info.value("Title"), QStringLiteral("Zentika Beauty Daily sales report"));
    QCOMPARE(info.value("Author"), QStringLiteral("Amina Wanjiru"));
    const QString text = squeezed(pdfText(path));
    // The row of figures follows from withSummary: 5 sales worth 5,000, less 200 refunded, leaves
    // 4,800, and 5,000 / 5 gives an average of 1,000. MS-5 is on the third page, so finding it
    // shows that the last page reached the file.
    for (const char* line :
         {"Main Street \u00b7 Today, 7 Mar 2025 DAILY SALES REPORT", "Filters: No filters",
          "5 5,000 200 4,800 1,000", "Sales (5)", "2025-03-07 09:05 MS-5 Walk-in",
          "Generated 2025-03-07 14:05 by Amina Wanjiru"})
      QVERIFY2(text.contains(QString::fromUtf8(line)), line);
  }

  void salesTabFilters() {
    Rig rig;
    rig.server.on("GET", "/api/v1/pos/sales",
                  Response::json(200, withSummary(page(1, 1, false), 1)));
    // The ending in capitals must be recognised as the extension, whatever its case.
    rig.dialog.answer = rig.out.filePath("sales.XLSX");
    SalesExportRequest request{.format = "xlsx"};
    // Designated initialisers have to follow the order in which the struct declares its fields.
    // Page, page size and summary are set to values the export must override: the request goes out
    // with page=1, per_page=500 and summary=1. The search text must lose its outer spaces, giving
    // q=0712.
    request.filters = {.cashier = 12,
                       .from = "2025-03-01",
                       .to = "2025-03-07",
                       .maxTotal = 5000,
                       .minTotal = 1000,
                       .method = "cash",
                       .page = 7,  // the export pages by itself
                       .search = " 0712 ",
                       .sort = "highest",
                       .status = "completed",
                       .perPage = 50,
                       .summary = false};
    request.period = QStringLiteral("Last 7 days, 1 Mar 2025 \u2013 7 Mar 2025");
    request.filterLabels = {"Status: Paid", "Paid by: Cash"};
    QVERIFY(rig.flow.start(request));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.failed, QStringList());
    QCOMPARE(rig.dialog.asked[0].suggestedName,
             QStringLiteral("sales-main-street-2025-03-07-1405.xlsx"));
    QCOMPARE(rig.dialog.asked[0].typeLabel, QStringLiteral("Excel workbook"));
    QCOMPARE(rig.targets(),
             QStringList({"/api/v1/pos/sales?page=1&per_page=500&q=0712&from=2025-03-01&to=2025-03-"
                          "07&status=completed&method=cash&cashier=12&min=1000&max=5000&sort="
                          "highest&summary=1"}));
    QCOMPARE(rig.watch.progress.last(), QStringLiteral("Creating the Excel file\u2026"));
    const QString path = rig.out.filePath("sales.XLSX");  // no second extension
    QCOMPARE(rig.watch.exported, QStringList({"Exported 1 sale to sales.XLSX", path}));

    const QJsonObject book = readWorkbook(path);
    QCOMPARE(cell(book, 0, "A1")["value"].toString(),
             QStringLiteral("Zentika Beauty \u2014 Sales report"));
    QCOMPARE(cell(book, 0, "B3")["value"].toString(), request.period);
    // The labels are joined with a middle dot in the order given; they are display text and play
    // no part in the query.
    QCOMPARE(cell(book, 0, "B4")["value"].toString(),
             QStringLiteral("Status: Paid \u00b7 Paid by: Cash"));
    QCOMPARE(cell(book, 0, "B5")["value"].toString(),
             QStringLiteral("2025-03-07 14:05 by Amina Wanjiru"));
    // Sales start at row 5 of the second sheet, with the sale number in column C.
    QCOMPARE(cell(book, 1, "C5")["value"].toString(), QStringLiteral("MS-1"));
  }

  void stopsAfterFiftyPages() {
    Rig rig;
    rig.server.setHandler([](const FakeBackOffice::Request& r) {
      const int p = pageOf(r);
      // Page p carries ids 2p-1 and 2p, so page 3 has 5 and 6 and page 50 ends at 100. No sale
      // repeats between pages.
      Json reply = page(2 * p - 1, 2 * p, true);  // always more
      // 30000 is more than fifty pages of 500 could hold (25000), so the limit would cut this
      // export short even with full pages.
      return Response::json(200, p == 1 ? withSummary(reply, 30000) : reply);
    });
    rig.dialog.answer = rig.out.filePath("all.xlsx");
    QVERIFY(rig.flow.start({.format = "xlsx"}));
    // Fifty requests in a row get more time than the default wait of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(rig.watch.ended(), 20000);
    QCOMPARE(rig.watch.failed, QStringList());
    QCOMPARE(rig.server.requests().size(), SalesExportFlow::kMaxPages);
    QCOMPARE(pageOf(rig.server.requests().last()), 50);
    for (const auto& r : rig.server.requests())
      QCOMPARE(r.query().contains("summary=1"), pageOf(r) == 1);
    // The last line announces the making of the file, so the final count is the one before it.
    QCOMPARE(rig.watch.progress.at(rig.watch.progress.size() - 2),
             QStringLiteral("Collected 100 of 30000 sales\u2026"));
    const QJsonObject book = readWorkbook(rig.out.filePath("all.xlsx"));
    // 100 sales fill rows 5 to 104, the totals take row 105 and the note follows in row 106.
    QCOMPARE(cell(book, 1, "A106")["value"].toString(),
             QStringLiteral("Only the first 100 of 30000 sales are included. Narrow the filters "
                            "to export the rest."));
  }

  void countsWhenTheServerSaysNone_data() {
    QTest::addColumn<bool>("withCount");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<bool>("truncated");
    // Without a count the sales collected are all there are.
    QTest::newRow("count missing") << false << "Collected 3 of 3 sales\u2026" << false;
    // The server stopped before its own count: the file says so.
    QTest::newRow("stopped early") << true << "Collected 3 of 8 sales\u2026" << true;
  }
  void countsWhenTheServerSaysNone() {
    QFETCH(bool, withCount);
    QFETCH(QString, progress);
    QFETCH(bool, truncated);
    Rig rig;
    // Without withSummary the reply lacks all the totals, not just the count, and the export must
    // still succeed.
    Json reply = page(1, 3, false);
    if (withCount) reply = withSummary(reply, 8);
    rig.server.on("GET", "/api/v1/pos/sales", Response::json(200, reply));
    rig.dialog.answer = rig.out.filePath("x.xlsx");
    QVERIFY(rig.flow.start({.format = "xlsx"}));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.progress.at(1), progress);
    const QJsonObject book = readWorkbook(rig.out.filePath("x.xlsx"));
    // The summary sheet shows the server's count when there is one, here 8, even though the file
    // lists 3 sales.
    QCOMPARE(cell(book, 0, "B8")["value"].toInt(), withCount ? 8 : 3);
    // Three sales fill rows 5 to 7 and the totals row 8, which puts a note, if any, in row 9.
    QCOMPARE(!cell(book, 1, "A9").isEmpty(), truncated);  // the note under the totals
  }

  void messagesCountSales_data() {
    QTest::addColumn<int>("sales");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << 0 << "Exported 0 sales to r.xlsx";
    QTest::newRow("one") << 1 << "Exported 1 sale to r.xlsx";
    QTest::newRow("two") << 2 << "Exported 2 sales to r.xlsx";
  }
  void messagesCountSales() {
    QFETCH(int, sales);
    QFETCH(QString, message);
    Rig rig;
    // The row with 0 sales calls page(1, 0, false), an empty list. It still has to end in a
    // readable workbook and a success message.
    rig.server.on("GET", "/api/v1/pos/sales",
                  Response::json(200, withSummary(page(1, sales, false), sales)));
    rig.dialog.answer = rig.out.filePath("r");
    QVERIFY(rig.flow.start({.format = "csv"}));  // anything but pdf writes XLSX
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.exported.value(0), message);
    QVERIFY(!readWorkbook(rig.out.filePath("r.xlsx")).isEmpty());
  }

  // No answer is set, so the dialog closes without a path. The flow must not turn busy until a
  // file has been chosen, which is why busy stays empty and not true, false.
  void cancelledDialogDoesNothing() {
    Rig rig;
    QVERIFY(rig.flow.start({.format = "pdf"}));
    QVERIFY(!rig.flow.start({.format = "pdf"}));  // the dialog is still open
    QTRY_COMPARE(rig.dialog.asked.size(), 1);
    // Something that should not happen cannot be waited for, so the test gives a stray request or
    // signal 50 ms to appear.
    QTest::qWait(50);
    QVERIFY(rig.server.requests().isEmpty());
    QVERIFY(rig.watch.busy.isEmpty());
    QVERIFY(rig.watch.progress.isEmpty());
    QVERIFY(!rig.watch.ended());
    QVERIFY(QDir(rig.out.path()).isEmpty());
    QVERIFY(rig.flow.start({.format = "pdf"}));  // and can start again
  }

  void oneExportAtATime() {
    Rig rig;
    Response slow = Response::json(200, withSummary(page(1, 1, false), 1));
    // Holds the reply back long enough for the second start() to meet a run that is still
    // collecting.
    slow.headDelayMs = 300;
    rig.server.on("GET", "/api/v1/pos/sales", slow);
    rig.dialog.answer = rig.out.filePath("one.pdf");
    QVERIFY(rig.flow.start({.format = "pdf"}));
    // Busy begins after the dialog has answered, not inside start(), so this has to wait.
    QTRY_VERIFY(rig.flow.busy());
    QCOMPARE(rig.flow.progress(), QStringLiteral("Collecting sales\u2026"));
    QVERIFY(!rig.flow.start({.format = "xlsx"}));
    QTRY_VERIFY(rig.watch.ended());
    // The refused start must leave no trace: no second dialog and no second request.
    QCOMPARE(rig.dialog.asked.size(), 1);
    QCOMPARE(rig.server.requests().size(), 1);
    QVERIFY(!rig.flow.busy());
    QVERIFY(rig.flow.progress().isEmpty());
  }

  void failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // An error text sent by the server is shown as it is, without a prefix.
    QTest::newRow("server error") << 422 << QByteArray(R"({"error":"Dates out of range"})")
                                  << "Dates out of range";
    // The second item is a string where a sale object belongs. A reply with status 200 can thus
    // still fail, and must do so as a message to the page.
    QTest::newRow("reply of the wrong shape")
        << 200 << QByteArray(R"({"items":[{"id":1},"oops"],"count":2})") << "Export failed: ";
  }
  void failures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Rig rig;
    rig.server.on("GET", "/api/v1/pos/sales", Response::raw(status, "application/json", body));
    rig.dialog.answer = rig.out.filePath("f.xlsx");
    QVERIFY(rig.flow.start({.format = "xlsx"}));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.failed.size(), 1);
    // The wording after the prefix is left open. The prefix has 15 characters, so a length above
    // 20 demands that some reason follows it.
    if (status == 200)
      QVERIFY2(rig.watch.failed[0].startsWith(message) && rig.watch.failed[0].size() > 20,
               qPrintable(rig.watch.failed[0]));
    else
      QCOMPARE(rig.watch.failed[0], message);
    QCOMPARE(rig.watch.busy, QList<bool>({true, false}));
    QVERIFY(QDir(rig.out.path()).isEmpty());
  }

  // Built by hand because a Rig points its client at a running server. The order of declaration
  // follows the same rule as in Rig.
  void noConnection() {
    TempStore store;
    ApiClient api(QStringLiteral("http://127.0.0.1:1"));  // nothing listens there
    ScriptedSaveDialog dialog;
    QTemporaryDir out;
    dialog.answer = out.filePath("offline.pdf");
    SalesExportFlow flow(api, store.store(), dialog);
    Watch watch(flow);
    QVERIFY(flow.start({.format = "pdf", .today = true}));
    QTRY_VERIFY(watch.ended());
    QCOMPARE(watch.failed,
             QStringList({QStringLiteral("No connection \u2014 exports need the internet.")}));
    QVERIFY(!flow.busy());
    QVERIFY(QDir(out.path()).isEmpty());
  }

  void unwritableTarget() {
    Rig rig;
    rig.server.on("GET", "/api/v1/pos/sales",
                  Response::json(200, withSummary(page(1, 2, false), 2)));
    // A folder cannot be opened as a file whatever rights the user has, so the save fails on any
    // machine. The sales have been collected by then, which makes this a failure of the last step.
    QVERIFY(QDir(rig.out.path()).mkdir("report.pdf"));  // a folder where the file should go
    rig.dialog.answer = rig.out.filePath("report.pdf");
    QVERIFY(rig.flow.start({.format = "pdf"}));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.failed.size(), 1);
    // Only the start and end are compared; the reason in between is left open.
    QVERIFY2(rig.watch.failed[0].startsWith(QLatin1String("Could not save the file: ")),
             qPrintable(rig.watch.failed[0]));
    QVERIFY(rig.watch.failed[0].endsWith(QLatin1String(". Is it open in another program?")));
    QVERIFY(!rig.flow.busy());
    QCOMPARE(rig.watch.busy, QList<bool>({true, false}));
  }

  void unreadableFonts() {
    Rig rig;
    rig.server.on("GET", "/api/v1/pos/sales",
                  Response::json(200, withSummary(page(1, 1, false), 1)));
    QTemporaryDir empty;
    // An empty folder makes the first font lookup fail. The expected message names the font by its
    // assets path, not by this temporary folder.
    Pdf::setFontDirForTests(empty.path());
    rig.dialog.answer = rig.out.filePath("r.pdf");
    QVERIFY(rig.flow.start({.format = "pdf"}));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.watch.failed,
             QStringList({"Export failed: the font assets/fonts/Montserrat-Regular.ttf could "
                          "not be read"}));
    QVERIFY(!QFile::exists(rig.out.filePath("r.pdf")));
  }

  // Each name taken from the boot data needs a substitute: "branch" in the file name, the device
  // name as author, and a title without the rest of the business name.
  void withoutBootData() {
    Rig rig(false);
    rig.store->setDeviceName("Till 3");
    rig.server.on("GET", "/api/v1/pos/sales",
                  Response::json(200, withSummary(page(1, 1, false), 1)));
    rig.dialog.answer = rig.out.filePath("r.pdf");
    QVERIFY(rig.flow.start({.format = "pdf"}));
    QTRY_VERIFY(rig.watch.ended());
    QCOMPARE(rig.dialog.asked[0].suggestedName, QStringLiteral("sales-branch-2025-03-07-1405.pdf"));
    const auto info = pdfInfo(rig.out.filePath("r.pdf"));
    QCOMPARE(info.value("Author"), QStringLiteral("Till 3"));
    QCOMPARE(info.value("Title"), QStringLiteral("Zentika Sales report"));
  }

  // Once the file is chosen the export is the person's: a page that closes
  // at any later step still gets its file, whole, and hears nothing; the
  // flow then goes by itself. A page that closes while its save dialog is
  // open writes nothing, even when a path comes afterwards.
  void closedPageHearsNothing_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("closeAt");  // the progress line; empty: right after the start
    QTest::addColumn<bool>("written");
    QTest::newRow("pdf, while collecting") << "pdf"
                                           << "Collecting sales\u2026" << true;
    QTest::newRow("xlsx, between pages") << "xlsx"
                                         << "Collected 2 of 4 sales\u2026" << true;
    QTest::newRow("pdf, while it is made") << "pdf"
                                           << "Creating the PDF\u2026" << true;
    QTest::newRow("xlsx, while it is made") << "xlsx"
                                            << "Creating the Excel file\u2026" << true;
    QTest::newRow("save dialog still open") << "pdf" << QString() << false;
  }
  void closedPageHearsNothing() {
    QFETCH(QString, format);
    QFETCH(QString, closeAt);
    QFETCH(bool, written);
    Rig rig;
    rig.server.setHandler([](const FakeBackOffice::Request& r) {
      Response reply = pageOf(r) == 1 ? Response::json(200, withSummary(page(1, 2, true), 4))
                                      : Response::json(200, page(3, 4, false));
      reply.headDelayMs = 100;  // the server is still answering when the page closes
      return reply;
    });
    rig.dialog.answer = rig.out.filePath("gone");
    // Added to heard as 0 or 1, so a signal counts only once the page has closed.
    bool closed = false;
    int heard = 0;  // signals after the page closed
    // Made with new instead of using the rig's own flow, because a released flow deletes itself.
    // The QPointer turns null when that happens, which is how the test sees the end.
    QPointer<SalesExportFlow> flow = new SalesExportFlow(*rig.api, rig.store.store(), rig.dialog);
    // The flag is set before release(), so a signal sent from within release() would count as
    // heard.
    auto close = [&] {
      closed = true;
      flow->release();
    };
    connect(flow, &SalesExportFlow::exported, [&] { heard += closed; });
    connect(flow, &SalesExportFlow::failed, [&] { heard += closed; });
    connect(flow, &SalesExportFlow::busyChanged, [&] { heard += closed; });
    connect(flow, &SalesExportFlow::progressChanged, [&](const QString& text) {
      // Comes before close(), so the progress line that triggers the closing is not counted
      // itself.
      heard += closed;
      if (text == closeAt) close();
    });
    QVERIFY(flow->start({.format = format}));
    // start() has returned but the dialog has not answered yet. Its path, "gone", arrives later
    // and must be dropped.
    if (closeAt.isEmpty()) close();
    QTRY_VERIFY_WITH_TIMEOUT(flow.isNull(), 20000);  // gone by itself once done
    QCOMPARE(heard, 0);
    const QString path = rig.out.filePath("gone." + format);
    QCOMPARE(QFile::exists(path), written);
    if (!written) {
      QTest::qWait(50);
      QVERIFY(rig.server.requests().isEmpty());
      QVERIFY(QDir(rig.out.path()).isEmpty());
      return;
    }
    // Both pages were fetched, so closing the page did not shorten the report.
    QCOMPARE(rig.server.requests().size(), 2);
    if (format == "pdf") {
      QVERIFY(squeezed(pdfText(path)).contains("Sales (4)"));
    } else {
      const QJsonObject book = readWorkbook(path);
      // The fourth sale sits in row 8, as the first is in row 5. It comes from page 2, so the file
      // is whole.
      QCOMPARE(cell(book, 1, "C8")["value"].toString(), QStringLiteral("MS-4"));
    }
  }

  // The register closes its client when it signs out. An export that still
  // needs the server then ends without a word and without a file (a partial
  // report written after the session ended would pass for the whole one);
  // one that has all its sales still writes its file.
  void signedOutRegister_data() {
    QTest::addColumn<QString>("signOutAt");  // progress line, or "page 2 asked"
    QTest::addColumn<bool>("clientDeleted");
    QTest::addColumn<bool>("pageOpen");
    QTest::addColumn<bool>("written");
    const QString between = QStringLiteral("Collected 2 of 4 sales\u2026");
    QTest::newRow("between pages, client closed") << between << false << false << false;
    QTest::newRow("between pages, client deleted") << between << true << false << false;
    QTest::newRow("a page on its way") << "page 2 asked" << true << false << false;
    QTest::newRow("page still open") << between << false << true << false;
    // Broken off by the sign-out, not by the network: no "No connection".
    QTest::newRow("page still open, a page on its way") << "page 2 asked" << false << true << false;
    QTest::newRow("while the PDF is made") << "Creating the PDF\u2026" << true << false << true;
  }
  void signedOutRegister() {
    QFETCH(QString, signOutAt);
    QFETCH(bool, clientDeleted);
    QFETCH(bool, pageOpen);
    QFETCH(bool, written);
    Rig rig;
    rig.server.setHandler([](const FakeBackOffice::Request& r) {
      if (pageOf(r) == 1) return Response::json(200, withSummary(page(1, 2, true), 4));
      Response reply = Response::json(200, page(3, 4, false));
      // Keeps the second reply pending while the test signs out in the "page 2 asked" rows; the
      // first page is answered at once.
      reply.headDelayMs = 300;
      return reply;
    });
    rig.dialog.answer = rig.out.filePath("late.pdf");
    QPointer<SalesExportFlow> flow = new SalesExportFlow(*rig.api, rig.store.store(), rig.dialog);
    Watch watch(*flow);
    // Often runs inside the flow's own progressChanged signal, so the flow must cope with being
    // released and losing its client before that emit returns.
    auto signOut = [&] {
      if (!pageOpen) flow->release();  // the pages close first
      if (clientDeleted)
        rig.api.reset();
      else
        rig.api->close();
    };
    connect(flow, &SalesExportFlow::progressChanged, [&](const QString& text) {
      if (text == signOutAt) signOut();
    });
    QVERIFY(flow->start({.format = "pdf"}));
    if (signOutAt == "page 2 asked") {
      // Page 2 has reached the server but its reply is still held back, so the sign-out hits a
      // request under way.
      QVERIFY(rig.server.waitForRequests(2));
      signOut();
    }
    if (pageOpen) {
      // An open page has not released the flow, so the flow does not delete itself, and neither
      // exported nor failed will come. Busy going back to false is the one sign of the end.
      QTRY_COMPARE(watch.busy, QList<bool>({true, false}));
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(flow.isNull(), 20000);
    }
    // Longer than the 300 ms delay of page 2.
    QTest::qWait(400);  // a late reply would land now
    // Holds even for the row that writes its file, because the page was released before the export
    // finished.
    QVERIFY(!watch.ended());
    // The condition reads as (written or page 2 asked) ? 2 : 1. A sign-out between pages must keep
    // page 2 from being requested at all.
    QCOMPARE(rig.server.requests().size(), written || signOutAt == "page 2 asked" ? 2 : 1);
    QCOMPARE(QFile::exists(rig.out.filePath("late.pdf")), written);
    if (!written) QVERIFY(QDir(rig.out.path()).isEmpty());
    // Needed for the rows with an open page, where the flow is still alive. In the others the
    // pointer is null by now and deleting it does nothing.
    delete flow;
  }
};

// Creates the application object whose event loop the waits above depend on. The moc include below
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSalesExportFlow)
#include "tst_sales_export_flow.moc"
