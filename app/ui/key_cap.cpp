/*
 * Paints a small rounded badge around a label that is fixed at construction, sized from the same
 * font it is drawn with.
 */
#include "ui/key_cap.h"

#include <QPainter>

#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"

KeyCap::KeyCap(const QString& label, bool onDark, QWidget* parent)
    : QWidget(parent), label_(label), onDark_(onDark) {
  setFont(TextStyle{.size = 11, .weight = 700, .letterSpacing = 0.2}.font());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
}

// Adds 6 on each side and 1 above and below: text 20 wide and 14 high gives 32 by 16. The fixed
// size policy holds the badge to exactly this.
QSize KeyCap::sizeHint() const {
  const QFontMetrics fm(font());
  return QSize(6 + fm.horizontalAdvance(label_) + 6, 1 + fm.height() + 1);
}

void KeyCap::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(onDark_ ? withOpacity(white, 0.16) : white);
  p.setPen(QPen(onDark_ ? withOpacity(white, 0.28) : line, 1));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(onDark_ ? white : muted);
  p.setFont(font());
  ZtkText::draw(p, rect(), Qt::AlignCenter, label_);
}
