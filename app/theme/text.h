#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "theme/colors.h"

class QLabel;
class QWidget;

// One text style: size in logical pixels, weight (100..900), colour, letter
// spacing in logical pixels and whether figures are tabular (equal-width
// digits, for amounts that line up). An aggregate, so styles read like
// `TextStyle{.size = 13, .weight = 600, .color = ZtkColors::muted}`.
struct TextStyle {
  qreal size = 14;
  int weight = 400;
  QColor color = ZtkColors::ink;
  qreal letterSpacing = 0;
  bool tabular = false;

  QFont font() const;
  TextStyle withSize(qreal s) const;
  TextStyle withWeight(int w) const;
  TextStyle withColor(const QColor& c) const;
  TextStyle withTabular(bool on = true) const;
};

namespace ZtkText {
// The UI family and its tabular-figure twin (same design, equal-width digits).
inline constexpr const char* family = "Montserrat";
inline constexpr const char* tabularFamily = "Montserrat Tabular";

// The text theme of the till (type scale with the till's weights and colours).
enum class Role {
  displayLarge,
  displayMedium,
  displaySmall,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};
TextStyle style(Role role);
// The same text theme for text on brand-coloured surfaces (white body and
// display text).
TextStyle onBrand(Role role);

struct MoneyOptions {
  QColor color = ZtkColors::ink;
  int weight = 700;
};
// Amounts and other figures: tabular figures, bold ink by default, tighter
// letter spacing (-0.6) from size 24 up.
TextStyle money(qreal size, const MoneyOptions& options = {});

// A font of the UI family at `size` logical pixels (fractions kept).
QFont font(qreal size, int weight = 400, bool tabular = false);

// Gives `w` the font and text colour of `style` (window text, text and
// button text roles of its palette).
void apply(QWidget* w, const TextStyle& style);
// `text` cut with an ellipsis to fit `width` in `font` (unchanged when it fits).
QString elide(const QFont& font, const QString& text, qreal width);
// A plain-text label in `style`; text is never read as markup.
QLabel* label(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
}  // namespace ZtkText
