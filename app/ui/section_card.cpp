/*
 * Lays out a titled card: a head row whose title column takes the spare width, with room for a
 * trailing widget, above the caller's child. The setters change only the head, so the child keeps
 * its place in the column.
 */
#include "ui/section_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/text.h"

SectionCard::SectionCard(const QString& title, QWidget* child, QWidget* parent)
    : ZtkCard(parent, 14), child_(child) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(16);

  head_ = new QHBoxLayout;
  head_->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  title_ = ZtkText::label(title, {.size = 16, .weight = 700, .color = ZtkColors::ink});
  title_->setWordWrap(true);
  subtitle_ = ZtkText::label(QString(), {.size = 12.5, .color = ZtkColors::muted});
  subtitle_->setWordWrap(true);
  subtitle_->hide();
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  head_->addLayout(titles, 1);
  column->addLayout(head_);
  if (child) column->addWidget(child);
  // Maximum makes the size hint the upper limit for the height, so spare room in a taller parent
  // does not stretch the card.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SectionCard::setTitle(const QString& title) {
  title_->setText(title);
}

void SectionCard::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void SectionCard::setTrailing(QWidget* trailing) {
  // Deleting the old widget also takes it out of head_; on the first call the pointer is null and
  // the delete does nothing.
  delete trailing_;
  trailing_ = trailing;
  if (trailing) head_->addWidget(trailing, 0, Qt::AlignVCenter);
}
