/*
 * Drives the shared widgets the way a user does, with simulated keys and clicks, and then checks
 * their state, geometry, text and pixels. Tests that depend on focus or on what lies under the
 * pointer show a real window first and wait until it is exposed or active; others only size a
 * widget and read it back. The tests for leaving a page build a navigator with one pushed page and
 * read its depth to see whether the page has closed. Each test makes its own widgets, so the
 * installed theme is the only setup they share.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "support/tooltip_text.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "theme/theme.h"
#include "ui/amount_row.h"
#include "ui/button.h"
#include "ui/clamped_text.h"
#include "ui/dialog.h"
#include "ui/dropdown_field.h"
#include "ui/elided_label.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/num_pad.h"
#include "ui/page_scaffold.h"
#include "ui/segmented.h"
#include "ui/snack.h"
#include "ui/status_pill.h"
#include "ui/tooltip.h"

namespace {
// A navigator with a home page and one pushed page framed by a PageScaffold
// whose body holds a line edit.
struct Stack {
  QWidget window;
  // A child of window, so it is destroyed together with it.
  Navigator* nav;
  PageScaffold* page;
  QLineEdit* field;
  // Calls of onBack so far; it stays 0 when the page was made without one.
  int backs = 0;

  // The callback captures this, so a Stack has to stay where it was built for as long as its page
  // can call back.
  explicit Stack(bool withOnBack) {
    nav = new Navigator(&window);
    // The home page counts towards the depth: it is 2 once the page below is pushed and 1 again
    // after that page closes.
    nav->setHome(new QWidget);
    auto* body = new QWidget;
    field = new QLineEdit(body);
    PageScaffold::Params params{.title = "Sales history", .body = body};
    if (withOnBack) params.onBack = [this] { ++backs; };
    page = new PageScaffold(params);
    nav->push(page);
    // No layout ties the navigator to the window, so both are given the same size by hand.
    nav->resize(1280, 800);
    window.resize(1280, 800);
    window.show();
  }
};
}  // namespace

class TestWidgets : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { installZtkTheme(); }

  void scaffoldPaddingFollowsTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("padding");
    // 1099 and 1100 are the last narrow and the first wide width, so a limit that is off by one
    // fails one of these two rows.
    QTest::newRow("narrow") << 1099 << 16;
    QTest::newRow("wide from 1100") << 1100 << 28;
    QTest::newRow("wide") << 1600 << 28;
    QTest::newRow("small") << 600 << 16;
  }
  void scaffoldPaddingFollowsTheWidth() {
    QFETCH(int, width);
    QFETCH(int, padding);
    // The padding must be the same with and without scrolling. A maxWidth of 5000 is beyond each
    // width in the table, so the padding alone decides how wide the body is.
    for (bool scroll : {false, true}) {
      auto* body = new QWidget;
      PageScaffold page({.title = "Settings", .body = body, .scroll = scroll, .maxWidth = 5000});
      page.resize(width, 700);
      page.show();
      QVERIFY(QTest::qWaitForWindowExposed(&page));
      QCOMPARE(page.bodyPadding(), padding);
      const QPoint at = body->mapTo(&page, QPoint(0, 0));
      QCOMPARE(at.x(), padding);
      QCOMPARE(at.y(), 60 + padding);  // under the 60-high top bar
      // At a width of 1100 the body starts at (28, 60 + 28 = 88) and is 1100 - 56 = 1044 wide; at
      // 1099 it starts at (16, 76) and is 1067 wide.
      QCOMPARE(body->width(), width - 2 * padding);
    }
  }

  void scaffoldBodyStaysWithinMaxWidth() {
    auto* body = new QWidget;
    PageScaffold page({.title = "Payments", .body = body, .maxWidth = 900});
    page.resize(1400, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The padding would leave 1400 - 56 = 1344, more than 900, so the limit applies and the body
    // is centred, 250 from the left.
    QCOMPARE(body->width(), 900);
    QCOMPARE(body->mapTo(&page, QPoint(0, 0)).x(), (1400 - 900) / 2);
  }

  void escapeClosesThePageWithoutOnBack() {
    Stack s(false);
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    // The key goes to a field inside the page, so Esc has to find its way from there up to the
    // page.
    s.field->setFocus();
    QTRY_VERIFY(s.field->hasFocus());
    QTest::keyClick(s.field, Qt::Key_Escape);
    QCOMPARE(s.nav->depth(), 1);
  }

  void backButtonClosesThePageWithoutOnBack() {
    Stack s(false);
    QCOMPARE(s.page->backButton()->toolTip(), QStringLiteral("Back (Esc)"));
    QTest::mouseClick(s.page->backButton(), Qt::LeftButton);
    QCOMPARE(s.nav->depth(), 1);
  }

  void escapeRunsOnBackAndKeepsThePage() {
    Stack s(true);
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.field->setFocus();
    QTRY_VERIFY(s.field->hasFocus());
    QTest::keyClick(s.field, Qt::Key_Escape);
    // With onBack set, Esc and the button only run it, once each, and the page stays at depth 2:
    // closing is left to the callback.
    QCOMPARE(s.backs, 1);
    QCOMPARE(s.nav->depth(), 2);
    QTest::mouseClick(s.page->backButton(), Qt::LeftButton);
    QCOMPARE(s.backs, 2);
    QCOMPARE(s.nav->depth(), 2);
  }

  // The widget with the keyboard focus goes away under a pushed page: the
  // page takes the focus back, so Esc still closes it. Not while a dialog
  // is open over it: nothing behind the dialog takes the keys, and the page
  // takes the focus once the dialog has closed.
  void thePageTakesTheFocusBackWhenItsFocusGoes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("its holder disabled") << "disabled";
    QTest::newRow("lost inside a dialog") << "dialog";
  }
  void thePageTakesTheFocusBackWhenItsFocusGoes() {
    QFETCH(QString, how);
    QWidget window;
    auto* nav = new Navigator(&window);
    nav->setHome(new QWidget);
    auto* body = new QWidget;
    auto* holder = new QWidget(body);
    auto* field = new QLineEdit(holder);
    auto* page = new PageScaffold({.title = "Sale", .body = body});
    nav->push(page);
    window.resize(1280, 800);
    nav->resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus comes from a click, as it would for a user, before one of the three cases takes it
    // away.
    QTest::mouseClick(field, Qt::LeftButton);
    QTRY_VERIFY(field->hasFocus());

    if (how == "dialog") {
      auto* dialog = new ZtkDialog(body, QStringLiteral("Refund"));
      auto* inside = new QWidget;
      auto* edit = new QLineEdit(inside);
      dialog->setContent(inside);
      dialog->setInitialFocus(edit);
      dialog->open();
      QTRY_VERIFY(edit->hasFocus());
      QTest::qWait(0);            // the window settles
      // A disabled widget cannot keep the focus, so the edit loses it while the dialog is still
      // open. Deleting the holder next also removes the field that had the focus on the page, so
      // there is no old place to return to.
      inside->setEnabled(false);  // busy: its field loses the focus
      delete holder;              // the page drawn afresh behind it
      QTest::qWait(0);
      // isAncestorOf() is false for a null pointer, so having no focus widget at all is accepted
      // here too; only focus inside the page fails.
      QVERIFY(!page->isAncestorOf(window.focusWidget()));
      dialog->accept();  // done
      QTRY_VERIFY(nav->openDialogs().isEmpty());
    } else if (how == "deleted") {
      delete holder;
    } else {
      // Disabling the holder disables the field in it as well. The field loses the focus but still
      // exists, unlike in the deleted case.
      holder->setEnabled(false);
    }
    // The keys reach the window's focus widget, whatever counts as active.
    QTRY_VERIFY(window.focusWidget() &&
                (window.focusWidget() == page || page->isAncestorOf(window.focusWidget())));
    // Sent to the window and not to a chosen widget, so Qt passes it to whatever has the focus.
    // Esc closes the page only if the focus really came back.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(nav->depth(), 1);
  }

  void numPadReportsEachKeyOnce() {
    QStringList pressed;
    NumPad pad([&](const QString& key) { pressed << key; }, 56);
    QSignalSpy signal(&pad, &NumPad::keyPressed);
    pad.resize(360, 260);
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    const QStringList keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "00", "0", "back"};
    for (const QString& k : keys) {
      NumPadKey* key = pad.key(k);
      QVERIFY2(key, qPrintable(k));
      QCOMPARE(key->height(), 56);
      // A key that took the focus would pull it away from the field being filled in.
      QCOMPARE(key->focusPolicy(), Qt::NoFocus);
      QTest::mouseClick(key, Qt::LeftButton);
    }
    QCOMPARE(pressed, keys);
    // Twelve clicks give twelve signals, next to the callback's own twelve entries; a key
    // reporting twice would give more.
    QCOMPARE(signal.count(), keys.size());
    // Keys of a row share the width: 3 around each key.
    QCOMPARE(pad.key("1")->width(), pad.key("3")->width());
    QCOMPARE(pad.key("1")->x(), 3);
    // No events are processed before the next check, so the new height has to be in place when the
    // call returns.
    pad.setKeyHeight(72);
    QCOMPARE(pad.key("00")->height(), 72);
  }

  void amountRowValueIsInkWithoutAColour_data() {
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QColor>("label");
    // Only the label's colour follows strong; the value is ink in both rows and differs in weight,
    // 800 against 600.
    QTest::newRow("plain") << false << ZtkColors::muted;
    QTest::newRow("strong") << true << ZtkColors::ink;
  }
  void amountRowValueIsInkWithoutAColour() {
    QFETCH(bool, strong);
    QFETCH(QColor, label);
    AmountRow row("Total", "KES 4,850", strong, 16);
    QCOMPARE(row.valueWidget()->palette().color(QPalette::WindowText), ZtkColors::ink);
    QCOMPARE(row.labelWidget()->palette().color(QPalette::WindowText), label);
    QCOMPARE(row.valueWidget()->font().family(), QStringLiteral("Montserrat Tabular"));
    QCOMPARE(row.valueWidget()->font().weight(), strong ? 800 : 600);
    // A colour given by the caller wins over ink, whether the row is strong or not.
    AmountRow coloured("Change", "KES 150", strong, 14, ZtkColors::success);
    QCOMPARE(coloured.valueWidget()->palette().color(QPalette::WindowText), ZtkColors::success);
  }

  // Clamped text wraps to its lines and cuts the rest with an ellipsis; a
  // kept end (a shade after a product name) survives the cut while it fits.
  void clampedTextKeepsItsEnd_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("end");  // kept; empty: none
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<bool>("whole");
    // Only looked at when whole is false; a text shown whole has its end in any case.
    QTest::addColumn<bool>("endKept");
    const QString longName = QStringLiteral("Velvet Matte Long-Wear Lipstick Limited Edition");
    const QString shade = QStringLiteral(" — Mahogany");
    QTest::newRow("fits") << "Lip Gloss" << shade << 400 << 2 << true << true;
    QTest::newRow("fits on two lines") << "Lip Gloss Shimmer" << shade << 160 << 2 << true << true;
    QTest::newRow("long name, two lines") << longName << shade << 130 << 2 << false << true;
    QTest::newRow("long name, one line") << longName << shade << 240 << 1 << false << true;
    // The same words as above, but with no end marked as kept, so the cut falls at the end of the
    // text and the shade is lost.
    QTest::newRow("no kept end") << longName + shade << QString() << 130 << 2 << false << false;
    // One line of 90 cannot hold the end, so it is given up and the text is cut like any other,
    // with the ellipsis last.
    QTest::newRow("the end alone too long")
        << "Lip" << QStringLiteral(" — A shade whose name is longer than the room") << 90 << 1
        << false << false;
  }
  void clampedTextKeepsItsEnd() {
    QFETCH(QString, head);
    QFETCH(QString, end);
    QFETCH(int, width);
    QFETCH(int, maxLines);
    QFETCH(bool, whole);
    QFETCH(bool, endKept);
    const QString text = head + end;
    QFont font = ZtkText::font(13.5, 600);
    ClampedText label(text, font, ZtkColors::ink, maxLines);
    label.setKeptEnd(end);
    // The height depends on how the text wraps, so it is asked for at the width the label is about
    // to get.
    label.resize(width, label.heightForWidth(width));
    const QStringList lines = label.lines();
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.size() <= maxLines, qPrintable(lines.join('|')));
    // Measured for the label as paint device, so the widths compared below are taken at its own
    // resolution.
    const QFontMetrics fm(font, &label);
    for (const QString& line : lines)
      QVERIFY2(fm.horizontalAdvance(line) <= width, qPrintable(line));
    QCOMPARE(label.heightForWidth(width), int(lines.size()) * fm.lineSpacing());
    QCOMPARE(toolTipAsShown(label.toolTip()), text);
    // Wrapping drops the space at a line break, so joining the lines with a space gives back the
    // full text when nothing was cut.
    const QString shown = lines.join(' ');
    if (whole) {
      QCOMPARE(shown, text);
      // More than one line exactly when the text is wider than the label: it neither wraps
      // needlessly nor runs over.
      QCOMPARE(lines.size() > 1, fm.horizontalAdvance(text) > width);
      return;
    }
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    if (endKept) {
      // Cut before the end, as much of the name as there is room for.
      QVERIFY2(shown.endsWith(QChar(0x2026) + end), qPrintable(shown));
      // At least the first six letters of the name must be left, so a cut that saved only the end
      // would fail.
      QVERIFY2(shown.startsWith(head.left(6)), qPrintable(shown));
    } else {
      QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
      QVERIFY2(shown.startsWith(text.left(3)), qPrintable(shown));
    }
  }

  void dropdownCallsBackOnlyForTheUsersChoice() {
    QList<QVariant> chosen;
    ZtkDropdownField field("Period", {{"today", "Today"}, {"7d", "Last 7 days"}}, "7d",
                           [&](const QVariant& v) { chosen << v; });
    QCOMPARE(field.value(), QVariant("7d"));
    QCOMPARE(field.currentText(), QStringLiteral("Last 7 days"));
    // Setting the value from code must not call back. It also moves the choice to the first entry,
    // so the Down key below has a next one to go to.
    field.setValue("today");
    QVERIFY(chosen.isEmpty());
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Down);  // moves the choice without a popup
    QCOMPARE(chosen, QList<QVariant>{QVariant("7d")});
    QCOMPARE(field.height(), 58);
  }

  void segmentedMovesWithArrowsAndClicks() {
    ZtkSegmented seg({{"", "Any"}, {"cash", "Cash"}, {"bank", "Bank"}}, "cash");
    QSignalSpy changed(&seg, &ZtkSegmented::changed);
    seg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seg));
    QCOMPARE(seg.selected(), QVariant("cash"));
    QTest::keyClick(&seg, Qt::Key_Right);
    QCOMPARE(seg.selected(), QVariant("bank"));
    // Stays on the last segment without wrapping round or signalling, so two presses make one
    // change.
    QTest::keyClick(&seg, Qt::Key_Right);  // already the last
    QCOMPARE(changed.count(), 1);
    // Asking for the segment's rectangle keeps the click right whatever width the labels take.
    QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(0).center());
    QCOMPARE(seg.selected(), QVariant(""));
    QCOMPARE(changed.count(), 2);
    // A selection made from code is silent: the count stays at the two changes the user made.
    seg.setSelected("cash");
    QCOMPARE(changed.count(), 2);
  }

  void busyFilledButtonKeepsItsFillAndShowsACircle() {
    ZtkButton button(ZtkButton::Kind::Filled, QStringLiteral("Sign in"));
    button.resize(240, 50);
    // Counts exact matches only, so blended pixels at rounded edges and around letters belong to
    // neither colour.
    auto count = [](const QImage& img, const QColor& c) {
      int n = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += QColor(img.pixel(x, y)) == c;
      return n;
    };
    button.setEnabled(false);
    QImage idle = button.grab().toImage();
    QVERIFY(count(idle, ZtkColors::brand) == 0);  // plain disabled look
    // The button is still disabled here: busy has to win over the disabled look and bring the
    // brand fill back.
    button.setBusy(true);
    QImage busy = button.grab().toImage();
    // Brand fill, and white only in the small circle at the centre: no label.
    QVERIFY(count(busy, ZtkColors::brand) > 240 * 50 / 2);
    QCOMPARE(QColor(busy.pixel(120, 25)), ZtkColors::brand);  // the circle is hollow
    // Inside means within 10 px of the centre (120, 25) both ways. White letters of a label still
    // being drawn would reach beyond that and be counted as outside.
    int whiteOutside = 0, whiteInside = 0;
    for (int y = 0; y < busy.height(); ++y)
      for (int x = 0; x < busy.width(); ++x) {
        if (QColor(busy.pixel(x, y)) != ZtkColors::white) continue;
        (qAbs(x - 120) <= 10 && qAbs(y - 25) <= 10 ? whiteInside : whiteOutside)++;
      }
    QVERIFY(whiteInside > 0);
    QCOMPARE(whiteOutside, 0);
  }

  void statusPillHoldsItsWholeLabel_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("short") << "Void";
    QTest::newRow("long") << QString::fromUtf8("Approved \u00b7 Grace Otieno");
    QTest::newRow("longer") << QString::fromUtf8(
        "Awaiting confirmation \u00b7 Wanjiru Kamau-Otieno");
  }
  void statusPillHoldsItsWholeLabel() {
    QFETCH(QString, label);
    StatusPill pill(label, QColor(0, 0, 0));
    pill.resize(pill.sizeHint());
    QImage image(pill.size(), QImage::Format_ARGB32);
    // A white ground under a black pill colour makes the label's ink the dark part that the scan
    // looks for.
    image.fill(Qt::white);
    pill.render(&image);
    // The rightmost dark pixel (the label's ink) keeps clear of the border.
    int right = -1;
    // Two rows at the top and bottom are left out to skip the border there. The scan does run to
    // the last column, so the right border passes only if it is lighter than gray 90.
    for (int x = 0; x < image.width(); ++x)
      for (int y = 2; y < image.height() - 2; ++y)
        if (qGray(image.pixel(x, y)) < 90) right = qMax(right, x);
    // In a pill 120 wide the last dark column may be 113 at most, which leaves 6 columns free of
    // ink on the right.
    QVERIFY2(right < image.width() - 6,
             qPrintable(QStringLiteral("ink at %1 of %2").arg(right).arg(image.width())));
  }

  // A press on the snack reaches the control beneath it, the pointer shows
  // that control's cursor; only the action button answers, and runs its
  // action.
  void snackLetsPressesThroughButItsAction_data() {
    QTest::addColumn<bool>("withAction");
    QTest::newRow("plain") << false;
    QTest::newRow("with an action") << true;
  }
  void snackLetsPressesThroughButItsAction() {
    QFETCH(bool, withAction);
    QWidget window;
    window.resize(1280, 800);
    // Spans the full width of the window's lowest 200 px, so the snack, which sits near the
    // bottom, lies over it.
    auto* beneath = new QPushButton(QStringLiteral("0"), &window);
    beneath->setGeometry(0, 600, 1280, 200);
    int pressed = 0;
    connect(beneath, &QPushButton::clicked, [&] { ++pressed; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int opened = 0;
    // A minute is far longer than the test takes, so the snack does not time out before its
    // checks.
    ZtkSnack* snack = withAction ? ZtkSnack::show(&window, "Saved sales.xlsx", 60000,
                                                  ZtkColors::ink, "Open", [&] { ++opened; })
                                 : ZtkSnack::show(&window, "Nothing matches \"zz\".", 60000);
    QVERIFY(snack);
    const QPoint onText = snack->geometry().topLeft() + QPoint(24, snack->height() / 2);
    // childAt() passes over widgets that let the mouse through, so it names the one that would get
    // the press and set the cursor.
    QCOMPARE(window.childAt(onText), beneath);  // its cursor, not a pointing hand
    // Clicks go to the window, not to a widget, so Qt's own hit test picks the receiver; a click
    // sent straight to a widget would skip what is being tested.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onText);
    QCOMPARE(pressed, 1);
    QVERIFY(snack->isVisible());  // the message stays for its time
    if (!withAction) {
      QVERIFY(!snack->actionButton()->isVisible());
      return;
    }
    QPushButton* action = snack->actionButton();
    QVERIFY(action->isVisible());
    QCOMPARE(snack->actionText(), QStringLiteral("Open"));
    // The button's geometry is used as a point in the window and compared with the snack's, so
    // both are placed in window coordinates. Qt also passes over the children of a widget that
    // lets the mouse through, so a button inside such a snack could not be pressed.
    const QPoint onAction = action->geometry().center();
    QVERIFY(snack->geometry().contains(onAction));
    QCOMPARE(window.childAt(onAction), action);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onAction);
    QCOMPARE(opened, 1);
    // Still 1 from the press on the text: the action's click must not reach the control beneath as
    // well.
    QCOMPARE(pressed, 1);
    // Running the action puts the message away, and the button has to go with it, so both are
    // checked.
    QVERIFY(!snack->isVisible());
    QVERIFY(!action->isVisible());
  }

  void snackSitsAtTheBottomAndIsReplaced() {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ZtkSnack* first = ZtkSnack::show(&window, "Sale held", 60000);
    QVERIFY(first);
    QCOMPARE(first->width(), 520);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the snack ends at 760,
    // 40 above the window's edge.
    QCOMPARE(first->geometry().bottom() + 1, 800 - 40);
    QCOMPARE(first->x(), (1280 - 520) / 2);
    ZtkSnack* second = ZtkSnack::show(&window, "<b>Printed</b>", 60000);
    // A window has one snack, and a new message reuses it. That is why first can still be read
    // after the later calls.
    QCOMPARE(second, first);
    QCOMPARE(ZtkSnack::current(&window)->text(), QStringLiteral("<b>Printed</b>"));
    QCOMPARE(second->background(), ZtkColors::ink);
    // A status colour holds only for the message it came with.
    ZtkSnack::show(&window, "Password reset.", 60000, ZtkColors::success);
    QCOMPARE(first->background(), ZtkColors::success);
    QCOMPARE(first->grab().toImage().pixelColor(first->width() / 2, 3), ZtkColors::success);
    // Given no colour, show() goes back to ink instead of keeping the green of the last message.
    ZtkSnack::show(&window, "Sale held", 60000);
    QCOMPARE(first->background(), ZtkColors::ink);
    // The snack follows the window without a new show(). At 400 the usual 520 no longer fits, so
    // it shrinks to 368, with its bottom edge at 560.
    window.resize(400, 600);
    QCOMPARE(first->width(), 400 - 32);
    QCOMPARE(first->geometry().bottom() + 1, 600 - 40);
  }

  // An escaped tooltip is laid out as a plain-text one: Qt's tooltip label
  // wraps rich text narrow ("Zentika Pressed" over "Powder"), a plain text
  // only at its line breaks.
  void escapedToolTipsKeepThePlainLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("a name") << "Zentika Pressed Powder";
    // 36 characters four times over make 144, long enough that wrapping it as rich text would show
    // in the size.
    QTest::newRow("a long note") << QString("Gift wrap, and call before delivery ").repeated(4);
    QTest::newRow("two lines") << "Stock changed on the server\nCall the office";
  }
  void escapedToolTipsKeepThePlainLayout() {
    QFETCH(QString, text);
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setText(text);
    // As Qt's tooltip label takes it.
    QLabel tip;
    // The escaped text has to be recognised as rich text. If it were not, wrapping would be off
    // and two plain labels would be compared, which is what the wordWrap() check rules out.
    tip.setWordWrap(Qt::mightBeRichText(plainToolTip(text)));
    tip.setText(plainToolTip(text));
    QVERIFY(tip.wordWrap());
    QCOMPARE(tip.sizeHint(), plain.sizeHint());
  }

  // Text from the server or a person on the shared widgets. A tooltip shows
  // it as it stands, never as markup (a name of one-pixel letters, or in
  // bold); what is drawn holds no control characters (drawn as boxes) and
  // no marks that turn the text after them around, and keeps its line
  // breaks where the widget has lines.
  void outsideTextIsShownAsItStands_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString markup =
        "<b>Jane</b><span style='font-size:1px'>Wanjiru of the Westlands branch</span>";
    const QString controls =
        QString("Stock\a changed\x1b ") + QChar(0x202e) + "RTL" + QChar(0x202c) + " on the server";
    // A control character becomes a space while a direction mark is dropped. The bell and the
    // space after it give the two spaces before "changed"; the escape and its space give the two
    // before "RTL", with nothing left of the marks around that word.
    const QString clean = "Stock  changed  RTL on the server";
    // Each widget gets both texts, so they all have to treat outside text alike.
    for (const char* w : {"ElidedLabel", "ClampedText", "InlineAlert", "ZtkSnack"}) {
      QTest::newRow(qPrintable(QString(w) + ", markup")) << w << markup << markup;
      QTest::newRow(qPrintable(QString(w) + ", control characters")) << w << controls << clean;
    }
    // The Windows line end counts as one break: \r\n comes out as a single \n, with no space for
    // the \r.
    QTest::newRow("InlineAlert, line breaks")
        << "InlineAlert" << controls + "\r\nCall the office" << clean + "\nCall the office";
    QTest::newRow("ClampedText, line breaks")
        << "ClampedText" << controls + "\nCall the office" << clean + "\nCall the office";
  }
  void outsideTextIsShownAsItStands() {
    QFETCH(QString, widget);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Needed for text that was cut, which cannot be compared with the expected whole. A line break
    // is allowed; other characters below 0x20 and the two direction marks are not.
    auto clean = [](const QString& drawn) {
      return std::none_of(drawn.begin(), drawn.end(), [](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x202e ||
               c.unicode() == 0x202c;
      });
    };
    if (widget == "ElidedLabel") {
      auto* label = new ElidedLabel(text, &window);
      label->resize(90, 20);  // cut short, so the tooltip holds the whole text
      // text() is what is drawn and fullText() the whole, so the two must differ here for the cut
      // to be tested at all.
      QVERIFY(label->text() != shown);
      QVERIFY2(clean(label->text()), qPrintable(label->text()));
      QCOMPARE(label->fullText(), shown);
      QCOMPARE(toolTipAsShown(label->toolTip()), shown);
    } else if (widget == "ClampedText") {
      // At 700 wide no line needs wrapping, so the lines joined with \n match the text only if the
      // breaks are the text's own.
      auto* label = new ClampedText(text, ZtkText::font(13), ZtkColors::ink, 3, &window);
      label->resize(700, label->heightForWidth(700));
      QCOMPARE(label->text(), shown);
      QCOMPARE(label->lines().join('\n'), shown);
      QCOMPARE(toolTipAsShown(label->toolTip()), shown);
    } else if (widget == "InlineAlert") {
      auto* alert = new InlineAlert(InlineAlert::Tone::Warning, text, nullptr, &window);
      QCOMPARE(alert->message(), shown);
      // The constructor and the setter must tidy the text alike. Emptying the message first makes
      // sure the second result comes from the setter.
      alert->setMessage(QString());
      alert->setMessage(text);
      QCOMPARE(alert->message(), shown);
    } else {
      QCOMPARE(ZtkSnack::show(&window, text, 60000)->text(), shown);
    }
  }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
