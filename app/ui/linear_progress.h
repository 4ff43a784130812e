#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "theme/colors.h"

// A thin progress bar (3 px unless told): a brand-coloured segment sliding
// along a soft track while the amount of work is unknown, or filled to a
// fraction once it is known.
class LinearProgress : public QWidget {
  Q_OBJECT
 public:
  explicit LinearProgress(int height = 3, QWidget* parent = nullptr);

  // 0..1; none slides.
  void setValue(std::optional<qreal> value);
  std::optional<qreal> value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  std::optional<qreal> value_;
  int phase_ = 0;
  QTimer timer_;
};
