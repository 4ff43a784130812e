#pragma once

#include <QWidget>

// The theme's divider: a 1-pixel line in ZtkColors::divider, taking one
// pixel of space across its parent (horizontal unless told).
class ZtkDivider : public QWidget {
  Q_OBJECT
 public:
  explicit ZtkDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};
