/*
 * Lays out a key cap and its muted description in one row, with a fixed size policy so that a
 * surrounding layout keeps the chip at its size hint.
 */
#include "screens/pos_screen/hint_chip.h"

#include <QHBoxLayout>
#include <QLabel>

#include "theme/colors.h"
#include "theme/text.h"
#include "ui/key_cap.h"

HintChip::HintChip(const QString& keyLabel, const QString& label, QWidget* parent)
    : QWidget(parent), keyLabel_(keyLabel), label_(label) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new KeyCap(keyLabel), 0, Qt::AlignVCenter);
  row->addWidget(ZtkText::label(label, {.size = 12.5, .color = ZtkColors::muted}), 0,
                 Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
