#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A receipt printer ticket kept as a list of typed commands. The commands are
// what tests and previews read; bytes() renders them to the ESC/POS stream a
// thermal receipt printer takes.

enum class PaperSize { Mm58, Mm80 };
enum class TextAlign { Left, Center, Right };
enum class TicketStyle {
  Normal,
  Bold,
  BoldDouble,  // bold at double width and double height
};

// One column of a row; the row's columns share the line's width equally.
struct TicketColumn {
  QString text;
  TextAlign align = TextAlign::Left;
  TicketStyle style = TicketStyle::Normal;

  bool operator==(const TicketColumn&) const = default;
};

struct TicketCommand {
  enum class Kind { Text, Row, Separator, Feed, Barcode, Cut };

  Kind kind = Kind::Text;
  QString text;  // Text: the line; Barcode: the CODE128 data with its "{B" prefix
  TextAlign align = TextAlign::Left;
  TicketStyle style = TicketStyle::Normal;
  QList<TicketColumn> columns;  // Row
  int lines = 0;                // Feed

  bool operator==(const TicketCommand&) const = default;
};

class EscPosTicket {
 public:
  // Barcode geometry of every CODE128 this ticket prints.
  static constexpr int kBarcodeModuleWidth = 2;
  static constexpr int kBarcodeHeightDots = 50;
  // Dots across the print area: 384 on 58 mm paper, 576 on 80 mm.
  static int printDots(PaperSize paper);
  // Dots a CODE128 of `characters` data characters takes: start, data and
  // check symbols of 11 modules each and a stop symbol of 13.
  static int barcodeDots(int characters);

  explicit EscPosTicket(PaperSize paper = PaperSize::Mm58);

  PaperSize paper() const { return paper_; }
  // Characters of normal text on one line: 32 on 58 mm paper, 48 on 80 mm.
  int lineWidth() const;

  // One line of text ended by a line feed. Text longer than the line
  // continues on the next printed line.
  void text(const QString& text, TextAlign align = TextAlign::Left,
            TicketStyle style = TicketStyle::Normal);
  // One line of columns; text that does not fit its column continues in the
  // same column on the following lines.
  void row(const QList<TicketColumn>& columns);
  // A full line of "-".
  void separator();
  void feed(int lines = 1);
  // CODE128 in code set B: data is "{B" followed by printable ASCII. Centred,
  // with the human-readable text below. Refused (false, nothing appended,
  // `error` set) for data of fewer than two characters, without the code set,
  // with characters outside printable ASCII, or wider than the paper (printers
  // drop such a barcode without a word).
  bool barcode(const QString& data, QString* error = nullptr);
  void cut();

  const QList<TicketCommand>& commands() const { return commands_; }

  // The ESC/POS byte stream: initialise, Latin-1 code page, then every
  // command in order.
  QByteArray bytes() const;
  // The ticket as plain lines of at most lineWidth() characters, as the
  // printer lays them out (each character shown once, also when doubled;
  // trailing blanks removed). A barcode shows as a bar line and its text.
  QStringList previewLines() const;

  // Text as the printer receives it in Latin-1: control characters become
  // blanks (so no outside text can smuggle printer commands in) and
  // characters outside Latin-1 become "?".
  static QString printable(const QString& text);

 private:
  PaperSize paper_;
  QList<TicketCommand> commands_;
};
