/*
 * Checks the theme both by the values it reports and by the pixels it paints. Pixel tests turn a
 * pixmap or a widget into an image, and inkOf counts the visible pixels and how many of them miss
 * the expected colour. The theme and the fonts are set up once, before the first test, and the
 * other tests build on that. A function ending in _data fills a table, and Qt Test runs its
 * partner without that ending once per row.
 */
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include "icons/icons.h"
#include "theme/decor.h"
#include "theme/text.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/text_field.h"

namespace {
// Opaque-enough pixels of `image` and whether all of them have `color`.
struct Ink {
  int pixels = 0;
  int offColour = 0;
};
// Alpha below 48 is skipped as too faint to judge. A channel that is 5 off passes at alpha 100,
// where the slack is 6, but counts as off at alpha 200, where it is 2. An image with nothing drawn
// also gives offColour 0, so that count alone does not show that something was painted.
Ink inkOf(const QImage& source, const QColor& color) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (c.alpha() < 48) continue;
      ++ink.pixels;
      // Faint edge pixels lose some precision when un-premultiplied.
      const int slack = c.alpha() < 128 ? 6 : 2;
      if (qAbs(c.red() - color.red()) > slack || qAbs(c.green() - color.green()) > slack ||
          qAbs(c.blue() - color.blue()) > slack)
        ++ink.offColour;
    }
  return ink;
}

// The widget need not be on screen: grab() paints it on demand, so buttons and icons that were
// never shown can be tested too.
QImage render(QWidget* w) {
  return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

class TestThemeIcons : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    installZtkTheme();
    // A failure here ends the run: Qt Test calls no test function once initTestCase has failed.
    QVERIFY(loadZtkFonts());
  }

  void fontsAreTheUiFamily() {
    const QStringList families = QFontDatabase::families();
    QVERIFY(families.contains(QStringLiteral("Montserrat")));
    QVERIFY(families.contains(QStringLiteral("Montserrat Tabular")));
    // QFontInfo gives the family that was really matched, while QFont::family() would only repeat
    // the requested name and hide a fallback.
    QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Montserrat"));
    QCOMPARE(QFontInfo(ZtkText::money(20).font()).family(), QStringLiteral("Montserrat Tabular"));
  }

  void moneyHasTabularFigures_data() {
    QTest::addColumn<int>("weight");
    QTest::newRow("regular") << 400;
    QTest::newRow("semibold") << 600;
    QTest::newRow("bold") << 700;
    QTest::newRow("heavy") << 800;
  }
  void moneyHasTabularFigures() {
    QFETCH(int, weight);
    const QFontMetricsF money(ZtkText::money(26, {.weight = weight}).font());
    QCOMPARE(money.horizontalAdvance("111"), money.horizontalAdvance("888"));
    // Both strings have the same letters, comma and number of digits, so only unequal digit widths
    // could tell them apart.
    QCOMPARE(money.horizontalAdvance("KES 1,111"), money.horizontalAdvance("KES 8,880"));
    // The UI font's own figures are proportional, so the test above means something.
    const QFontMetricsF plain(ZtkText::font(26, weight));
    QVERIFY(plain.horizontalAdvance("111") < plain.horizontalAdvance("888"));
  }

  void moneyStyle() {
    const TextStyle plain = ZtkText::money(20);
    QCOMPARE(plain.color, ZtkColors::ink);
    QCOMPARE(plain.weight, 700);
    QVERIFY(plain.tabular);
    // The spacing switches from 0 to -0.6 somewhere above 23.5, and at 24 at the latest.
    QCOMPARE(ZtkText::money(24).letterSpacing, -0.6);
    QCOMPARE(ZtkText::money(23.5).letterSpacing, 0.0);
    // A caller's colour and weight replace the defaults while the size still sets the spacing. 0.6
    // * 64 = 38.4 is kept as 38, which is 0.59375 px: 0.00625 off, within the 1/64 (about 0.0156)
    // allowed below.
    const TextStyle custom = ZtkText::money(26, {.color = ZtkColors::success, .weight = 800});
    QCOMPARE(custom.color, ZtkColors::success);
    QCOMPARE(custom.weight, 800);
    // QFont keeps spacing in 1/64 px.
    QVERIFY(qAbs(custom.font().letterSpacing() + 0.6) < 1.0 / 64);
  }

  void cardRadius() {
    QCOMPARE(ZtkDecor::card().radius, 10.0);
    QCOMPARE(ZtkDecor::card({ZtkDecor::lg}).radius, 14.0);
    QCOMPARE(ZtkDecor::card().fill, ZtkColors::white);
    QCOMPARE(ZtkDecor::card().border, ZtkColors::divider);
  }

  void everyIconDrawsInItsColour_data() {
    QTest::addColumn<QString>("name");
    // Adding or removing an icon has to change this number too. A mismatch returns here, before
    // any row is made.
    QCOMPARE(ZtkIcons::names().size(), 38);
    for (const QString& n : ZtkIcons::names()) QTest::newRow(qPrintable(n)) << n;
  }
  void everyIconDrawsInItsColour() {
    QFETCH(QString, name);
    QVERIFY(ZtkIcons::exists(name));
    // Two colours, because an icon with a fixed colour of its own could match one of them but not
    // both.
    for (const QColor& color : {ZtkColors::danger, ZtkColors::info}) {
      const QPixmap pm = ZtkIcons::pixmap(name, 24, color);
      QCOMPARE(pm.size(), QSize(24, 24));
      const Ink ink = inkOf(pm.toImage(), color);
      QVERIFY2(ink.pixels > 10, qPrintable(name));
      QCOMPARE(ink.offColour, 0);
    }
    // The view element takes exactly its box and names itself.
    IconView view(name, 18, ZtkColors::success);
    QCOMPARE(view.size(), QSize(18, 18));
    QCOMPARE(view.accessibleName(), name);
    const Ink drawn = inkOf(render(&view), ZtkColors::success);
    QVERIFY(drawn.pixels > 0);
    QCOMPARE(drawn.offColour, 0);
  }

  void checkAtTwelveDefaultsToInkSoft() {
    auto* view = ZtkIcons::icon("check", 12);
    QCOMPARE(view->size(), QSize(12, 12));
    // The colour is written out in numbers, so the check holds the drawn shade itself and not just
    // agreement with a name in ZtkColors.
    const Ink ink = inkOf(render(view), QColor(0x3B, 0x33, 0x31));
    QVERIFY(ink.pixels > 0);
    QCOMPARE(ink.offColour, 0);
    delete view;
  }

  void unknownIconDrawsAnEmptyBox() {
    QVERIFY(!ZtkIcons::exists("no-such-icon"));
    QVERIFY(!ZtkIcons::exists(""));
    const QPixmap pm = ZtkIcons::pixmap("no-such-icon", 20, ZtkColors::ink);
    QCOMPARE(pm.size(), QSize(20, 20));
    // Only the pixel count is read, so the colour handed to inkOf has no effect here.
    QCOMPARE(inkOf(pm.toImage(), ZtkColors::ink).pixels, 0);
    // A name shaped like a path is treated as just another unknown one: the box keeps its size and
    // stays empty.
    IconView view("../../no-such-icon", 20);
    QCOMPARE(view.size(), QSize(20, 20));
    QCOMPARE(inkOf(render(&view), ZtkColors::ink).pixels, 0);
  }

  void tileDefaults() {
    // A 24 px icon centred in a 48 px tile leaves a margin of (48 - 24) / 2 = 12, which is where
    // the crop below starts. The point (14, 3) lies in that margin, so it shows the fill and no
    // icon.
    auto* tile = ZtkIcons::tile("cart", 48, 24);
    QCOMPARE(tile->size(), QSize(48, 48));
    const QImage image = render(tile);
    // Fill near a corner (inside the rounding) and icon ink in the middle.
    QCOMPARE(QColor(image.pixel(14, 3)), QColor(0xF4, 0xF1, 0xF0));
    const Ink ink = inkOf(image.copy(12, 12, 24, 24), QColor(0xA3, 0x47, 0x5C));
    QVERIFY(ink.pixels > 10);
    delete tile;
  }

  void disabledFilledButton() {
    ZtkButton b(ZtkButton::Kind::Filled, "Charge");
    b.resize(b.sizeHint());
    QCOMPARE(b.fillColor(), ZtkColors::brand);
    b.setEnabled(false);
    QCOMPARE(b.fillColor(), ZtkColors::divider);
    QCOMPARE(b.labelColor(), ZtkColors::faint);
    const QImage image = render(&b);
    // Three pixels below the top edge is above the label, so this point shows the fill alone.
    QCOMPARE(QColor(image.pixel(b.width() / 2, 3)), ZtkColors::divider);
    QVERIFY(inkOf(image, ZtkColors::faint).pixels > 10);
    b.setEnabled(true);
    b.setDestructive(true);
    QCOMPARE(b.fillColor(), ZtkColors::danger);
  }

  void supportTextKeepsItsColourInAnyParent() {
    // Fields are usually made first and placed later, into parents that
    // have palettes of their own.
    QWidget sheet;
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, ZtkColors::page);
    sheet.setPalette(pal);
    auto* field = new ZtkTextField("Refund amount");
    field->setErrorText("Too much");
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(field);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto* support = field->findChild<QLabel*>("fieldSupport");
    // Both colour groups are asked for by name, so the result does not depend on whether the
    // window happens to be active.
    QCOMPARE(support->palette().color(QPalette::Active, QPalette::WindowText), ZtkColors::danger);
    QCOMPARE(support->palette().color(QPalette::Inactive, QPalette::WindowText), ZtkColors::danger);
    QCOMPARE(support->font().pointSizeF(), ZtkText::font(12.5).pointSizeF());
    QVERIFY(inkOf(render(support), ZtkColors::danger).pixels > 5);
  }

  void textFieldColoursByState_data() {
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<int>("width");
    QTest::addColumn<QColor>("label");
    QTest::newRow("idle") << false << false << ZtkColors::line << 1 << ZtkColors::inkSoft;
    QTest::newRow("focused") << true << false << ZtkColors::brand << 2 << ZtkColors::brand;
    QTest::newRow("error") << false << true << ZtkColors::danger << 1 << ZtkColors::danger;
    // An error outranks focus for the colours, while focus alone decides the width: danger, but 2
    // wide.
    QTest::newRow("focused error") << true << true << ZtkColors::danger << 2 << ZtkColors::danger;
  }
  void textFieldColoursByState() {
    QFETCH(bool, focused);
    QFETCH(bool, error);
    QFETCH(QColor, outline);
    QFETCH(int, width);
    QFETCH(QColor, label);
    QWidget window;
    auto* field = new ZtkTextField("Email", &window);
    // Gives the focus somewhere else to go in the rows where the field must not have it.
    auto* other = new QLineEdit(&window);
    other->move(0, 120);
    field->setGeometry(0, 0, 300, field->sizeHint().height());
    field->setText("amina@example.com");  // the label floats
    window.resize(320, 200);
    window.show();
    // hasFocus() stays false in a window that is not active, so the focus checks have to wait for
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (focused)
      field->setFocus();
    else
      other->setFocus();
    if (error) field->setErrorText("Enter a valid e-mail");
    QCOMPARE(field->hasFocus() || field->lineEdit()->hasFocus(), focused);
    QVERIFY(field->labelFloats());
    QCOMPARE(field->outlineColor(), outline);
    QCOMPARE(field->outlineWidth(), width);
    QCOMPARE(field->floatingLabelColor(), label);
    // And that is what is painted: the left edge of the outline, mid-height.
    const QImage image = render(field);
    // Mid-height keeps clear of the corners. The column read is width - 1, the innermost one of
    // the outline: 0 for a width of 1 and 1 for a width of 2, so a focused outline painted only 1
    // wide would fail.
    const int midY = FieldFrame::kLabelInset + FieldFrame::kBoxHeight / 2;
    QCOMPARE(QColor(image.pixel(width - 1, midY)), outline);
    QVERIFY(inkOf(image.copy(16, 0, 60, 16), label).pixels > 5);
    // The error text below is in the danger colour.
    if (error) {
      auto* support = field->findChild<QLabel*>("fieldSupport");
      QVERIFY(support);
      QCOMPARE(support->text(), QStringLiteral("Enter a valid e-mail"));
      QCOMPARE(support->palette().color(support->foregroundRole()), ZtkColors::danger);
    }
  }
};

QTEST_MAIN(TestThemeIcons)
#include "tst_theme_icons.moc"
