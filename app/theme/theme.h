#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

// The till's one light theme: palette, UI font and the application style
// sheet, on top of the till's own QStyle (ZtkStyle). Screens do not apply it
// themselves: it is installed once on the application, and screens take
// colours from ZtkColors, radii from ZtkDecor, text styles from ZtkText and
// icons from ZtkIcons.
struct ZtkTheme {
  QPalette palette;
  QFont font;
  QString styleSheet;
};

// Builds the theme.
ZtkTheme ztkTheme();

// Registers the four faces of "Montserrat" and "Montserrat Tabular" from
// the application's resources (once). False when one did not load; the
// till then draws with a system font and says so on stderr.
bool loadZtkFonts();

// Installs fonts, ZtkStyle, palette, font and style sheet on the running
// QApplication. Call before the first window is created.
void installZtkTheme();

// The logo picture among the application's resources.
inline constexpr const char* kZtkLogo = ":/ztk/logo.png";
