#pragma once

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
