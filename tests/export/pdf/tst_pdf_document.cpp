// The PDF layer as poppler reads its files: document information, page
// sizes, embedded fonts, where text lands on the page, page breaks with
// "Page X of Y", and failures.
#include <QtTest>

#include "export/export_files.h"
#include "export/pdf/pdf_document.h"

using namespace Pdf;
using namespace exportfiles;

namespace {

// One word and its box, in the order the braces in words() fill it. The numbers are poppler's:
// points from the top left corner of the page with y growing downwards, so yMin is the upper edge
// and a word further down has the larger yMin.
struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
};

// Every word of page `page` with its box in points (pdftotext -bbox).
QList<Word> words(const QString& path, int page) {
  // The same number goes to -f and -l, which limits the output to that one page. When the tool
  // fails, run() gives a null text, nothing matches and the list stays empty, so the callers check
  // what find() returns before they use it.
  const QString html =
      run(QStringLiteral("pdftotext"),
          {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
           QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
  // Groups 1 to 4 are the box and group 5 is the text, which is why the loop below reads group 5
  // first. The text is taken as it stands in the markup, with escapes such as &amp; left in place.
  static const QRegularExpression re(
      QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                     "yMax=\"([\\d.]+)\">([^<]*)</word>"));
  QList<Word> out;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    out.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return out;
}

// Compares the whole word with its case and takes the first match in pdftotext's order. The result
// is a copy, so it stays valid after the list is gone.
std::optional<Word> find(const QList<Word>& ws, const QString& text) {
  for (const Word& w : ws)
    if (w.text == text) return w;
  return std::nullopt;
}

// Builds the document that the tests share: fixed information fields, a page frame, one paragraph
// and a table of `rows` rows. With 0 rows the table has only its header, and some tests add their
// own content after it. The texts are compared literally further down, so a change here must be
// followed there.
Document sample(Orientation o, int rows) {
  Document doc(o,
               {.title = QStringLiteral("Zentika Branch stock"),
                .author = QStringLiteral("Wanjik\u0169 O'Brien & Co"),
                .creator = QStringLiteral("Zentika POS"),
                .created = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9))},
               {.heading = QStringLiteral("Zentika"),
                .subheading = QStringLiteral("Main Street"),
                .title = QStringLiteral("Branch stock"),
                .footer = QStringLiteral("Exported 2025-03-07 14:05 by Amina")});
  doc.add(Paragraph{.text = QStringLiteral("Filters: none"), .style = {.size = 8.5}});
  doc.add(Spacer{8});
  Table t;
  t.columns = {{QStringLiteral("Product"), 3}, {QStringLiteral("Stock"), 1, Align::Right}};
  // Item names have no blank, so pdftotext sees each as a single word. Row 7 reads "Item7 70" once
  // the blanks are squeezed.
  for (int i = 0; i < rows; ++i)
    t.rows.append({QStringLiteral("Item%1").arg(i), QString::number(i * 10)});
  t.zebra = ZtkColors::surfaceLow;
  doc.add(t);
  return doc;
}

}  // namespace

// Each test renders a document, and those that inspect the result write it to dir_ and read it
// back with poppler's tools. The font folder is state outside the object: two tests point it at an
// empty folder, and cleanup() has to undo that before the next test renders.
class TestPdfDocument : public QObject {
  Q_OBJECT

  OutputDir dir_;

 private Q_SLOTS:
  // QtTest calls this after each test function, also when a failed check has left it early, so a
  // changed font folder does not reach the next test.
  void cleanup() { setFontDirForTests(QString()); }

  void documentInformation() {
    const QString path = dir_.write("info.pdf", sample(Orientation::Portrait, 3).render());
    const auto info = pdfInfo(path);
    QCOMPARE(info.value("Title"), QStringLiteral("Zentika Branch stock"));
    QCOMPARE(info.value("Author"), QStringLiteral("Wanjik\u0169 O'Brien & Co"));
    QCOMPARE(info.value("Creator"), QStringLiteral("Zentika POS"));
    // Local time with its offset (the tests run in Nairobi time, UTC+3).
    QCOMPARE(info.value("CreationDate"), QStringLiteral("2025-03-07T14:05:09+03"));
    QCOMPARE(info.value("Pages"), QStringLiteral("1"));
  }

  void pageSizes_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("size");
    // The orientation travels as an int, a type QtTest's columns already know, and pageSizes()
    // casts it back.
    QTest::newRow("portrait") << int(Orientation::Portrait) << "595.28 x 841.89 pts (A4)";
    QTest::newRow("landscape") << int(Orientation::Landscape) << "841.89 x 595.28 pts (A4)";
  }
  void pageSizes() {
    QFETCH(int, orientation);
    QFETCH(QString, size);
    const Orientation o = Orientation(orientation);
    const QString path = dir_.write("size.pdf", sample(o, 3).render());
    QCOMPARE(pdfInfo(path).value("Page size"), size);

    // Text sits at the margins, in points, whichever way the page is turned.
    const QSizeF page = a4(o);
    const QList<Word> ws = words(path, 1);
    const auto heading = find(ws, "Zentika");
    QVERIFY(heading);
    QVERIFY(qAbs(heading->xMin - kMarginLeft) < 1.5);
    QVERIFY2(heading->yMin >= kMarginTop - 0.5 && heading->yMin < kMarginTop + 4,
             qPrintable(QString::number(heading->yMin)));
    // "Page 1 of 1" ends at the right margin, its bottom at the bottom margin.
    Word ofCount{};
    // Takes the rightmost word of the lowest 60 points, so the footer's left-hand text loses to
    // the page count. ofCount starts with zeros; if no word lies there its text stays empty and
    // the next check fails.
    for (const Word& w : ws)
      if (w.yMin > page.height() - 60 && w.xMax > ofCount.xMax) ofCount = w;
    QCOMPARE(ofCount.text, QStringLiteral("1"));
    QVERIFY2(qAbs(ofCount.xMax - (page.width() - kMarginRight)) < 1.5,
             qPrintable(QString::number(ofCount.xMax)));
    QVERIFY2(ofCount.yMax <= page.height() - kMarginBottom + 0.5 &&
                 ofCount.yMax > page.height() - kMarginBottom - 4,
             qPrintable(QString::number(ofCount.yMax)));
    // The right-aligned column ends 5 pt (its padding) inside the margin.
    const auto stock = find(ws, "Stock");
    QVERIFY(stock);
    QVERIFY2(qAbs(stock->xMax - (page.width() - kMarginRight - 5)) < 1.5,
             qPrintable(QString::number(stock->xMax)));
  }

  void montserratIsEmbedded() {
    const QString path = dir_.write("fonts.pdf", sample(Orientation::Portrait, 3).render());
    const QStringList rows = pdfFonts(path).split('\n', Qt::SkipEmptyParts);
    QStringList names;
    // The first two lines are pdffonts' column titles and the rule below them.
    for (const QString& row : rows.mid(2)) {
      const QStringList cols = row.simplified().split(' ');
      QVERIFY2(cols.size() >= 6, qPrintable(row));
      names.append(cols[0].section('+', -1));                  // a subset tag may lead the name
      // Counted from the end because the type column can hold blanks, as in "CID TrueType". The
      // last five pieces are embedded, subset, unicode and the two numbers of the object ID, so
      // the fifth from the end is the embedded flag.
      QCOMPARE(cols[cols.size() - 5], QStringLiteral("yes"));  // embedded
    }
    names.sort();
    // Compares the whole list, so a third font or a face embedded twice fails as well.
    QCOMPARE(names, QStringList({"Montserrat-Bold", "Montserrat-Regular"}));
  }

  void longTablesBreakBetweenRowsAndCountPages() {
    const QString path = dir_.write("pages.pdf", sample(Orientation::Portrait, 60).render());
    QCOMPARE(pdfInfo(path).value("Pages"), QStringLiteral("2"));
    const QString first = squeezed(pdfText(path, 1, 1));
    const QString second = squeezed(pdfText(path, 2, 2));
    QVERIFY(first.contains(QLatin1String("Page 1 of 2")));
    QVERIFY(second.contains(QLatin1String("Page 2 of 2")));
    // Frame and table header on both pages.
    for (const QString& page : {first, second}) {
      QVERIFY(page.contains(QLatin1String("Zentika")));
      QVERIFY(page.contains(QLatin1String("BRANCH STOCK")));
      QVERIFY(page.contains(QLatin1String("Product Stock")));
    }
    // Every row once, in order, none split across the pages.
    const QString all = first + second;
    qsizetype at = 0;
    for (int i = 0; i < 60; ++i) {
      // The line end makes the stock figure the last thing on its line. A row torn between two
      // pages would not be found as one line.
      const QString row = QStringLiteral("Item%1 %2\n").arg(i).arg(i * 10);
      const qsizetype found = all.indexOf(row, at);
      QVERIFY2(found >= 0, qPrintable(row));
      QCOMPARE(all.count(row), 1);
      // The next search starts at this match, so a row printed before its predecessor is not
      // found.
      at = found;
    }
  }

  void headingsKeepWithWhatFollows() {
    // Push a heading and a one-row table down the first page a little more
    // each time: whatever the room left, they never end up on two pages.
    auto build = [](double room, bool keep) {
      Document doc = sample(Orientation::Portrait, 0);
      doc.add(Spacer{room});
      doc.add(Paragraph{.text = QStringLiteral("Heading"),
                        .style = {.size = 10, .bold = true},
                        .keepWithNext = keep});
      doc.add(Spacer{4});
      Table t;
      t.columns = {{QStringLiteral("Col")}};
      t.rows = {{QStringLiteral("Cell")}};
      doc.add(t);
      return doc.render();
    };
    // Gives the page that holds the word, or 0 when neither of the first two does. Each call
    // overwrites keep.pdf, so the file has to be read before the next one is written.
    auto pageOf = [this](const QByteArray& bytes, const QString& word) {
      const QString path = dir_.write("keep.pdf", bytes);
      for (int page = 1; page <= 2; ++page)
        if (pdfText(path, page, page).contains(word)) return page;
      return 0;
    };
    int split = 0;  // positions where a heading without the rule would be left alone
    // Tries 20 positions, 660 to 736 points. The kept version must hold the heading and the
    // table's row on one page at each of them. The loose version is the control: it must split at
    // least once, or the range would miss the page break and the first check would prove nothing.
    for (double room = 660; room < 740; room += 4) {
      const QByteArray kept = build(room, true);
      QCOMPARE(pageOf(kept, "Heading"), pageOf(kept, "Cell"));
      const QByteArray loose = build(room, false);
      if (pageOf(loose, "Heading") != pageOf(loose, "Cell")) ++split;
    }
    QVERIFY2(split > 0, "no position tried leaves a heading alone");
  }

  void cellsWrapInsideTheirColumn() {
    Document doc = sample(Orientation::Portrait, 0);
    Table t;
    t.columns = {{QStringLiteral("Name"), 1}, {QStringLiteral("Rest"), 5}};
    t.rows = {
        {QStringLiteral("alpha beta gamma delta epsilon zeta eta theta"), QStringLiteral("right")}};
    doc.add(t);
    const QString path = dir_.write("wrap.pdf", doc.render());
    const QList<Word> ws = words(path, 1);
    const auto alpha = find(ws, "alpha");
    const auto theta = find(ws, "theta");
    QVERIFY(alpha && theta);
    QVERIFY2(theta->yMin > alpha->yMax, "the long cell did not wrap");
    // The columns share the width 1 to 5, so the first gets a sixth: (595.28 - 56) / 6 is about
    // 89.9 points from the left margin, with half a point of slack.
    QVERIFY(theta->xMax < kMarginLeft + (a4(Orientation::Portrait).width() - 56) / 6 + 0.5);
  }

  void unreadableFontsFailTheDocument() {
    QTemporaryDir empty;
    // The folder exists but holds no fonts, so the first one needed cannot be read.
    setFontDirForTests(empty.path());
    try {
      sample(Orientation::Portrait, 1).render();
      QFAIL("rendered without fonts");
    } catch (const PdfError& e) {
      QCOMPARE(e.text(),
               QStringLiteral("the font assets/fonts/Montserrat-Regular.ttf could not be read"));
    }
  }

  void renderLaterDeliversTheSameDocument() {
    auto doc = std::make_shared<Document>(sample(Orientation::Landscape, 120));
    QObject context;
    std::optional<QByteArray> bytes;
    int calls = 0;
    Document::renderLater(
        doc, &context,
        [&](const QByteArray& b) {
          ++calls;
          bytes = b;
        },
        [&](const QString&) { ++calls; });
    QVERIFY(!bytes);  // never inside the call
    // Runs the event loop while it waits, which gives the queued work its turns.
    QTRY_VERIFY(bytes.has_value());
    // Both callbacks count, so this also rules out a failure report beside the result.
    QCOMPARE(calls, 1);
    const QString later = dir_.write("later.pdf", *bytes);
    const QString now = dir_.write("now.pdf", doc->render());
    QCOMPARE(pdfText(later), pdfText(now));
    // Two failed reads would give two equal null texts. Finding the last of the 120 rows shows
    // that the comparison above had real content.
    QVERIFY(pdfText(later).contains(QLatin1String("Item119")));
  }

  void renderLaterLeavesTheEventLoopRunning() {
    // A long document is made in slices: timers (and the window's painting)
    // keep running while it is made.
    QObject context;
    bool done = false;
    Document::renderLater(
        std::make_shared<Document>(sample(Orientation::Portrait, 20000)), &context,
        [&](const QByteArray&) { done = true; }, [&](const QString&) { done = true; });
    // The timer can fire only when control returns to the event loop. A document made in one go
    // would leave hardly a tick, while slices let through at least five.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
  }

  void renderLaterReportsFailures() {
    QTemporaryDir empty;
    setFontDirForTests(empty.path());
    QObject context;
    std::optional<QString> error;
    // The failure arrives as text in the second callback, not as an exception from this call.
    // QFAIL in the first one leaves only the lambda; the wait below would then run out.
    Document::renderLater(
        std::make_shared<Document>(sample(Orientation::Portrait, 1)), &context,
        [](const QByteArray&) { QFAIL("made a document without fonts"); },
        [&](const QString& e) { error = e; });
    QTRY_VERIFY(error.has_value());
    QVERIFY(error->contains(QLatin1String("could not be read")));
  }

  void renderLaterStopsWithItsContext() {
    // Held by pointer so that it can be destroyed halfway. The 2000 rows keep the work going past
    // the first 5 ms, and the 100 ms afterwards give leftover slices time to call back if they
    // still could.
    auto context = std::make_unique<QObject>();
    int calls = 0;
    Document::renderLater(
        std::make_shared<Document>(sample(Orientation::Portrait, 2000)), context.get(),
        [&](const QByteArray&) { ++calls; }, [&](const QString&) { ++calls; });
    QTest::qWait(5);
    context.reset();
    QTest::qWait(100);
    QCOMPARE(calls, 0);
  }
};

QTEST_MAIN(TestPdfDocument)
#include "tst_pdf_document.moc"
