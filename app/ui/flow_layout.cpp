/*
 * Arranges items in rows through one routine, place(), that both measures and moves.
 * heightForWidth() runs it without moving anything and setGeometry() runs it for real, so both
 * break rows at the same items. items_ holds the layout items in order and separators_ marks some
 * of them; removal goes through takeAt(), which keeps the two lists in step.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items but not their widgets; clear() removes both.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

void FlowLayout::addSeparator(QWidget* w) {
  addWidget(w);
  // addWidget() ends in addItem(), so the item just made is the last one.
  separators_.append(items_.last());
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  separators_.removeOne(item);
  return item;
}

void FlowLayout::clear() {
  while (QLayoutItem* item = takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  invalidate();
}

int FlowLayout::heightForWidth(int width) const {
  return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
  return minimumSize();
}

// The largest single item plus the margins, because at its narrowest the layout holds one item per
// row.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

void FlowLayout::setRowsOfOneHeight(bool on) {
  rowsOfOneHeight_ = on;
  invalidate();
}

QSize FlowLayout::itemSize(const QLayoutItem* item) const {
  QSize hint = item->sizeHint();
  if (item->hasHeightForWidth()) hint.setHeight(item->heightForWidth(hint.width()));
  return hint;
}

// Returns the height used, margins included. QRect::right() is one less than left plus width,
// hence the + 1 in the fit tests: at width 100 and spacing 8, two items of 46 end at exactly 100
// and share a row, while two of 47 end at 102 and wrap.
int FlowLayout::place(const QRect& rect, bool move) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  // The items of the row being filled, placed when it is complete.
  QList<std::pair<QLayoutItem*, QRect>> row;
  // Items wait in the row until it ends, as its full height is unknown before then.
  const auto endRow = [&] {
    if (move)
      for (auto& [item, r] : row) {
        if (rowsOfOneHeight_) r.setHeight(rowHeight);
        item->setGeometry(r);
      }
    row.clear();
  };
  for (qsizetype i = 0; i < items_.size(); ++i) {
    QLayoutItem* item = items_[i];
    if (item->isEmpty()) continue;
    const QSize hint = itemSize(item);
    if (separators_.contains(item)) {
      // Shown only when the item after it follows on the same row.
      const QLayoutItem* next = nullptr;
      for (qsizetype j = i + 1; j < items_.size() && !next; ++j)
        if (!items_[j]->isEmpty()) next = items_[j];
      const int end = x + hint.width() + hSpacing_ + (next ? itemSize(next).width() : 0);
      if (x == area.x() || !next || end > area.right() + 1) {
        // Shrunk to nothing rather than hidden: a hidden widget's item counts as empty, so later
        // passes would skip it and it could not come back.
        if (move) item->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
        continue;
      }
    }
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      endRow();
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    row.append({item, QRect(QPoint(x, y), hint)});
    x += hint.width() + hSpacing_;
    rowHeight = qMax(rowHeight, hint.height());
  }
  endRow();
  return y + rowHeight - rect.y() + m.bottom();
}
