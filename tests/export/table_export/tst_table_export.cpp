// The table export: file names, the workbook and the PDF as their own
// readers see them, the export run against a scripted save dialog, and the
// shared "Export" button.
#include <sys/resource.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "export/export_files.h"
#include "export/table_export/export_button.h"
#include "export/table_export/table_export.h"
#include "support/temp_store.h"
#include "ui/navigator.h"
#include "ui/snack.h"
#include "util/clock.h"

using namespace exportfiles;

namespace {

// The seconds matter: file names and the workbook show 09:07, while the PDF's creation date is
// expected to carry the 41 as well.
const QDateTime kNow(QDate(2025, 3, 5), QTime(9, 7, 41));

// Passed straight to tableXlsx and tablePdf. Tests that go through exportTable get their names
// from the store instead, so they expect "Zentika Beauty" and "Amina Wanjiru" where these say
// "Zentika" and "Amina".
const ExportMeta kMeta{QStringLiteral("Zentika"), QStringLiteral("Main Street"),
                       QStringLiteral("Amina"), kNow};

// Three rows: a real number, a text in a money column and a short row.
ExportTable stock(bool totals = true) {
  ExportTable t;
  t.title = QStringLiteral("Branch stock");
  t.slug = QStringLiteral("branch-stock");
  t.filters = {QStringLiteral("In stock"), QStringLiteral("Brand: Rose")};
  // The two columns marked true are the ones that totalsRow sums. The last number is the width: 30
  // and 9 come back as the widths of workbook columns A and B.
  t.columns = {{QStringLiteral("Product"), false, 30},
               {QStringLiteral("Units"), true, 9},
               {QStringLiteral("Value (KES)"), true, 14},
               {QStringLiteral("Note"), false, 18}};
  // Each row tries a different gap: 12.9 has a fraction to lose in the total, "n/a" sits in a
  // summed column beside an explicitly empty note, and the last row has one cell where the table
  // has four columns.
  t.rows = {{QStringLiteral("Rose lipstick"), 12.9, qint64(1234567), QStringLiteral("ok")},
            {QStringLiteral("Kohl"), qint64(3), QStringLiteral("n/a"), ExportValue{}},
            {QStringLiteral("Brush")}};
  t.totals = totals;
  return t;
}

// Only the first column is a text column and all have width 10. The single row has two cells
// whatever n is, so the remaining columns are covered by the short-row rule.
ExportTable columns(int n) {
  ExportTable t;
  t.title = QStringLiteral("Wide");
  for (int c = 0; c < n; ++c) t.columns.append({QStringLiteral("C%1").arg(c), c > 0, 10});
  t.rows = {{QStringLiteral("a"), qint64(1)}};
  return t;
}

// Receives what the desktop would be asked to open.
class Opener : public QObject {
  Q_OBJECT
 public:
  // Collects the URLs in order, so the test can tell one call from two.
  QList<QUrl> opened;
  // QDesktopServices finds this method by the name "open" through the meta-object. It must stay
  // invokable, and a rename has to be repeated in the setUrlHandler call, where the compiler would
  // not notice a mismatch.
  Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

// A person who picks the path and closes the page at once.
class AnswerThenClose : public SaveDialog {
 public:
  // The answer handed back as chosen, and what to run right after it. Both must be set before the
  // dialog is asked, since close is called without a check for an empty function.
  QString path;
  std::function<void()> close;
  // Answers on the next turn of the event loop, so ask has returned before the caller hears
  // anything. The guard drops the answer if the context has died by then. The timer also holds
  // this object, which must therefore outlive the turn. Answering comes before closing: the other
  // way round, the page would be gone before a path was chosen.
  void ask(const SaveRequest&, QObject* context, Answer answer) override {
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, [this, guard, answer] {
      if (!guard) return;
      answer(path);
      close();
    });
  }
};

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows its
// namesake fetches. The tests climb from pure name and text rules, through the bytes of the
// workbook and PDF read back by separate readers, to exportTable with a scripted dialog and at
// last the buttons in a shown window. The output folder is shared by all of them, so a test that
// reuses a file name replaces the earlier file.
class TestTableExport : public QObject {
  Q_OBJECT

  OutputDir dir_;

 private Q_SLOTS:
  // Runs before each test and each data row. Exports that read the clock themselves, rather than
  // being given a time, then suggest names ending in 2025-03-05-0907.
  void init() {
    Clock::setSourceForTests([] { return kNow; });
  }
  // Runs even when a test stopped at a failed check. A scripted dialog is a local of its test, so
  // a pointer left registered here would lead the next export to a destroyed object.
  void cleanup() {
    Clock::setSourceForTests({});
    SaveDialog::setForTests(nullptr);
  }

  // The name is slug, branch, date and time joined by dashes. The branch is put in lower case and
  // a run of other characters becomes one dash, with none left at the ends: in "  North / Gate  "
  // the blank, slash and blank between the words give a single dash.
  void suggestedNames_data() {
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("name");
    QTest::newRow("two words") << "Main Street"
                               << "xlsx"
                               << "branch-stock-main-street-2025-03-05-0907.xlsx";
    QTest::newRow("blanks and a slash") << "  North / Gate  "
                                        << "pdf"
                                        << "branch-stock-north-gate-2025-03-05-0907.pdf";
    QTest::newRow("three parts") << "Main Street / East"
                                 << "pdf"
                                 << "branch-stock-main-street-east-2025-03-05-0907.pdf";
    // Letters outside a to z count as separators and are not turned into plain ones. The accented
    // e, the blank and the accented U form one run, so "caf" is followed by one dash and "n"; the
    // accented i then splits "n" from "on".
    QTest::newRow("accents and digits") << "Caf\u00e9 \u00dcn\u00efon 2"
                                        << "xlsx"
                                        << "branch-stock-caf-n-on-2-2025-03-05-0907.xlsx";
    // An empty branch is replaced by the word "branch", which keeps the name from having an empty
    // part between two dashes.
    QTest::newRow("empty") << ""
                           << "xlsx"
                           << "branch-stock-branch-2025-03-05-0907.xlsx";
  }
  void suggestedNames() {
    QFETCH(QString, branch);
    QFETCH(QString, ext);
    QFETCH(QString, name);
    QCOMPARE(suggestedExportName(QStringLiteral("branch-stock"), branch, kNow, ext), name);
  }

  // The extension is added unless the path already ends in it, compared without regard to case.
  // What the person typed is never rewritten: "report.PDF" keeps its capitals.
  void extensions_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("path");
    QTest::newRow("none") << "/x/report"
                          << "pdf"
                          << "/x/report.pdf";
    QTest::newRow("upper case kept") << "/x/report.PDF"
                                     << "pdf"
                                     << "/x/report.PDF";
    QTest::newRow("xlsx upper case kept") << "/x/stock.XLSX"
                                          << "xlsx"
                                          << "/x/stock.XLSX";
    // A different extension is kept and the right one added after it, so the name still ends in
    // the type that was written.
    QTest::newRow("another one") << "/x/report.xlsx"
                                 << "pdf"
                                 << "/x/report.xlsx.pdf";
    // A trailing dot is not an extension. The added ".xlsx" brings its own dot, which gives two in
    // a row.
    QTest::newRow("dot only") << "/x/report."
                              << "xlsx"
                              << "/x/report..xlsx";
  }
  void extensions() {
    QFETCH(QString, chosen);
    QFETCH(QString, ext);
    QFETCH(QString, path);
    QCOMPARE(withExtension(chosen, ext), path);
  }

  void fileNamesAndMessages() {
    // Both kinds of separator are cut on whatever system the test runs, so a Windows path gives
    // its last part here too.
    QCOMPARE(exportFileName(QStringLiteral("C:\\Users\\amina\\stock.xlsx")),
             QStringLiteral("stock.xlsx"));
    QCOMPARE(exportFileName(QStringLiteral("/home/amina/stock.xlsx")),
             QStringLiteral("stock.xlsx"));
    // Just the file name goes into the message, not its folder. The singular is for exactly 1;
    // zero takes the plural.
    QCOMPARE(exportedMessage(1, "row", "rows", "/a/b.pdf"),
             QStringLiteral("Exported 1 row to b.pdf"));
    QCOMPARE(exportedMessage(0, "row", "rows", "/a/b.pdf"),
             QStringLiteral("Exported 0 rows to b.pdf"));
    QCOMPARE(exportTypeLabel("pdf"), QStringLiteral("PDF document"));
    QCOMPARE(exportTypeLabel("xlsx"), QStringLiteral("Excel workbook"));
    QCOMPARE(exportExtension("pdf"), QStringLiteral("pdf"));
    // A kind that is not known falls back to the workbook.
    QCOMPARE(exportExtension("csv"), QStringLiteral("xlsx"));
  }

  void totals() {
    // Whole-number parts: 12.9 + 3 = 15; a text adds 0; a short row adds 0.
    const QList<ExportValue> row = totalsRow(stock());
    QCOMPARE(row.size(), 4);
    // The label counts rows, not filled cells, so the short "Brush" row is among the 3.
    QCOMPARE(row[0], ExportValue(QStringLiteral("Total (3)")));
    QCOMPARE(row[1], ExportValue(qint64(15)));
    // "n/a" and the missing third cell add nothing, which leaves the first row's value alone.
    QCOMPARE(row[2], ExportValue(qint64(1234567)));
    // A text column gets an empty value rather than a 0.
    QCOMPARE(row[3], ExportValue{});
  }

  void workbookCells() {
    // Layout that the references below rely on: row 1 title, row 2 branch and time, row 3 filters,
    // row 4 column heads, rows 5 to 7 data, row 8 totals. Adding a line above the heads shifts all
    // of them.
    const QJsonObject book = readWorkbook(dir_.write("stock.xlsx", tableXlsx(stock(), kMeta)));
    const QJsonObject s = sheet(book, 0);
    QCOMPARE(s["title"].toString(), QStringLiteral("Branch stock"));
    // The pane is named by its first scrolling cell: A5 keeps rows 1 to 4 in view.
    QCOMPARE(s["freezePanes"].toString(), QStringLiteral("A5"));
    QCOMPARE(s["autoFilter"].toString(), QStringLiteral("A4:D7"));  // totals outside
    QCOMPARE(s["maxRow"].toInt(), 8);
    QCOMPARE(s["widths"].toObject()["A"].toDouble(), 30.0);
    QCOMPARE(s["widths"].toObject()["B"].toDouble(), 9.0);

    // The expected value is a JSON value because that keeps numbers and texts apart: a cell
    // holding the text "3" would not equal the number 3.
    struct Expect {
      const char* ref;
      QJsonValue value;
      const char* format;
      bool bold;
    };
    // Number formats change the display, not the value: B5 still holds 12.9 although "#,##0" shows
    // no decimals. The text in C6 sits in a money column, yet gets the "General" format of a text.
    const Expect cells[] = {
        {"A1", QStringLiteral("Zentika \u2014 Branch stock"), "General", true},
        {"A2", QStringLiteral("Main Street \u00b7 exported 2025-03-05 09:07 by Amina"), "General",
         false},
        {"A3", QStringLiteral("Filters: In stock \u00b7 Brand: Rose"), "General", false},
        {"B4", QStringLiteral("Units"), "General", true},
        {"A5", QStringLiteral("Rose lipstick"), "General", false},
        {"B5", 12.9, "#,##0", false},
        {"C5", 1234567, "#,##0", false},
        {"B6", 3, "#,##0", false},
        {"C6", QStringLiteral("n/a"), "General", false},  // a text stays a text
        {"A8", QStringLiteral("Total (3)"), "General", true},
        {"B8", 15, "#,##0", true},
        {"C8", 1234567, "#,##0", true},
    };
    for (const Expect& e : cells) {
      const QJsonObject c = cell(book, 0, e.ref);
      // A missing cell comes back as an empty object. Checking that first names the reference in
      // the failure, where the comparisons below would merely show an absent value.
      QVERIFY2(!c.isEmpty(), e.ref);
      QCOMPARE(c["value"], e.value);
      QCOMPARE(c["numberFormat"].toString(), QString::fromLatin1(e.format));
      QCOMPARE(c["bold"].toBool(), e.bold);
    }
    // Empty cells of data rows are left out; those of the totals row carry
    // the bold top rule.
    QVERIFY(cell(book, 0, "D6").isEmpty());
    // B7 is a cell the short row does not have, while D6 was given as an empty value. Both end up
    // the same way, with nothing written.
    QVERIFY(cell(book, 0, "B7").isEmpty());
    QCOMPARE(cell(book, 0, "D8")["top"].toString(), QStringLiteral("thin"));
    // Null, not absent: a key that is missing from a JSON object reads as undefined, for which
    // isNull is false. The totals cell therefore exists and has no value.
    QVERIFY(cell(book, 0, "D8")["value"].isNull());
  }

  // The totals flag is still on here, so this also shows that a table without rows gets no totals
  // row. The two formats differ: the workbook keeps its column heads, the PDF puts a sentence in
  // their place.
  void emptyTable() {
    ExportTable t = stock();
    t.rows.clear();
    t.filters.clear();
    const QJsonObject book = readWorkbook(dir_.write("empty.xlsx", tableXlsx(t, kMeta)));
    QCOMPARE(sheet(book, 0)["maxRow"].toInt(), 4);  // no totals row
    // With no data the filter range shrinks to the heads, from row 4 to row 4.
    QCOMPARE(sheet(book, 0)["autoFilter"].toString(), QStringLiteral("A4:D4"));
    QCOMPARE(cell(book, 0, "A3")["value"].toString(), QStringLiteral("Filters: none"));

    const QString pdf = dir_.write("empty.pdf", tablePdf(t, kMeta));
    const QString text = squeezed(pdfText(pdf));
    // In the PDF the filters and the row count share one line; the workbook's filter line has no
    // count.
    QVERIFY(text.contains(QStringLiteral("Filters: none \u00b7 0 rows")));
    QVERIFY(text.contains(QLatin1String("Nothing matches these filters.")));
    // "Product" is the first column head, so its absence shows that no head was drawn above the
    // sentence.
    QVERIFY(!text.contains(QLatin1String("Product")));
  }

  // Two neighbours around the turning point: five columns still get an upright A4 page, a sixth
  // turns it on its side. The sizes are the same two numbers swapped.
  void pdfPages_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("size");
    QTest::newRow("5 columns") << 5 << "595.28 x 841.89 pts (A4)";
    QTest::newRow("6 columns") << 6 << "841.89 x 595.28 pts (A4)";
  }
  void pdfPages() {
    QFETCH(int, count);
    QFETCH(QString, size);
    const QString path = dir_.write("wide.pdf", tablePdf(columns(count), kMeta));
    QCOMPARE(pdfInfo(path).value("Page size"), size);
  }

  // Checks the document properties first and then the visible text. The text is compared after
  // squeezing, because the gaps between columns would otherwise have to be spelled out blank by
  // blank.
  void pdfContents() {
    const QString path = dir_.write("stock.pdf", tablePdf(stock(), kMeta));
    const auto info = pdfInfo(path);
    // The title property joins business and table title with a blank, unlike the workbook's first
    // line, which puts a dash between them.
    QCOMPARE(info.value("Title"), QStringLiteral("Zentika Branch stock"));
    QCOMPARE(info.value("Author"), QStringLiteral("Amina"));
    QCOMPARE(info.value("Creator"), QStringLiteral("Zentika POS"));
    // Compares the start alone, so whatever follows the seconds, such as a time zone, does not
    // matter.
    QVERIFY(info.value("CreationDate").startsWith(QLatin1String("2025-03-05T09:07:41")));
    const QString text = squeezed(pdfText(path));
    // Each entry is one line as the reader sees it across the columns. The table title appears in
    // capitals on the page though not in the properties, and the total 15 is the whole-number sum
    // of 12.9 and 3.
    for (const char* line : {
             "Zentika",
             "Main Street BRANCH STOCK",
             "Filters: In stock \u00b7 Brand: Rose \u00b7 3 rows",
             "Product Units Value (KES) Note",
             "Rose lipstick 12.9 1,234,567 ok",  // whole numbers grouped, reals plain
             "Kohl 3 n/a",
             "Brush",
             "Total (3) 15 1,234,567",
             "Exported 2025-03-05 09:07 by Amina \u00b7 Zentika POS Page 1 of 1",
         })
      QVERIFY2(text.contains(QString::fromUtf8(line)), line);

    // One row: the body line still says "rows".
    ExportTable one = stock(false);
    one.rows = {one.rows.first()};
    const QString onePath = dir_.write("one.pdf", tablePdf(one, kMeta));
    QVERIFY(squeezed(pdfText(onePath)).contains(QString::fromUtf8("\u00b7 1 rows")));
    // The table was made with totals off, so the word must not turn up anywhere on the page.
    QVERIFY(!pdfText(onePath).contains(QLatin1String("Total")));
  }

  // Walks through the fallbacks in order: an empty store gives fixed names, a device name then
  // stands in for the user, and boot data replaces all three. The device name is still set at the
  // end, which shows that the signed-in user goes before it.
  void metaFromTheStore() {
    TempStore t;
    ExportMeta m = exportMeta(t.store(), kNow);
    QCOMPARE(m.business, QStringLiteral("Zentika"));
    QCOMPARE(m.branch, QStringLiteral("branch"));
    QCOMPARE(m.user, QStringLiteral("ZTK POS"));
    QVERIFY(t->setDeviceName(QStringLiteral("Till 3")));
    QCOMPARE(exportMeta(t.store(), kNow).user, QStringLiteral("Till 3"));
    QVERIFY(t->setBoot(exportBoot()));
    m = exportMeta(t.store(), kNow);
    QCOMPARE(m.business, QStringLiteral("Zentika Beauty"));
    QCOMPARE(m.branch, QStringLiteral("Main Street"));
    QCOMPARE(m.user, QStringLiteral("Amina Wanjiru"));
  }

  // "chosen" is what the dialog answers and "written" the file expected on disk, so each row also
  // covers the extension rule as the export applies it.
  void exportAsksThenWrites_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("xlsx, extension added") << "xlsx"
                                           << "stock"
                                           << "stock.xlsx";
    QTest::newRow("pdf, upper case kept") << "pdf"
                                          << "stock.PDF"
                                          << "stock.PDF";
  }
  // Follows one export from request to file: what the dialog was asked, which path was reported,
  // and whether the content carries the store's names.
  void exportAsksThenWrites() {
    QFETCH(QString, kind);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    TempStore t;
    QVERIFY(t->setBoot(exportBoot()));
    QTemporaryDir out;
    ScriptedSaveDialog dialog;
    dialog.answer = out.filePath(chosen);
    QObject context;
    // Two layers tell three states apart: outer empty means no callback yet, inner empty means
    // cancelled, and an inner value is the saved path.
    std::optional<std::optional<QString>> result;
    exportTable(
        &context, t.store(), dialog, stock(), kind,
        [&](const std::optional<QString>& path) { result = path; },
        [](const ExportFailure& f) { QFAIL(qPrintable(f.message())); });
    // The callback may come on a later turn, so this keeps the event loop running while it waits.
    // The lambdas hold references to locals of this test, which have to live until then.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(dialog.asked.size(), 1);
    const QString ext = kind;
    // "main-street" comes from the boot data and 0907 from the clock set in init; without either,
    // the suggestion would differ.
    QCOMPARE(dialog.asked[0].suggestedName,
             QStringLiteral("branch-stock-main-street-2025-03-05-0907.") + ext);
    QCOMPARE(dialog.asked[0].extension, ext);
    QCOMPARE(dialog.asked[0].typeLabel, exportTypeLabel(ext));
    // The path reported is the one written, with the extension already added: an answer of "stock"
    // is reported as "stock.xlsx".
    QCOMPARE(result->value_or(QString()), out.filePath(written));
    QVERIFY(QFile::exists(out.filePath(written)));
    // Both kinds are opened again to see whose names went in. "Amina Wanjiru" can come from the
    // store alone, as kMeta has just "Amina".
    if (kind == QLatin1String("pdf")) {
      const auto info = pdfInfo(out.filePath(written));
      QCOMPARE(info.value("Author"), QStringLiteral("Amina Wanjiru"));
      QCOMPARE(info.value("Title"), QStringLiteral("Zentika Beauty Branch stock"));
    } else {
      const QJsonObject book = readWorkbook(out.filePath(written));
      QCOMPARE(cell(book, 0, "A2")["value"].toString(),
               QStringLiteral("Main Street \u00b7 exported 2025-03-05 09:07 by Amina Wanjiru"));
    }
  }

  // Cancelling is not a failure: it arrives through the first callback with an empty path, and the
  // failure callback must stay silent.
  void cancelledDialogWritesNothing() {
    TempStore t;
    QTemporaryDir out;
    ScriptedSaveDialog dialog;  // answers nothing
    QObject context;
    std::optional<std::optional<QString>> result;
    exportTable(
        &context, t.store(), dialog, stock(), "pdf",
        [&](const std::optional<QString>& path) { result = path; },
        [](const ExportFailure& f) { QFAIL(qPrintable(f.message())); });
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->has_value());
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
  }

  // Three ways for the system to refuse: the parent folder does not exist, the target is itself a
  // folder, and the folder allows no new files.
  void unwritableTargets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing folder") << "missing/stock.xlsx"
                                    << "xlsx";
    QTest::newRow("a folder in the way") << "folder.pdf"
                                         << "pdf";
    QTest::newRow("read-only folder") << "locked/stock.xlsx"
                                      << "xlsx";
  }
  // The mirror image of the successful export: here the first callback fails the test and the
  // second one is awaited.
  void unwritableTargets() {
    QFETCH(QString, target);
    QFETCH(QString, kind);
    QTemporaryDir out;
    QVERIFY(QDir(out.path()).mkdir("folder.pdf"));
    QVERIFY(QDir(out.path()).mkdir("locked"));
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    QFile::setPermissions(out.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // The superuser may write whatever the permission bits say, so this row could not fail as
    // expected. Asking the system for actual access covers that better than comparing user ids.
    if (target.startsWith("locked") && ::access(qPrintable(out.filePath("locked")), W_OK) == 0)
      QSKIP("folder permissions do not bind this user (root)");
    TempStore t;
    ScriptedSaveDialog dialog;
    dialog.answer = out.filePath(target);
    QObject context;
    std::optional<ExportFailure> failure;
    exportTable(
        &context, t.store(), dialog, stock(), kind,
        [](const std::optional<QString>&) { QFAIL("reported as saved"); },
        [&](const ExportFailure& f) { failure = f; });
    QTRY_VERIFY(failure.has_value());
    QCOMPARE(failure->kind(), ExportFailure::Kind::File);
    // The message is a fixed start, the system's reason and a closing question. The reason depends
    // on the row and the system, so the test pins both ends and asks only for some length in the
    // detail.
    QVERIFY2(failure->message().startsWith(QLatin1String("Could not save the file: ")),
             qPrintable(failure->message()));
    QVERIFY(failure->message().endsWith(QLatin1String(". Is it open in another program?")));
    QVERIFY(failure->detail().size() > 3);  // the system's own words
    // Gives the write permission back before the temporary folder is removed with everything in
    // it.
    QFile::setPermissions(out.filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void failedWriteKeepsTheEarlierFile_data() {
    // The largest file size in bytes that the process may write while the new export is attempted.
    QTest::addColumn<int>("limit");
    // The system takes the first 4 KiB, then refuses the rest: the short
    // write says nothing, the system's reason comes with the next one.
    QTest::newRow("stops part-way") << 4096;
    QTest::newRow("refused at once") << 0;
  }
  void failedWriteKeepsTheEarlierFile() {
    // The new file replaces the old one only once it is whole: a write that
    // breaks off (here: the process may not write files that large, which
    // binds every user) leaves the earlier file as it was, and the person
    // reads the system's reason.
    QFETCH(int, limit);
    QTemporaryDir out;
    const QString path = out.filePath("stock.xlsx");
    // Written before the limit is lowered, so that there is a whole file to keep.
    writeExportFile(path, "earlier");
    // 65536 bytes, far above both limits: with 4096 the first part gets through and the rest does
    // not.
    const QByteArray newer(64 * 1024, 'x');
    // The old limit is kept because it belongs to the whole process, not to this test.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
    // the write fails with EFBIG instead and the error can be reported.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers just the soft limit. The hard one stays, since an ordinary user could not raise that
    // again afterwards.
    small.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Holds the failure until the limit is back. A check inside the catch block could leave the
    // test early and with the small limit still in force.
    std::optional<ExportFailure> failure;
    try {
      writeExportFile(path, newer);
    } catch (const ExportFailure& f) {
      failure = f;
    }
    // Restored before any further check: a failing check returns at once, and later tests would
    // then be unable to write their files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->kind(), ExportFailure::Kind::File);
    // The reason is built from the same system call the writer's error leads to, so the expected
    // text follows the C library's wording rather than a fixed sentence.
    QCOMPARE(failure->message(), QStringLiteral("Could not save the file: ") +
                                     QString::fromLocal8Bit(std::strerror(EFBIG)) +
                                     QStringLiteral(". Is it open in another program?"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"stock.xlsx"}));  // no leftovers
  }

  // The button without any export behind it: its two heights, opening by keyboard, the format it
  // announces, and the busy state.
  void fieldButton() {
    QWidget window;
    auto* button = new ExportFormatButton(ExportFormatButton::Face::Field, &window);
    QSignalSpy chosen(button, &ExportFormatButton::formatChosen);
    window.show();
    // Popup menus and key presses need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(button->sizeHint().height(), 50);
    QCOMPARE(ExportFormatButton(ExportFormatButton::Face::Compact).sizeHint().height(), 40);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    // The menu may open on a later turn, so its visibility is polled.
    QTRY_VERIFY(button->menu()->isVisible());
    button->menu()->actions()[1]->trigger();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toString(), QStringLiteral("pdf"));
    // Triggering an action from code does not close the menu. It has to be closed here, or the
    // later check that it stays shut would find it still open.
    button->menu()->hide();
    button->setBusy(true);
    QCOMPARE(button->text(), QStringLiteral("Exporting\u2026"));
    QVERIFY(!button->isEnabled());
    QTest::keyClick(button, Qt::Key_Space);
    // Polling cannot prove that something does not happen, as the check would pass at once. The
    // short wait gives a menu that opens late the time to show itself.
    QTest::qWait(20);
    QVERIFY(!button->menu()->isVisible());
    button->setBusy(false);
    QCOMPARE(button->text(), QStringLiteral("Export"));
    QVERIFY(button->isEnabled());
  }

  // One export through the shared button, from click to the "Open" action, with the order of
  // events checked on the way.
  void buttonRunsAnExport() {
    TempStore t;
    QVERIFY(t->setBoot(exportBoot()));
    QTemporaryDir out;
    ScriptedSaveDialog dialog;
    // These characters mean something to a command shell, but here they are part of a name and
    // must arrive unchanged on disk, in the message and in the URL.
    dialog.answer = out.filePath("a&b|c; rm x.xlsx");
    // Registered for the whole program because this button is given no dialog of its own; cleanup
    // takes it out again.
    SaveDialog::setForTests(&dialog);
    QWidget window;
    window.resize(800, 600);
    int built = 0;
    // The builder is a function, so the table is made when a format is picked and not when the
    // page is. It returns one row, hence "1 row" in the message below.
    auto* button = new ExportMenuButton(
        t.store(),
        [&] {
          ++built;
          ExportTable one = stock();
          one.rows = {one.rows.first()};
          return one;
        },
        &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(button->toolTip(), QStringLiteral("Export"));
    QCOMPARE(button->text(), QStringLiteral("Export"));

    // The menu: the two shared items, in order.
    const QList<QAction*> actions = button->menu()->actions();
    // The order counts as well: other tests in this class pick the PDF as action 1 or by pressing
    // Down twice.
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("Excel workbook (.xlsx)"));
    QCOMPARE(actions[0]->data().toString(), QStringLiteral("xlsx"));
    QCOMPARE(actions[1]->text(), QStringLiteral("PDF report"));
    QCOMPARE(actions[1]->data().toString(), QStringLiteral("pdf"));

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->menu()->isVisible());
    QCOMPARE(built, 0);  // the table is built only once a format is picked
    // No event loop runs between this and the next lines, so the table is built and the button
    // made busy within the trigger itself. That closes the gap in which a second click could start
    // another export.
    actions[0]->trigger();
    QCOMPARE(built, 1);
    QVERIFY(button->busy());
    QCOMPARE(button->text(), QStringLiteral("Exporting\u2026"));
    QVERIFY(!button->isEnabled());
    // Ready again only after the export has ended, so the message and the file can be checked
    // without further waiting.
    QTRY_VERIFY(!button->busy());
    QVERIFY(button->isEnabled());

    ZtkSnack* snack = ZtkSnack::current(&window);
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("Exported 1 row to a&b|c; rm x.xlsx"));
    QCOMPARE(snack->actionText(), QStringLiteral("Open"));
    const QString saved = out.filePath("a&b|c; rm x.xlsx");
    QVERIFY(QFile::exists(saved));

    // "Open" hands the very path to the desktop's opener, as a file URL.
    Opener opener;
    // Takes over the "file" scheme so that no program is started. The handler is a local object
    // and is therefore unset right after the click, before it goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    QTest::mouseClick(snack->actionButton(), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Comparing with a URL built by fromLocalFile covers the encoding too: a path pasted into a
    // URL by hand could lose or change some of these characters.
    QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(saved)});
    // Using the action also takes the message away.
    QVERIFY(!ZtkSnack::current(&window));
    // A later message without an action shows none.
    showExportError(&window, QStringLiteral("Export failed: x"));
    QVERIFY(ZtkSnack::current(&window)->actionText().isEmpty());
  }

  // Two exports with the same button, to show that neither a cancel nor a failure leaves it stuck
  // as busy.
  void buttonReportsFailuresAndCancels() {
    TempStore t;
    QTemporaryDir out;
    // A folder with the target's name makes the write fail for every user, with no need for
    // permissions.
    QVERIFY(QDir(out.path()).mkdir("in-the-way.pdf"));
    ScriptedSaveDialog dialog;
    QWidget window;
    window.resize(800, 600);
    auto* button = new ExportMenuButton(
        t.store(), [] { return stock(); }, &window);
    // Set on this one button, where the test above registers its dialog for the whole program.
    button->setSaveDialog(&dialog);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Cancelled: nothing shown, ready again.
    button->menu()->actions()[1]->trigger();
    QTRY_VERIFY(!button->busy());
    // Without this the missing message would prove little, since it would also be missing if the
    // dialog had not been asked.
    QCOMPARE(dialog.asked.size(), 1);
    QVERIFY(!ZtkSnack::current(&window));

    // Unwritable: the red message, ready again.
    dialog.answer = out.filePath("in-the-way.pdf");
    button->menu()->actions()[1]->trigger();
    QTRY_VERIFY(!button->busy());
    ZtkSnack* snack = ZtkSnack::current(&window);
    QVERIFY(snack);
    QVERIFY2(snack->text().startsWith(QLatin1String("Could not save the file: ")),
             qPrintable(snack->text()));
    // Failures are told apart by colour, and there is no "Open" because there is no file.
    QCOMPARE(snack->background(), ZtkColors::danger);
    QVERIFY(snack->actionText().isEmpty());
  }

  // The path was chosen while the page was open: the PDF is made and saved
  // after the page has closed, and nothing is shown any more.
  void closedPageStillGetsItsFile() {
    TempStore t;
    QVERIFY(t->setBoot(exportBoot()));
    QTemporaryDir out;
    QWidget window;
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    // The page sits in a navigator above a home page, so popping it destroys the page while the
    // window stays alive to show, or not show, a message.
    auto* nav = new Navigator;
    layout->addWidget(nav);
    nav->setHome(new QWidget);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    ExportTable big = stock();
    for (int i = 0; i < 3000; ++i)  // many pages: made over several turns
      big.rows.append({QStringLiteral("Item %1").arg(i), qint64(i), qint64(100 * i)});
    // Becomes null when the button is destroyed, which is how the test notices that the page has
    // gone. The builder refers to the local table, so the table has to outlive the click.
    QPointer<ExportMenuButton> button = new ExportMenuButton(t.store(), [&] { return big; });
    pageLayout->addWidget(button);
    nav->push(page);
    AnswerThenClose dialog;
    dialog.path = out.filePath("stock.pdf");
    // Runs straight after the answer, while the PDF is still to be made.
    dialog.close = [nav] { nav->pop(); };
    button->setSaveDialog(&dialog);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(button->menu()->isVisible());
    // The first Down reaches the workbook, the second the PDF.
    QTest::keyClick(button->menu(), Qt::Key_Down);
    QTest::keyClick(button->menu(), Qt::Key_Down);
    QTest::keyClick(button->menu(), Qt::Key_Return);  // "PDF report"
    QTRY_VERIFY(button.isNull());                     // the page is gone
    // The long limit allows for some three thousand rows. The file appears under its final name
    // when it is whole, so its existence marks the end of the work.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out.filePath("stock.pdf")), 30000);
    QTRY_COMPARE(pdfInfo(out.filePath("stock.pdf")).value("Title"),
                 QStringLiteral("Zentika Beauty Branch stock"));
    // The last row added, so the table was written to its end and not cut off where the page
    // closed.
    QVERIFY(squeezed(pdfText(out.filePath("stock.pdf"))).contains("Item 2999"));
    // Leaves time for a late message before checking that there is none.
    QTest::qWait(100);
    QVERIFY(!ZtkSnack::current(&window));
    // Just the home page is left, so the page was popped once.
    QCOMPARE(nav->depth(), 1);
  }

  // Two separate reasons to stay shut, unavailable and busy, tried one after the other. In both
  // cases the builder must not run either.
  void unavailableButtonDoesNotOpen() {
    TempStore t;
    QWidget window;
    int built = 0;
    auto* button = new ExportMenuButton(
        t.store(),
        [&] {
          ++built;
          return stock();
        },
        &window);
    button->setAvailable(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    QVERIFY(!button->menu()->isVisible());
    // Made available again first, so that what blocks the next click can only be the busy state.
    button->setAvailable(true);
    QVERIFY(button->isEnabled());
    button->setBusy(true);  // an export runs: no menu either
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(20);
    QVERIFY(!button->menu()->isVisible());
    QCOMPARE(built, 0);
  }

  // Drives the dialog class used outside the tests, twice: one round is rejected and one accepted.
  void platformDialogAsksForOneFileType() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NativeSaveDialog dialog(&window);
    QTemporaryDir out;
    // A list rather than a single value, so an answer given twice for one dialog would show in its
    // size.
    QList<std::optional<QString>> answers;
    QObject context;
    // In order: the suggested name, the label of the file type, and the extension without its dot.
    const SaveRequest request{"sales-main-street-2025-03-07-1405.pdf", "PDF document", "pdf"};

    // Asks, then waits until a file dialog under the window is visible. The result can be null, so
    // callers check it before use.
    auto open = [&] {
      dialog.ask(request, &context, [&](const std::optional<QString>& p) { answers.append(p); });
      QFileDialog* shown = nullptr;
      QTest::qWaitFor(
          [&] { return (shown = window.findChild<QFileDialog*>()) && shown->isVisible(); });
      return shown;
    };
    QFileDialog* d = open();
    QVERIFY(d);
    // The one filter is put together from the label and the extension of the request.
    QCOMPARE(d->nameFilters(), QStringList({"PDF document (*.pdf)"}));
    QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
    // Compares the end, because the folder in front depends on where the dialog starts.
    QVERIFY(d->selectedFiles().value(0).endsWith(request.suggestedName));
    d->reject();
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers[0], std::nullopt);

    // The next search returns the first dialog it finds under the window, so the old one has to be
    // gone before another is opened.
    QTRY_VERIFY(!window.findChild<QFileDialog*>());  // closed dialogs go away
    d = open();
    QVERIFY(d);
    d->setDirectory(out.path());
    d->selectFile(out.filePath("mine.pdf"));
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(d)->accept();
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers[1], std::optional<QString>(out.filePath("mine.pdf")));
  }
};

// Creates a full widget application, which the buttons, menus and dialogs above need.
QTEST_MAIN(TestTableExport)
#include "tst_table_export.moc"
