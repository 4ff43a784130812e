/*
 * Builds a workbook as XML parts held in memory and packs them into a ZIP. buildXlsx drives it:
 * the small parts are assembled as QString and then converted, while sheetXml produces each
 * worksheet directly as bytes. The parts refer to each other by position: the sheet at index i has
 * file number, relationship id and sheet id i + 1, and a cell's style number selects an entry in
 * styles(), so any renumbering has to be made in all of them together.
 */
#include "export/xlsx/xlsx.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "export/xlsx/xlsx_parts.h"

namespace xlsx {
namespace {

const QLatin1String kDecl(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)");
const QLatin1String kMainNs(R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")");
const QLatin1String kRelNs(
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")");
const QLatin1String kRelType(
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

bool isHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Appends the characters XML 1.0 can carry: no control characters other than
// tab, line feed and carriage return, no U+FFFE/U+FFFF, and surrogates only
// as whole pairs. With `escape`, & < > and " become entities.
void appendClean(QString& out, QStringView text, bool escape) {
  const qsizetype n = text.size();
  const char16_t* p = text.utf16();
  // Kept characters are not copied one at a time: `run` marks where the pending stretch begins,
  // and flush copies it in one piece when a character must be replaced or dropped, and once more
  // at the end. For "a&b" with escaping that is "a", then the entity, then "b".
  qsizetype run = 0;  // start of the characters not yet appended
  auto flush = [&](qsizetype end) {
    if (end > run) out.append(QStringView(p + run, end - run));
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = p[i];
    if (u >= 0x20 && u < 0xD800 && !(escape && (u == u'&' || u == u'<' || u == u'>' || u == u'"')))
      continue;  // the common case: kept as it is
    if (u >= 0xE000 && u != 0xFFFE && u != 0xFFFF) continue;
    if (isHigh(u) && i + 1 < n && isLow(p[i + 1])) {
      ++i;  // a whole pair is kept
      continue;
    }
    flush(i);
    run = i + 1;
    switch (u) {
      case u'\t':
      case u'\n':
      case u'\r':
        out.append(QChar(u));
        break;
      case u'&':
        out.append(QLatin1String("&amp;"));
        break;
      case u'<':
        out.append(QLatin1String("&lt;"));
        break;
      case u'>':
        out.append(QLatin1String("&gt;"));
        break;
      case u'"':
        out.append(QLatin1String("&quot;"));
        break;
      default:
        break;  // other controls, lone surrogates, U+FFFE, U+FFFF: dropped
    }
  }
  flush(n);
}

// The name must pass through safeSheetName with the same index as in workbook(), or the reference
// would point to a sheet that does not exist. Apostrophes are doubled for the quoted name, and XML
// escaping comes last, over the finished reference. A sheet "Today's" with three columns, header
// row 4 and last row 14 gives 'Today''s'!$A$4:$C$14.
void appendFilterName(QString& out, const XSheet& s, int index) {
  QString name = safeSheetName(s.name, index);
  name.replace(QLatin1Char('\''), QLatin1String("''"));
  const QString ref = QLatin1Char('\'') + name + QLatin1String("'!$A$") +
                      QString::number(s.headerRow) + QLatin1String(":$") + col(maxCols(s) - 1) +
                      QLatin1Char('$') + QString::number(s.lastRow);
  out.append(esc(ref));
}

// Close to the length of the worksheet text, so that the buffer is allocated
// once instead of being copied while it grows.
qsizetype sizeHint(const XSheet& s) {
  // The figures are estimates, with an eighth on top of each text for entities and multi-byte
  // characters. Too low a result only costs another growth step in Utf8Writer::room.
  qsizetype n = 1024 + s.widths.size() * 64;
  for (const auto& row : s.rows) {
    n += 24;
    for (const XCell& c : row) {
      if (const QString* text = std::get_if<QString>(&c.value))
        n += 82 + text->size() + text->size() / 8;
      else
        n += 40;
    }
  }
  return n;
}

// Meant for non-finite numbers only, which a numeric cell cannot hold; sheetXml writes the word as
// a text cell.
QString nonFiniteText(double x) {
  if (std::isnan(x)) return QStringLiteral("NaN");
  return x < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

}  // namespace

// The default for "xml" is too general for the workbook, styles and sheets, so each has its own
// override. The part names must equal those given to the ZIP in buildXlsx, apart from the leading
// slash.
QString contentTypes(int count) {
  QString out = kDecl;
  out += QLatin1String(
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)");
  for (int i = 1; i <= count; ++i) {
    out +=
        QLatin1String(R"(<Override PartName="/xl/worksheets/sheet)") + QString::number(i) +
        QLatin1String(
            R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)");
  }
  out += QLatin1String("</Types>");
  return out;
}

QString rootRels() {
  QString out = kDecl;
  out +=
      QLatin1String(
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type=")") +
      kRelType + QLatin1String(R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  return out;
}

// Sheets take the ids from rId1 on, which workbook() refers to, and the styles take the next free
// one: with 3 sheets, rId4. Targets are relative to the xl folder.
QString workbookRels(int count) {
  QString out = kDecl;
  out += QLatin1String(
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)");
  for (int i = 1; i <= count; ++i) {
    out += QLatin1String(R"(<Relationship Id="rId)") + QString::number(i) +
           QLatin1String(R"(" Type=")") + kRelType +
           QLatin1String(R"(worksheet" Target="worksheets/sheet)") + QString::number(i) +
           QLatin1String(R"(.xml"/>)");
  }
  out += QLatin1String(R"(<Relationship Id="rId)") + QString::number(count + 1) +
         QLatin1String(R"(" Type=")") + kRelType +
         QLatin1String(R"(styles" Target="styles.xml"/></Relationships>)");
  return out;
}

QString workbook(const QList<XSheet>& sheets) {
  QString out = kDecl;
  out += QLatin1String("<workbook ") + kMainNs + QLatin1Char(' ') + kRelNs +
         QLatin1String("><sheets>");
  for (int i = 0; i < sheets.size(); ++i) {
    const QString id = QString::number(i + 1);
    out += QLatin1String(R"(<sheet name=")") + esc(safeSheetName(sheets.at(i).name, i)) +
           QLatin1String(R"(" sheetId=")") + id + QLatin1String(R"(" r:id="rId)") + id +
           QLatin1String(R"("/>)");
  }
  out += QLatin1String("</sheets>");
  bool anyFilter = false;
  for (int i = 0; i < sheets.size(); ++i) {
    if (!hasFilter(sheets.at(i))) continue;
    if (!anyFilter) out += QLatin1String("<definedNames>");
    anyFilter = true;
    // localSheetId counts sheets from 0, unlike sheetId above, and ties the name to one sheet. The
    // name is the one Excel itself keeps for an autofilter range.
    out += QLatin1String(R"(<definedName name="_xlnm._FilterDatabase" localSheetId=")") +
           QString::number(i) + QLatin1String(R"(" hidden="1">)");
    appendFilterName(out, sheets.at(i), i);
    out += QLatin1String("</definedName>");
  }
  if (anyFilter) out += QLatin1String("</definedNames>");
  out += QLatin1String("</workbook>");
  return out;
}

// The entries of cellXfs are in the order of XStyle, since sheetXml writes int(style) as the
// index; they in turn point at fonts, fills and borders by position. Each count attribute states
// the length of its list, so adding an entry means raising it. boldMoney, for example, is entry 3:
// number format 3 (thousands separators, no decimals), font 1 (bold) and border 2 (thin line on
// top). The first two fills are reserved by the format, so the header's own fill is number 2.
QString styles() {
  QString out = kDecl;
  out += QLatin1String("<styleSheet ") + kMainNs + QLatin1Char('>');
  out += QLatin1String(
      R"(<fonts count="4">)"
      R"(<font><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
      R"(<font><b/><sz val="11"/><name val="Calibri"/><family val="2"/></font>)"
      R"(<font><b/><sz val="15"/><color rgb="FF5A2132"/><name val="Calibri"/><family val="2"/></font>)"
      R"(<font><sz val="10"/><color rgb="FF6A615E"/><name val="Calibri"/><family val="2"/></font>)"
      R"(</fonts>)"
      R"(<fills count="3">)"
      R"(<fill><patternFill patternType="none"/></fill>)"
      R"(<fill><patternFill patternType="gray125"/></fill>)"
      R"(<fill><patternFill patternType="solid"><fgColor rgb="FFF4F1F0"/><bgColor indexed="64"/></patternFill></fill>)"
      R"(</fills>)"
      R"(<borders count="3">)"
      R"(<border><left/><right/><top/><bottom/><diagonal/></border>)"
      R"(<border><left/><right/><top/><bottom style="thin"><color rgb="FFD5CECB"/></bottom><diagonal/></border>)"
      R"(<border><left/><right/><top style="thin"><color rgb="FF3B3331"/></top><bottom/><diagonal/></border>)"
      R"(</borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
      R"(<cellXfs count="7">)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="1" fillId="0" borderId="2" xfId="0" applyFont="1" applyBorder="1"/>)"
      R"(<xf numFmtId="3" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
      R"(<xf numFmtId="3" fontId="1" fillId="0" borderId="2" xfId="0" applyNumberFormat="1" applyFont="1" applyBorder="1"/>)"
      R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1"/>)"
      R"(<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
      R"(<xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="0" applyFont="1"/>)"
      R"(</cellXfs>)"
      R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
      R"(</styleSheet>)");
  return out;
}

namespace {

// The worksheet text written straight as UTF-8 into one buffer: a sheet of
// tens of thousands of rows is most of a workbook, and building it as UTF-16
// first, then converting it, took twice the time.
class Utf8Writer {
 public:
  explicit Utf8Writer(qsizetype expected) {
    buf_.resize(std::max<qsizetype>(expected, 256));
    at_ = buf_.data();
  }
  void operator+=(QLatin1String s) { raw(s.data(), s.size()); }
  void operator+=(char c) {
    room(1);
    *at_++ = c;
  }
  // ASCII texts made here: numbers, column letters.
  void operator+=(const QString& s) {
    // One byte per unit, which is right only for ASCII; other text must go through clean().
    room(s.size());
    for (const QChar c : s) *at_++ = char(c.unicode());
  }
  void number(qint64 n) {
    room(24);
    at_ = std::to_chars(at_, at_ + 24, n).ptr;
  }
  void raw(const char* s, qsizetype n) {
    room(n);
    std::memcpy(at_, s, size_t(n));
    at_ += n;
  }
  // `text` as appendClean writes it, in UTF-8.
  void clean(QStringView text, bool escape) {
    const qsizetype n = text.size();
    room(n * 6);  // "&quot;" is the longest a unit can become
    const char16_t* p = text.utf16();
    // The worst case is reserved above, so the loop writes through `d` without further checks and
    // stores the position back only at the end.
    char* d = at_;
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t u = p[i];
      if (u >= 0x20 && u < 0x80) {
        if (escape) {
          switch (u) {
            case u'&':
              std::memcpy(d, "&amp;", 5), d += 5;
              continue;
            case u'<':
              std::memcpy(d, "&lt;", 4), d += 4;
              continue;
            case u'>':
              std::memcpy(d, "&gt;", 4), d += 4;
              continue;
            case u'"':
              std::memcpy(d, "&quot;", 6), d += 6;
              continue;
            default:
              break;
          }
        }
        *d++ = char(u);
      } else if (u < 0x20) {
        if (u == u'\t' || u == u'\n' || u == u'\r') *d++ = char(u);
      } else if (u < 0x800) {
        *d++ = char(0xC0 | (u >> 6));
        *d++ = char(0x80 | (u & 0x3F));
      } else if (isHigh(u)) {
        // A high half without its partner writes nothing. As an example of a whole pair, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
        if (i + 1 < n && isLow(p[i + 1])) {
          const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
          *d++ = char(0xF0 | (cp >> 18));
          *d++ = char(0x80 | ((cp >> 12) & 0x3F));
          *d++ = char(0x80 | ((cp >> 6) & 0x3F));
          *d++ = char(0x80 | (cp & 0x3F));
          ++i;
        }
      } else if (!isLow(u) && u != 0xFFFE && u != 0xFFFF) {
        *d++ = char(0xE0 | (u >> 12));
        *d++ = char(0x80 | ((u >> 6) & 0x3F));
        *d++ = char(0x80 | (u & 0x3F));
      }
    }
    at_ = d;
  }
  // Cuts off the unwritten tail and gives the buffer away. The writer must not be used afterwards,
  // as at_ is not reset.
  QByteArray take() {
    buf_.resize(at_ - buf_.data());
    return std::move(buf_);
  }

 private:
  // Growing may move the buffer, so the write position is saved as an offset and rebuilt. The size
  // at least doubles, which keeps the number of copies small, and a single large request still
  // gets what it needs.
  void room(qsizetype n) {
    if (buf_.data() + buf_.size() - at_ >= n) return;
    const qsizetype used = at_ - buf_.data();
    buf_.resize(std::max(buf_.size() * 2, used + n));
    at_ = buf_.data() + used;
  }

  QByteArray buf_;
  char* at_ = nullptr;
};

}  // namespace

// The elements are written in the order the worksheet schema demands: views, format defaults,
// columns, data, filter, margins. Moving a block can make Excel report the file as damaged.
QByteArray sheetXml(const XSheet& s) {
  const int cols = maxCols(s);
  // Column letters are made once and shared by all rows. The list is as long as the longest row,
  // so letters.at(c) below is in range.
  QList<QByteArray> letters;
  letters.reserve(cols);
  for (int i = 0; i < cols; ++i) letters.append(col(i).toLatin1());

  Utf8Writer out(sizeHint(s));
  out += kDecl;
  out += QLatin1String("<worksheet ");
  out += kMainNs;
  out += ' ';
  out += kRelNs;
  out += '>';

  out += QLatin1String(R"(<sheetViews><sheetView workbookViewId="0")");
  // Header row 4 freezes rows 1 to 4 and lets the scrolling part begin at A5.
  if (s.headerRow > 0) {
    out += QLatin1String(R"(><pane ySplit=")");
    out.number(s.headerRow);
    out += QLatin1String(R"(" topLeftCell="A)");
    out.number(qint64(s.headerRow) + 1);
    out += QLatin1String(R"(" activePane="bottomLeft" state="frozen"/></sheetView>)");
  } else {
    out += QLatin1String("/>");
  }
  out += QLatin1String(R"(</sheetViews><sheetFormatPr defaultRowHeight="15"/>)");

  if (!s.widths.isEmpty()) {
    out += QLatin1String("<cols>");
    for (int i = 0; i < s.widths.size(); ++i) {
      out += QLatin1String(R"(<col min=")");
      out.number(i + 1);
      out += QLatin1String(R"(" max=")");
      out.number(i + 1);
      out += QLatin1String(R"(" width=")");
      out += numberText(s.widths.at(i));
      out += QLatin1String(R"(" customWidth="1"/>)");
    }
    out += QLatin1String("</cols>");
  }

  out += QLatin1String("<sheetData>");
  for (qsizetype r = 0; r < s.rows.size(); ++r) {
    char rowNo[24];
    const qsizetype rowLength = std::to_chars(rowNo, rowNo + sizeof rowNo, r + 1).ptr - rowNo;
    out += QLatin1String(R"(<row r=")");
    out.raw(rowNo, rowLength);
    out += QLatin1String(R"(">)");
    const QList<XCell>& row = s.rows.at(r);
    for (qsizetype c = 0; c < row.size(); ++c) {
      const XCell& cell = row.at(c);
      const int style = int(cell.style);
      const QString* text = std::get_if<QString>(&cell.value);
      const double* real = std::get_if<double>(&cell.value);
      // An empty text counts as no value, so it is not written as an inline string with nothing in
      // it.
      const bool blank =
          std::holds_alternative<std::monostate>(cell.value) || (text && text->isEmpty());
      // An unstyled empty cell is left out; later cells keep their letters.
      if (blank && style == 0) continue;

      out += QLatin1String(R"(<c r=")");
      out.raw(letters.at(c).constData(), letters.at(c).size());
      out.raw(rowNo, rowLength);
      out += QLatin1String(R"(" s=")");
      // One digit is enough for the seven styles; an index of 10 or more would need number().
      out += char('0' + style);
      if (blank) {
        out += QLatin1String(R"("/>)");
      } else if (const qint64* whole = std::get_if<qint64>(&cell.value)) {
        out += QLatin1String(R"("><v>)");
        out.number(*whole);
        out += QLatin1String("</v></c>");
      } else if (real && std::isfinite(*real)) {
        out += QLatin1String(R"("><v>)");
        out += numberText(*real);
        out += QLatin1String("</v></c>");
      } else {
        // Only a non-empty text or a non-finite real gets here, so `real` is valid whenever `text`
        // is null. The space attribute keeps leading and trailing blanks of the text.
        out += QLatin1String(R"(" t="inlineStr"><is><t xml:space="preserve">)");
        out.clean(text ? QStringView(*text) : QStringView(nonFiniteText(*real)), true);
        out += QLatin1String("</t></is></c>");
      }
    }
    out += QLatin1String("</row>");
  }
  out += QLatin1String("</sheetData>");

  if (hasFilter(s)) {
    out += QLatin1String(R"(<autoFilter ref="A)");
    out.number(s.headerRow);
    out += ':';
    out += QLatin1String(letters.last());
    out.number(s.lastRow);
    out += QLatin1String(R"("/>)");
  }
  out += QLatin1String(
      R"(<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>)"
      R"(</worksheet>)");
  return out.take();
}

QString sheet(const XSheet& s) {
  return QString::fromUtf8(sheetXml(s));
}

// Column letters count in base 26 without a zero digit, hence the n - 1 in each step. Index 0
// gives A and 25 gives Z. For index 27, n starts at 28 and yields B, then becomes 1 and puts A in
// front: AB.
QString col(int index) {
  QString letters;
  for (qint64 n = qint64(index) + 1; n >= 1; n = (n - 1) / 26)
    letters.prepend(QChar(u'A' + int((n - 1) % 26)));
  return letters;
}

int maxCols(const XSheet& s) {
  qsizetype longest = 0;
  for (const auto& row : s.rows) longest = std::max(longest, row.size());
  return int(longest);
}

// workbook() and sheetXml both ask this, so the hidden name and the autoFilter element appear
// together or not at all. A range of just the header row is allowed, as for a table without data.
bool hasFilter(const XSheet& s) {
  // Without a single cell there is no column for the filter's range to end in.
  return s.headerRow > 0 && s.lastRow >= s.headerRow && maxCols(s) > 0;
}

QString safeSheetName(const QString& name, int index) {
  QString cleaned;
  cleaned.reserve(name.size());
  // Characters XML cannot carry are dropped here already, so that the name
  // checked for emptiness and cut to length is the one that gets written.
  appendClean(cleaned, name, false);
  for (QChar& ch : cleaned) {
    switch (ch.unicode()) {
      // Characters Excel forbids in a sheet name become spaces. Trimming follows, so a name made
      // of them alone, such as "//", ends up empty and gets the numbered default: index 0 gives
      // Sheet1.
      case u'[':
      case u']':
      case u':':
      case u'*':
      case u'?':
      case u'/':
      case u'\\':
        ch = QLatin1Char(' ');
        break;
      default:
        break;
    }
  }
  cleaned = cleaned.trimmed();
  if (cleaned.isEmpty()) return QStringLiteral("Sheet") + QString::number(qint64(index) + 1);
  // The limit is 31 UTF-16 units, so a name of 31 passes unchanged. Index 30 is the last unit that
  // would be kept; if it begins a pair, its other half is at 31 and both go.
  if (cleaned.size() >= 32) {
    // Never keep half of a surrogate pair: then the name ends one unit early.
    cleaned.truncate(isHigh(cleaned.at(30).unicode()) ? 30 : 31);
  }
  return cleaned;
}

// Covers element content and double-quoted attributes; apostrophes stay as they are, so the result
// does not fit a single-quoted attribute.
QString esc(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  appendClean(out, text, true);
  return out;
}

QString numberText(qint64 n) {
  return QString::number(n);
}

QString numberText(double x) {
  // Shortest text that reads back to the same value, in plain decimals (with
  // ".0" when whole) over the range where that stays readable; very large or
  // very small magnitudes keep the exponent form, never "1e+16.0".
  char buf[512];
  const double mag = std::fabs(x);
  // 12 becomes 12.0, 0.5 stays as it is, and 1e21 lies outside the range and becomes 1e+21. Zero
  // is named separately because it is below the lower bound.
  const bool plain = std::isfinite(x) && (mag == 0 || (mag >= 1e-6 && mag < 1e21));
  const auto res = plain ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed)
                         : std::to_chars(buf, buf + sizeof buf, x);
  QString out = QString::fromLatin1(buf, res.ptr - buf);
  if (plain && !out.contains(QLatin1Char('.'))) out += QLatin1String(".0");
  return out;
}

}  // namespace xlsx

QString toString(XStyle style) {
  switch (style) {
    case XStyle::normal:
      return QStringLiteral("XStyle.normal");
    case XStyle::bold:
      return QStringLiteral("XStyle.bold");
    case XStyle::money:
      return QStringLiteral("XStyle.money");
    case XStyle::boldMoney:
      return QStringLiteral("XStyle.boldMoney");
    case XStyle::header:
      return QStringLiteral("XStyle.header");
    case XStyle::title:
      return QStringLiteral("XStyle.title");
    case XStyle::muted:
      return QStringLiteral("XStyle.muted");
  }
  // Reached only by a value outside the enumeration; 9 gives XStyle.9.
  return QStringLiteral("XStyle.") + QString::number(int(style));
}

QByteArray buildXlsx(const QList<XSheet>& sheets) {
  if (sheets.isEmpty()) throw std::invalid_argument("a workbook needs at least one sheet");
  const int n = int(sheets.size());
  QList<xlsx::Part> parts;
  parts.reserve(5 + n);
  parts.append({QStringLiteral("[Content_Types].xml"), xlsx::contentTypes(n).toUtf8()});
  parts.append({QStringLiteral("_rels/.rels"), xlsx::rootRels().toUtf8()});
  parts.append({QStringLiteral("xl/workbook.xml"), xlsx::workbook(sheets).toUtf8()});
  parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"), xlsx::workbookRels(n).toUtf8()});
  parts.append({QStringLiteral("xl/styles.xml"), xlsx::styles().toUtf8()});
  // The file number i + 1 is the one contentTypes and workbookRels use, and workbook() lists the
  // sheets in this same order.
  for (int i = 0; i < n; ++i) {
    parts.append(
        {QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), xlsx::sheetXml(sheets.at(i))});
  }
  return xlsx::zip(parts);
}
