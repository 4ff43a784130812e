/*
 * Cleans text for display in two passes: a scan finds the first character that needs changing, and
 * only then is a new string built from there on. needsWork() steers the scan, so it must cover
 * each character that the loop's branches alter.
 */
#include "util/shown_text.h"

namespace {
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;

bool needsWork(char16_t c) {
  return (isControlCharacter(c) && c != u'\n') || isBidiControl(c) || c == kLineSeparator ||
         c == kParagraphSeparator;
}
}  // namespace

bool isControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

bool isBidiControl(char32_t c) {
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString shownText(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && !needsWork(text.at(first).unicode())) ++first;
  if (first == text.size()) return text;
  QString out;
  out.reserve(text.size());
  out.append(QStringView(text).left(first));
  // CR is a control character too, so its branch comes before the one that writes blanks. In
  // "a\r\nb" the scan stops at index 1, the CR branch skips the LF, and one break comes out.
  for (qsizetype i = first; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\r') {
      // CR LF is one break.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      out.append(QLatin1Char('\n'));
    } else if (c == u'\n' || c == kLineSeparator || c == kParagraphSeparator) {
      out.append(QLatin1Char('\n'));
    } else if (isBidiControl(c)) {
      continue;
    } else if (isControlCharacter(c)) {
      out.append(QLatin1Char(' '));
    } else {
      out.append(QChar(c));
    }
  }
  return out;
}
