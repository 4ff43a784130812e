#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// One line of a totals block: the label at the left, the value (a formatted
// amount) at the right in the money style. Strong rows are ink and heavier;
// plain rows have a muted label. Without a value colour the value is ink.
class AmountRow : public QWidget {
  Q_OBJECT
 public:
  AmountRow(const QString& label, const QString& value, bool strong, qreal fontSize,
            const QColor& valueColor = QColor(), QWidget* parent = nullptr);

  void setValue(const QString& value);
  void setLabel(const QString& label);
  QLabel* labelWidget() const { return label_; }
  QLabel* valueWidget() const { return value_; }

 private:
  QLabel* label_;
  QLabel* value_;
};
