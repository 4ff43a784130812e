#pragma once

// The exports' PDF layer: A4 report pages drawn with QPdfWriter and QPainter.
// A document is a list of blocks (paragraphs, spaces, key-figure boxes,
// tables, blocks side by side) that flows over as many pages as it needs
// under a repeated header and footer. Rendering lays the whole body out
// first, so that every footer can say "Page X of Y", then paints the pages.
//
// Every length here is in PostScript points (1/72 inch); the writer draws at
// 720 dots per inch and the layer converts, so glyph advances and line
// heights come from unhinted outlines and the layout is point-accurate.
// Text is set in the application's own Montserrat faces, embedded in the
// file. The document information (title, author, creator, creation date) is
// written into the file's Info dictionary.
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "theme/colors.h"

namespace Pdf {

// A failure of the generator: a font asset that cannot be read or loaded, or
// a writer that failed. what() is the text shown after "Export failed: ".
class PdfError : public std::runtime_error {
 public:
  explicit PdfError(const QString& text) : std::runtime_error(text.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

enum class Orientation { Portrait, Landscape };
enum class Align { Left, Right };

// A4 in points: 595.28 x 841.89, turned for landscape.
QSizeF a4(Orientation orientation);

// Page margins of every export, in points.
inline constexpr double kMarginLeft = 28;
inline constexpr double kMarginTop = 26;
inline constexpr double kMarginRight = 28;
inline constexpr double kMarginBottom = 24;

struct TextStyle {
  double size = 8;  // points
  bool bold = false;
  QColor color = ZtkColors::ink;
  double letterSpacing = 0;  // points added after every letter
};

// Text over the full width, wrapped at blanks (a word longer than a line is
// broken). With keepWithNext it moves to the next page together with the
// first piece of what follows it (a heading never ends a page).
struct Paragraph {
  QString text;
  TextStyle style;
  bool keepWithNext = false;
};

// Vertical space; dropped at the top of a page.
struct Spacer {
  double height = 0;
};

// One box of a key-figure row: a small spaced label over a large value.
struct KeyFigure {
  QString label;
  QString value;
  QColor valueColor = ZtkColors::ink;
};

// Key-figure boxes in one row, of equal widths, `gap` apart: fill
// surfaceLow, 0.6 pt divider border, corner radius 4, 10 pt inner space left
// and right and 8 pt above and below; label 7.5 pt muted with letter spacing
// 0.6, 3 pt, value bold 14 pt.
struct KeyFigureRow {
  QList<KeyFigure> figures;
  double gap = 8;
};

struct TableColumn {
  QString header;
  double flex = 1;  // share of the table's width
  Align align = Align::Left;
};

// A table with a header row. Cells wrap inside their column; row heights
// come from the font's line height and the padding. Rules run only between
// rows (and under the last one with `ruleUnderLast`); with `zebra` every
// second body row is filled. A long table breaks between rows and repeats
// its header on the next page.
struct Table {
  QList<TableColumn> columns;
  QList<QStringList> rows;  // cell texts by column; missing cells are empty
  TextStyle headerStyle{.size = 8, .bold = true};
  TextStyle cellStyle{.size = 8};
  double padX = 5;
  double padY = 3.5;
  double ruleWidth = 0.4;
  QColor ruleColor = ZtkColors::divider;
  bool ruleUnderLast = false;
  std::optional<QColor> zebra;
};

// What a column of SideBySide may hold.
using ColumnBlock = std::variant<Paragraph, Spacer, Table>;

// Columns of equal width, `gap` apart, aligned at the top; kept on one page.
struct SideBySide {
  QList<QList<ColumnBlock>> columns;
  double gap = 16;
};

using Block = std::variant<Paragraph, Spacer, KeyFigureRow, Table, SideBySide>;

// The header and footer of every page. Header: `heading` (bold 15 pt,
// brandDeep) over `subheading` (8.5 pt, muted) on the left, `title` in
// capitals (bold 10 pt, ink, letter spacing 1) on the right, level with the
// bottom of the left block; a 1.2 pt brand rule 6 pt below, then 10 pt of
// space. Footer (7.5 pt, muted): `footer` on the left, "Page X of Y" on the
// right.
struct PageFrame {
  QString heading;
  QString subheading;
  QString title;
  QString footer;
};

struct DocumentInfo {
  QString title;
  QString author;
  QString creator;
  QDateTime created;  // local time
};

class Document {
 public:
  Document(Orientation orientation, DocumentInfo info, PageFrame frame);

  void add(Block block) { blocks_.append(std::move(block)); }

  Orientation orientation() const { return orientation_; }
  const DocumentInfo& info() const { return info_; }
  const PageFrame& frame() const { return frame_; }
  const QList<Block>& blocks() const { return blocks_; }

  // Renders the whole document at once. Throws PdfError.
  QByteArray render() const;

  // Renders in slices of a few milliseconds on the event loop, so that the
  // window keeps painting while a long report is made. Exactly one of `done`
  // and `failed` runs, later, unless `context` is destroyed first (then the
  // work stops).
  static void renderLater(std::shared_ptr<const Document> document, QObject* context,
                          std::function<void(const QByteArray&)> done,
                          std::function<void(const QString& error)> failed);

 private:
  Orientation orientation_;
  DocumentInfo info_;
  PageFrame frame_;
  QList<Block> blocks_;
};

// Tests: read the two faces from `dir` (files Montserrat-Regular.ttf and
// Montserrat-Bold.ttf) instead of the application's assets; an empty text
// restores the assets.
void setFontDirForTests(const QString& dir);

}  // namespace Pdf
