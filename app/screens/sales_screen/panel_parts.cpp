/*
 * Builds pieces for panels: a card masked to its rounded outline again on each resize, and a
 * loading page with a spinner between two equal stretches. That page has no parent yet, so the
 * caller must place it.
 */
#include "screens/sales_screen/panel_parts.h"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include "ui/spinner.h"

ClippedCard::ClippedCard(QWidget* parent) : ZtkCard(parent, 14) {}

void ClippedCard::resizeEvent(QResizeEvent* e) {
  ZtkCard::resizeEvent(e);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), radius(), radius());
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QWidget* centredSpinner(const QString& spinnerName) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  auto* spinner = new ZtkSpinner(28);
  spinner->setObjectName(spinnerName);
  column->addWidget(spinner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}
