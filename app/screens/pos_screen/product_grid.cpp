/*
 * Shows products as a scrolling grid of painted tiles and reports which one was clicked. The model
 * holds the whole catalogue plus the rows to show, each row being a position in that catalogue.
 * For each visible row the view has the delegate paint, and the delegate draws the tile once into
 * a pixmap and reuses it while everything that shapes its look stays the same. The model's
 * generation number is part of that cache key, so a new catalogue makes the old pixmaps
 * unreachable. The view works out the cell size from its width and hands it to the delegate, since
 * both must agree on it.
 */
#include "screens/pos_screen/product_grid.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "screens/pos_screen/product_look.h"
#include "screens/pos_screen/product_pictures.h"
#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/tooltip.h"
#include "util/money.h"
#include "util/shown_text.h"

namespace {
constexpr qreal kRadius = 12;
constexpr qreal kPad = 10;
constexpr qreal kOutOfStockOpacity = 0.45;

// `corner` is the badge's top left corner, or its top right one when `right` is set, so the pill
// grows inwards from either side. The painter's pen, brush and font are left changed; callers set
// their own afterwards.
void paintBadge(QPainter& p, const QString& text, const QColor& fill, const QPointF& corner,
                bool right) {
  const QFont font = ZtkText::font(10.5, 700);
  const qreal w = QFontMetricsF(font).horizontalAdvance(text) + 14;
  const QRectF pill(right ? corner.x() - w : corner.x(), corner.y(), w, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(pill, 10, 10);
  p.setPen(ZtkColors::white);
  p.setFont(font);
  ZtkText::draw(p, pill, Qt::AlignCenter, text);
}

// The part of `image` that covers `area` with the area's aspect ratio.
QRectF coverSource(const QImage& image, const QSizeF& area) {
  const QSizeF size = image.size();
  if (area.isEmpty() || size.isEmpty()) return {};
  // The larger ratio makes the image fill the area both ways, and what sticks out is cut off
  // evenly. For a 400 x 200 image and a 160 x 160 area the ratios are 0.4 and 0.8; 0.8 gives a 200
  // x 200 part starting at (100, 0).
  const qreal scale = std::max(area.width() / size.width(), area.height() / size.height());
  const QSizeF used(area.width() / scale, area.height() / scale);
  return QRectF(QPointF((size.width() - used.width()) / 2, (size.height() - used.height()) / 2),
                used);
}
}  // namespace

// ---- model ------------------------------------------------------------------

void ProductGridModel::setRows(const QList<Product>& products, const QList<int>& rows) {
  // QList shares its buffer between copies, so an equal address means the same catalogue without
  // comparing products. `products_` keeps the old buffer alive, so its address cannot be reused by
  // a different list meanwhile.
  const bool sameCatalogue =
      products_.constData() == products.constData() && products_.size() == products.size();
  if (sameCatalogue && rows == rows_) return;
  beginResetModel();
  // A new catalogue may hold the same products with new stock or prices:
  // the tiles drawn from the old one are stale.
  if (!sameCatalogue) ++generation_;
  // Products and rows change together inside the reset, because the old rows could point past the
  // end of a new catalogue.
  products_ = products;
  rows_ = rows;
  endResetModel();
}

void ProductGridModel::setInOrder(const QHash<qint64, qint64>& inOrder) {
  if (inOrder == inOrder_) return;
  inOrder_ = inOrder;
  // All rows are reported, yet tiles whose count did not change still come from the delegate's
  // cache, as the count is part of the key. With no rows the last index would be -1, so nothing is
  // emitted.
  if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

void ProductGridModel::setLowStockThreshold(qint64 threshold) {
  if (threshold == threshold_) return;
  threshold_ = threshold;
  if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

int ProductGridModel::rowCount(const QModelIndex& parent) const {
  // A flat list: the items themselves have no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ProductGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Product& p = product(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return p.name;
  if (role == Qt::ToolTipRole) return plainToolTip(p.name);
  return {};
}

// ---- delegate ---------------------------------------------------------------

ProductTileDelegate::ProductTileDelegate(ProductPictures* pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(pictures) {
  // The cache is limited by bytes, not by number of tiles; `paint` gives each pixmap's size as its
  // cost.
  tiles_.setMaxCost(kTileCacheBytes);
}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // The cell includes the gap, unlike the tile that `paint` draws in it.
  return cell_;
}

void ProductTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const auto* model = qobject_cast<const ProductGridModel*>(index.model());
  if (!model) return;
  const Product& product = model->product(index.row());
  QImage image;
  if (product.image && !product.image->isEmpty() && pictures_)
    image = pictures_->picture(*product.image);
  const bool hover = option.state & QStyle::State_MouseOver;
  // The gap is taken off at the right and the bottom, as the tile is drawn from the cell's top
  // left corner.
  const QSize size = option.rect.size() - QSize(kGap, kGap);
  if (size.isEmpty()) return;

  // Tiles are drawn once and then taken from the cache: the grid shows the
  // same first tiles again after every scan, and typing repaints it often.
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // Whatever changes a tile's look has to be in this key, or a stale pixmap would be shown. Stock,
  // price and name are covered by the generation. The picture counts as 0 until it is there, so
  // its arrival leads to a new drawing.
  const QString key = QStringLiteral("%1:%2:%3x%4:%5:%6:%7:%8:%9")
                          .arg(model->generation())
                          .arg(product.id)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(model->inOrder(product.id))
                          .arg(int(hover))
                          .arg(image.isNull() ? 0 : image.cacheKey())
                          .arg(model->lowStockThreshold())
                          .arg(dpr);
  if (const QPixmap* cached = tiles_.object(key)) {
    painter->drawPixmap(option.rect.topLeft(), *cached);
    return;
  }
  // The pixmap is sized in device pixels and then told its ratio, so `paintTile` can work in
  // logical units. A 160 x 200 tile at a ratio of 1.5 takes 240 x 300 pixels and costs 288000
  // bytes in the cache.
  QPixmap pixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined, and the corners outside the rounded shape have to stay
  // see-through.
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends this painter before the pixmap is drawn and copied.
    QPainter p(&pixmap);
    paintTile(p, QRectF(QPointF(0, 0), QSizeF(size)), product, model->inOrder(product.id), hover,
              image, model->lowStockThreshold());
  }
  painter->drawPixmap(option.rect.topLeft(), pixmap);
  // The cache owns the copy and deletes it at once if its cost is over the limit, which is why the
  // local pixmap was the one drawn above.
  tiles_.insert(key, new QPixmap(pixmap),
                qMax<qint64>(1, qint64(pixmap.width()) * pixmap.height() * 4));
}

void ProductTileDelegate::paintTile(QPainter& p, const QRectF& tile, const Product& product,
                                    qint64 inOrder, bool hover, const QImage& image,
                                    qint64 lowStockThreshold) const {
  // Products whose stock is not tracked are not faded, whatever their total says.
  const bool out = product.trackStock && product.totalStock() < 1;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  shape.addRoundedRect(tile, kRadius, kRadius);
  p.fillPath(shape, ZtkColors::white);

  // The picture, or the initials while there is none.
  const QRectF picture(tile.left(), tile.top(), tile.width(),
                       std::max<qreal>(40, tile.height() - kInfoHeight));
  p.save();
  p.setClipPath(shape);
  // Intersecting the two clips rounds the picture's top corners while its lower edge stays
  // straight.
  p.setClipRect(picture, Qt::IntersectClip);
  // Fades the picture or the initials alone: the restore below ends it before the badges and the
  // text.
  if (out) p.setOpacity(kOutOfStockOpacity);
  if (!image.isNull()) {
    p.drawImage(picture, image, coverSource(image, picture.size()));
  } else {
    p.fillRect(picture, ZtkColors::surfaceHigh);
    // Three tenths of the picture's height, within limits: 100 high gives 30, while 40 gives 16
    // instead of 12 and 200 gives 44 instead of 60.
    const qreal size = std::clamp(picture.height() * 0.3, 16.0, 44.0);
    p.setFont(ZtkText::font(size, 800));
    p.setPen(ZtkColors::faint);
    ZtkText::draw(p, picture, Qt::AlignCenter, ProductLook::initials(product.name));
  }
  p.restore();

  if (ProductLook::onSale(product))
    paintBadge(p, QStringLiteral("Sale"), ZtkColors::ink, picture.topLeft() + QPointF(8, 8), false);
  if (inOrder > 0)
    paintBadge(p, QStringLiteral("%1 in order").arg(inOrder), ZtkColors::brand,
               picture.topRight() + QPointF(-8, 8), true);

  // Name (two lines at most), price and stock line.
  const qreal textWidth = tile.width() - 2 * kPad;
  qreal y = picture.bottom() + 8;
  const QFont nameFont = ZtkText::font(13, 600);
  const qreal nameLine = QFontMetricsF(nameFont).height();
  p.setFont(nameFont);
  p.setPen(ZtkColors::ink);
  for (const QString& line :
       ProductLook::wrapLines(shownText(product.name), nameFont, textWidth, 2, p.device())) {
    ZtkText::draw(p, QRectF(tile.left() + kPad, y, textWidth, nameLine),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
    y += nameLine;
  }
  // Set afresh instead of carried on from the loop, so the price sits at the same height under a
  // name of one line as under one of two.
  y = picture.bottom() + 8 + 2 * nameLine + 3;
  const QFont priceFont = ZtkText::money(14).font();
  const qreal priceLine = QFontMetricsF(priceFont).height();
  p.setFont(priceFont);
  ZtkText::draw(p, QRectF(tile.left() + kPad, y, textWidth, priceLine),
                Qt::AlignLeft | Qt::AlignVCenter, money(product.price));
  y += priceLine + 3;

  const ProductLook::StockLine stock = ProductLook::stockLine(product, lowStockThreshold);
  const QFont stockFont = ZtkText::font(11.5, 500);
  const qreal stockLine = QFontMetricsF(stockFont).height();
  p.setPen(Qt::NoPen);
  p.setBrush(stock.dot);
  // Centred on the text line. The dot is 6 wide and the text starts 11 in, which leaves 5 between
  // them and takes 11 off the width for eliding.
  p.drawEllipse(QRectF(tile.left() + kPad, y + stockLine / 2 - 3, 6, 6));
  p.setFont(stockFont);
  p.setPen(stock.out ? ZtkColors::danger : ZtkColors::muted);
  ZtkText::draw(
      p, QRectF(tile.left() + kPad + 11, y, textWidth - 11, stockLine),
      Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetricsF(stockFont, p.device()).elidedText(stock.text, Qt::ElideRight, textWidth - 11));

  if (hover) p.fillPath(shape, ZtkColors::hover);

  // The frame: brand-coloured while the product is in the order.
  const qreal frame = inOrder > 0 ? 1.5 : 1.0;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(inOrder > 0 ? ZtkColors::brand : ZtkColors::divider, frame));
  p.drawRoundedRect(tile.adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2),
                    kRadius - frame / 2, kRadius - frame / 2);
  p.restore();
}

// ---- view -------------------------------------------------------------------

ProductGridView::ProductGridView(ProductGridModel* model, ProductPictures* pictures,
                                 QWidget* parent)
    : QListView(parent), model_(model), delegate_(new ProductTileDelegate(pictures, this)) {
  setObjectName(QStringLiteral("productGrid"));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  // The gap is already part of each cell, so the view adds none.
  setSpacing(0);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  // A click on a tile leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(48);
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setCursor(Qt::PointingHandCursor);
  // The page shows through between and below the tiles (the theme gives
  // list views a white background).
  setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // The view does not take ownership of its delegate; the delegate lives as long as the view
  // because it was created as its child.
  setItemDelegate(delegate_);
  setModel(model_);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    // The clicked row counts within the filtered rows, so it is turned into a position in the
    // catalogue before it is passed on.
    if (index.isValid()) Q_EMIT tapped(model_->productIndex(index.row()));
  });
  // Tiles painted before their picture was there show initials; the repaint asks for the picture
  // again and finds a new cache key.
  if (pictures)
    connect(pictures, &ProductPictures::loaded, viewport(), [this] { viewport()->update(); });
  fitCells();
}

void ProductGridView::resizeEvent(QResizeEvent* e) {
  // Comes before the base class handles the resize, so that it already works with the new cell
  // size.
  fitCells();
  QListView::resizeEvent(e);
}

void ProductGridView::fitCells() {
  // The scroll bar's width is always set aside, so that its coming and going
  // never changes the number of columns.
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int avail = std::max(1, contentsRect().width() - extent - 2);
  const int gap = ProductTileDelegate::kGap;
  // The smallest number of columns that keeps tiles within the maximum width. With a gap of 12, a
  // maximum of 180 and 800 available, 812 / 192 rounds up to 5 columns, and each tile is 800 / 5 -
  // 12 = 148 wide.
  const int columns = std::max(1, int(std::ceil(double(avail + gap) / (kMaxTileWidth + gap))));
  // Every cell holds its gap at the right, the last one's too: the cells
  // must fit in the width, or the last column wraps onto a row of its own.
  const int tileWidth = std::max(1, avail / columns - gap);
  const int tileHeight = int(std::lround(tileWidth / 0.8));
  const QSize cell(tileWidth + gap, tileHeight + gap);
  // An unchanged cell needs no new layout.
  if (cell == gridSize()) return;
  // The delegate learns the size first, because `setGridSize` can lay the items out again.
  delegate_->setCellSize(cell);
  setGridSize(cell);
}

QSize ProductGridView::tileSize() const {
  return gridSize() - QSize(ProductTileDelegate::kGap, ProductTileDelegate::kGap);
}

QRect ProductGridView::tileRect(int row) const {
  // `visualRect` is in viewport coordinates, so the result moves with scrolling.
  const QRect cell = visualRect(model_->index(row));
  return QRect(cell.topLeft(), tileSize());
}

int ProductGridView::scrollOffset() const {
  return verticalScrollBar()->value();
}

void ProductGridView::followTopEdge(int dy, int scrolledBefore) {
  // A list at its very top stays there when `dy` is positive.
  if (dy == 0 || (dy > 0 && scrolledBefore == 0)) return;
  QScrollBar* bar = verticalScrollBar();
  // Counts from the position noted before, not from the bar's present value, which may have
  // changed since. From 300, a `dy` of 40 leads to 340 and one of -40 to 260, within the bar's
  // range.
  bar->setValue(std::clamp(scrolledBefore + dy, bar->minimum(), bar->maximum()));
}
