#pragma once

// The register's catalogue panel: the stock filter chips and the category
// button on one row with the product count at its right, and under them the
// product grid or an empty state. It shows what the register tells it and
// reports taps; the register keeps the filters and the catalogue.
#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include "models/catalog.h"

class EmptyState;
class ProductGridModel;
class ProductGridView;
class ProductPictures;
class QLabel;
class QStackedLayout;
class ZtkChip;
class CategoryButton;

class CatalogPanel : public QWidget {
  Q_OBJECT
 public:
  explicit CatalogPanel(ProductPictures* pictures, QWidget* parent = nullptr);

  // The filter row: the stock filter chosen and the category chosen (empty:
  // all) among `categories` (no button without categories).
  void setFilters(const QString& stockFilter, const QString& category,
                  const QStringList& categories);
  // What the grid shows: `rows` are indices into `products` (the whole
  // catalogue, which also tells the empty catalogue from an empty result).
  void setResult(const QList<Product>& products, const QList<int>& rows, qint64 lowStockThreshold);
  // Units of each product in the order.
  void setInOrder(const QHash<qint64, qint64>& inOrder);

  ProductGridView* grid() const { return grid_; }
  ProductGridModel* gridModel() const { return model_; }
  QString countText() const;

 Q_SIGNALS:
  void stockFilterChosen(const QString& value);
  void categoryChosen(const QString& category);
  // A tile was tapped; the index is the product's in the catalogue.
  void productTapped(int productIndex);
  void syncAsked();

 private:
  void openCategoryMenu();

  QList<ZtkChip*> chips_;
  CategoryButton* categoryButton_;
  QLabel* count_;
  QStackedLayout* stack_;
  ProductGridModel* model_;
  ProductGridView* grid_;
  EmptyState* noResults_;
  EmptyState* emptyCatalogue_;
  QString category_;
  QStringList categories_;
};
