#pragma once

// The catalogue's grid of product tiles: one list view over a model of the
// filtered products, painted by a delegate. No widget per product, so a
// catalogue of tens of thousands scrolls and filters smoothly; only the
// tiles in view are painted and only their pictures are fetched.
#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include "models/catalog.h"

class ProductPictures;

class ProductGridModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  // The catalogue and the indices of the products shown, in order. The model
  // is reset only when what it shows changes.
  void setRows(const QList<Product>& products, const QList<int>& rows);
  // Units of each product id in the order (the tiles' " in order" badges).
  void setInOrder(const QHash<qint64, qint64>& inOrder);
  void setLowStockThreshold(qint64 threshold);

  const Product& product(int row) const { return products_[rows_[row]]; }
  // The catalogue index of a row.
  int productIndex(int row) const { return rows_[row]; }
  qint64 inOrder(qint64 productId) const { return inOrder_.value(productId); }
  qint64 lowStockThreshold() const { return threshold_; }
  // Changes with every new catalogue (tiles drawn before are stale then).
  quint64 generation() const { return generation_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<Product> products_;
  QList<int> rows_;
  QHash<qint64, qint64> inOrder_;
  qint64 threshold_ = 5;
  quint64 generation_ = 0;
};

// Paints one product tile: the picture (or the initials), the " in order"
// and "Sale" badges, the name, the price and the stock line, in a frame that
// turns brand-coloured while the product is in the order.
class ProductTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  ProductTileDelegate(ProductPictures* pictures, QObject* parent = nullptr);

  // The space between tiles, part of each grid cell.
  static constexpr int kGap = 12;
  // The height of the text under the picture.
  static constexpr int kInfoHeight = 94;

  void setCellSize(const QSize& cell) { cell_ = cell; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  static constexpr qint64 kTileCacheBytes = 48 * 1024 * 1024;
  void paintTile(QPainter& p, const QRectF& tile, const Product& product, qint64 inOrder,
                 bool hover, const QImage& image, qint64 lowStockThreshold) const;

  ProductPictures* pictures_;
  QSize cell_{202, 250};
  mutable QCache<QString, QPixmap> tiles_;
};

// The grid: tiles at most 190 wide with a width-to-height ratio of 0.8, as
// many columns as that allows. It never takes the keyboard focus: the
// search box keeps it, so the next scan lands there after a tap.
class ProductGridView : public QListView {
  Q_OBJECT
 public:
  static constexpr int kMaxTileWidth = 190;

  ProductGridView(ProductGridModel* model, ProductPictures* pictures, QWidget* parent = nullptr);

  ProductGridModel* gridModel() const { return model_; }
  // The size of one tile (without the gap).
  QSize tileSize() const;
  // The tile of a row in viewport coordinates.
  QRect tileRect(int row) const;
  // How far the grid is scrolled down, in pixels.
  int scrollOffset() const;
  // The grid's top edge has just moved down (`dy` above 0) or up on screen
  // by `dy`, while the grid was scrolled `scrolledBefore` down (the banner
  // above it came or went): the grid scrolls the same way, down as far as
  // it can and back up no further than its top, so that the tiles in view
  // stay where they were under the cashier's finger. A grid at its top stays
  // there, its first row whole.
  void followTopEdge(int dy, int scrolledBefore);

 Q_SIGNALS:
  // A tile was tapped; `productIndex` is its index in the catalogue.
  void tapped(int productIndex);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fitCells();

  ProductGridModel* model_;
  ProductTileDelegate* delegate_;
};
