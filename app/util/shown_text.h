#pragma once

#include <QString>

// Text from the server or a person, made safe to draw. Control characters
// show as boxes (or as nothing at all), and the invisible bidirectional
// embedding, override and isolate marks turn the text after them around
// ("RTL" reads "LTR"), so none of them reaches the screen as it came.

// The C0 controls (U+0000 to U+001F), DEL and the C1 controls (U+0080 to
// U+009F).
bool isControlCharacter(char32_t c);

// The embeddings and overrides (U+202A to U+202E) and the isolates (U+2066
// to U+2069).
bool isBidiControl(char32_t c);

// `text` as the screen shows it: its line breaks kept (CR LF, a lone CR and
// the Unicode line and paragraph separators each become one LF), every
// other control character a blank and the bidirectional controls left out.
// A text that holds none of them comes back as it is, without a copy.
QString shownText(const QString& text);
