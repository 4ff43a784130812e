/*
 * Keeps the whole text apart from the cut text that QLabel shows, and cuts again from the whole on
 * every resize, so widening the label brings text back.
 */
#include "ui/elided_label.h"

#include <QResizeEvent>

#include "theme/text.h"
#include "ui/tooltip.h"
#include "util/shown_text.h"

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  full_ = shownText(text);
  setToolTip(QString());
  elide();
}

QSize ElidedLabel::sizeHint() const {
  // Measured from the whole text; QLabel's own width hint would follow the cut text.
  const QMargins m = contentsMargins();
  return QSize(QFontMetrics(font()).horizontalAdvance(full_) + m.left() + m.right() + 1,
               QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const {
  return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  elide();
}

void ElidedLabel::elide() {
  const QString shown = ZtkText::elide(font(), full_, width());
  // Setting the text asks for a new layout, so an unchanged cut is skipped.
  if (shown != text()) setText(shown);
  // A cut text can still be read whole by pointing at it.
  setToolTip(shown == full_ ? QString() : plainToolTip(full_));
}
