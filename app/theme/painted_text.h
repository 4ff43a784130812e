#pragma once

#include <QString>

class QPainter;
class QRectF;

namespace ZtkText {
// Paints `text` in `rect` with QPainter::drawText's `flags`, as shownText()
// gives it. Every text the till paints by hand goes through here, so text
// from the server or a person reaches the screen cleaned whatever draws it.
void draw(QPainter& p, const QRectF& rect, int flags, const QString& text);
}  // namespace ZtkText
