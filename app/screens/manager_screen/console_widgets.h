#pragma once

// Small pieces of the manager console's views.
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "screens/manager_screen/overview_figures.h"
#include "theme/text.h"

class QBoxLayout;
class QLayout;

// Deletes every item of `layout` and the widgets in them.
void clearLayout(QLayout* layout);

// A row that reacts to a tap (click, Enter or Space) when it has one: a
// pointing cursor, a faint fill under the mouse and a keyboard focus ring.
class TapRow : public QWidget {
  Q_OBJECT
 public:
  explicit TapRow(std::function<void()> onTap = {}, QWidget* parent = nullptr);
  bool tappable() const { return bool(onTap_); }
  void tap();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  std::function<void()> onTap_;
  bool hovered_ = false;
  bool keyboardFocus_ = false;
};

// One line of text drawn at its style's size, or smaller so that it fits
// the width it is given.
class FittedLabel : public QWidget {
  Q_OBJECT
 public:
  FittedLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  TextStyle style_;
};

// A tile of the overview's KPI row.
class KpiTileView : public TapRow {
  Q_OBJECT
 public:
  KpiTileView(const KpiTile& tile, std::function<void()> onTap, QWidget* parent = nullptr);
  const KpiTile& tile() const { return tile_; }
  QString valueText() const;
  QString subLineText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  KpiTile tile_;
  QBoxLayout* column_;
  QBoxLayout* foot_;
  FittedLabel* value_;
  QLabel* subLine_;
  QLabel* action_ = nullptr;
};

// A horizontal bar filled to `share` (0..1) in the brand colour.
class ShareBar : public QWidget {
  Q_OBJECT
 public:
  explicit ShareBar(double share, QWidget* parent = nullptr);
  double share() const { return share_; }
  QSize sizeHint() const override { return {120, 8}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double share_;
};
