#pragma once

#include <QString>

// A tooltip that shows `text` as it stands. Qt draws a tooltip that looks
// like markup as rich text, so a name such as "<b>Jane</b>" would be
// drawn bold (or hidden at a size of one pixel): every tooltip made of text
// from the server or a person goes through here. The text is escaped inside
// a rich-text frame, keeps its line breaks, and loses what shownText()
// leaves out. The empty text gives no tooltip.
QString plainToolTip(const QString& text);
