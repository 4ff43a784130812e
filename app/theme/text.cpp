#include "theme/text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include "theme/painted_text.h"
#include "util/shown_text.h"

namespace {

// QFont takes fractional sizes only in points; convert from logical pixels
// with the screen's logical resolution so 12.5 stays 12.5 px.
qreal pointsPerPixel() {
  qreal dpi = 96;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen()) dpi = s->logicalDotsPerInchY();
  if (dpi <= 0) dpi = 96;
  return 72.0 / dpi;
}

const char* const kColorProperty = "_ztkTextColor";
const char* const kFontProperty = "_ztkTextFont";

void setTextColor(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  bool same = true;
  for (auto group : {QPalette::Active, QPalette::Inactive})
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      if (p.color(group, role) != color) {
        p.setColor(group, role, color);
        same = false;
      }
  if (!same) w->setPalette(p);
}

// With an application style sheet, Qt puts back the palette and font a
// widget had when it was first polished whenever it is polished again (for
// instance when it moves to another parent), dropping what was set in
// between. This keeper sets the text style again after every polish.
class StyleKeeper : public QObject {
 public:
  static StyleKeeper* instance() {
    static auto* keeper = new StyleKeeper;
    return keeper;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::Polish) {
      if (!o->isWidgetType()) return false;
      auto* w = static_cast<QWidget*>(o);
      const QVariant font = o->property(kFontProperty);
      if (font.isValid() && w->font() != font.value<QFont>()) w->setFont(font.value<QFont>());
      const QVariant color = o->property(kColorProperty);
      if (color.isValid()) setTextColor(w, color.value<QColor>());
    }
    return false;
  }
};

}  // namespace

QFont TextStyle::font() const {
  QFont f(QString::fromLatin1(tabular ? ZtkText::tabularFamily : ZtkText::family));
  f.setPointSizeF(size * pointsPerPixel());
  f.setWeight(QFont::Weight(qBound(100, weight, 900)));
  // Set also when 0: a font without it takes the application font's spacing
  // wherever it is drawn, and would then draw wider than it measures.
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

TextStyle TextStyle::withSize(qreal s) const {
  TextStyle t = *this;
  t.size = s;
  return t;
}
TextStyle TextStyle::withWeight(int w) const {
  TextStyle t = *this;
  t.weight = w;
  return t;
}
TextStyle TextStyle::withColor(const QColor& c) const {
  TextStyle t = *this;
  t.color = c;
  return t;
}
TextStyle TextStyle::withTabular(bool on) const {
  TextStyle t = *this;
  t.tabular = on;
  return t;
}

namespace ZtkText {

TextStyle style(Role role) {
  using C = QColor;
  const C ink = ZtkColors::ink;
  switch (role) {
    case Role::displayLarge:
      return {57, 800, ink, -1.0};
    case Role::displayMedium:
      return {45, 400, ink, 0};
    case Role::displaySmall:
      return {36, 400, ink, 0};
    case Role::headlineLarge:
      return {32, 800, ink, -0.6};
    case Role::headlineMedium:
      return {28, 700, ink, -0.4};
    case Role::headlineSmall:
      return {24, 700, ink, 0};
    case Role::titleLarge:
      return {20, 700, ink, 0};
    case Role::titleMedium:
      return {16, 600, ink, 0.15};
    case Role::titleSmall:
      return {14, 600, ink, 0.1};
    case Role::bodyLarge:
      return {15, 400, ink, 0.5};
    case Role::bodyMedium:
      return {14, 400, ink, 0.25};
    case Role::bodySmall:
      return {12.5, 400, ZtkColors::muted, 0.4};
    case Role::labelLarge:
      return {14, 600, ink, 0.1};
    case Role::labelMedium:
      return {13, 600, ink, 0.5};
    case Role::labelSmall:
      return {12, 500, ink, 0.5};
  }
  return {};
}

TextStyle onBrand(Role role) {
  TextStyle s = style(role);
  switch (role) {
    case Role::displayLarge:
    case Role::displayMedium:
    case Role::displaySmall:
    case Role::bodyLarge:
    case Role::bodyMedium:
    case Role::bodySmall:
      s.color = ZtkColors::white;
      break;
    default:
      break;
  }
  return s;
}

TextStyle money(qreal size, const MoneyOptions& options) {
  return {size, options.weight, options.color, size >= 24 ? -0.6 : 0.0, true};
}

QFont font(qreal size, int weight, bool tabular) {
  return TextStyle{size, weight, ZtkColors::ink, 0, tabular}.font();
}

void apply(QWidget* w, const TextStyle& style) {
  const QFont font = style.font();
  w->setFont(font);
  if (!w->property(kColorProperty).isValid()) w->installEventFilter(StyleKeeper::instance());
  w->setProperty(kFontProperty, font);
  w->setProperty(kColorProperty, style.color);
  setTextColor(w, style.color);
}

QString elide(const QFont& font, const QString& text, qreal width) {
  const QFontMetricsF fm(font);
  // Qt's eliding measures letter-spaced text a little wider than it draws;
  // never cut a text that fits.
  if (fm.horizontalAdvance(text) <= width + 0.5) return text;
  return fm.elidedText(text, Qt::ElideRight, qMax<qreal>(0, width));
}

QLabel* label(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  // Labels carry text from the server and from people: shown cleaned.
  l->setText(shownText(text));
  apply(l, style);
  return l;
}

void draw(QPainter& p, const QRectF& rect, int flags, const QString& text) {
  p.drawText(rect, flags, shownText(text));
}

}  // namespace ZtkText
