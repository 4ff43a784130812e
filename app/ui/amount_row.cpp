/*
 * Lays out a caption and an amount on one line, styled once in the constructor; later updates
 * replace only the text.
 */
#include "ui/amount_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/text.h"

AmountRow::AmountRow(const QString& label, const QString& value, bool strong, qreal fontSize,
                     const QColor& valueColor, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 3, 0, 3);
  row->setSpacing(12);
  // Created without a parent; adding it to the layout hands it to this row.
  label_ = ZtkText::label(label, {.size = fontSize,
                                  .weight = strong ? 700 : 500,
                                  .color = strong ? ZtkColors::ink : ZtkColors::muted});
  // An invalid colour means the default ink.
  value_ = ZtkText::label(
      value, ZtkText::money(fontSize, {.color = valueColor.isValid() ? valueColor : ZtkColors::ink,
                                       .weight = strong ? 800 : 600}));
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The caption takes the spare width, which keeps the amount at the right edge.
  row->addWidget(label_, 1);
  row->addWidget(value_, 0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AmountRow::setValue(const QString& value) {
  value_->setText(value);
}
void AmountRow::setLabel(const QString& label) {
  label_->setText(label);
}
