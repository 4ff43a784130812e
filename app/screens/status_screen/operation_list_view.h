#pragma once

// The sync status screen's operation cards, painted: a delegate that draws
// each queued operation as its card (icon tile, kind, status pill, the
// server's reason or the time it was made, and "Retry" on a conflict) and
// the list view that shows them with no widget per row, so that thousands
// of queued sales open and scroll at once. The list is as tall as its cards;
// the page around it scrolls, and follows the keyboard.
#include <QFont>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <array>
#include <functional>
#include <utility>

class OperationListModel;
class QScrollArea;
struct OperationRow;

class OperationRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit OperationRowDelegate(QObject* parent = nullptr);

  // Space between two cards.
  static constexpr int kGap = 10;

  // Where the parts of a card stand, for a card at `card` (its height is
  // worked out here).
  struct Parts {
    QRect card;
    QRect icon;
    QRect title;
    QRect pill;
    QRect detail;
    QRect retry;  // empty without "Retry"
  };
  Parts place(const OperationRow& row, const QPoint& topLeft, int width) const;
  // The height of a row's card at `width`, without the gap.
  int cardHeight(const OperationRow& row, int width) const;

  // How the view shows a row now: the pointer over its "Retry", "Retry" held
  // down, the keyboard on the row.
  struct RowLooks {
    bool retryHovered = false;
    bool retryPressed = false;
    bool keyboardFocus = false;
  };
  void setLooks(std::function<RowLooks(int row)> looks) { looks_ = std::move(looks); }

  // The rows are as wide as the view; their heights follow that width.
  void setWidth(int width) { width_ = width; }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // The width of a card's text column, and the height of its content (the
  // card without its padding) with that column.
  int columnWidth(const OperationRow& row, int width) const;
  int contentHeight(const OperationRow& row, int column) const;
  int detailHeight(const OperationRow& row, int width) const;
  qreal roughWidth(const QString& text) const;
  int titleWidth(const QString& text) const;
  void paintRetry(QPainter& p, const QRect& rect, const RowLooks& looks) const;

  std::function<RowLooks(int)> looks_;
  int width_ = 600;
  QFont titleFont_;
  QFont detailFont_;
  QFont retryFont_;
  QSize retrySize_;
  int headHeight_ = 0;
  int lineHeight_ = 0;
  // Heights of wrapped texts by column width.
  mutable QHash<std::pair<int, QString>, int> heights_;
  // Advances of single characters in the detail font (-1: not yet known).
  mutable std::array<qreal, 0x800> advances_;
  mutable QHash<QString, int> widths_;  // of titles
};

class OperationListView : public QListView {
  Q_OBJECT
 public:
  explicit OperationListView(OperationListModel* model, QWidget* parent = nullptr);

  OperationListModel* operations() const { return model_; }
  // A row's card and its "Retry" (empty when it has none), in viewport
  // coordinates.
  QRect cardRect(int row) const;
  QRect retryRect(int row) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 Q_SIGNALS:
  // "Retry" of a conflict: clicked, or Enter or Space on its row.
  void retryRequested(const QString& clientId);

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  OperationRowDelegate::RowLooks looks(int row) const;
  void setHovered(int row);
  void updateRow(int row);
  void rowsChanged();
  QScrollArea* page() const;

  OperationListModel* model_;
  OperationRowDelegate* delegate_;
  int hoveredRetry_ = -1;
  int pressedRetry_ = -1;
  bool keyboardFocus_ = false;
  int keptRow_ = -1;
  // While set, a new current row does not scroll the page.
  bool stayPut_ = false;
  int delegateWidth_ = -1;
  mutable QHash<int, int> heights_;  // by width, until the rows change
};
