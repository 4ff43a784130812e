#pragma once

#include <QLayout>
#include <QList>

class QWidget;

// Lays its items out left to right in rows, starting a new row when the next
// item does not fit; every item keeps its own size hint (an item whose
// height follows its width takes the height for its hinted width). Its
// height follows its width.
class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
  ~FlowLayout() override;

  // The items of a row all take the height of its tallest (off by default).
  void setRowsOfOneHeight(bool on);

  void addItem(QLayoutItem* item) override;
  // A divider between groups of items: shown only between two items of one
  // row, never at the start or the end of a row.
  void addSeparator(QWidget* w);
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  // Deletes every item and its widget.
  void clear();

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool move) const;
  QSize itemSize(const QLayoutItem* item) const;

  QList<QLayoutItem*> items_;
  QList<const QLayoutItem*> separators_;
  int hSpacing_;
  int vSpacing_;
  bool rowsOfOneHeight_ = false;
};
