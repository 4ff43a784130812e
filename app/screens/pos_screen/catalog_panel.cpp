/*
 * Builds the panel's widgets and keeps them in step with the values handed in. Taps leave as
 * signals: a chip sends its `filterValue`, a menu entry its category, and the grid's and the sync
 * button's signals are passed straight on. None of these taps changes the stored category or the
 * result shown; that happens when the owner calls setFilters and setResult. The category menu is
 * built from what the last setFilters stored, so setFilters has to run before the button offers
 * anything useful.
 */
#include "screens/pos_screen/catalog_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "screens/pos_screen/product_grid.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/empty_state.h"

// The category button: a stadium like the chips with a small caret; in the
// brand's soft colours while a category is chosen.
class CategoryButton : public QAbstractButton {
 public:
  CategoryButton() {
    setObjectName(QStringLiteral("categoryButton"));
    setToolTip(QStringLiteral("Filter by category"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint on entering and leaving, which the underMouse() test in paintEvent depends
    // on.
    setAttribute(Qt::WA_Hover);
    setFont(ZtkText::font(13, 600));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void set(const QString& text, bool chosen) {
    setText(text);
    setAccessibleName(text);
    chosen_ = chosen;
    // The size policy is fixed to sizeHint, which depends on the text, so the layout has to ask
    // again after each new label.
    updateGeometry();
    update();
  }
  bool chosen() const { return chosen_; }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // The text gets 4 pixels more here than it needs: paintEvent leaves it width() - 46, and this
    // width is the text plus 50. At its full size the label is therefore not elided.
    return {14 + fm.horizontalAdvance(text()) + 36, 8 + qMax(fm.height(), 16) + 8};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, so it stays sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setBrush(chosen_ ? ZtkColors::brandSoft : ZtkColors::white);
    p.setPen(QPen(chosen_ ? ZtkColors::brand : ZtkColors::line, 1));
    p.drawRoundedRect(r, radius, radius);
    // A second fill of the same shape over the first; text and caret are drawn afterwards and so
    // stay on top of it.
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(ZtkColors::hover);
      p.drawRoundedRect(r, radius, radius);
    }
    const QColor fg = chosen_ ? ZtkColors::brand : ZtkColors::inkSoft;
    p.setPen(fg);
    p.setFont(font());
    // The 32 pixels kept free at the right hold the caret, which spans width() - 24 to width() -
    // 16, leaving 8 pixels between it and the longest text.
    const QRectF textRect(14, 0, width() - 14 - 32, height());
    ZtkText::draw(p, textRect, Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    // The caret: the menu opens below.
    const qreal cx = width() - 20, cy = height() / 2.0;
    QPainterPath caret;
    caret.moveTo(cx - 4, cy - 2);
    caret.lineTo(cx, cy + 2);
    caret.lineTo(cx + 4, cy - 2);
    p.setPen(QPen(fg, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(caret);
  }

 private:
  bool chosen_ = false;
};

namespace {
// Lays its items out left to right and starts a new row when one is full.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
  }
  // A layout owns its items but not the widgets in them, which belong to the parent widget.
  // takeAt(0) gives null once the list is empty, and that ends the loop.
  ~FlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // Qt walks a layout by index until it gets null, so an index out of range has to answer null
  // rather than fail.
  QLayoutItem* itemAt(int i) const override {
    return i >= 0 && i < items_.size() ? items_[i] : nullptr;
  }
  QLayoutItem* takeAt(int i) override {
    return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of the same arrangement, so the height promised for a width is the height
  // setGeometry then uses.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  // The largest single item, not the sum: the row may shrink until each item has a line of its
  // own, and heightForWidth then asks for the extra height.
  QSize minimumSize() const override {
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  // Returns the height used and moves the items only if `place` is set. With a gap of 8, a width
  // of 240 and items 100, 120 and 90 wide, all 34 high: the first goes to x 0, the second to 108
  // (ending at 228), the third would end at 326 and so starts a row at y 42; the result is 76.
  int arrange(const QRect& rect, bool place) const {
    int x = rect.x(), y = rect.y(), rowHeight = 0;
    for (QLayoutItem* item : items_) {
      // A hidden widget counts as empty, so the category button leaves no gap while there are no
      // categories.
      if (item->isEmpty()) continue;
      const QSize hint = item->sizeHint();
      // QRect::right() is the last column inside, hence the + 1. The first item of a row is never
      // wrapped: one wider than the row sticks out instead of leaving an empty row above it.
      if (x > rect.x() && x + hint.width() > rect.right() + 1) {
        x = rect.x();
        y += rowHeight + gap_;
        rowHeight = 0;
      }
      if (place) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + gap_;
      rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
  }

  QList<QLayoutItem*> items_;
  int gap_;
};

struct ChipEntry {
  const char* value;
  const char* label;
};
// The table's order is the order on screen; the values are the words CatalogQuery::stockFilter
// uses.
constexpr ChipEntry kChips[] = {{"all", "All products"},
                                {"instock", "In stock"},
                                {"low", "Low stock"},
                                {"out", "Out of stock"}};
}  // namespace

CatalogPanel::CatalogPanel(ProductPictures* pictures, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("catalogPanel"));
  auto* column = new QVBoxLayout(this);
  // The filter row adds 12 to the 4 at the right and so matches the 16 at the left, while the grid
  // reaches closer to the edge.
  column->setContentsMargins(16, 14, 4, 0);
  column->setSpacing(12);

  auto* filterRow = new QHBoxLayout;
  filterRow->setContentsMargins(0, 0, 12, 0);
  filterRow->setSpacing(12);
  auto* filters = new QWidget;
  auto* flow = new FlowLayout(filters, 8);
  for (const ChipEntry& entry : kChips) {
    auto* chip = new ZtkChip(QString::fromLatin1(entry.label));
    chip->setObjectName(QStringLiteral("chip_%1").arg(QLatin1String(entry.value)));
    chip->setProperty("filterValue", QString::fromLatin1(entry.value));
    // Tapping a chip leaves the keyboard in the search box for the next scan.
    chip->setFocusPolicy(Qt::TabFocus);
    // `clicked` comes from a user's click and not from setChecked, so setFilters can set the chips
    // without a signal going back out.
    connect(chip, &QAbstractButton::clicked, this, [this, chip] {
      // The chosen chip stays chosen when tapped again.
      chip->setChecked(true);
      Q_EMIT stockFilterChosen(chip->property("filterValue").toString());
    });
    flow->addWidget(chip);
    chips_.append(chip);
  }
  categoryButton_ = new CategoryButton;
  connect(categoryButton_, &QAbstractButton::clicked, this, &CatalogPanel::openCategoryMenu);
  flow->addWidget(categoryButton_);
  // The chips take all the width the count leaves, and wrap only when that is used up.
  filters->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  filterRow->addWidget(filters, 1);
  count_ = ZtkText::label(QString(), {.size = 13, .weight = 600, .color = ZtkColors::muted});
  count_->setObjectName(QStringLiteral("productCount"));
  count_->setMinimumHeight(34);
  // Aligned to the top, the count stays beside the first row of chips when they wrap.
  filterRow->addWidget(count_, 0, Qt::AlignTop | Qt::AlignRight);
  column->addLayout(filterRow);

  auto* stackHost = new QWidget;
  stack_ = new QStackedLayout(stackHost);
  model_ = new ProductGridModel(this);
  grid_ = new ProductGridView(model_, pictures);
  connect(grid_, &ProductGridView::tapped, this, &CatalogPanel::productTapped);
  // The first page added becomes the current one, so the grid shows until setResult chooses.
  stack_->addWidget(grid_);

  noResults_ = new EmptyState(QStringLiteral("search"), QStringLiteral("No products found"),
                              QStringLiteral("Try another name or barcode, or change the filter."));
  noResults_->setObjectName(QStringLiteral("noProducts"));
  stack_->addWidget(noResults_);

  auto* sync = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Sync catalogue"));
  sync->setObjectName(QStringLiteral("syncCatalogue"));
  sync->setIconName(QStringLiteral("refresh"), 18);
  sync->setFocusPolicy(Qt::TabFocus);
  connect(sync, &QAbstractButton::clicked, this, &CatalogPanel::syncAsked);
  emptyCatalogue_ =
      new EmptyState(QStringLiteral("box"), QStringLiteral("The catalogue is empty"),
                     QStringLiteral("Sync to download this branch’s catalogue."), sync);
  emptyCatalogue_->setObjectName(QStringLiteral("emptyCatalogue"));
  stack_->addWidget(emptyCatalogue_);
  column->addWidget(stackHost, 1);
}

// Each chip is compared with the chosen value, so a value missing from the table leaves them all
// unchecked. Category and list are kept for the menu, which is built later.
void CatalogPanel::setFilters(const QString& stockFilter, const QString& category,
                              const QStringList& categories) {
  for (ZtkChip* chip : chips_)
    chip->setChecked(chip->property("filterValue").toString() == stockFilter);
  category_ = category;
  categories_ = categories;
  categoryButton_->set(category.isEmpty() ? QStringLiteral("All categories") : category,
                       !category.isEmpty());
  categoryButton_->setVisible(!categories.isEmpty());
}

void CatalogPanel::setResult(const QList<Product>& products, const QList<int>& rows,
                             qint64 lowStockThreshold) {
  model_->setLowStockThreshold(lowStockThreshold);
  model_->setRows(products, rows);
  const qsizetype n = rows.size();
  count_->setText(QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("product")
                                                            : QStringLiteral("products")));
  // The catalogue is tested before the rows because an empty catalogue has no rows either; the
  // other way round, the page with the sync button would not appear.
  if (products.isEmpty())
    stack_->setCurrentWidget(emptyCatalogue_);
  else if (rows.isEmpty())
    stack_->setCurrentWidget(noResults_);
  else
    stack_->setCurrentWidget(grid_);
}

void CatalogPanel::setInOrder(const QHash<qint64, qint64>& inOrder) {
  model_->setInOrder(inOrder);
}

QString CatalogPanel::countText() const {
  return count_->text();
}

// popup() returns at once, so the menu must outlive this call: it lives on the heap and deletes
// itself on closing. Each opening builds a new one from the current categories.
void CatalogPanel::openCategoryMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("categoryMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto entry = [this, menu](const QString& label, const QString& value) {
    QAction* action = menu->addAction(label);
    action->setCheckable(true);
    action->setChecked(value == category_);
    // `value` is captured by copy, since the reference passed in is gone when the action fires.
    // The button keeps its old label until setFilters is called.
    connect(action, &QAction::triggered, this, [this, value] { Q_EMIT categoryChosen(value); });
  };
  // The empty value stands for no category, so this entry is ticked when `category_` is empty.
  entry(QStringLiteral("All categories"), QString());
  menu->addSeparator();
  for (const QString& c : categories_) entry(c, c);
  menu->popup(categoryButton_->mapToGlobal(QPoint(0, categoryButton_->height() + 6)));
}
