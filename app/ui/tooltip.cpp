#include "ui/tooltip.h"

#include "util/shown_text.h"

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Blanks and line breaks kept as they are, and no wrapping of its own: it
  // looks just as a plain-text tooltip does.
  return QLatin1String("<qt style=\"white-space:pre\">") + shownText(text).toHtmlEscaped() +
         QLatin1String("</qt>");
}
