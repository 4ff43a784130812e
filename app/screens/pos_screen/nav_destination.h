#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// One destination of the narrow register's bottom bar: the icon over its
// label (12), the selected one in the brand colour (weight 700) on a soft
// indicator, the others muted (weight 500). The order's icon can carry a
// badge while it is not selected.
class NavDestination : public QAbstractButton {
  Q_OBJECT
 public:
  NavDestination(const QString& icon, const QString& label, QWidget* parent = nullptr);

  void setBadge(qint64 badge);
  qint64 badge() const { return badge_; }

  // The label's look in the current state.
  QFont labelFont() const;
  QColor labelColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString icon_;
  qint64 badge_ = 0;
};
