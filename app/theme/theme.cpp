/*
 * Builds the application's look as plain values and then installs it. The colour tokens feed both
 * the palette and the style sheet, whose @names are replaced by colour values before Qt parses it.
 * installZtkTheme() ties the steps together in a fixed order: fonts, theme values, style, palette,
 * font and finally the style sheet. Font loading runs once per process and its result is
 * remembered; the theme itself is built anew on each call.
 */
#include "theme/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <cstdio>

#include "theme/colors.h"
#include "theme/style.h"
#include "theme/text.h"

// Resources of a static library are registered by hand (outside any namespace).
static void initZtkAssets() {
  // Without this call the linker may leave the resource data out of the program, and paths
  // beginning with ":/ztk/" would not open.
  Q_INIT_RESOURCE(ztk_assets);
}

namespace {

// Drops the alpha channel, so it suits opaque colours only; translucent ones go through rgba().
QString hex(const QColor& c) {
  return c.name(QColor::HexRgb).toUpper();
}
// Writes alpha as 0..255, not as a fraction: the hover colour becomes "rgba(28, 23, 22, 10)".
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

// Gives each listed role the same colour in all three groups first, then overrides a few roles for
// disabled widgets. The overrides must stay last, because all() writes the Disabled group as well.
QPalette buildPalette() {
  using namespace ZtkColors;
  QPalette p;
  auto all = [&p](QPalette::ColorRole role, const QColor& c) {
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
    p.setColor(QPalette::Disabled, role, c);
  };
  all(QPalette::Window, page);
  all(QPalette::WindowText, ink);
  all(QPalette::Base, white);
  all(QPalette::AlternateBase, surfaceLow);
  all(QPalette::ToolTipBase, ink);
  all(QPalette::ToolTipText, white);
  all(QPalette::PlaceholderText, faint);
  all(QPalette::Text, ink);
  all(QPalette::Button, white);
  all(QPalette::ButtonText, ink);
  all(QPalette::BrightText, white);
  all(QPalette::Light, white);
  all(QPalette::Midlight, surfaceHigh);
  all(QPalette::Mid, line);
  all(QPalette::Dark, muted);
  all(QPalette::Shadow, ink);
  // Text selection: the brand at a light tint, ink stays readable on it.
  all(QPalette::Highlight, blend(white, brand, 0.28));
  all(QPalette::HighlightedText, ink);
  all(QPalette::Link, brand);
  all(QPalette::LinkVisited, brandDeep);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, faint);
  p.setColor(QPalette::Disabled, QPalette::Button, divider);
  p.setColor(QPalette::Disabled, QPalette::Base, surfaceLow);
  return p;
}

// The application style sheet. Only Qt's own widgets are styled here; the
// till's widgets (buttons, fields, cards, chips...) paint themselves.
QString buildStyleSheet() {
  using namespace ZtkColors;
  // Each key is the name that follows "@" in the sheet below. A name used there but absent here
  // would stay in the sheet as literal text, which Qt cannot read as a colour. "selection" repeats
  // the palette's Highlight blend so that styled text fields select in the same colour; keep both
  // in step.
  const QHash<QString, QString> vars = {
      {"brand", hex(brand)},           {"brandSoft", hex(brandSoft)},
      {"brandDeep", hex(brandDeep)},   {"ink", hex(ink)},
      {"inkSoft", hex(inkSoft)},       {"muted", hex(muted)},
      {"faint", hex(faint)},           {"line", hex(line)},
      {"divider", hex(divider)},       {"surfaceHigh", hex(surfaceHigh)},
      {"surfaceLow", hex(surfaceLow)}, {"page", hex(page)},
      {"danger", hex(danger)},         {"white", hex(white)},
      {"hover", rgba(hover)},          {"highlight", rgba(highlight)},
      {"thumb", rgba(scrollThumb)},    {"selection", hex(blend(white, brand, 0.28))},
  };
  // Among rules of equal weight the later one wins, so order matters. A default button keeps its
  // brand fill when hovered or pressed, and the disabled rule comes last so that it also overrides
  // a default button. A focused field has a border 1px wider and padding 1px smaller (1 + 11 = 2 +
  // 10), which keeps its text from shifting. Fields whose ztkBare property is "true" lose border,
  // padding and background in the focused and disabled states too.
  QString qss = QStringLiteral(
      "QToolTip { color: @white; background-color: @ink; border: none; border-radius: 6px;"
      " padding: 6px 9px; font-size: 12px; }\n"
      "QMenu { background-color: @white; border: 1px solid @divider; padding: 6px; }\n"
      "QMenu::item { color: @ink; background: transparent; padding: 9px 22px 9px 12px;"
      " border-radius: 6px; }\n"
      "QMenu::item:selected { background-color: @highlight; }\n"
      "QMenu::item:disabled { color: @faint; }\n"
      "QMenu::icon { padding-left: 10px; }\n"
      "QMenu::separator { height: 1px; background: @divider; margin: 6px 4px; }\n"
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; border: none; }\n"
      "QScrollBar::handle:vertical { background: @thumb; border-radius: 3px; min-height: 32px; }\n"
      "QScrollBar:horizontal { background: transparent; height: 6px; margin: 0 2px; border: none; "
      "}\n"
      "QScrollBar::handle:horizontal { background: @thumb; border-radius: 3px; min-width: 32px; }\n"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
      " background: none; }\n"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
      "QScrollArea { background: transparent; border: none; }\n"
      "QTabWidget::pane { border: none; border-top: 1px solid @divider; }\n"
      "QTabBar::tab { color: @muted; background: transparent; font-size: 14px; font-weight: 500;"
      " padding: 12px 18px; border: none; border-bottom: 2px solid transparent; }\n"
      "QTabBar::tab:selected { color: @ink; font-weight: 700; border-bottom: 2px solid @brand; }\n"
      "QTabBar::tab:hover:!selected { color: @ink; }\n"
      "QProgressBar { background: @divider; border: none; border-radius: 2px; max-height: 4px;"
      " color: transparent; }\n"
      "QProgressBar::chunk { background: @brand; border-radius: 2px; }\n"
      "QTableView, QTreeView, QListView { background: @white; alternate-background-color: "
      "@surfaceLow;"
      " border: none; gridline-color: @divider; selection-background-color: @brandSoft;"
      " selection-color: @brandDeep; outline: 0; }\n"
      "QHeaderView::section { background: @surfaceLow; color: @muted; border: none;"
      " border-bottom: 1px solid @divider; padding: 8px 12px; font-weight: 600; }\n"
      "QTableCornerButton::section { background: @surfaceLow; border: none; }\n"
      "QComboBox QAbstractItemView { background: @white; border: 1px solid @divider; padding: 4px;"
      " selection-background-color: @highlight; selection-color: @ink; outline: 0; }\n"
      "QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 10px; border-radius: 6px; "
      "}\n"
      "QLineEdit, QPlainTextEdit, QTextEdit { background: @white; color: @ink;"
      " border: 1px solid @line; border-radius: 10px; padding: 11px 14px;"
      " selection-background-color: @selection; selection-color: @ink; }\n"
      "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid @brand;"
      " padding: 10px 13px; }\n"
      "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: @faint;"
      " background: @surfaceLow; border-color: @divider; }\n"
      "QLineEdit[ztkBare=\"true\"], QLineEdit[ztkBare=\"true\"]:focus,"
      " QLineEdit[ztkBare=\"true\"]:disabled { background: transparent; border: none; padding: 0; "
      "}\n"
      "QPushButton { background: @white; color: @ink; border: 1px solid @line; border-radius: 10px;"
      " padding: 0 16px; min-height: 44px; min-width: 64px; font-weight: 600; }\n"
      "QPushButton:hover { background: @hover; }\n"
      "QPushButton:pressed, QPushButton:focus { background: @highlight; }\n"
      "QPushButton:default { background: @brand; color: @white; border: none; }\n"
      "QPushButton:disabled { background: @divider; color: @faint; border: none; }\n"
      "QCheckBox { color: @ink; spacing: 10px; }\n"
      "QMessageBox, QDialog { background: @white; }\n");
  // Longest names first so "@brandSoft" is not read as "@brand" + "Soft".
  QStringList keys = vars.keys();
  // Names of equal length may come in either order, since neither can be the beginning of the
  // other.
  std::sort(keys.begin(), keys.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  // The inserted values contain no "@", so a later pass cannot alter an earlier result.
  for (const QString& k : keys) qss.replace(QLatin1Char('@') + k, vars.value(k));
  return qss;
}

}  // namespace

// Only builds values and changes nothing on the application. The font size depends on the primary
// screen's logical resolution: 14 pixels become 10.5 points at 96 dpi.
ZtkTheme ztkTheme() {
  ZtkTheme t;
  t.palette = buildPalette();
  t.font = ZtkText::style(ZtkText::Role::bodyMedium).font();
  t.styleSheet = buildStyleSheet();
  return t;
}

bool loadZtkFonts() {
  // -1 means not tried yet, 0 that at least one face failed, 1 that all loaded. A failure is
  // remembered too, so later calls return false without trying again.
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  initZtkAssets();
  bool ok = true;
  for (const char* file : {"Montserrat-Regular.ttf", "Montserrat-Bold.ttf",
                           "MontserratTabular-Regular.ttf", "MontserratTabular-Bold.ttf"}) {
    const QString path = QStringLiteral(":/ztk/fonts/") + QLatin1String(file);
    // Qt returns a negative id on failure. The loop goes on, so the remaining faces are still
    // registered and each failure is reported.
    if (QFontDatabase::addApplicationFont(path) < 0) {
      std::fprintf(stderr, "zentika_pos: cannot load the font %s\n", qPrintable(path));
      ok = false;
    }
  }
  loaded = ok ? 1 : 0;
  return ok;
}

void installZtkTheme() {
  // Comes first so that the families are registered before the theme's font is put to use. The
  // result is ignored: a missing face does not stop the rest of the theme.
  loadZtkFonts();
  const ZtkTheme t = ztkTheme();
  // QApplication takes ownership of the style. It is set before the palette because changing the
  // style can reset the application's palette.
  QApplication::setStyle(new ZtkStyle);
  QApplication::setPalette(t.palette);
  QApplication::setFont(t.font);
  // Setting the sheet needs the QApplication instance, unlike the static calls above; without one
  // this step is skipped.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    app->setStyleSheet(t.styleSheet);
}
