#pragma once

#include <QColor>
#include <QStringList>

#include "ui/card.h"

class QLabel;
class ClampedText;
class ElidedLabel;

// A key figure on a card: a coloured dot and a label, the value large in the
// money style, an optional caption below. The label is one line cut with an
// ellipsis, or, with `labelLines` above 1, wraps onto as many lines before
// it is cut.
class MetricCard : public ZtkCard {
  Q_OBJECT
 public:
  MetricCard(const QString& label, const QString& value, const QColor& color,
             const QString& caption = {}, int labelLines = 1, QWidget* parent = nullptr);

  void setValue(const QString& value);
  void setCaption(const QString& caption);  // empty hides it
  QString value() const;
  QLabel* valueLabel() const { return value_; }
  // The label's lines as drawn now.
  QStringList labelLines() const;

 private:
  ElidedLabel* label_ = nullptr;
  ClampedText* wrappedLabel_ = nullptr;
  QLabel* value_;
  QLabel* caption_;
};
