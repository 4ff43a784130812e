#pragma once

// Pieces shared by the sales history's panels.
#include <QString>

#include "ui/card.h"

// A card (radius 14) whose content is clipped to its rounded shape, so
// full-bleed bars inside it keep the card's corners.
class ClippedCard : public ZtkCard {
  Q_OBJECT
 public:
  explicit ClippedCard(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

// A page with a spinner in its middle (a first load); the spinner is named
// `spinnerName`.
QWidget* centredSpinner(const QString& spinnerName);
