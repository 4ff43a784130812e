/*
 * Collects ticket commands in a list and renders that list either as printer bytes or as preview
 * lines. Appending only records; barcode() alone checks its input and can refuse it. bytes() sends
 * the list through a Writer that tracks the printer's state, while previewLines() imitates the
 * printer's wrapping and alignment with blanks. Both lay out rows with rowLines(), so columns
 * break at the same places. Text and row content passes through printable() on either path,
 * whereas barcode data is restricted when it is appended.
 */
#include "receipt/escpos_ticket.h"

#include <algorithm>

#include "util/shown_text.h"

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char LF = 0x0a;

// Windows-1252 on ESC/POS printers: the same printable characters as
// Latin-1 from 0xA0 up; the C1 range never reaches the printer.
constexpr char kCodePageLatin1 = 16;

// How many characters of a style fit in `cells` normal-width cells.
int capacity(int cells, TicketStyle style) {
  // Doubled characters take two cells each, so 32 cells hold 16. The minimum of 1 matters to
  // chunks(), whose loop would never advance with a step of 0.
  const int cap = style == TicketStyle::BoldDouble ? cells / 2 : cells;
  return std::max(1, cap);
}

// Pieces of at most `cap` characters; empty text is one empty piece.
QStringList chunks(const QString& text, int cap) {
  QStringList out;
  // 70 characters with a cap of 32 give pieces of 32, 32 and 6.
  for (qsizetype i = 0; i < text.size(); i += cap) out.append(text.mid(i, cap));
  // The empty piece lets empty text still take up a line in the preview.
  if (out.isEmpty()) out.append(QString());
  return out;
}

QString aligned(const QString& piece, int cap, TextAlign align) {
  // Never negative, so a piece longer than `cap` comes back unpadded. When centring, an odd blank
  // goes to the right: 5 characters in 10 get 2 before and 3 after.
  const int free = std::max(0, cap - int(piece.size()));
  switch (align) {
    case TextAlign::Left:
      return piece + QString(free, QLatin1Char(' '));
    case TextAlign::Center:
      return QString(free / 2, QLatin1Char(' ')) + piece +
             QString(free - free / 2, QLatin1Char(' '));
    case TextAlign::Right:
      return QString(free, QLatin1Char(' ')) + piece;
  }
  return piece;
}

struct Cell {
  QString text;  // padded to its column
  TicketStyle style;
};

// A row spread over printed lines: every column gets lineWidth / n cells (the
// last one what remains), and its text continues in the same column below.
QList<QList<Cell>> rowLines(const QList<TicketColumn>& columns, int lineWidth) {
  const int n = int(columns.size());
  QList<QList<Cell>> lines;
  if (n == 0) return lines;
  const int base = lineWidth / n;
  QList<QStringList> pieces;
  qsizetype height = 1;
  for (int c = 0; c < n; ++c) {
    // The last column takes the rounding remainder: three columns on 32 cells get 10, 10 and 12.
    const int cells = c == n - 1 ? lineWidth - base * (n - 1) : base;
    pieces.append(
        chunks(EscPosTicket::printable(columns[c].text), capacity(cells, columns[c].style)));
    // The column with the most pieces decides how many lines the row takes.
    height = std::max(height, pieces.last().size());
  }
  for (qsizetype l = 0; l < height; ++l) {
    QList<Cell> line;
    for (int c = 0; c < n; ++c) {
      const int cells = c == n - 1 ? lineWidth - base * (n - 1) : base;
      const int cap = capacity(cells, columns[c].style);
      // value(l) is empty once a column has run out of pieces; padding it to full width keeps the
      // columns to its right in place.
      line.append({aligned(pieces[c].value(l), cap, columns[c].align), columns[c].style});
    }
    lines.append(line);
  }
  return lines;
}

// Emits printer state changes only where the state differs.
class Writer {
 public:
  QByteArray out;

  void init() {
    // ESC @ returns the printer to its defaults, so the tracked state is reset to match. If the
    // two disagreed, a needed change would be skipped as already made.
    out.append(ESC).append('@');
    out.append(ESC).append('t').append(kCodePageLatin1);
    align_ = TextAlign::Left;
    bold_ = false;
    doubled_ = false;
  }
  // Printers honour ESC a at the start of a line, so bytes() sets the alignment before any text of
  // that line.
  void align(TextAlign a) {
    if (a == align_) return;
    align_ = a;
    out.append(ESC).append('a').append(char(a == TextAlign::Left     ? 0
                                            : a == TextAlign::Center ? 1
                                                                     : 2));
  }
  // Weight and size are tracked apart: going from Bold to BoldDouble sends the size command alone,
  // and going back to Normal sends both.
  void style(TicketStyle s) {
    const bool bold = s != TicketStyle::Normal;
    const bool doubled = s == TicketStyle::BoldDouble;
    if (bold != bold_) {
      bold_ = bold;
      out.append(ESC).append('E').append(char(bold ? 1 : 0));
    }
    if (doubled != doubled_) {
      doubled_ = doubled;
      // Double width (0x10) and double height (0x01).
      out.append(GS).append('!').append(char(doubled ? 0x11 : 0x00));
    }
  }
  void text(const QString& s) { out.append(EscPosTicket::printable(s).toLatin1()); }
  void lf() { out.append(LF); }

 private:
  TextAlign align_ = TextAlign::Left;
  bool bold_ = false;
  bool doubled_ = false;
};

// Data bytes of a CODE128 command: a literal "{" is sent as "{{" so that it
// cannot switch code sets.
QByteArray barcodeData(const QString& data) {
  // The first two characters are the code set prefix, whose own brace must stay single. The rest
  // is known to be ASCII from barcode(), so narrowing to char loses nothing.
  QByteArray out = data.left(2).toLatin1();
  for (QChar ch : data.mid(2)) {
    if (ch == QLatin1Char('{')) out.append('{');
    out.append(char(ch.unicode()));
  }
  return out;
}

}  // namespace

EscPosTicket::EscPosTicket(PaperSize paper) : paper_(paper) {}

int EscPosTicket::printDots(PaperSize paper) {
  return paper == PaperSize::Mm80 ? 576 : 384;
}

int EscPosTicket::barcodeDots(int characters) {
  // 12 characters take (11 + 132 + 11 + 13) * 2 = 334 dots, which fits 58 mm paper.
  return (11 + 11 * characters + 11 + 13) * kBarcodeModuleWidth;
}

int EscPosTicket::lineWidth() const {
  return paper_ == PaperSize::Mm80 ? 48 : 32;
}

void EscPosTicket::text(const QString& text, TextAlign align, TicketStyle style) {
  TicketCommand c;
  c.kind = TicketCommand::Kind::Text;
  c.text = text;
  c.align = align;
  c.style = style;
  commands_.append(c);
}

void EscPosTicket::row(const QList<TicketColumn>& columns) {
  TicketCommand c;
  c.kind = TicketCommand::Kind::Row;
  c.columns = columns;
  commands_.append(c);
}

void EscPosTicket::separator() {
  TicketCommand c;
  c.kind = TicketCommand::Kind::Separator;
  commands_.append(c);
}

void EscPosTicket::feed(int lines) {
  TicketCommand c;
  c.kind = TicketCommand::Kind::Feed;
  // A negative count becomes 0, a feed that prints nothing.
  c.lines = std::max(0, lines);
  commands_.append(c);
}

bool EscPosTicket::barcode(const QString& data, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // All checks come before the append, so a refused barcode leaves the ticket unchanged.
  if (data.size() < 2) return fail(QStringLiteral("Barcode data needs at least 2 characters"));
  if (!data.startsWith(QLatin1String("{B")))
    return fail(QStringLiteral("Barcode data must start with the code set {B"));
  for (QChar ch : data.mid(2)) {
    if (ch.unicode() < 0x20 || ch.unicode() > 0x7e)
      return fail(QStringLiteral("Barcode data can hold printable ASCII only"));
  }
  // The two prefix characters are not counted. This allows 14 characters on 58 mm paper (378 of
  // 384 dots) and 23 on 80 mm (exactly 576); one more is refused.
  if (barcodeDots(int(data.size()) - 2) > printDots(paper_))
    return fail(QStringLiteral("Barcode data is too long for the paper"));
  TicketCommand c;
  c.kind = TicketCommand::Kind::Barcode;
  c.text = data;
  c.align = TextAlign::Center;
  commands_.append(c);
  return true;
}

void EscPosTicket::cut() {
  TicketCommand c;
  c.kind = TicketCommand::Kind::Cut;
  commands_.append(c);
}

QString EscPosTicket::printable(const QString& text) {
  QString out = text;
  for (QChar& ch : out) {
    const char16_t u = ch.unicode();
    if (isControlCharacter(u))
      ch = QLatin1Char(' ');
    else if (u > 0xff)
      ch = QLatin1Char('?');
  }
  return out;
}

QByteArray EscPosTicket::bytes() const {
  Writer w;
  w.init();
  const int width = lineWidth();
  for (const TicketCommand& c : commands_) {
    switch (c.kind) {
      case TicketCommand::Kind::Text:
        w.align(c.align);
        w.style(c.style);
        // Sent whole, however long: the printer does the wrapping, which previewLines() reproduces
        // with chunks().
        w.text(c.text);
        w.lf();
        break;
      case TicketCommand::Kind::Row:
        // The cells already hold their padding, so the printer must not centre or shift the line
        // as well.
        w.align(TextAlign::Left);
        for (const QList<Cell>& line : rowLines(c.columns, width)) {
          for (const Cell& cell : line) {
            // Set per cell, since columns of one row may differ in style; the Writer sends nothing
            // when neighbours share one.
            w.style(cell.style);
            w.text(cell.text);
          }
          w.lf();
        }
        break;
      case TicketCommand::Kind::Separator:
        w.align(TextAlign::Left);
        w.style(TicketStyle::Normal);
        w.text(QString(width, QLatin1Char('-')));
        w.lf();
        break;
      case TicketCommand::Kind::Feed:
        for (int i = 0; i < c.lines; ++i) w.lf();
        break;
      case TicketCommand::Kind::Barcode: {
        w.align(TextAlign::Center);
        w.style(TicketStyle::Normal);
        const QByteArray data = barcodeData(c.text);
        // The text position, height and module width apply to the barcode that follows, so they go
        // before GS k.
        w.out.append(GS).append('H').append(char(2));  // readable text below
        w.out.append(GS).append('h').append(char(kBarcodeHeightDots));
        w.out.append(GS).append('w').append(char(kBarcodeModuleWidth));
        // This form of GS k takes a length byte, counted after braces are doubled: "{B12{4" is
        // sent as 7 bytes. The width limit in barcode() keeps the count at 48 or less, well within
        // one byte.
        w.out.append(GS).append('k').append(char(73)).append(char(data.size())).append(data);
        break;
      }
      case TicketCommand::Kind::Cut:
        // Feed to the cutter (plus 3 dots) and cut.
        w.out.append(GS).append('V').append(char(65)).append(char(3));
        break;
    }
  }
  return w.out;
}

QStringList EscPosTicket::previewLines() const {
  const int width = lineWidth();
  QStringList out;
  // Trailing blanks go here, so the padding added by aligned() and rowLines() does not show in the
  // preview.
  auto add = [&out](const QString& line) {
    QString l = line;
    while (l.endsWith(QLatin1Char(' '))) l.chop(1);
    out.append(l);
  };
  for (const TicketCommand& c : commands_) {
    switch (c.kind) {
      case TicketCommand::Kind::Text: {
        // Wrapping uses the style's capacity but alignment the full width: 40 doubled characters
        // on 58 mm paper become pieces of 16, 16 and 8, each placed within 32.
        const int cap = capacity(width, c.style);
        for (const QString& piece : chunks(printable(c.text), cap))
          add(aligned(piece, width, c.align));
        break;
      }
      case TicketCommand::Kind::Row:
        for (const QList<Cell>& line : rowLines(c.columns, width)) {
          QString l;
          for (const Cell& cell : line) l += cell.text;
          add(l);
        }
        break;
      case TicketCommand::Kind::Separator:
        add(QString(width, QLatin1Char('-')));
        break;
      case TicketCommand::Kind::Feed:
        for (int i = 0; i < c.lines; ++i) add(QString());
        break;
      case TicketCommand::Kind::Barcode: {
        const QString caption = c.text.mid(2);
        // The bar line only suggests a barcode: 5 characters show as 14 bars, and from 14
        // characters on 58 mm paper it fills the line.
        add(aligned(QString(std::min(width, int(caption.size()) * 2 + 4), QLatin1Char('|')), width,
                    TextAlign::Center));
        add(aligned(caption, width, TextAlign::Center));
        break;
      }
      case TicketCommand::Kind::Cut:
        break;
    }
  }
  return out;
}
