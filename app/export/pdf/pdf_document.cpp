/*
 * Lays out a document's blocks on A4 pages and paints them into a PDF held in memory. Renderer
 * first turns the blocks into a list of placed pieces, each with its page and height, and then
 * paints that list page by page, so the total for "Page 1 of N" is known before the first page is
 * drawn. Face measures and wraps the text for both passes, which must use the same widths to
 * agree. Document::render works straight through, while renderLater gives the same Renderer to a
 * LaterJob that runs it in short slices on the event loop. Measures are in points from the top
 * left corner of the page and are scaled to device dots only when drawn.
 */
#include "export/pdf/pdf_document.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "export/pdf/pdf_info.h"

// The fonts live among the design system's resources.
static void initFontAssets() {
  // Qt does not allow this macro inside a namespace, which is why the helper stands outside Pdf.
  Q_INIT_RESOURCE(ztk_assets);
}

namespace Pdf {
namespace {

// The writer draws at 720 dots per inch: ten device dots per point.
constexpr int kDpi = 720;
constexpr double kScale = kDpi / 72.0;

constexpr double kFooterGap = 8;  // between the body and the footer
constexpr double kSliceMs = 15;   // one slice of work in renderLater

// While this is empty the fonts come from the resources. The reference is writable, and
// setFontDirForTests assigns through it.
QString& fontDir() {
  static QString dir;
  return dir;
}

QByteArray readFont(const QString& file) {
  const QString path =
      fontDir().isEmpty() ? QStringLiteral(":/ztk/fonts/") + file : QDir(fontDir()).filePath(file);
  QFile f(path);
  QByteArray data;
  if (f.open(QIODevice::ReadOnly)) data = f.readAll();
  // A file that cannot be opened and a file without content both leave the data empty, so one test
  // covers both.
  if (data.isEmpty())
    throw PdfError(QStringLiteral("the font assets/fonts/%1 could not be read").arg(file));
  return data;
}

// Reads both faces (every time, so a missing asset is always reported) and
// registers them with the font database once per source; returns the family.
QString loadFonts() {
  initFontAssets();
  static QHash<QString, QString> families;  // source folder -> family
  const QByteArray regular = readFont(QStringLiteral("Montserrat-Regular.ttf"));
  const QByteArray bold = readFont(QStringLiteral("Montserrat-Bold.ttf"));
  const auto known = families.constFind(fontDir());
  if (known != families.constEnd()) return *known;
  QString family;
  for (const auto& [data, file] :
       {std::pair{regular, "Montserrat-Regular.ttf"}, std::pair{bold, "Montserrat-Bold.ttf"}}) {
    // The id is -1 when Qt rejects the data. The family lookup is then skipped, and the empty list
    // leads to the error below.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty())
      throw PdfError(QStringLiteral("the font assets/fonts/%1 could not be loaded").arg(file));
    // The bold file comes last, so its family name is the one returned. Face picks regular or bold
    // by weight within that one family, which relies on both files naming the same family.
    family = names.first();
  }
  // Stored only after both faces were registered, so a failed attempt leaves no entry and the next
  // call tries again.
  families.insert(fontDir(), family);
  return family;
}

// One text style on the writer: the font and its measures in points.
class Face {
 public:
  Face(const QString& family, const TextStyle& style, QPaintDevice* device)
      : font_(family), metrics_(QFont(), device) {
    font_.setPointSizeF(style.size);
    font_.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    font_.setHintingPreference(QFont::PreferNoHinting);
    // Latin text needs no shaping engine; skipping it (and so kerning) makes
    // a report of 25,000 sales about four times faster to measure and draw.
    font_.setStyleStrategy(QFont::PreferNoShaping);
    // Qt takes the spacing in points here (it scales it with the device).
    if (style.letterSpacing != 0)
      font_.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    // Measured only now that the font is fully set up; the metrics from the initializer list
    // belong to a default font. They are in device dots, so an ascent of 90 becomes 9 points.
    metrics_ = QFontMetricsF(font_, device);
    ascent_ = metrics_.ascent() / kScale;
    height_ = (metrics_.ascent() + metrics_.descent()) / kScale;
    lineSpacing_ = metrics_.lineSpacing() / kScale;
  }

  const QFont& font() const { return font_; }
  double ascent() const { return ascent_; }
  double height() const { return height_; }
  // Remembered per text: a long table's cells are measured at layout and
  // again when painted, and most of its texts (dates, names, states) recur
  // on every page; measuring took a fifth of a report's time.
  double width(const QString& text) const {
    if (const auto known = widths_.constFind(text); known != widths_.constEnd()) return *known;
    // Keeps the memory bounded. Dropping all the widths at once costs only new measuring, as each
    // can be worked out again from its text.
    if (widths_.size() >= kRememberedWidths) widths_.clear();
    const double w = metrics_.horizontalAdvance(text) / kScale;
    widths_.insert(text, w);
    return w;
  }
  // Height of `lines` lines of text.
  double height(qsizetype lines) const {
    // Only the lines after the first add the line spacing, and zero lines count as one. With a
    // height of 10 and a spacing of 12, three lines take 10 + 2 * 12 = 34 points.
    return height_ + double(qMax<qsizetype>(lines, 1) - 1) * lineSpacing_;
  }
  double lineSpacing() const { return lineSpacing_; }

  // `text` broken into lines of at most `maxWidth` points: at line feeds, at
  // blanks, and inside a word that is wider than a line by more than `slack`
  // (a word a little too wide stays whole and runs into the cell padding).
  QStringList wrap(const QString& text, double maxWidth, double slack = 0) const {
    if (!text.contains(QLatin1Char('\n')) && width(text) <= maxWidth) return {text};
    QStringList lines;
    for (const QString& para : text.split(QLatin1Char('\n'))) {
      // An empty paragraph has no width and passes here, so a blank line between two line feeds is
      // kept.
      if (width(para) <= maxWidth) {
        lines.append(para);
        continue;
      }
      QString line;
      for (const QString& word : para.split(QLatin1Char(' '))) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The slack applies only to a word standing alone on its line; as soon as words are
        // joined, the line has to fit `maxWidth` itself.
        if (width(candidate) <= maxWidth || (line.isEmpty() && width(word) <= maxWidth + slack)) {
          line = candidate;
          continue;
        }
        if (!line.isEmpty()) lines.append(line);
        line = word;
        // Cuts up a word that is too wide even with the slack. With 10-point characters, a width
        // of 50 and a slack of 5, a word of 12 characters becomes pieces of 5, 5 and 2. The pieces
        // are filled to `maxWidth`, and the slack only decides whether the rest needs another cut.
        while (line.size() > 1 && width(line) > maxWidth + slack) {
          qsizetype n = 1;  // the most characters that fit, at least one
          while (n < line.size() && width(line.left(n + 1)) <= maxWidth) ++n;
          // A cut in front of a low surrogate would split one character into two broken halves. It
          // moves back by one unit, or forward when going back would leave an empty piece and the
          // loop would never end.
          if (n < line.size() && line.at(n).isLowSurrogate()) n = n > 1 ? n - 1 : n + 1;
          lines.append(line.left(n));
          line = line.mid(n);
        }
      }
      lines.append(line);
    }
    return lines;
  }

  QString elided(const QString& text, double maxWidth) const {
    // The metrics count in device dots, so the limit in points is scaled up first.
    return metrics_.elidedText(text, Qt::ElideRight, maxWidth * kScale);
  }

 private:
  static constexpr qsizetype kRememberedWidths = 200000;

  QFont font_;
  QFontMetricsF metrics_;
  mutable QHash<QString, double> widths_;
  double ascent_ = 0;
  double height_ = 0;
  double lineSpacing_ = 0;
};

// Styles of the page frame and the key-figure boxes.
const TextStyle kHeadingStyle{.size = 15, .bold = true, .color = ZtkColors::brandDeep};
const TextStyle kSubheadingStyle{.size = 8.5, .color = ZtkColors::muted};
const TextStyle kTitleStyle{.size = 10, .bold = true, .color = ZtkColors::ink, .letterSpacing = 1};
const TextStyle kFooterStyle{.size = 7.5, .color = ZtkColors::muted};
const TextStyle kFigureLabelStyle{.size = 7.5, .color = ZtkColors::muted, .letterSpacing = 0.6};
const TextStyle kFigureValueStyle{.size = 14, .bold = true};
constexpr double kRuleWidth = 1.2;
constexpr double kRuleGap = 6;
constexpr double kAfterRule = 10;
// The box measures are used twice, by figureRowHeight to reserve the space and by paintFigures to
// fill it; both have to add them up in the same way.
constexpr double kBoxPadX = 10;
constexpr double kBoxPadY = 8;
constexpr double kBoxLabelGap = 3;
constexpr double kBoxBorder = 0.6;
constexpr double kBoxRadius = 4;

// A piece of the body placed on a page.
struct Placed {
  int page = 0;
  double y = 0;       // top, points from the top of the page
  double height = 0;  // points
  int block = 0;      // index into the document's blocks
  int row = -1;       // tables: -1 the header, else the body row
  bool first = true;  // tables: the first row of the table on this page
};

// Keeps its whole progress in fields, so step() can return in the middle of a phase and carry on
// at the next call. The phases run once each and in order, so one renderer makes one file.
class Renderer {
 public:
  // `doc` must outlive the renderer unless `keep` holds it.
  explicit Renderer(const Document& doc, std::shared_ptr<const Document> keep = {})
      : keep_(std::move(keep)), doc_(&doc) {}
  // A renderer dropped halfway, for example when the context of a LaterJob goes, still has an
  // active painter. It is ended here while the writer and buffer it draws to still exist.
  ~Renderer() {
    if (painter_.isActive()) painter_.end();
  }

  // Works until `deadline`; true once the file is made (see result()).
  bool step(const QDeadlineTimer& deadline) {
    while (true) {
      switch (phase_) {
        case Phase::Start:
          start();
          phase_ = Phase::Layout;
          break;
        case Phase::Layout:
          if (!layoutSome(deadline)) return false;
          phase_ = Phase::Paint;
          break;
        case Phase::Paint:
          if (!paintSome(deadline)) return false;
          phase_ = Phase::Finish;
          break;
        case Phase::Finish:
          finish();
          phase_ = Phase::Done;
          return true;
        case Phase::Done:
          return true;
      }
      // Layout and painting watch the deadline themselves; this check covers the change from one
      // phase to the next. With a deadline that never expires, a single call runs through to Done.
      if (deadline.hasExpired()) return false;
    }
  }

  const QByteArray& result() const { return result_; }

 private:
  enum class Phase { Start, Layout, Paint, Finish, Done };

  // --- set-up ----------------------------------------------------------

  void start() {
    // Needed before the first face(), which builds its fonts from this family.
    family_ = loadFonts();
    page_ = a4(doc_->orientation());
    buffer_.setBuffer(&bytes_);
    buffer_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&buffer_);
    // Has to be set before the first face(), because each Face measures against this writer and
    // divides by kScale, which holds only at this resolution.
    writer_->setResolution(kDpi);
    // The writer gets no margins of its own, so the painter's origin is the corner of the paper
    // and the kMargin constants alone keep the content off the edges.
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                       doc_->orientation() == Orientation::Landscape
                                           ? QPageLayout::Landscape
                                           : QPageLayout::Portrait,
                                       QMarginsF()));
    writer_->setTitle(doc_->info().title);
    writer_->setCreator(doc_->info().creator);
    if (!painter_.begin(writer_.get())) throw PdfError(QStringLiteral("the PDF writer failed"));

    // The frame: heading block, rule, body; footer at the bottom margin.
    const Face& heading = face(kHeadingStyle);
    const Face& sub = face(kSubheadingStyle);
    headerBottom_ = kMarginTop + heading.height() + sub.height();
    // The body starts 6 + 1.2 + 10 = 17.2 points below the heading block.
    bodyTop_ = headerBottom_ + kRuleGap + kRuleWidth + kAfterRule;
    footerTop_ = page_.height() - kMarginBottom - face(kFooterStyle).height();
    // Layout compares against this line to decide on page breaks, so the footer and the gap above
    // it stay free unless a piece is taller than the body.
    bodyBottom_ = footerTop_ - kFooterGap;
    bodyWidth_ = page_.width() - kMarginLeft - kMarginRight;
    cursorY_ = bodyTop_;
    placed_.reserve(64);
  }

  const Face& face(const TextStyle& s) {
    // Colour is left out of the key because it does not change any measure; the drawing calls take
    // it separately. References to the faces stay valid while others are added, as std::map does
    // not move its entries, so callers can hold several at once.
    const auto key = std::make_tuple(s.size, s.bold, s.letterSpacing);
    auto it = faces_.find(key);
    if (it == faces_.end())
      it = faces_.emplace(key, std::make_unique<Face>(family_, s, writer_.get())).first;
    return *it->second;
  }

  // --- measuring -------------------------------------------------------

  QList<double> columnWidths(const Table& t, double width) const {
    // Shares the width by flex: 2, 1 and 1 over 400 points give 200, 100 and 100. A negative flex
    // counts as 0, and when the flexes add up to nothing the columns are equally wide.
    double total = 0;
    for (const TableColumn& c : t.columns) total += qMax(0.0, c.flex);
    QList<double> widths;
    for (const TableColumn& c : t.columns)
      widths.append(total > 0 ? width * qMax(0.0, c.flex) / total : width / t.columns.size());
    return widths;
  }

  // Cell texts of `row` (-1: the header).
  static QString cellText(const Table& t, int row, int column) {
    if (row < 0) return t.columns[column].header;
    const QStringList& cells = t.rows[row];
    // A row may have fewer cells than the table has columns; the absent ones read as empty.
    // Surplus cells are never asked for, since callers count by columns.
    return column < cells.size() ? cells[column] : QString();
  }

  double rowHeight(const Table& t, const QList<double>& widths, int row) {
    const Face& f = face(row < 0 ? t.headerStyle : t.cellStyle);
    qsizetype lines = 1;
    for (int c = 0; c < t.columns.size(); ++c) {
      const QString text = cellText(t, row, c);
      if (text.isEmpty()) continue;
      // The inner width and the slack must match those in paintRow, or the painted lines would not
      // fit the height reserved here. The cell with the most lines sets the height: with a padY of
      // 4, a text height of 10 and a spacing of 12, two lines give 8 + 22 = 30 points.
      lines = qMax(lines, f.wrap(text, widths[c] - 2 * t.padX, t.padX).size());
    }
    return 2 * t.padY + f.height(lines);
  }

  double paragraphHeight(const Paragraph& p, double width) {
    const Face& f = face(p.style);
    return f.height(f.wrap(p.text, width).size());
  }

  // Takes the tallest figure of the row, and paintFigures draws every box at that height. A row
  // without figures has height 0.
  double figureRowHeight(const KeyFigureRow& r, double width) {
    const double boxWidth = figureWidth(r, width);
    double h = 0;
    const Face& label = face(kFigureLabelStyle);
    const Face& value = face(kFigureValueStyle);
    for (const KeyFigure& k : r.figures) {
      const double inner = boxWidth - 2 * kBoxPadX;
      h = qMax(h, 2 * kBoxPadY + label.height(label.wrap(k.label, inner).size()) + kBoxLabelGap +
                      value.height(value.wrap(k.value, inner).size()));
    }
    return h;
  }

  static double figureWidth(const KeyFigureRow& r, double width) {
    // At least 1, so that an empty row does not divide by zero. Three figures with a gap of 10 in
    // 500 points are (500 - 20) / 3 = 160 points wide.
    const qsizetype n = qMax<qsizetype>(r.figures.size(), 1);
    return (width - r.gap * double(n - 1)) / double(n);
  }

  // Height of a table inside a side-by-side column, header included. Such a table is not split
  // over pages, unlike one that is a block of its own.
  double tableHeight(const Table& t, double width) {
    const QList<double> widths = columnWidths(t, width);
    double h = rowHeight(t, widths, -1);
    for (int r = 0; r < t.rows.size(); ++r) h += rowHeight(t, widths, r);
    return h;
  }

  double columnBlockHeight(const ColumnBlock& b, double width) {
    if (const auto* p = std::get_if<Paragraph>(&b)) return paragraphHeight(*p, width);
    if (const auto* s = std::get_if<Spacer>(&b)) return s->height;
    return tableHeight(std::get<Table>(b), width);
  }

  static double sideColumnWidth(const SideBySide& s, double width) {
    const qsizetype n = qMax<qsizetype>(s.columns.size(), 1);
    return (width - s.gap * double(n - 1)) / double(n);
  }

  // The tallest column counts. The whole block is placed as one piece and so stays on one page.
  double sideHeight(const SideBySide& s, double width) {
    const double w = sideColumnWidth(s, width);
    double h = 0;
    for (const QList<ColumnBlock>& column : s.columns) {
      double ch = 0;
      for (const ColumnBlock& b : column) ch += columnBlockHeight(b, w);
      h = qMax(h, ch);
    }
    return h;
  }

  // Height of the first piece of block `i` (its header and first row for a
  // table), for keeping a heading with it.
  double firstPieceHeight(int i) {
    const Block& b = doc_->blocks()[i];
    if (const auto* p = std::get_if<Paragraph>(&b)) return paragraphHeight(*p, bodyWidth_);
    if (const auto* s = std::get_if<Spacer>(&b)) return s->height;
    if (const auto* r = std::get_if<KeyFigureRow>(&b)) return figureRowHeight(*r, bodyWidth_);
    if (const auto* s = std::get_if<SideBySide>(&b)) return sideHeight(*s, bodyWidth_);
    const Table& t = std::get<Table>(b);
    const QList<double> widths = columnWidths(t, bodyWidth_);
    return rowHeight(t, widths, -1) + (t.rows.isEmpty() ? 0 : rowHeight(t, widths, 0));
  }

  // --- layout ----------------------------------------------------------

  bool atPageTop() const { return cursorY_ <= bodyTop_; }

  // Moves only the layout cursor; the page in the PDF is started later, by paintSome.
  void newPage() {
    ++cursorPage_;
    cursorY_ = bodyTop_;
  }

  // Starts a new page unless `height` fits below the cursor (or the cursor
  // is at the top of a page already: what is taller than a page is placed
  // anyway and runs into the footer space).
  void makeRoom(double height) {
    // The small tolerance absorbs rounding from adding up many heights, so a piece that fills the
    // page exactly is not pushed to the next one.
    if (!atPageTop() && cursorY_ + height > bodyBottom_ + 0.001) newPage();
  }

  void place(int block, double height, int row = -1, bool first = true) {
    // Pieces are only ever appended and the cursor never goes back a page, so the list is sorted
    // by page. paintSome depends on that.
    placed_.push_back({cursorPage_, cursorY_, height, block, row, first});
    cursorY_ += height;
  }

  // Lays out blocks until done or the deadline; true when done.
  bool layoutSome(const QDeadlineTimer& deadline) {
    const QList<Block>& blocks = doc_->blocks();
    int budget = 0;
    while (layoutBlock_ < blocks.size()) {
      const Block& b = blocks[layoutBlock_];
      if (const auto* t = std::get_if<Table>(&b)) {
        // On an early return the block index and the row stay as they are, and the next slice goes
        // on inside the same table.
        if (!layoutTableSome(*t, deadline)) return false;
      } else {
        layoutOne(b);
      }
      ++layoutBlock_;
      // Tells layoutTableSome that the next table has yet to measure its columns and place its
      // header.
      layoutRow_ = -1;
      // The clock is read only after every sixteenth block of this call. The position has already
      // moved on, so no block is laid out twice.
      if (++budget % 16 == 0 && deadline.hasExpired()) return false;
    }
    // Pages count from 0 in the layout, so a document without blocks still has one page.
    pageCount_ = cursorPage_ + 1;
    return true;
  }

  void layoutOne(const Block& b) {
    const int i = layoutBlock_;
    if (const auto* s = std::get_if<Spacer>(&b)) {
      // Space at the top of a page is dropped. Elsewhere the cursor stops one point below the
      // body: with the body ending at 780, a 30-point space at 770 leads to 781, not 800, which is
      // enough to send the next piece to a new page. Nothing is recorded for painting.
      if (!atPageTop()) cursorY_ = qMin(cursorY_ + s->height, bodyBottom_ + 1);
      return;
    }
    double h = 0;
    double keep = 0;
    if (const auto* p = std::get_if<Paragraph>(&b)) {
      h = paragraphHeight(*p, bodyWidth_);
      // A heading keeps company with the spaces after it and the next piece.
      for (int j = i + 1; p->keepWithNext && j < doc_->blocks().size(); ++j) {
        keep += firstPieceHeight(j);
        if (!std::holds_alternative<Spacer>(doc_->blocks()[j])) break;
      }
    } else if (const auto* r = std::get_if<KeyFigureRow>(&b)) {
      h = figureRowHeight(*r, bodyWidth_);
    } else if (const auto* s = std::get_if<SideBySide>(&b)) {
      h = sideHeight(*s, bodyWidth_);
    }
    // The kept height only takes part in the page decision. A 20-point heading followed by a
    // 6-point space and a table whose header and first row take 36 asks for 62 points, but only
    // its own 20 are placed.
    makeRoom(h + keep);
    place(i, h);
  }

  bool layoutTableSome(const Table& t, const QDeadlineTimer& deadline) {
    if (layoutRow_ < 0) {
      tableWidths_ = columnWidths(t, bodyWidth_);
      headerHeight_ = rowHeight(t, tableWidths_, -1);
      const double firstRow = t.rows.isEmpty() ? 0 : rowHeight(t, tableWidths_, 0);
      // Asks for room for the header and the first row together, so a header is not left alone at
      // the foot of a page.
      makeRoom(headerHeight_ + firstRow);
      place(layoutBlock_, headerHeight_, -1, true);
      layoutRow_ = 0;
    }
    while (layoutRow_ < t.rows.size()) {
      const double h = rowHeight(t, tableWidths_, layoutRow_);
      // Body rows always follow a header on their page, so only headers are marked as first and go
      // without a rule on top.
      bool first = false;
      // Rows are not split: one that does not fit moves to the next page as a whole, below a
      // repeated header.
      if (cursorY_ + h > bodyBottom_ + 0.001) {
        newPage();
        place(layoutBlock_, headerHeight_, -1, true);  // the header again
      }
      place(layoutBlock_, h, layoutRow_, first);
      ++layoutRow_;
      // The row index is already advanced here, so the next slice starts with the following row.
      if (layoutRow_ % 128 == 0 && deadline.hasExpired()) return false;
    }
    return true;
  }

  // --- painting --------------------------------------------------------

  double x(double points) const { return points * kScale; }

  void text(const Face& f, const QColor& color, const QString& s, double left, double top) {
    painter_.setFont(f.font());
    painter_.setPen(color);
    // QPainter places text by its baseline, hence the added ascent: a top of 100 and an ascent of
    // 9 draw at 1090 dots. x() only scales, so it serves both axes.
    painter_.drawText(QPointF(x(left), x(top + f.ascent())), s);
  }

  // Lines of text in a box `width` wide, aligned.
  void lines(const Face& f, const QColor& color, const QStringList& ls, double left, double top,
             double width, Align align) {
    for (int i = 0; i < ls.size(); ++i) {
      // A line that wrap() let through with slack is wider than the box. Aligned right, it starts
      // left of `left` and so runs into the padding on that side.
      const double lx = align == Align::Right ? left + width - f.width(ls[i]) : left;
      text(f, color, ls[i], lx, top + i * f.lineSpacing());
    }
  }

  void fill(const QRectF& pts, const QColor& color) {
    painter_.fillRect(QRectF(x(pts.x()), x(pts.y()), x(pts.width()), x(pts.height())), color);
  }

  void rule(double left, double y, double width, double thickness, const QColor& color) {
    // Centred on `y`, so a rule between two rows lies half in each of them.
    fill(QRectF(left, y - thickness / 2, width, thickness), color);
  }

  void paintFrame(int page) {
    const double left = kMarginLeft;
    const double right = page_.width() - kMarginRight;
    const Face& heading = face(kHeadingStyle);
    const Face& sub = face(kSubheadingStyle);
    const Face& title = face(kTitleStyle);
    const QString upper = doc_->frame().title.toUpper();
    const double titleWidth = title.width(upper);
    // The heading and subheading are shortened to end at least 16 points before the title on the
    // right. With a body of 500 points and a title of 120 they get 364; a very wide title leaves
    // 0, not a negative width.
    const double leftRoom = qMax(0.0, bodyWidth_ - titleWidth - 16);
    text(heading, kHeadingStyle.color, heading.elided(doc_->frame().heading, leftRoom), left,
         kMarginTop);
    text(sub, kSubheadingStyle.color, sub.elided(doc_->frame().subheading, leftRoom), left,
         kMarginTop + heading.height());
    // Placed from its lower edge, so the title ends level with the subheading although its own
    // height differs.
    text(title, kTitleStyle.color, upper, right - titleWidth, headerBottom_ - title.height());
    fill(QRectF(left, headerBottom_ + kRuleGap, bodyWidth_, kRuleWidth), ZtkColors::brand);

    const Face& foot = face(kFooterStyle);
    const QString pageText = QStringLiteral("Page %1 of %2").arg(page + 1).arg(pageCount_);
    const double pageWidth = foot.width(pageText);
    text(foot, kFooterStyle.color, pageText, right - pageWidth, footerTop_);
    text(foot, kFooterStyle.color,
         foot.elided(doc_->frame().footer, qMax(0.0, bodyWidth_ - pageWidth - 16)), left,
         footerTop_);
  }

  void paintParagraph(const Paragraph& p, double left, double top, double width) {
    const Face& f = face(p.style);
    // The lines are wrapped anew, as layout stores only heights. The width has to be the one
    // paragraphHeight was given.
    lines(f, p.style.color, f.wrap(p.text, width), left, top, width, Align::Left);
  }

  void paintFigures(const KeyFigureRow& r, double left, double top, double height) {
    const double w = figureWidth(r, bodyWidth_);
    const Face& label = face(kFigureLabelStyle);
    const Face& value = face(kFigureValueStyle);
    painter_.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < r.figures.size(); ++i) {
      const KeyFigure& k = r.figures[i];
      const double bx = left + i * (w + r.gap);
      // The border is stroked inside the box's edge.
      const double inset = kBoxBorder / 2;
      painter_.setPen(QPen(ZtkColors::divider, x(kBoxBorder)));
      painter_.setBrush(ZtkColors::surfaceLow);
      painter_.drawRoundedRect(
          QRectF(x(bx + inset), x(top + inset), x(w - kBoxBorder), x(height - kBoxBorder)),
          x(kBoxRadius), x(kBoxRadius));
      const double inner = w - 2 * kBoxPadX;
      const QStringList labelLines = label.wrap(k.label, inner);
      lines(label, kFigureLabelStyle.color, labelLines, bx + kBoxPadX, top + kBoxPadY, inner,
            Align::Left);
      // Starts below this figure's own label, so a label of two lines pushes down only the value
      // in its box.
      const double valueTop = top + kBoxPadY + label.height(labelLines.size()) + kBoxLabelGap;
      lines(value, k.valueColor, value.wrap(k.value, inner), bx + kBoxPadX, valueTop, inner,
            Align::Left);
    }
    painter_.setBrush(Qt::NoBrush);
  }

  void paintRow(const Table& t, const QList<double>& widths, int row, bool first, double left,
                double top, double height) {
    double width = 0;
    for (double w : widths) width += w;
    // Shades body rows 1, 3, 5 and so on. The index runs through the whole table, so the stripes
    // carry on over a page break. The fill goes first, as it would otherwise cover the text and
    // the lower half of the rule.
    if (row >= 0 && row % 2 == 1 && t.zebra) fill(QRectF(left, top, width, height), *t.zebra);
    if (!first) rule(left, top, width, t.ruleWidth, t.ruleColor);
    const TextStyle& style = row < 0 ? t.headerStyle : t.cellStyle;
    const Face& f = face(style);
    double cx = left;
    for (int c = 0; c < t.columns.size(); ++c) {
      const QString s = cellText(t, row, c);
      if (!s.isEmpty()) {
        const double inner = widths[c] - 2 * t.padX;
        lines(f, style.color, f.wrap(s, inner, t.padX), cx + t.padX, top + t.padY, inner,
              t.columns[c].align);
      }
      cx += widths[c];
    }
    // In a table without rows the header counts as the last row, since its -1 equals 0 - 1, and
    // gets the closing rule.
    if (t.ruleUnderLast && row == t.rows.size() - 1)
      rule(left, top + height, width, t.ruleWidth, t.ruleColor);
  }

  void paintTable(const Table& t, double left, double top, double width) {
    const QList<double> widths = columnWidths(t, width);
    double y = top;
    for (int r = -1; r < t.rows.size(); ++r) {
      const double h = rowHeight(t, widths, r);
      paintRow(t, widths, r, r < 0, left, y, h);
      y += h;
    }
    if (t.rows.isEmpty() && t.ruleUnderLast) rule(left, y, width, t.ruleWidth, t.ruleColor);
  }

  void paintSide(const SideBySide& s, double top) {
    const double w = sideColumnWidth(s, bodyWidth_);
    for (int c = 0; c < s.columns.size(); ++c) {
      const double left = kMarginLeft + c * (w + s.gap);
      double y = top;
      for (const ColumnBlock& b : s.columns[c]) {
        // Stacks the blocks by the same heights that sideHeight added up. A spacer paints nothing
        // and only moves `y` down.
        const double h = columnBlockHeight(b, w);
        if (const auto* p = std::get_if<Paragraph>(&b)) paintParagraph(*p, left, y, w);
        if (const auto* t = std::get_if<Table>(&b)) paintTable(*t, left, y, w);
        y += h;
      }
    }
  }

  void paintPlaced(const Placed& p) {
    const Block& b = doc_->blocks()[p.block];
    if (const auto* para = std::get_if<Paragraph>(&b)) {
      paintParagraph(*para, kMarginLeft, p.y, bodyWidth_);
    } else if (const auto* r = std::get_if<KeyFigureRow>(&b)) {
      paintFigures(*r, kMarginLeft, p.y, p.height);
    } else if (const auto* s = std::get_if<SideBySide>(&b)) {
      paintSide(*s, p.y);
    } else if (const auto* t = std::get_if<Table>(&b)) {
      // Each row of a table is a piece of its own, so the column widths are worked out once when
      // its first piece comes up and kept until another table starts.
      if (p.block != paintTable_) {
        paintTable_ = p.block;
        paintWidths_ = columnWidths(*t, bodyWidth_);
      }
      paintRow(*t, paintWidths_, p.row, p.first, kMarginLeft, p.y, p.height);
    }
  }

  // Paints pages until done or the deadline; true when every page is done.
  bool paintSome(const QDeadlineTimer& deadline) {
    while (paintPage_ < pageCount_) {
      // The painter begins on a first page of its own, so only the later pages have to be
      // requested.
      if (paintPage_ > 0 && !writer_->newPage())
        throw PdfError(QStringLiteral("the PDF writer failed"));
      paintFrame(paintPage_);
      // Works in one pass because the pieces are sorted by page. The index lives on between slices
      // and is never set back.
      while (paintIndex_ < placed_.size() && placed_[paintIndex_].page == paintPage_)
        paintPlaced(placed_[paintIndex_++]);
      ++paintPage_;
      // Checked only between whole pages, so a slice can overrun its deadline by the time one page
      // takes.
      if (deadline.hasExpired()) return false;
    }
    return true;
  }

  void finish() {
    // Ending the painter makes the writer complete the file, so the bytes may be read only after
    // this.
    if (!painter_.end()) throw PdfError(QStringLiteral("the PDF writer failed"));
    writer_.reset();
    buffer_.close();
    result_ = withDocumentInfo(bytes_, doc_->info(), page_);
    bytes_.clear();
  }

  std::shared_ptr<const Document> keep_;
  const Document* doc_;
  Phase phase_ = Phase::Start;
  QString family_;
  QSizeF page_;
  // The painter draws on the writer, which writes to the buffer, which fills these bytes. Members
  // are destroyed in reverse order, so each goes before the one it uses; keep the declarations in
  // this order.
  QByteArray bytes_;
  QBuffer buffer_;
  std::unique_ptr<QPdfWriter> writer_;
  QPainter painter_;
  std::map<std::tuple<double, bool, double>, std::unique_ptr<Face>> faces_;
  QByteArray result_;

  double headerBottom_ = 0;
  double bodyTop_ = 0;
  double bodyBottom_ = 0;
  double footerTop_ = 0;
  double bodyWidth_ = 0;

  // Layout state.
  std::vector<Placed> placed_;
  int layoutBlock_ = 0;
  int layoutRow_ = -1;  // -1: the current table has not started
  QList<double> tableWidths_;
  double headerHeight_ = 0;
  int cursorPage_ = 0;
  double cursorY_ = 0;
  int pageCount_ = 1;

  // Paint state.
  int paintPage_ = 0;
  size_t paintIndex_ = 0;
  int paintTable_ = -1;
  QList<double> paintWidths_;
};

// Drives a Renderer in slices on the event loop; owned by the caller's
// context, so it stops when that goes.
class LaterJob : public QObject {
 public:
  // The renderer gets the document twice: as the reference it reads from and as the shared pointer
  // that keeps it alive between slices.
  LaterJob(std::shared_ptr<const Document> doc, QObject* context,
           std::function<void(const QByteArray&)> done, std::function<void(const QString&)> failed)
      : QObject(context), renderer_(*doc, doc), done_(std::move(done)), failed_(std::move(failed)) {
    // Even the first slice waits for the event loop, so neither callback runs before renderLater
    // has returned. The timer is tied to the job and does not fire once the job is deleted.
    QTimer::singleShot(0, this, [this] { work(); });
  }

 private:
  void work() {
    std::optional<QString> error;
    try {
      if (!renderer_.step(QDeadlineTimer(qint64(kSliceMs)))) {
        // Queues the next slice instead of looping, which lets input and repainting in between.
        QTimer::singleShot(0, this, [this] { work(); });
        return;
      }
    } catch (const PdfError& e) {
      error = e.text();
    } catch (const std::exception& e) {
      error = QString::fromLocal8Bit(e.what());
    }
    // The callbacks may close the context: let go of it first.
    auto done = std::move(done_);
    auto failed = std::move(failed_);
    const QByteArray bytes = error ? QByteArray() : renderer_.result();
    // Without a parent the job is not deleted along with the context while this method still runs;
    // deleteLater frees it once control is back in the event loop.
    setParent(nullptr);
    deleteLater();
    // A finished job calls one of the two callbacks, once; one that was not supplied is skipped.
    if (error) {
      if (failed) failed(*error);
    } else if (done) {
      done(bytes);
    }
  }

  Renderer renderer_;
  std::function<void(const QByteArray&)> done_;
  std::function<void(const QString&)> failed_;
};

}  // namespace

QSizeF a4(Orientation orientation) {
  // A4 is 210 by 297 millimetres, here in points: 210 / 25.4 * 72 = 595.28.
  const QSizeF portrait(595.28, 841.89);
  return orientation == Orientation::Landscape ? portrait.transposed() : portrait;
}

Document::Document(Orientation orientation, DocumentInfo info, PageFrame frame)
    : orientation_(orientation), info_(std::move(info)), frame_(std::move(frame)) {}

QByteArray Document::render() const {
  Renderer r(*this);
  // This deadline never expires, so step() returns only when the file is made and its result needs
  // no check. A PdfError passes on to the caller.
  r.step(QDeadlineTimer(QDeadlineTimer::Forever));
  return r.result();
}

void Document::renderLater(std::shared_ptr<const Document> document, QObject* context,
                           std::function<void(const QByteArray&)> done,
                           std::function<void(const QString& error)> failed) {
  // Not leaked: the job is a child of the context and deletes itself after its callback.
  new LaterJob(std::move(document), context, std::move(done), std::move(failed));
}

void setFontDirForTests(const QString& dir) {
  // Takes effect at the next loadFonts; a renderer that has already started keeps its family.
  // Families are remembered per folder, so switching back does not register the fonts again.
  fontDir() = dir;
}

}  // namespace Pdf
