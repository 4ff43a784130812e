#pragma once

#include <QColor>

// The colour tokens of the till. Every screen takes its colours from here.
// Status colours come in pairs: a strong colour for text and icons on its
// soft fill.
namespace ZtkColors {
inline constexpr QColor brand{0xA3, 0x47, 0x5C};
inline constexpr QColor brandSoft{0xF9, 0xEC, 0xEF};
inline constexpr QColor brandDeep{0x5A, 0x21, 0x32};
inline constexpr QColor ink{0x1C, 0x17, 0x16};
inline constexpr QColor inkSoft{0x3B, 0x33, 0x31};
inline constexpr QColor muted{0x6A, 0x61, 0x5E};
inline constexpr QColor faint{0x9C, 0x93, 0x90};
inline constexpr QColor line{0xD5, 0xCE, 0xCB};
inline constexpr QColor divider{0xE6, 0xE1, 0xDF};
inline constexpr QColor surfaceHigh{0xF4, 0xF1, 0xF0};
inline constexpr QColor page{0xF5, 0xF3, 0xF2};
inline constexpr QColor surfaceLow{0xFA, 0xF9, 0xF8};
inline constexpr QColor danger{0xB4, 0x23, 0x18};
inline constexpr QColor dangerSoft{0xFD, 0xEC, 0xEA};
inline constexpr QColor warning{0x8A, 0x53, 0x00};
inline constexpr QColor warningSoft{0xFF, 0xF3, 0xDF};
inline constexpr QColor success{0x1F, 0x7A, 0x52};
inline constexpr QColor successSoft{0xE7, 0xF4, 0xED};
inline constexpr QColor info{0x27, 0x59, 0xA8};
inline constexpr QColor infoSoft{0xEA, 0xF1, 0xFB};

inline constexpr QColor white{0xFF, 0xFF, 0xFF};
// Translucent ink: hover and highlight overlays, scrollbar thumbs.
inline constexpr QColor hover{0x1C, 0x17, 0x16, 0x0A};
inline constexpr QColor highlight{0x1C, 0x17, 0x16, 0x0F};
inline constexpr QColor scrollThumb{0x1C, 0x17, 0x16, 0x33};

// `c` with its alpha set to `opacity` (0..1), e.g. the 10 % fill of a pill.
QColor withOpacity(const QColor& c, qreal opacity);
// `over` at `opacity` painted on opaque `base`, as one opaque colour.
QColor blend(const QColor& base, const QColor& over, qreal opacity);
}  // namespace ZtkColors
