#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include "theme/colors.h"

// One entry of the register's side rail. It lays itself out by the width it
// actually has: above 140 the icon, label and badge in a row; otherwise the
// icon alone (with the badge over its corner and the label as tooltip), so
// the form switches part-way through the rail's animation. Tapping it emits
// clicked().
class RailItem : public QAbstractButton {
  Q_OBJECT
 public:
  RailItem(const QString& icon, const QString& label, QWidget* parent = nullptr);

  static constexpr int kFullFormAbove = 140;

  QString iconName() const { return icon_; }
  QString label() const { return label_; }
  bool active() const { return active_; }
  int badge() const { return badge_; }
  QColor badgeColor() const { return badgeColor_; }
  // The smaller style of the collapse entry.
  bool compact() const { return compact_; }
  bool fullForm() const { return width() > kFullFormAbove; }

  void setIconName(const QString& icon);
  void setLabel(const QString& label);
  void setActive(bool active);
  // 0 shows none.
  void setBadge(int badge, const QColor& color = ZtkColors::warning);
  void setCompact(bool compact);

  // Colour of icon and label now.
  QColor contentColor() const;
  // The fill now (animated when `active` changes); transparent without one.
  QColor fillColor() const { return fill_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void updateTooltip();
  void paintBadge(QPainter& p, const QPointF& center) const;

  QString icon_;
  QString label_;
  bool active_ = false;
  int badge_ = 0;
  QColor badgeColor_ = ZtkColors::warning;
  bool compact_ = false;
  bool keyboardFocus_ = false;
  QColor fill_ = QColor(Qt::transparent);
  QVariantAnimation fillAnimation_;
};
