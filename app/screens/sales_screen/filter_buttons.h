#pragma once

#include <QAbstractButton>

// The "Filters" button of the sales history: 50 high like the search field;
// while advanced filters are set it reads "Filters · N" in the brand colours.
class FiltersButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FiltersButton(QWidget* parent = nullptr);

  void setActiveCount(int count);
  int activeCount() const { return count_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int count_ = 0;
};

// An active filter as a chip; pressing it removes the filter.
class FilterTag : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FilterTag(const QString& label, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};
