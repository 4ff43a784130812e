#pragma once

// The sales history's rows: a model over the sale summaries, a delegate that
// paints them (no widget per row, so thousands of rows scroll smoothly), the
// header row with the same columns, and the list view that joins them with
// the "Load more sales" entry.
#include <QAbstractListModel>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantAnimation>
#include <functional>
#include <optional>

#include "models/sales.h"
#include "ui/button.h"

// One row as it is shown, worked out once when the rows arrive.
struct SaleRowView {
  SaleSummary sale;
  QString time;      // local "HH:mm", or "—"
  QString dateLine;  // "7 Mar 2025" for a sale of another day, else empty
  QString saleNo;
  QString details;  // customer · items · cashier
  QString methods;  // "Cash + M-Pesa"; may be empty
  QString total;
  QString refunded;  // "- KES 500 refunded", or empty
  QString status;
  QColor statusColor;
  bool returned = false;
  bool voided = false;

  static SaleRowView from(const SaleSummary& sale, const QDate& today);
  // The second line of the receipt column; the wide layout adds the methods.
  QString detailLine(bool wide) const;
};

// The column rectangles of a row (and of the header) `width` wide.
struct SaleColumns {
  QRect time;
  QRect receipt;
  QRect payment;  // empty in the wide layout
  QRect total;
  QRect status;

  static SaleColumns layout(const QRect& row, bool wide);
  static constexpr int kPadding = 16;
  static constexpr int kGap = 12;
};

class SalesListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, SaleIdRole };
  enum class Kind { Sale, LoadMore };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Replaces every row.
  void setSales(const QList<SaleSummary>& sales, const QDate& today);
  // Adds rows at the end (before the "Load more sales" entry).
  void appendSales(const QList<SaleSummary>& sales, const QDate& today);
  // Shows or removes the "Load more sales" entry after the rows.
  void setHasMore(bool on);
  bool hasMore() const { return hasMore_; }

  int saleCount() const { return int(rows_.size()); }
  const SaleRowView& row(int i) const { return rows_[i]; }
  bool isLoadMore(const QModelIndex& index) const;
  QModelIndex loadMoreIndex() const;

 private:
  QList<SaleRowView> rows_;
  bool hasMore_ = false;
};

class SaleRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit SaleRowDelegate(QObject* parent = nullptr);

  void setWide(bool wide) { wide_ = wide; }
  // How strongly a sale is marked as selected (0..1, for the fade).
  void setHighlight(std::function<qreal(qint64 id)> highlight) {
    highlight_ = std::move(highlight);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int kRowHeight = 64;

 private:
  bool wide_ = true;
  std::function<qreal(qint64)> highlight_;
  QFont timeFont_;
  QFont smallFont_;
  QFont saleNoFont_;
  QFont detailFont_;
  QFont paymentFont_;
  QFont totalFont_;
};

// "TIME", "RECEIPT / CUSTOMER", ("PAYMENT"), "TOTAL", "STATUS".
class SalesListHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SalesListHeader(QWidget* parent = nullptr);
  void setWide(bool wide);
  // The width of the rows below (the list's viewport, without its scroll
  // bar), so the titles stand over their columns.
  void setRowWidth(int width);
  // The texts in order, as shown.
  QStringList titles() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool wide_ = true;
  int rowWidth_ = -1;
};

class SalesListView : public QListView {
  Q_OBJECT
 public:
  explicit SalesListView(QWidget* parent = nullptr);

  SalesListModel* salesModel() const { return model_; }
  SaleRowDelegate* rowDelegate() const { return delegate_; }
  void setWide(bool wide);
  bool wide() const { return wide_; }
  // Marks a sale as selected, fading over 200 ms.
  void setSelectedId(std::optional<qint64> id);
  // The "Load more sales" button's state.
  void setLoadingMore(bool loading, bool enabled);
  ZtkButton* loadMoreButton() const { return loadMore_; }
  // The screen position of a sale row (tests and the gallery).
  QRect rowRect(int row) const;

 Q_SIGNALS:
  void saleChosen(const SaleSummary& sale);
  void loadMoreRequested();
  void rowWidthChanged(int width);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  void placeLoadMore();
  qreal highlight(qint64 id) const;

  SalesListModel* model_;
  SaleRowDelegate* delegate_;
  QPointer<ZtkButton> loadMore_;
  bool wide_ = true;
  bool loadingMore_ = false;
  bool loadMoreEnabled_ = true;
  std::optional<qint64> selected_;
  std::optional<qint64> previous_;
  QVariantAnimation fade_;
};
