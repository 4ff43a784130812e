#include "ui/tooltip.h"

#include "util/shown_text.h"

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Blanks and line breaks kept as they are, as in a plain label.
  return QLatin1String("<qt><span style=\"white-space:pre-wrap\">") +
         shownText(text).toHtmlEscaped() + QLatin1String("</span></qt>");
}
