/*
 * Builds the stock tab's widgets and keeps them in step with the console, which holds the loaded
 * stock, the error and the current query. Each control writes its choice into the console's
 * stockQuery and calls refilter(), which fetches the matching line indices, hands them to the
 * table model and redraws the summary, chips and overlays. render() does the same after a load and
 * also updates the error and the export button. A delegate and a header class paint the table from
 * the model's roles, and an event filter refits the mask, columns and overlays on resize.
 */
#include "screens/manager_screen/stock_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "export/table_export/export_button.h"
#include "screens/manager_screen/manager_console.h"
#include "screens/manager_screen/stock_table_model.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/dropdown_field.h"
#include "ui/empty_state.h"
#include "ui/field_frame.h"
#include "ui/inline_alert.h"
#include "ui/spinner.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"

namespace {
// The order counts: renderChips() pairs entry i with its i-th count and falls back to entry 0, so
// "all" has to stay first. The values are the codes that StockQuery::filter takes.
const struct {
  const char* value;
  const char* label;
} kChips[] = {{"all", "All"}, {"low", "Running low"}, {"out", "Out of stock"}};

// Widths of the fixed columns; the three text columns share the rest 5 : 3 : 2.
constexpr int kFixed[] = {90, 120, 140, 150};

// Takes a stockRank() result: 0 gives danger, 1 warning, and anything else success.
QColor statusColour(int rank) {
  return rank == 0 ? ZtkColors::danger : rank == 1 ? ZtkColors::warning : ZtkColors::success;
}

// Paints the rows: divider lines, the bold product, the on-hand figure and
// the status pill.
class StockDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the whole cell itself without calling the base class, so selection and focus leave no
  // mark. Text, colour, alignment and rank all come from the model's roles.
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    p->fillRect(r, index.row() % 2 ? ZtkColors::surfaceLow : ZtkColors::white);
    // QRect::bottom() is the last pixel row inside the rectangle, so the divider lies within the
    // row; the cell below gives up that one pixel to stay clear of it.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ZtkColors::divider);

    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = r.adjusted(12, 0, -12, -1);
    const int column = index.column();
    if (column == StockTableModel::Status) {
      const int rank = index.data(StockTableModel::RankRole).toInt();
      const QSize size = StatusPill::sizeFor(text);
      // QRect::center() rounds down to whole pixels. In a 48-pixel row the cell is 47 high and its
      // centre comes out as 23, so the added 0.5 gives the true middle, 23.5.
      const QRectF pill(cell.center().x() - size.width() / 2.0,
                        cell.center().y() - size.height() / 2.0 + 0.5, size.width(), size.height());
      StatusPill::paint(*p, pill, text, statusColour(rank));
      p->restore();
      return;
    }
    TextStyle style{.size = 13.5, .color = index.data(Qt::ForegroundRole).value<QColor>()};
    if (column == StockTableModel::Product) style.weight = 700;
    // The money style replaces the whole style, so the model's colour is passed in again; without
    // it the red of an empty stock figure would be lost.
    if (column == StockTableModel::OnHand)
      style = ZtkText::money(15, {.color = style.color});
    else if (column == StockTableModel::Value)
      style.tabular = true;
    else if (column == StockTableModel::Updated)
      style.size = 12.5;
    const QFont font = style.font();
    p->setFont(font);
    p->setPen(style.color);
    const int align = index.data(Qt::TextAlignmentRole).toInt();
    ZtkText::draw(*p, cell, align, ZtkText::elide(font, text, cell.width()));
    p->restore();
  }

  // Uses the same constant as the vertical header's default section size, which is what sets the
  // row height in the table.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {80, StockTab::kRowHeight};
  }
};

// The table's header: muted small capitals on the soft surface.
class StockHeader : public QHeaderView {
 public:
  // Clicks on the header do nothing because the order is chosen in the Sort field.
  StockHeader() : QHeaderView(Qt::Horizontal) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedHeight(40);
  }

 protected:
  void paintSection(QPainter* p, const QRect& rect, int section) const override {
    p->save();
    p->fillRect(rect, ZtkColors::surfaceLow);
    p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), ZtkColors::divider);
    const QFont font = ZtkText::font(11.5, 700);
    p->setFont(font);
    p->setPen(ZtkColors::muted);
    const int align = model()->headerData(section, orientation(), Qt::TextAlignmentRole).toInt();
    const QString text = model()->headerData(section, orientation()).toString();
    // The same insets as in the delegate's cells, so that headings line up with the text under
    // them.
    const QRect cell = rect.adjusted(12, 0, -12, -1);
    ZtkText::draw(*p, cell, align, ZtkText::elide(font, text, cell.width()));
    p->restore();
  }
};
}  // namespace

// Creates the widgets from the query already stored in the console, so earlier choices show again,
// and ends with render() once everything it touches exists. The console is held by reference and
// must outlive the tab.
StockTab::StockTab(ManagerConsole& console, QWidget* parent) : QWidget(parent), console_(console) {
  setObjectName(QStringLiteral("stockTab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // Controls.
  auto* controls = new QHBoxLayout;
  controls->setSpacing(12);
  search_ = new ZtkTextField;
  search_->setObjectName(QStringLiteral("stockSearch"));
  search_->setHint(QStringLiteral("Product, shade, brand or barcode"));
  search_->setPrefixIcon(QStringLiteral("search"));
  search_->setMinimumWidth(200);
  // Set before textChanged is connected further down, so this does not reach refilter() while the
  // model and table are still missing.
  search_->setText(console_.stockQuery.search);
  controls->addWidget(search_, 1, Qt::AlignBottom);

  // The first entry carries the empty value, which the query reads as every category.
  QList<ZtkDropdownField::Item> categories{{QString(), QStringLiteral("All categories")}};
  for (const QString& c : console_.lookup().categories()) categories.append({c, c});
  category_ = new ZtkDropdownField(QStringLiteral("Category"), categories,
                                   console_.stockQuery.category, [this](const QVariant& v) {
                                     console_.stockQuery.category = v.toString();
                                     refilter();
                                   });
  category_->setObjectName(QStringLiteral("stockCategory"));
  category_->setFixedWidth(220);
  if (category_->currentIndex() < 0) category_->setValue(QString());
  controls->addWidget(category_, 0, Qt::AlignBottom);

  QList<ZtkDropdownField::Item> sorts;
  for (const auto& [value, label] : stockSorts()) sorts.append({value, label});
  sort_ = new ZtkDropdownField(
      QStringLiteral("Sort"), sorts, console_.stockQuery.sort, [this](const QVariant& v) {
        const QString sort = v.toString();
        // An empty choice falls back to the default order, so the query always holds a sort code.
        console_.stockQuery.sort = sort.isEmpty() ? QStringLiteral("status") : sort;
        refilter();
      });
  sort_->setObjectName(QStringLiteral("stockSort"));
  sort_->setFixedWidth(200);
  controls->addWidget(sort_, 0, Qt::AlignBottom);

  // The button gets a function instead of a finished table, so the export is put together from the
  // console's state at the time of the call.
  export_ = new ExportMenuButton(console_.store(), [this] { return console_._stockExport(); });
  export_->setObjectName(QStringLiteral("stockExport"));
  export_->setFaceHeight(FieldFrame::kBoxHeight);  // as tall as the fields' boxes
  controls->addWidget(export_, 0, Qt::AlignBottom);
  column->addLayout(controls);

  // Chips and the summary.
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  for (const auto& c : kChips) {
    auto* chip = new ZtkChip(QString::fromLatin1(c.label));
    chip->setObjectName(QStringLiteral("stockChip_") + QString::fromLatin1(c.value));
    const QString value = QString::fromLatin1(c.value);
    // Only the query changes here; which chip looks selected is settled by renderChips() through
    // refilter().
    connect(chip, &QAbstractButton::clicked, this, [this, value] {
      console_.stockQuery.filter = value;
      refilter();
    });
    chips_.append(chip);
    chipRow->addWidget(chip);
  }
  chipRow->addStretch(1);
  summary_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted, .tabular = true});
  summary_->setObjectName(QStringLiteral("stockSummary"));
  chipRow->addWidget(summary_);
  column->addLayout(chipRow);

  error_ = new InlineAlert(InlineAlert::Tone::Error, QString());
  error_->setObjectName(QStringLiteral("stockError"));
  error_->hide();
  column->addWidget(error_);

  // The table in a white card.
  auto* card = new ZtkCard(nullptr, 14);
  auto* cardColumn = new QVBoxLayout(card);
  cardColumn->setContentsMargins(1, 1, 1, 1);
  // The model keeps a reference to the console's lines and sees their new contents after a load,
  // but its row indices are renewed only by refilter().
  model_ = new StockTableModel(console_.stockLines(), this);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("stockTable"));
  // Has to come before the horizontal resize modes below: they are set on the header the table
  // holds at that moment and would be lost with it.
  table_->setHorizontalHeader(new StockHeader);
  table_->setModel(model_);
  // A view does not take ownership of its delegate, so the table is made its parent to have it
  // deleted.
  table_->setItemDelegate(new StockDelegate(table_));
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // Nobody can drag the columns; their widths come from applyColumnWidths() alone.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setShowGrid(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::StrongFocus);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setFrameShape(QFrame::NoFrame);
  table_->setWordWrap(false);
  // Both are watched for different reasons: the viewport's size decides columns and overlays, the
  // table's own size its rounded mask.
  table_->viewport()->installEventFilter(this);
  table_->installEventFilter(this);
  cardColumn->addWidget(table_);
  column->addWidget(card, 1);

  // Over the table's rows: the progress ring and the empty state.
  auto* ring = new QWidget(table_->viewport());
  auto* ringLayout = new QVBoxLayout(ring);
  ringLayout->addWidget(new ZtkSpinner(28), 0, Qt::AlignCenter);
  spinner_ = ring;
  spinner_->setObjectName(QStringLiteral("stockLoading"));
  spinner_->hide();
  empty_ = new EmptyState(QStringLiteral("box"), QStringLiteral("No stock records"),
                          QStringLiteral("Nothing matches this search or filter at this branch."),
                          nullptr, table_->viewport());
  empty_->setObjectName(QStringLiteral("stockEmpty"));
  empty_->hide();

  connect(search_, &ZtkTextField::textChanged, this, [this](const QString& text) {
    console_.stockQuery.search = text;
    refilter();
  });
  render();
}

// Call it after the console's stock, error or loading state has changed; a change of the query
// alone needs only refilter().
void StockTab::render() {
  const std::optional<QString>& error = console_._stockError;
  if (error) error_->setMessage(*error);
  error_->setVisible(error.has_value());
  // Follows the loaded stock and not the shown rows, so a search without hits leaves the export
  // available.
  export_->setAvailable(!console_._stock.isEmpty());
  refilter();
}

// rows_ has to be renewed first, since the model, the summary and the empty state all work from
// it. Its entries are indices into the console's lines and lose their meaning when those are
// replaced.
void StockTab::refilter() {
  rows_ = console_._stockFiltered();
  model_->setRows(rows_);
  summary_->setText(StockLines::summaryText(console_.stockLines().summarize(rows_)));
  renderChips();
  renderBody();
}

// The counts cover everything loaded, whatever the search or category, while the summary covers
// only the shown rows.
void StockTab::renderChips() {
  const StockLines& lines = console_.stockLines();
  const int counts[] = {lines.size(), lines.lowCount(), lines.outCount()};
  for (int i = 0; i < chips_.size(); ++i) {
    chips_[i]->setText(QString::fromLatin1(kChips[i].label) + QStringLiteral(" \u00B7 ") +
                       QString::number(counts[i]));
    chips_[i]->setChecked(console_.stockQuery.filter == QLatin1String(kChips[i].value));
  }
  // An unknown filter code shows every line under "All".
  if (console_.stockQuery.filter != QLatin1String("low") &&
      console_.stockQuery.filter != QLatin1String("out"))
    chips_[0]->setChecked(true);
}

// The ring shows only while loading with nothing loaded yet, so a reload keeps the old rows in
// view. With 40 lines loaded and a search that matches none, the empty state shows even during a
// reload.
void StockTab::renderBody() {
  const bool loading = console_._loading && console_._stock.isEmpty();
  spinner_->setVisible(loading);
  empty_->setVisible(!loading && rows_.isEmpty());
  // Scrolling a viewport moves its child widgets too, so the overlays are put back in place here
  // and not only on resize.
  placeOverlays();
}

// Acts on the new size, which a widget already has when its resize event arrives, then passes the
// event on so the table still handles it.
bool StockTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::Resize) {
    // The table keeps inside the card's rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(table_->rect()), 13, 13);
    table_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }
  if (watched == table_->viewport() && event->type() == QEvent::Resize) {
    applyColumnWidths();
    placeOverlays();
  }
  return QWidget::eventFilter(watched, event);
}

// Shares what the fixed 500 pixels leave. A viewport of 1003 leaves 503: product gets 251, shade
// 150, and category the remaining 102, which takes up the rounding so the sum is exact. Below a
// width of 800 the share stays at 300.
void StockTab::applyColumnWidths() {
  QHeaderView* header = table_->horizontalHeader();
  const int fixed = kFixed[0] + kFixed[1] + kFixed[2] + kFixed[3];
  const int free = qMax(300, table_->viewport()->width() - fixed);
  const int product = free * 5 / 10;
  const int shade = free * 3 / 10;
  header->resizeSection(StockTableModel::Product, product);
  header->resizeSection(StockTableModel::Shade, shade);
  header->resizeSection(StockTableModel::Category, free - product - shade);
  header->resizeSection(StockTableModel::OnHand, kFixed[0]);
  header->resizeSection(StockTableModel::Value, kFixed[1]);
  header->resizeSection(StockTableModel::Status, kFixed[2]);
  header->resizeSection(StockTableModel::Updated, kFixed[3]);
}

// The overlays are children of the viewport, so its own rectangle, starting at 0, 0, is already in
// their coordinates.
void StockTab::placeOverlays() {
  const QRect area = table_->viewport()->rect();
  spinner_->setGeometry(area);
  empty_->setGeometry(area);
}
