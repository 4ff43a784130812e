#pragma once

#include <QColor>

#include "ui/card.h"

class QLabel;
class ElidedLabel;

// A key figure on a card: a coloured dot and a label, the value large in the
// money style, an optional caption below.
class MetricCard : public ZtkCard {
  Q_OBJECT
 public:
  MetricCard(const QString& label, const QString& value, const QColor& color,
             const QString& caption = {}, QWidget* parent = nullptr);

  void setValue(const QString& value);
  void setCaption(const QString& caption);  // empty hides it
  QString value() const;
  QLabel* valueLabel() const { return value_; }

 private:
  ElidedLabel* label_;
  QLabel* value_;
  QLabel* caption_;
};
