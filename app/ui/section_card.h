#pragma once

#include "ui/card.h"

class QLabel;
class QHBoxLayout;

// A titled card: title (and subtitle) at the left of its head, an optional
// trailing element at the right, the child 16 below, stretched to the width.
// Inner padding 18.
class SectionCard : public ZtkCard {
  Q_OBJECT
 public:
  SectionCard(const QString& title, QWidget* child, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);  // empty hides it
  // Replaces the trailing element (nullptr removes it); the card owns it.
  void setTrailing(QWidget* trailing);
  QWidget* child() const { return child_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QHBoxLayout* head_;
  QWidget* trailing_ = nullptr;
  QWidget* child_;
};
