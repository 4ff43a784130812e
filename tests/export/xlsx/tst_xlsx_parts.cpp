// The writer's pieces on their own: column letters, sheet-name cleaning,
// escaping, number texts, cell and sheet XML, and the ZIP container.
#include <QtTest>
#include <cmath>
#include <stdexcept>

#include "export/xlsx/xlsx.h"
#include "export/xlsx/xlsx_parts.h"
#include "util/clock.h"
#include "zip_reader.h"

namespace {

// The part of a worksheet between <sheetData> and </sheetData>.
QString sheetData(const XSheet& s) {
  // Cuts out the rows so that cell tests need not repeat the whole worksheet. The 11 is the length
  // of "<sheetData>"; if either tag is missing, the text returned matches no expected row and the
  // comparison shows why.
  const QString xml = xlsx::sheet(s);
  const qsizetype from = xml.indexOf(QLatin1String("<sheetData>"));
  const qsizetype to = xml.indexOf(QLatin1String("</sheetData>"));
  if (from < 0 || to < 0) return QStringLiteral("<missing sheetData>");
  return xml.mid(from + 11, to - from - 11);
}

// Row numbers count from 1 as in the sheet itself, so a header row of 0 means there is none.
// Widths stay unset; the whole-sheet test adds its own.
XSheet sheetOf(const QList<QList<XCell>>& rows, int headerRow = 0, int lastRow = 0) {
  XSheet s;
  s.name = QStringLiteral("Data");
  s.rows = rows;
  s.headerRow = headerRow;
  s.lastRow = lastRow;
  return s;
}

// Used to push the last column out: 12 cells end at column L.
QList<XCell> wideRow(int columns) {
  QList<XCell> row;
  for (int i = 0; i < columns; ++i) row.append(XCell(QStringLiteral("h%1").arg(i), XStyle::header));
  return row;
}

// Begins the XML parts that are compared as a whole. It is followed directly by the root element,
// with no line break.
const QString kDecl = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");

}  // namespace

// Most tests call one function of the writer and compare its text character by character, since
// the parts have no breaks or optional blanks that could vary. The later ones build an archive,
// read it back with a separate ZIP reader and compare names, sizes, checksums and offsets. The
// clock is the sole state they share, and just the time stamp test replaces it.
class TestXlsxParts : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The time stamp test installs a source that refers to its own locals. It has to go before the
  // next archive is built, even if that test stopped half-way.
  void cleanup() { Clock::setSourceForTests({}); }

  // Indexes count from 0, and the letters have no digit for zero, so this is not plain base 26.
  // After Z at 25 comes AA, and 52 is two full rounds of 26 with nothing over, which gives BA.
  void columnLetters_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("letters");
    QTest::newRow("first") << 0 << "A";
    QTest::newRow("last single") << 25 << "Z";
    QTest::newRow("first double") << 26 << "AA";
    QTest::newRow("second double") << 27 << "AB";
    QTest::newRow("AZ to BA") << 52 << "BA";
    QTest::newRow("last double") << 701 << "ZZ";
    // 26 single letters and 676 pairs use up the indexes 0 to 701, so 702 is the first with three.
    QTest::newRow("first triple") << 702 << "AAA";
    // X, F and D are the 24th, 6th and 4th letters: 24 * 676 + 6 * 26 + 4 = 16384, which is index
    // 16383 counted from 0.
    QTest::newRow("Excel's last") << 16383 << "XFD";
  }
  void columnLetters() {
    QFETCH(int, index);
    QFETCH(QString, letters);
    QCOMPARE(xlsx::col(index), letters);
  }

  // Covers forbidden characters, blank names, characters XML cannot hold and the limit of 31. The
  // index is needed just for the fallback name.
  void sheetNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("written");
    // One unit short of the limit, so the character put after it decides what happens at the cut.
    const QString a30(30, QLatin1Char('a'));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, two units
    QTest::newRow("plain") << "Sales" << 0 << "Sales";
    // Each forbidden character becomes one blank and blanks are not merged: the colon and the
    // blank after it give two. The final question mark also turns into a blank, which the trimming
    // removes.
    QTest::newRow("forbidden become blanks, ends trimmed")
        << "Stock: Main/West?" << 0 << "Stock  Main West";
    QTest::newRow("brackets, star, back-slash") << "[a]*b\\c" << 0 << "a  b c";
    // With nothing left, the name becomes "Sheet" and the position counted from 1, so index 0
    // gives "Sheet1".
    QTest::newRow("blank, first sheet") << "   " << 0 << "Sheet1";
    // The three characters turn into blanks and are trimmed away, so the check for an empty name
    // has to come after the cleaning.
    QTest::newRow("only forbidden, third sheet") << "/:?" << 2 << "Sheet3";
    QTest::newRow("apostrophe kept") << "Bob's" << 0 << "Bob's";
    QTest::newRow("exactly 31 kept")
        << QString(31, QLatin1Char('x')) << 0 << QString(31, QLatin1Char('x'));
    // Cut without any mark of it: characters 1 to 31 stay, ending in the fourth "0".
    QTest::newRow("40 cut to 31") << QStringLiteral("0123456789012345678901234567890123456789") << 0
                                  << QStringLiteral("0123456789012345678901234567890");
    // The pair fills units 31 and 32, so a plain cut at 31 would leave half a character. It is
    // dropped whole and the name ends up with 30.
    QTest::newRow("pair across the cut is not split") << a30 + smile + "b" << 0 << a30;
    // One letter less in front: 29 and the pair's 2 make exactly 31, so the pair stays and "bcd"
    // goes.
    QTest::newRow("pair before the cut kept whole")
        << a30.left(29) + smile + "bcd" << 0 << a30.left(29) + smile;
    // Control characters vanish, while forbidden ones turn into blanks.
    QTest::newRow("control characters dropped") << QStringLiteral("\x01Stock\x1F") << 0 << "Stock";
    // Dropping can empty a name as well, and index 1 then gives "Sheet2".
    QTest::newRow("only a control character") << QStringLiteral("\x02") << 1 << "Sheet2";
    // One blank in the result shows that the half pair was removed and not replaced by a blank.
    QTest::newRow("lone surrogate dropped")
        << QStringLiteral("Net") + QChar(0xD800) + QStringLiteral(" sales") << 0 << "Net sales";
  }
  void sheetNames() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, written);
    QCOMPARE(xlsx::safeSheetName(name, index), written);
  }

  // Two jobs in one function: the marks that XML reads as markup are replaced, and characters that
  // XML 1.0 does not allow are dropped, because even one of them makes the whole part unreadable.
  void escaping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("markup") << R"(A&B <b> "q")"
                            << "A&amp;B &lt;b&gt; &quot;q&quot;";
    // The parts put attribute values in double quotes, so an apostrophe cannot end one.
    QTest::newRow("apostrophe stays") << "Bob's"
                                      << "Bob's";
    // The literal is split because a hex escape takes all the hex digits that follow it: written
    // in one piece, the "b" would become part of the number.
    QTest::newRow("vertical tab dropped") << QStringLiteral(
                                                 "a\x0B"
                                                 "b")
                                          << "ab";
    // The NUL is added as a character of its own, since a plain C string would end there.
    QTest::newRow("NUL and form feed dropped")
        << QString(QChar(0)) + QStringLiteral("x\x0C") << "x";
    // These three are the only characters below the blank that XML 1.0 allows.
    QTest::newRow("tab, line feed, carriage return stay") << "a\tb\nc\rd"
                                                          << "a\tb\nc\rd";
    QTest::newRow("non-characters FFFE FFFF dropped")
        << QString(QChar(0xFFFE)) + "ok" + QChar(0xFFFF) << "ok";
    QTest::newRow("lone high surrogate dropped") << QString(QChar(0xD83D)) + "x"
                                                 << "x";
    QTest::newRow("lone low surrogate dropped") << "x" + QString(QChar(0xDE00)) << "x";
    // Both halves are there but in the wrong order, so neither belongs to a pair and both go.
    QTest::newRow("reversed pair dropped") << QString(QChar(0xDE00)) + QChar(0xD83D) << "";
    // In the right order the two units are one character and pass through together.
    QTest::newRow("pair kept") << "a" + smile + "b"
                               << "a" + smile + "b";
    QTest::newRow("em dash and middle dot")
        << QString::fromUtf8("A \u2014 B \u00B7 C") << QString::fromUtf8("A \u2014 B \u00B7 C");
  }
  void escaping() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(xlsx::esc(text), escaped);
  }

  // A real number keeps a decimal point even when it is whole, and uses the fewest digits that
  // read back as the same value. Very large and very small values change to an exponent.
  void numberTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 12.5 << "12.5";
    QTest::newRow("whole width") << 38.0 << "38.0";
    QTest::newRow("negative whole") << -2.0 << "-2.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // The sum is not the same double as 0.3, and 17 digits are needed to tell the two apart.
    QTest::newRow("shortest form of 0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
    // Still written out in full, although many number formatters would use an exponent at this
    // size.
    QTest::newRow("large whole real") << 1e16 << "10000000000000000.0";
    QTest::newRow("hundred thousand") << 100000.0 << "100000.0";
    QTest::newRow("ten thousandth") << 0.0001 << "0.0001";
    // By here the text has an exponent, and a whole number in that form gets no ".0".
    QTest::newRow("beyond plain range") << 1e21 << "1e+21";
    QTest::newRow("huge") << 1e300 << "1e+300";
    // The exponent has at least two digits, so -7 is written as -07.
    QTest::newRow("tiny") << 1.5e-7 << "1.5e-07";
    QTest::newRow("big with fraction") << 123456789.25 << "123456789.25";
  }
  void numberTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(xlsx::numberText(value), text);
    // Whatever the form, it must be a valid xsd:double that reads back exactly.
    static const QRegularExpression xsdDouble(QStringLiteral(R"(^-?\d+(\.\d+)?([eE][-+]?\d+)?$)"));
    // A spreadsheet reader must accept the text as a number, so forms such as "1.", ".5" or one
    // with a comma are ruled out.
    QVERIFY2(xsdDouble.match(text).hasMatch(), qPrintable(text));
    bool ok = false;
    QCOMPARE(text.toDouble(&ok), value);
    // Needed beside the comparison: a text that cannot be read converts to 0, which would pass
    // unnoticed in the row for zero.
    QVERIFY(ok);
  }

  // Whole numbers go through their own overload and get no decimal point: 1500 stays "1500", where
  // the real 38.0 becomes "38.0". The smallest 64-bit value has no positive counterpart, so code
  // that turned the sign round first would overflow.
  void wholeNumberTexts() {
    QCOMPARE(xlsx::numberText(qint64(1500)), QStringLiteral("1500"));
    QCOMPARE(xlsx::numberText(qint64(-3)), QStringLiteral("-3"));
    QCOMPARE(xlsx::numberText(std::numeric_limits<qint64>::min()),
             QStringLiteral("-9223372036854775808"));
  }

  // The texts carry the type's name in front of the value's.
  void styleTexts() {
    QCOMPARE(toString(XStyle::normal), QStringLiteral("XStyle.normal"));
    QCOMPARE(toString(XStyle::boldMoney), QStringLiteral("XStyle.boldMoney"));
    QCOMPARE(toString(XStyle::muted), QStringLiteral("XStyle.muted"));
  }

  // The s attribute is the style's position in the style part: normal 0, bold 1, money 2,
  // boldMoney 3, header 4, title 5, muted 6. Reordering the styles on one side alone would give
  // cells the wrong look without any error.
  void cellXml_data() {
    QTest::addColumn<QList<XCell>>("row");
    QTest::addColumn<QString>("xml");
    QTest::newRow("whole number") << QList<XCell>{XCell(1500, XStyle::money)}
                                  << R"(<row r="1"><c r="A1" s="2"><v>1500</v></c></row>)";
    QTest::newRow("real number") << QList<XCell>{XCell(12.5)}
                                 << R"(<row r="1"><c r="A1" s="0"><v>12.5</v></c></row>)";
    // The difference between 3 and 3.0 survives in the file.
    QTest::newRow("whole real keeps its point")
        << QList<XCell>{XCell(3.0)} << R"(<row r="1"><c r="A1" s="0"><v>3.0</v></c></row>)";
    QTest::newRow("large real stays a valid number")
        << QList<XCell>{XCell(1e16, XStyle::boldMoney)}
        << R"(<row r="1"><c r="A1" s="3"><v>10000000000000000.0</v></c></row>)";
    // The type of the value decides, not how it looks: text made of digits is written as inline
    // text and not turned into a number.
    QTest::newRow("digits as text stay text")
        << QList<XCell>{XCell("1500"), XCell("12.5", XStyle::bold)}
        << R"(<row r="1"><c r="A1" s="0" t="inlineStr"><is><t xml:space="preserve">1500</t></is></c>)"
           R"(<c r="B1" s="1" t="inlineStr"><is><t xml:space="preserve">12.5</t></is></c></row>)";
    // Leading and trailing blanks count as content. The xml:space attribute tells readers to keep
    // them, and the vertical tab is dropped on the way.
    QTest::newRow("text escaped, blanks kept")
        << QList<XCell>{XCell(QStringLiteral(" R&D <\"x\"> it's\x0B "), XStyle::title)}
        << R"(<row r="1"><c r="A1" s="5" t="inlineStr"><is><t xml:space="preserve"> R&amp;D &lt;&quot;x&quot;&gt; it's </t></is></c></row>)";
    // An empty text counts as empty just like a cell without a value. Since each cell names its
    // own position, leaving two out does not move the third from column C.
    QTest::newRow("empty normal cells left out, letters kept")
        << QList<XCell>{XCell(), XCell(""), XCell("c", XStyle::muted)}
        << R"(<row r="1"><c r="C1" s="6" t="inlineStr"><is><t xml:space="preserve">c</t></is></c></row>)";
    // A style has to be stored on a cell, so an empty cell with one is written without a value.
    // Left out, it would break the shading or rule of its row.
    QTest::newRow("empty styled cells written bare")
        << QList<XCell>{XCell::blank(XStyle::bold), XCell("", XStyle::header), XCell(7)}
        << R"(<row r="1"><c r="A1" s="1"/><c r="B1" s="4"/><c r="C1" s="0"><v>7</v></c></row>)";
    // The number type of a cell has no form for this value, so it is written as text and the file
    // stays readable.
    QTest::newRow("not a number becomes text")
        << QList<XCell>{XCell(std::nan(""))}
        << R"(<row r="1"><c r="A1" s="0" t="inlineStr"><is><t xml:space="preserve">NaN</t></is></c></row>)";
    // The row itself is written even with nothing in it.
    QTest::newRow("no cells") << QList<XCell>{} << R"(<row r="1"></row>)";
  }
  void cellXml() {
    QFETCH(QList<XCell>, row);
    QFETCH(QString, xml);
    QCOMPARE(sheetData(sheetOf({row})), xml);
  }

  // An empty row in the middle must keep its number, or the rows after it would move up. The wide
  // row crosses from Z to AA, where the letters change length.
  void rowNumbersAndWideRows() {
    QList<XCell> wide;
    // Each value equals its column index, so 25 has to stand in Z and 27 in AB.
    for (int i = 0; i < 28; ++i) wide.append(XCell(i));
    const QString data = sheetData(sheetOf({{XCell("a")}, {}, wide}));
    QVERIFY(data.contains(QLatin1String(R"(<row r="2"></row><row r="3"><c r="A3" s="0">)")));
    QVERIFY(data.contains(QLatin1String(R"(<c r="Z3" s="0"><v>25</v></c>)")));
    QVERIFY(data.contains(QLatin1String(R"(<c r="AB3" s="0"><v>27</v></c></row>)")));
  }

  // One whole worksheet, to pin the order of its elements.
  void wholeSheet() {
    // Header row 2 and last row 3: the pane then splits after two rows with A3 first below it, and
    // the filter starts at row 2.
    XSheet s = sheetOf({{XCell("Title", XStyle::title)},
                        {XCell("Item", XStyle::header)},
                        {XCell("Soap"), XCell(120, XStyle::money)}},
                       2, 3);
    // Widths are reals, so the whole 38 is expected as "38.0".
    s.widths = {38, 8.5};
    // The format prescribes the order: views, default row height, columns, data, filter, margins.
    // Readers may reject a sheet that has them in another order. The filter runs to column B
    // although the header row has one cell, because the widest row sets its last column.
    const QString expected =
        kDecl +
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheetViews><sheetView workbookViewId="0"><pane ySplit="2" topLeftCell="A3" )"
        R"(activePane="bottomLeft" state="frozen"/></sheetView></sheetViews>)"
        R"(<sheetFormatPr defaultRowHeight="15"/>)"
        R"(<cols><col min="1" max="1" width="38.0" customWidth="1"/>)"
        R"(<col min="2" max="2" width="8.5" customWidth="1"/></cols>)"
        R"(<sheetData><row r="1"><c r="A1" s="5" t="inlineStr"><is><t xml:space="preserve">Title</t></is></c></row>)"
        R"(<row r="2"><c r="A2" s="4" t="inlineStr"><is><t xml:space="preserve">Item</t></is></c></row>)"
        R"(<row r="3"><c r="A3" s="0" t="inlineStr"><is><t xml:space="preserve">Soap</t></is></c>)"
        R"(<c r="B3" s="2"><v>120</v></c></row></sheetData>)"
        R"(<autoFilter ref="A2:B3"/>)"
        R"(<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>)"
        R"(</worksheet>)";
    QCOMPARE(xlsx::sheet(s), expected);
  }

  // The pane depends on the header row alone, while the filter also needs a last row that is not
  // above the header and at least one cell.
  void paneAndFilter_data() {
    QTest::addColumn<XSheet>("sheet");
    QTest::addColumn<QString>("pane");    // empty: no pane
    QTest::addColumn<QString>("filter");  // empty: no filter
    // Ten rows of one cell, with the fourth made 12 wide. Index 3 is row 4 of the sheet, the
    // header row in the rows below.
    QList<QList<XCell>> rows(10, {XCell("x")});
    rows[3] = wideRow(12);
    QTest::newRow("header 4, last 10, 12 columns")
        << sheetOf(rows, 4, 10)
        << R"(<pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/>)"
        << R"(<autoFilter ref="A4:L10"/>)";
    QTest::newRow("no header") << sheetOf(rows, 0, 10) << ""
                               << "";
    // The pane stays, but a range that ended above its start would not be valid, so the filter is
    // left out.
    QTest::newRow("last row above header")
        << sheetOf(rows, 4, 3)
        << R"(<pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/>)"
        << "";
    // The smallest range allowed: an equal last row still gives a filter, over the heads alone.
    // This is what an exported table without data needs.
    QTest::newRow("filter on the header row alone")
        << sheetOf(rows, 4, 4)
        << R"(<pane ySplit="4" topLeftCell="A5" activePane="bottomLeft" state="frozen"/>)"
        << R"(<autoFilter ref="A4:L4"/>)";
    // Header and last row are given, but without cells there is no last column to name, hence no
    // filter.
    QTest::newRow("no rows")
        << sheetOf({}, 1, 5)
        << R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"
        << "";
    QTest::newRow("rows without cells")
        << sheetOf({{}, {}}, 1, 2)
        << R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)"
        << "";
  }
  void paneAndFilter() {
    QFETCH(XSheet, sheet);
    QFETCH(QString, pane);
    QFETCH(QString, filter);
    const QString xml = xlsx::sheet(sheet);
    if (pane.isEmpty()) {
      QVERIFY(!xml.contains(QLatin1String("<pane")));
      // Without a pane the view has no content and is closed at once.
      QVERIFY(xml.contains(QLatin1String(R"(<sheetView workbookViewId="0"/>)")));
    } else {
      QVERIFY2(xml.contains(pane), qPrintable(xml.left(400)));
    }
    if (filter.isEmpty()) {
      QVERIFY(!xml.contains(QLatin1String("autoFilter")));
    } else {
      // Looking for the filter together with the next element also pins its place, directly before
      // the margins.
      QVERIFY(xml.contains(filter + QLatin1String("<pageMargins")));
    }
    const QString book = xlsx::workbook({sheet});
    // The workbook part has to agree with the sheet: the range is named there exactly when the
    // sheet has a filter.
    QCOMPARE(book.contains(QLatin1String("<definedNames>")), !filter.isEmpty());
  }

  // The same filter ranges seen from the workbook part, for three sheets of which the middle one
  // has no filter.
  void workbookNamesAndFilters() {
    QList<QList<XCell>> rows(10, {XCell("x")});
    rows[3] = wideRow(12);
    XSheet first = sheetOf(rows, 4, 10);
    // Written in two forms below. As an attribute the name is cleaned and escaped; in a reference
    // it also stands between apostrophes, so its own apostrophe is doubled. The colon becomes a
    // blank, which gives two in a row.
    first.name = QStringLiteral("Bob's R&D: <North>");
    XSheet plain = sheetOf(rows);
    // An empty name at index 1 becomes "Sheet2". It has no header row either, so it adds nothing
    // to the defined names.
    plain.name = QString();
    XSheet third = sheetOf({{XCell("a"), XCell("b")}, {XCell(1)}}, 1, 2);
    third.name = QStringLiteral("Sales");
    // Two ways of counting meet here: sheetId and the relationship ids start at 1, localSheetId at
    // 0. The third sheet is therefore sheetId 3 but localSheetId 2, and the skipped sheet still
    // counts.
    const QString expected =
        kDecl + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                // (moc misreads an apostrophe between quotes inside a raw string)
                "<sheets><sheet name=\"Bob's R&amp;D  &lt;North&gt;\" sheetId=\"1\" r:id=\"rId1\"/>"
                R"(<sheet name="Sheet2" sheetId="2" r:id="rId2"/>)"
                R"(<sheet name="Sales" sheetId="3" r:id="rId3"/></sheets>)"
                R"(<definedNames>)"
                R"(<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">)"
                R"('Bob''s R&amp;D  &lt;North&gt;'!$A$4:$L$10</definedName>)"
                R"(<definedName name="_xlnm._FilterDatabase" localSheetId="2" hidden="1">)"
                R"('Sales'!$A$1:$B$2</definedName>)"
                R"(</definedNames></workbook>)";
    QCOMPARE(xlsx::workbook({first, plain, third}), expected);
  }

  // The parts that tie the package together. Names and ids have to match between them, as a reader
  // finds the sheets by following these references.
  void packageParts() {
    // One entry for each sheet, numbered from 1, after the two fixed parts.
    QCOMPARE(
        xlsx::contentTypes(2),
        kDecl +
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
            R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
            R"(<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
            R"(</Types>)");
    // Sheets take the first ids and the styles the next one, rId3 for two sheets. The workbook
    // part refers to its sheets by the same ids, so putting the styles first would point each
    // sheet one place off.
    QCOMPARE(
        xlsx::workbookRels(2),
        kDecl +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
            R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
            R"(</Relationships>)");
    // The way in: a reader starts at this part to learn where the workbook is.
    QCOMPARE(
        xlsx::rootRels(),
        kDecl +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
            R"(</Relationships>)");
    // One line each: no breaks, no indentation.
    for (const QString& part : {xlsx::styles(), xlsx::workbook({sheetOf({{XCell(1)}})})})
      QVERIFY(!part.contains(QLatin1Char('\n')) && !part.contains(QLatin1String("> <")));
  }

  void crc_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    // Check values of the standard CRC-32 (ISO 3309, as zlib computes it).
    QTest::newRow("empty") << QByteArray() << quint32(0);
    QTest::newRow("a") << QByteArray("a") << quint32(0xE8B7BE43);
    QTest::newRow("check string") << QByteArray("123456789") << quint32(0xCBF43926);
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog")
                         << quint32(0x414FA339);
    // The length is given because the data contains a zero byte, where a plain string would end.
    // Bytes of 0x80 and above go wrong if they are widened with their sign.
    QTest::newRow("high bytes") << QByteArray("\xFF\x00\x80", 3) << quint32(0xAC616EDF);
    // Eight bytes a step, then the rest one by one.
    QTest::newRow("eight") << QByteArray("12345678") << quint32(0x9AE0DAAF);
    // Two steps of eight and one byte left over, so the result of the steps has to carry on into
    // the rest.
    QTest::newRow("seventeen") << QByteArray("12345678123456789") << quint32(0xD8698DFD);
  }
  void crc() {
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(xlsx::crc32(data), crc);
  }

  // Time is hour * 2048 + minute * 32 + second / 2, and date is (year - 1980) * 512 + month * 32 +
  // day. Seconds have room for half their range, so 43 is stored as 21 and reads back as 42.
  void dosTimeAndDate_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("date");
    QTest::newRow("morning, odd second rounds down")
        << QDateTime(QDate(2025, 3, 5), QTime(9, 7, 43)) << 9 * 2048 + 7 * 32 + 21
        << 45 * 512 + 3 * 32 + 5;
    // Months and days count from 1, so the first day gives 32 + 1 = 33 and not 0.
    QTest::newRow("epoch of the format") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)) << 0 << 33;
    // The largest values of a day and a year: 59 halves to 29, and no field spills into the next
    // one.
    QTest::newRow("end of a year") << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))
                                   << 23 * 2048 + 59 * 32 + 29 << 46 * 512 + 12 * 32 + 31;
  }
  void dosTimeAndDate() {
    QFETCH(QDateTime, now);
    QFETCH(int, time);
    QFETCH(int, date);
    int calls = 0;
    // Counts how often the time is read. Reading it once per entry could give parts of one archive
    // different stamps when the time moves on in between.
    Clock::setSourceForTests([&] {
      ++calls;
      return now;
    });
    // Two sheets and five fixed parts make the seven entries expected below. The second sheet has
    // no rows and still gets its part.
    const ZipArchive z = readZip(buildXlsx({sheetOf({{XCell("x")}}), sheetOf({})}));
    QVERIFY2(z.error.isEmpty(), qPrintable(z.error));
    QCOMPARE(calls, 1);  // one stamp for the whole archive
    QCOMPARE(z.entries.size(), 7);
    // A ZIP stores the stamp twice, in front of the data and in the directory at the end, and
    // readers may use either.
    for (const ZipEntry& e : z.entries) {
      QCOMPARE(int(e.local.time), time);
      QCOMPARE(int(e.local.date), date);
      QCOMPARE(int(e.central.time), time);
      QCOMPARE(int(e.central.date), date);
    }
  }

  // Checks the archive as a reader sees it and then that it has no stray bytes: the offsets are
  // added up from the entries and compared with the total size.
  void archiveStructure() {
    const QList<XSheet> sheets = {sheetOf({{XCell("Summary", XStyle::title)}}),
                                  sheetOf({{XCell("a")}, {XCell(2, XStyle::money)}}, 1, 2)};
    const QByteArray bytes = buildXlsx(sheets);
    const ZipArchive z = readZip(bytes);
    QVERIFY2(z.error.isEmpty(), qPrintable(z.error));

    // The order is part of the check, with the content types first. The list of texts below runs
    // parallel to this one, so an entry added here needs its text at the same place.
    const QList<QByteArray> names = {"[Content_Types].xml",     "_rels/.rels",
                                     "xl/workbook.xml",         "xl/_rels/workbook.xml.rels",
                                     "xl/styles.xml",           "xl/worksheets/sheet1.xml",
                                     "xl/worksheets/sheet2.xml"};
    const QList<QString> texts = {xlsx::contentTypes(2), xlsx::rootRels(), xlsx::workbook(sheets),
                                  xlsx::workbookRels(2), xlsx::styles(),   xlsx::sheet(sheets[0]),
                                  xlsx::sheet(sheets[1])};
    QCOMPARE(z.entries.size(), 7);
    QCOMPARE(int(z.entriesOnDisk), 7);
    QCOMPARE(int(z.entriesTotal), 7);
    QCOMPARE(int(z.commentLength), 0);

    // Where the next local header should begin, and below it the size of the directory so far.
    // Both grow with each entry in the loop.
    qsizetype offset = 0;
    qsizetype central = 0;
    for (int i = 0; i < z.entries.size(); ++i) {
      const ZipEntry& e = z.entries.at(i);
      QCOMPARE(e.central.name, names.at(i));
      QCOMPARE(e.local.name, names.at(i));
      QCOMPARE(e.data, texts.at(i).toUtf8());
      // Compared before this entry's own size is added, so the first one has to start at 0.
      QCOMPARE(qsizetype(e.central.localOffset), offset);
      for (const ZipHeader* h : {&e.local, &e.central}) {
        // Version 20 stands for 2.0 of the format. Flag 0x0800 marks names as UTF-8, and method 0
        // means stored without compression, which is why both sizes below equal the length of the
        // data.
        QCOMPARE(int(h->versionNeeded), 20);
        QCOMPARE(int(h->flags), 0x0800);
        QCOMPARE(int(h->method), 0);
        QCOMPARE(h->crc, xlsx::crc32(e.data));
        QCOMPARE(qsizetype(h->compressedSize), e.data.size());
        QCOMPARE(qsizetype(h->size), e.data.size());
        QCOMPARE(int(h->extraLength), 0);
      }
      QCOMPARE(int(e.central.versionMadeBy), 20);
      QCOMPARE(int(e.central.commentLength), 0);
      // A local header has 30 fixed bytes, then the name and the data. The first name has 19
      // bytes, so the second entry starts at 49 plus the size of the first part.
      offset += 30 + e.central.name.size() + e.data.size();
      // Directory entries have 46 fixed bytes and the name, with no extra field or comment.
      central += 46 + e.central.name.size();
    }
    QCOMPARE(qsizetype(z.centralOffset), offset);
    QCOMPARE(qsizetype(z.centralSize), central);
    // The closing record takes 22 bytes when it has no comment. Any gap or padding between the
    // pieces would make the file longer than this sum.
    QCOMPARE(bytes.size(), offset + central + 22);
  }

  // The container on its own, with a name outside ASCII and a part without content.
  void zipOfOwnParts() {
    const QByteArray bytes = xlsx::zip(
        {{QString::fromUtf8("caf\u00E9.txt"), "latte"}, {QStringLiteral("empty"), QByteArray()}});
    const ZipArchive z = readZip(bytes);
    QVERIFY2(z.error.isEmpty(), qPrintable(z.error));
    QCOMPARE(z.entries.size(), 2);
    QCOMPARE(z.entries[0].central.name, QByteArray("caf\xC3\xA9.txt"));  // UTF-8 name
    QCOMPARE(z.entries[0].data, QByteArray("latte"));
    QCOMPARE(z.entries[1].data, QByteArray());
    // An empty part is still an entry, and the checksum of no data is 0.
    QCOMPARE(z.entries[1].central.crc, quint32(0));
    // Header, name and data of the first entry. The name has 8 characters but 9 bytes, because the
    // accented letter takes two; counting characters would put the offset one too low.
    QCOMPARE(int(z.entries[1].central.localOffset), 30 + 9 + 5);
  }

  // A workbook needs at least one sheet, so an empty list throws and no archive is returned.
  void emptyWorkbookRefused() { QVERIFY_THROWS_EXCEPTION(std::invalid_argument, buildXlsx({})); }
};

// Runs without a graphical application, since the writer and these tests use no widgets.
QTEST_GUILESS_MAIN(TestXlsxParts)
#include "tst_xlsx_parts.moc"
