// Workbooks as a spreadsheet reader sees them: openpyxl (Debian's python3)
// opens the written file and reports sheets, values, formats, the frozen pane
// and the filter; unzip tests every entry's CRC.
#include <QtTest>

#include "export/xlsx/xlsx.h"
#include "util/clock.h"

namespace {

const QString kEmDash = QString::fromUtf8("\u2014");
// U+1F600 spelled as its four UTF-8 bytes. It lies outside the 16-bit range, so the QString holds
// it as a surrogate pair, which the writer has to turn back into one character.
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");

// Shaped like a table export: title, two notes, a header row, data rows and a
// totals row outside the filter.
XSheet stockSheet() {
  // The row positions matter, because the tests address these cells by reference: the title is row
  // 1, the header row 4, the data rows 5 to 7 and the totals row 8. Adding or moving a row shifts
  // the expectations in the test tables, the frozen pane and the filter. The totals follow from
  // the data: 12 - 3 = 9 and 1234567 + 1500 = 1236067.
  XSheet s;
  s.name = QStringLiteral("Branch stock: Main/West?");
  s.rows = {
      {XCell(QStringLiteral("Zentika ") + kEmDash + QStringLiteral(" Branch stock"),
             XStyle::title)},
      {XCell(QString::fromUtf8("Main West \u00B7 exported 2025-03-05 09:07 by Amina"),
             XStyle::muted)},
      {XCell("Filters: none", XStyle::muted)},
      {XCell("Product", XStyle::header), XCell("SKU", XStyle::header),
       XCell("Stock", XStyle::header), XCell("Value (KES)", XStyle::header),
       XCell("Share", XStyle::header)},
      {XCell("Rose lipstick"), XCell("00123"), XCell(12, XStyle::money),
       XCell(1234567, XStyle::money), XCell(0.25)},
      {XCell(QStringLiteral("A&B <gift> \"set\" it's\x0B ") + kSmile), XCell()},
      {XCell("Kohl"), XCell(), XCell(-3, XStyle::money), XCell(1500, XStyle::money), XCell(12.5)},
      {XCell("Total (3)", XStyle::bold), XCell::blank(XStyle::bold), XCell(9, XStyle::boldMoney),
       XCell(1236067, XStyle::boldMoney), XCell::blank(XStyle::bold)},
  };
  s.widths = {30, 12, 9.5, 14, 8};
  // Rows count from 1 here. Header row 4 gives a pane frozen at A5, and last row 7 ends the filter
  // just above the totals in row 8.
  s.headerRow = 4;
  s.lastRow = 7;
  return s;
}

// Sets no header row, so this sheet must come out with neither a frozen pane nor a filter. The
// empty second row still takes up a row number, which puts the wide row at 3 and the numbers at 4.
XSheet summarySheet() {
  XSheet s;
  s.name = QStringLiteral("Summary");
  QList<XCell> wide;
  // Thirty cells run past column Z into two-letter names. Index 25 is Z and 26 is AA, so the last
  // one, c29, lands in AD.
  for (int i = 0; i < 30; ++i) wide.append(XCell(QStringLiteral("c%1").arg(i)));
  s.rows = {{XCell("Key figures", XStyle::header), XCell("", XStyle::header)},
            {},
            wide,
            {XCell(1e16), XCell(qint64(1234567890123)), XCell(-0.5), XCell(38.0)}};
  s.widths = {38, 16, 18};
  return s;
}

// The apostrophe and ampersand test two kinds of escaping: the ampersand in XML, and the
// apostrophe doubled inside a quoted sheet reference. With the header in row 1, the filter starts
// at the very top of the sheet.
XSheet quotedSheet() {
  XSheet s;
  s.name = QStringLiteral("Bob's R&D");
  s.rows = {{XCell("Name", XStyle::header), XCell("Count", XStyle::header)},
            {XCell("x"), XCell(1, XStyle::money)}};
  s.headerRow = 1;
  s.lastRow = 2;
  return s;
}

}  // namespace

// Qt Test runs initTestCase first and skips the other slots if it fails. That slot writes one
// workbook, has Python describe it as JSON and keeps the result in book_. The test slots then
// compare parts of that JSON, so they don't depend on one another's order; everyCrcChecksOut also
// runs unzip on the file at path_.
class TestXlsxReader : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QJsonObject book_;
  QString path_;

  // The index counts from 0 in the order the sheets are passed to buildXlsx. An index out of range
  // gives an empty object.
  QJsonObject sheet(int i) const {
    return book_[QLatin1String("sheets")].toArray().at(i).toObject();
  }
  // A cell that the JSON lacks comes back as an empty object. emptyCells relies on that, while
  // values and formats check for it before comparing.
  QJsonObject cell(int sheetIndex, const char* ref) const {
    return sheet(sheetIndex)[QLatin1String("cells")].toObject()[QLatin1String(ref)].toObject();
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The odd second is deliberate. ZIP timestamps count in steps of two seconds, so 43 must read
    // back as 42.
    Clock::setSourceForTests([] { return QDateTime(QDate(2025, 3, 5), QTime(9, 7, 43)); });
    const QByteArray bytes = buildXlsx({stockSheet(), summarySheet(), quotedSheet()});
    Clock::setSourceForTests({});
    path_ = dir_.filePath(QStringLiteral("book.xlsx"));
    QFile f(path_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A short write would otherwise show up later as a confusing reader failure.
    QCOMPARE(f.write(bytes), bytes.size());
    // Closing flushes QFile's buffer, so Python, a separate process, sees the complete file.
    f.close();

    // ZTK_SOURCE_DIR must be set when the test runs. When it is unset the variable reads as an
    // empty string and the path would start at /tests.
    const QString script =
        qEnvironmentVariable("ZTK_SOURCE_DIR") + QStringLiteral("/tests/export/xlsx/read_xlsx.py");
    QProcess py;
    py.start(QStringLiteral(ZTK_PYTHON), {script, path_});
    // Also returns false if the interpreter could not be started, not just after 60 seconds.
    QVERIFY2(py.waitForFinished(60000), "python did not finish");
    // Kept in a named variable because the failure message below points into its data.
    const QByteArray err = py.readAllStandardError();
    QVERIFY2(py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0, err.constData());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(py.readAllStandardOutput(), &parseError);
    QVERIFY2(doc.isObject(), qPrintable(parseError.errorString()));
    book_ = doc.object();
  }

  void everyCrcChecksOut() {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), path_});
    QVERIFY(unzip.waitForFinished(30000));
    const QString out = QString::fromUtf8(unzip.readAllStandardOutput());
    QVERIFY2(unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("No errors detected")), qPrintable(out));

    QVERIFY(book_[QLatin1String("testzip")].isNull());  // Python's own CRC check
    const QJsonArray entries = book_[QLatin1String("entries")].toArray();
    QCOMPARE(entries.size(), 8);
    for (const QJsonValue& v : entries) {
      const QJsonObject e = v.toObject();
      const QString name = e[QLatin1String("name")].toString();
      // Method 0 means stored without compression, which is why the two sizes compared below must
      // be equal.
      QCOMPARE(e[QLatin1String("method")].toInt(), 0);
      QCOMPARE(e[QLatin1String("crc")].toInteger(), e[QLatin1String("zlibCrc")].toInteger());
      QCOMPARE(e[QLatin1String("size")].toInteger(),
               e[QLatin1String("compressedSize")].toInteger());
      QVERIFY(e[QLatin1String("utf8Flag")].toBool());
      QCOMPARE(e[QLatin1String("dateTime")].toArray(), QJsonArray({2025, 3, 5, 9, 7, 42}));
      QVERIFY2(!name.isEmpty(), "entry without a name");
    }
    QCOMPARE(entries.last().toObject()[QLatin1String("name")].toString(),
             QStringLiteral("xl/worksheets/sheet3.xml"));
  }

  void sheetNamesAndLayout() {
    // The colon and slash each become a space, hence the two spaces after "stock", and the
    // question mark leaves nothing at the end.
    QCOMPARE(sheet(0)[QLatin1String("title")].toString(),
             QStringLiteral("Branch stock  Main West"));
    QCOMPARE(sheet(1)[QLatin1String("title")].toString(), QStringLiteral("Summary"));
    QCOMPARE(sheet(2)[QLatin1String("title")].toString(), QStringLiteral("Bob's R&D"));

    QCOMPARE(sheet(0)[QLatin1String("freezePanes")].toString(), QStringLiteral("A5"));
    QCOMPARE(sheet(0)[QLatin1String("autoFilter")].toString(), QStringLiteral("A4:E7"));
    QVERIFY(sheet(1)[QLatin1String("freezePanes")].isNull());
    QVERIFY(sheet(1)[QLatin1String("autoFilter")].isNull());
    QCOMPARE(sheet(2)[QLatin1String("freezePanes")].toString(), QStringLiteral("A2"));
    // This sheet sets no widths, yet the filter reaches column B, so its last column has to come
    // from the cells.
    QCOMPARE(sheet(2)[QLatin1String("autoFilter")].toString(), QStringLiteral("A1:B2"));

    const QJsonObject widths = sheet(0)[QLatin1String("widths")].toObject();
    QCOMPARE(widths[QLatin1String("A")].toDouble(), 30.0);
    QCOMPARE(widths[QLatin1String("C")].toDouble(), 9.5);
    QCOMPARE(widths[QLatin1String("E")].toDouble(), 8.0);
    QCOMPARE(widths.size(), 5);
    // Only three widths are set on this sheet, but its row of thirty cells still counts in full.
    QCOMPARE(sheet(1)[QLatin1String("maxColumn")].toInt(), 30);
  }

  // The sheet ids count from 0 over all sheets, including those without a filter. The summary
  // sheet has none, so the second name belongs to sheet 2, not 1. The references use the cleaned
  // sheet name and double the apostrophe in it.
  void hiddenFilterNames() {
    const QJsonArray names = book_[QLatin1String("definedNames")].toArray();
    QCOMPARE(names.size(), 2);
    const QJsonObject a = names[0].toObject();
    const QJsonObject b = names[1].toObject();
    QCOMPARE(a[QLatin1String("name")].toString(), QStringLiteral("_xlnm._FilterDatabase"));
    QCOMPARE(a[QLatin1String("localSheetId")].toString(), QStringLiteral("0"));
    QCOMPARE(a[QLatin1String("hidden")].toString(), QStringLiteral("1"));
    QCOMPARE(a[QLatin1String("text")].toString(),
             QStringLiteral("'Branch stock  Main West'!$A$4:$E$7"));
    QCOMPARE(b[QLatin1String("localSheetId")].toString(), QStringLiteral("2"));
    QCOMPARE(b[QLatin1String("text")].toString(), QStringLiteral("'Bob''s R&D'!$A$1:$B$2"));
  }

  void values_data() {
    QTest::addColumn<int>("sheetIndex");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QJsonValue>("value");
    // The kind is checked apart from the value because a numeric comparison can't tell 38 from
    // 38.0. It shows whether the reader saw a whole number or a real.
    QTest::addColumn<QString>("kind");
    QTest::newRow("title with em dash")
        << 0 << "A1"
        << QJsonValue(QStringLiteral("Zentika ") + kEmDash + QStringLiteral(" Branch stock"))
        << "str";
    QTest::newRow("digits as text") << 0 << "B5" << QJsonValue("00123") << "str";
    QTest::newRow("whole number") << 0 << "D5" << QJsonValue(1234567) << "int";
    QTest::newRow("negative whole") << 0 << "C7" << QJsonValue(-3) << "int";
    QTest::newRow("real") << 0 << "E5" << QJsonValue(0.25) << "float";
    QTest::newRow("escaped text, control dropped, emoji kept")
        << 0 << "A6" << QJsonValue(QStringLiteral("A&B <gift> \"set\" it's ") + kSmile) << "str";
    QTest::newRow("cell after a gap keeps its column") << 0 << "D7" << QJsonValue(1500) << "int";
    QTest::newRow("totals label") << 0 << "A8" << QJsonValue("Total (3)") << "str";
    QTest::newRow("column AD") << 1 << "AD3" << QJsonValue("c29") << "str";
    QTest::newRow("large real") << 1 << "A4" << QJsonValue(1e16) << "float";
    QTest::newRow("large whole") << 1 << "B4" << QJsonValue(qint64(1234567890123)) << "int";
    QTest::newRow("negative real") << 1 << "C4" << QJsonValue(-0.5) << "float";
    QTest::newRow("whole real stays real") << 1 << "D4" << QJsonValue(38.0) << "float";
  }
  void values() {
    QFETCH(int, sheetIndex);
    QFETCH(QString, ref);
    QFETCH(QJsonValue, value);
    QFETCH(QString, kind);
    // The sheet index and reference come from the current row of values_data, which Qt Test pairs
    // with this slot by name.
    const QJsonObject c = cell(sheetIndex, qPrintable(ref));
    QVERIFY2(!c.isEmpty(), "cell missing");
    QCOMPARE(c[QLatin1String("value")], value);
    QCOMPARE(c[QLatin1String("kind")].toString(), kind);
  }

  void emptyCells() {
    // Unstyled empty cells are not in the file; styled ones carry their format.
    QVERIFY(cell(0, "B6").isEmpty());
    QVERIFY(cell(0, "B7").isEmpty());
    const QJsonObject b8 = cell(0, "B8");
    // On this const object a missing key reads as undefined, which is not null, so an absent cell
    // fails here instead of passing as empty.
    QVERIFY(b8[QLatin1String("value")].isNull());
    QVERIFY(b8[QLatin1String("bold")].toBool());
    QCOMPARE(b8[QLatin1String("top")].toString(), QStringLiteral("thin"));
    // B1 was built from an empty string with the header style, not with XCell::blank. It must
    // still read back as having no value while keeping its fill.
    const QJsonObject b1 = cell(1, "B1");
    QVERIFY(b1[QLatin1String("value")].isNull());
    QCOMPARE(b1[QLatin1String("fill")].toString(), QStringLiteral("FFF4F1F0"));
  }

  // Covers each style the fixtures use, with the default one as "normal". The last row repeats
  // money on the third sheet to show that styles hold beyond the first. Colours are eight hex
  // digits with the alpha first.
  void formats_data() {
    QTest::addColumn<int>("sheetIndex");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("fontColour");  // empty: none
    QTest::addColumn<QString>("fill");        // empty: none
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::newRow("normal") << 0 << "A5"
                            << "General" << false << 11.0 << ""
                            << ""
                            << ""
                            << "";
    QTest::newRow("money") << 0 << "D5"
                           << "#,##0" << false << 11.0 << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("header") << 0 << "C4"
                            << "General" << true << 11.0 << ""
                            << "FFF4F1F0"
                            << ""
                            << "thin";
    // The bold styles are those of the totals row, so they carry a thin line on top, whereas the
    // header has its line at the bottom.
    QTest::newRow("bold") << 0 << "A8"
                          << "General" << true << 11.0 << ""
                          << ""
                          << "thin"
                          << "";
    QTest::newRow("bold money") << 0 << "D8"
                                << "#,##0" << true << 11.0 << ""
                                << ""
                                << "thin"
                                << "";
    QTest::newRow("title") << 0 << "A1"
                           << "General" << true << 15.0 << "FF5A2132"
                           << ""
                           << ""
                           << "";
    QTest::newRow("muted") << 0 << "A2"
                           << "General" << false << 10.0 << "FF6A615E"
                           << ""
                           << ""
                           << "";
    QTest::newRow("money on the third sheet") << 2 << "B2"
                                              << "#,##0" << false << 11.0 << ""
                                              << ""
                                              << ""
                                              << "";
  }
  void formats() {
    QFETCH(int, sheetIndex);
    QFETCH(QString, ref);
    QFETCH(QString, numberFormat);
    QFETCH(bool, bold);
    QFETCH(double, size);
    QFETCH(QString, fontColour);
    QFETCH(QString, fill);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    const QJsonObject c = cell(sheetIndex, qPrintable(ref));
    // Without this check an absent cell would match several expectations by accident, since its
    // missing fields read as false or as an empty string.
    QVERIFY2(!c.isEmpty(), "cell missing");
    QCOMPARE(c[QLatin1String("numberFormat")].toString(), numberFormat);
    QCOMPARE(c[QLatin1String("bold")].toBool(), bold);
    QCOMPARE(c[QLatin1String("size")].toDouble(), size);
    // toString gives an empty string for a JSON null, which is how an empty expectation comes to
    // mean that no colour, fill or border is set.
    QCOMPARE(c[QLatin1String("fontColour")].toString(), fontColour);
    QCOMPARE(c[QLatin1String("fill")].toString(), fill);
    QCOMPARE(c[QLatin1String("top")].toString(), top);
    QCOMPARE(c[QLatin1String("bottom")].toString(), bottom);
  }
};

// Runs on QCoreApplication, so no display is needed. The .moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
