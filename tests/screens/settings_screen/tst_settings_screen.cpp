/*
 * Drives the settings page and its printer, receipt and till sections with simulated clicks and
 * keys, then checks both what is on screen and what the store holds. Tests of the whole page use
 * Page, which opens it over a home page in a real window; tests of the receipt section alone build
 * ReceiptSettings directly on the store. The theme and the fake printer manager are installed
 * once, before a widget exists, and the clock is set again for each test. A test fills its
 * TempStore first and opens the page afterwards, so the store must outlive the page.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "api/api_client.h"
#include "printing/printer_manager.h"
#include "screens/printer_screen/printer_settings_model.h"
#include "screens/printer_screen/printer_settings_panel.h"
#include "screens/receipt_preview/receipt_paper.h"
#include "screens/settings_screen/receipt_settings.h"
#include "screens/settings_screen/settings_parts.h"
#include "screens/settings_screen/settings_screen.h"
#include "screens/settings_screen/settings_texts.h"
#include "screens/settings_screen/till_settings.h"
#include "support/printer_fakes.h"
#include "support/temp_store.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/segmented.h"
#include "ui/text_field.h"
#include "util/clock.h"

namespace {

// Fills in only what the tests look for. E-mail and address stay unset, which
// shopDetailsAndTheirSwitches needs for its "Not set" row. The location's name and the receipt's
// branch differ on purpose, "Westlands" against "Westlands Mall", so a test can tell which of the
// two was shown.
BootData boot() {
  BootData b;
  b.staff.name = QStringLiteral("Amina Wanjiru");
  b.staff.roleLabel = QStringLiteral("Supervisor");
  b.location = Json{{"name", "Westlands"}};
  b.receipt.businessName = QStringLiteral("Glow Beauty");
  b.receipt.branch = QStringLiteral("Westlands Mall");
  b.receipt.phone = QStringLiteral("0712 345 678");
  b.receipt.footer = QStringLiteral("Asante sana");
  return b;
}

// The settings page as the register opens it: a page over a home page.
struct Page {
  QWidget window;
  Navigator* nav;
  // Clears itself when the screen is deleted, so it is null rather than dangling once a closed
  // page has been destroyed. The other pointers here are plain ones to widgets that the window
  // owns through its layout.
  QPointer<SettingsScreen> screen;
  QLineEdit* home;

  // The home page is set and the window is shown and active before the screen is pushed, so the
  // screen opens in a live window and can take the keyboard focus. The height starts at 900; a
  // test that needs another one resizes the window itself.
  Page(PosStore& store, int width, const QString& section = QStringLiteral("printer")) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator;
    layout->addWidget(nav);
    home = new QLineEdit;
    nav->setHome(home);
    window.resize(width, 900);
    window.show();
    // Only a warning: many tests need no active window. Those about Esc and focus do, and this
    // line in the log explains why they fail on a desktop that refuses activation.
    if (!QTest::qWaitForWindowActive(&window)) qWarning("the window did not become active");
    screen = new SettingsScreen(store, section);
    nav->push(screen);
    QCoreApplication::processEvents();
  }
  template <typename T>
  T* find(const char* name) const {
    // Searches all descendants, hidden ones too, so finding a widget does not mean it is showing.
    // The result is null when the name or the type does not match, and most callers use it
    // unchecked, so renaming an object in the screen crashes the test instead of failing a
    // comparison.
    return screen->findChild<T*>(QString::fromLatin1(name));
  }
  QString title() const { return find<QLabel>("settingsSectionTitle")->text(); }
};

// Gives an empty list when the section has no sample, so that a contains() check on it fails
// instead of crashing. A negated check would pass, which is why tests look for the line first and
// only then for its absence.
QStringList paperLines(QWidget* section) {
  auto* paper = section->findChild<ReceiptPaper*>();
  return paper ? paper->lines() : QStringList();
}

// The texts of the page's labels that name the till.
QStringList subtitles(QWidget* page) {
  QStringList out;
  for (QLabel* l : page->findChildren<QLabel*>())
    if (l->text().startsWith(QStringLiteral("Saved on this till"))) out << l->text();
  return out;
}

}  // namespace

// Qt Test runs the private slots in order, with init() before and cleanup() after each one, and
// once per row where a slot has a partner ending in _data. Tests share no store, so they can be
// run singly.
class TestSettingsScreen : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    installZtkTheme();
    // Nothing here may reach a printer.
    PrinterManager::setFactoryForTests([] { return std::make_unique<ScriptedPrinterManager>(); });
  }
  void init() {
    // Fixes the time that the texts are compared with: touchSync() below must come out as "5 Mar
    // 2026 · 10:24".
    Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  }
  // An empty function takes the fixed time away again, so it does not carry over into the next
  // test.
  void cleanup() { Clock::setSourceForTests({}); }

  // Reads the same texts twice from one store: first with nothing in it, where defaults and dashes
  // must stand in, then after boot data, a till name and a sync have been stored. The rows of
  // tillInfo() are checked by position, so a new row in the middle shifts the indexes used here.
  void textsWithAndWithoutBootData() {
    TempStore t;
    QCOMPARE(SettingsTexts::pageSubtitle(t.store()),
             QStringLiteral("Saved on this till \u00b7 ZTK POS"));
    ReceiptProfile none = SettingsTexts::shopProfile(t.store());
    QCOMPARE(none.businessName, QStringLiteral("Zentika"));
    QCOMPARE(none.address, QString());
    QCOMPARE(SettingsTexts::shopBranch(t.store(), none), QString());
    QList<SettingsTexts::InfoRow> info = SettingsTexts::tillInfo(t.store());
    QCOMPARE(info.size(), 6);
    QCOMPARE(info[0].label, QStringLiteral("Signed in as"));
    QCOMPARE(info[0].value, QStringLiteral("\u2014"));
    QCOMPARE(info[1].value, QStringLiteral("\u2014"));
    QCOMPARE(info[2].value, ApiClient::serverOrigin());
    QCOMPARE(info[3].label, QStringLiteral("Last sync"));
    QCOMPARE(info[3].value, QStringLiteral("\u2014"));
    // The device id comes from the store and differs from till to till, so it is compared with the
    // store's own and then only checked for not being empty.
    QCOMPARE(info[4].value, t->deviceId());
    QVERIFY(!info[4].value.isEmpty());
    QCOMPARE(info[5].value, QStringLiteral("1.1.0"));

    BootData b = boot();
    QVERIFY(t->setBoot(b));
    QVERIFY(t->setDeviceName(QStringLiteral("Counter 2")));
    QVERIFY(t->touchSync());
    QCOMPARE(SettingsTexts::pageSubtitle(t.store()),
             QStringLiteral("Saved on this till \u00b7 Counter 2"));
    const ReceiptProfile shop = SettingsTexts::shopProfile(t.store());
    QCOMPARE(shop.businessName, QStringLiteral("Glow Beauty"));
    QCOMPARE(SettingsTexts::shopValue(shop, "phone"), QStringLiteral("0712 345 678"));
    // A key the profile does not know gives an empty text, not an error.
    QCOMPARE(SettingsTexts::shopValue(shop, "fax"), QString());
    QCOMPARE(SettingsTexts::shopBranch(t.store(), shop), QStringLiteral("Westlands Mall"));
    info = SettingsTexts::tillInfo(t.store());
    QCOMPARE(info[0].value, QStringLiteral("Amina Wanjiru \u00b7 Supervisor"));
    QCOMPARE(info[1].value, QStringLiteral("Westlands"));
    QCOMPARE(info[3].value, QStringLiteral("5 Mar 2026 \u00b7 10:24"));

    // Without a receipt branch the branch row shows the location's name.
    b.receipt.branch.clear();
    QVERIFY(t->setBoot(b));
    QCOMPARE(SettingsTexts::shopBranch(t.store(), SettingsTexts::shopProfile(t.store())),
             QStringLiteral("Westlands"));
  }

  void wideListsTheSectionsNarrowUsesTabs() {
    TempStore t;
    {
      // The inner block closes this page before the narrow one opens, so the two never work on the
      // same store at once.
      Page p(t.store(), 1280);
      QVERIFY(p.screen->isWide());
      QVERIFY(p.find<QWidget>("settingsNav")->isVisible());
      QVERIFY(!p.find<QWidget>("settingsTabs")->isVisible());
      QCOMPARE(p.title(), QStringLiteral("Printer"));
      // The cast gives null for a body of another class, so this checks which section was built
      // and not just its title.
      QVERIFY(qobject_cast<PrinterSettingsPanel*>(p.screen->sectionBody()));
      QTest::mouseClick(p.find<QWidget>("settingsNav_till"), Qt::LeftButton);
      QCOMPARE(p.title(), QStringLiteral("This till"));
      QVERIFY(qobject_cast<TillSettings*>(p.screen->sectionBody()));
    }
    Page p(t.store(), 800);
    QVERIFY(!p.screen->isWide());
    QVERIFY(!p.find<QWidget>("settingsNav")->isVisible());
    auto* tabs = p.find<ZtkSegmented>("settingsTabs");
    QVERIFY(tabs->isVisible());
    // A segmented button is one widget that holds all its segments, so the click must be aimed at
    // a segment's rectangle. Segments count from 0: 1 is the receipt.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(1).center());
    QCOMPARE(p.title(), QStringLiteral("Receipt"));
    auto* receipt = qobject_cast<ReceiptSettings*>(p.screen->sectionBody());
    QVERIFY(receipt);
    // Narrow: the sample stands below the cards.
    QTRY_VERIFY(!receipt->isWide());
    auto* column = receipt->findChild<QWidget*>("receiptPreviewColumn");
    auto* card = receipt->findChild<QWidget*>("receiptTillCard");
    // Both points are mapped into the receipt section, because the two widgets may have different
    // parents. The column's top must lie at or below the card's bottom edge. The check is retried
    // since the layout settles through events.
    QTRY_VERIFY(column->mapTo(receipt, QPoint()).y() >=
                card->mapTo(receipt, QPoint(0, card->height())).y());
    // Growing the window brings the list back.
    p.window.resize(1400, 900);
    QTRY_VERIFY(p.screen->isWide());
    QTRY_VERIFY(receipt->isWide());
    // The same width that theSamplePaperFollowsTheSetting expects for 58 mm paper; this store has
    // no paper size set.
    QCOMPARE(column->width(), 320);
  }

  // The section list's descriptions show whole at the widths a till has,
  // going on to a second line in the narrow column rather than losing their
  // end; the entries stay apart.
  void sectionListShowsWholeDescriptions_data() {
    QTest::addColumn<int>("width");
    for (int width : {1000, 1280, 1366, 1920}) QTest::addRow("%d", width) << width;
  }
  void sectionListShowsWholeDescriptions() {
    QFETCH(int, width);
    TempStore t;
    Page p(t.store(), width);
    QVERIFY(p.screen->isWide());
    // Starts as a null rectangle, which intersects nothing, so the first entry passes the overlap
    // check below.
    QRect previous;
    for (const SettingsTexts::Section& s : SettingsTexts::sections()) {
      auto* item = p.find<QWidget>(qPrintable(QStringLiteral("settingsNav_") + s.id));
      QVERIFY(item);
      auto* description = item->findChild<QLabel*>(QStringLiteral("description"));
      QVERIFY(description);
      QCOMPARE(description->text(), s.description);
      // Every line of it inside the label, the label inside its entry.
      QTRY_VERIFY2(description->height() >= description->heightForWidth(description->width()),
                   qPrintable(s.id));
      // Two lines at most: with a line spacing of 16, for example, the text may need 32 pixels at
      // the label's width but not 48.
      QVERIFY2(description->heightForWidth(description->width()) <=
                   2 * description->fontMetrics().lineSpacing(),
               qPrintable(s.id));
      QVERIFY(
          item->rect().contains(QRect(description->mapTo(item, QPoint()), description->size())));
      // Mapped into the screen, so that entries can be compared with each other; in its own
      // coordinates each would start at 0,0.
      const QRect entry(item->mapTo(p.screen, QPoint()), item->size());
      QVERIFY2(!entry.intersects(previous), qPrintable(s.id));
      previous = entry;
    }
  }

  // A section opens at its top, whatever was scrolled before; a section
  // keeps its place while it redraws itself (the receipt's sample after
  // every keystroke).
  void aSectionOpensAtItsTop_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1366x768, the section list") << QSize(1366, 768);
    QTest::newRow("800x600, the segmented button") << QSize(800, 600);
  }
  void aSectionOpensAtItsTop() {
    QFETCH(QSize, window);
    TempStore t;
    QVERIFY(t->setBoot(boot()));
    Page p(t.store(), window.width());
    // Page opens 900 high. The real height has to be set before scrolling is tested, because the
    // sections must be longer than the window.
    p.window.resize(window);
    QTRY_COMPARE(p.screen->isWide(), window.width() >= SettingsScreen::kWideFrom);
    QScrollBar* bar = p.find<QScrollArea>("settingsScroll")->verticalScrollBar();
    // In the order of the segments, since choose() turns an id into a segment number by its place
    // here: "receipt" is 1, "till" is 2.
    const QStringList ids{"printer", "receipt", "till"};
    const auto choose = [&](const QString& id) {
      QTest::qWait(0);  // the page settles, as before a person clicks
      if (p.screen->isWide()) {
        QWidget* item = p.find<QWidget>(qPrintable("settingsNav_" + id));
        // Sent to the window and not to the entry, so that Qt finds the widget under the pointer
        // and moves the focus as for a real click. That focus change can itself scroll the area,
        // which is part of what is tested.
        QTest::mouseClick(p.window.windowHandle(), Qt::LeftButton, {},
                          item->mapTo(&p.window, item->rect().center()));
      } else {
        auto* tabs = p.find<ZtkSegmented>("settingsTabs");
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->segmentRect(int(ids.indexOf(id))).center());
      }
      // A failure here leaves only the lambda. The test is marked as failed, but the steps after
      // choose() still run.
      QCOMPARE(p.screen->_section(), id);
    };
    // The section's title in sight, at the top of the scrolled area.
    const auto atTop = [&] {
      QCoreApplication::processEvents();
      QLabel* title = p.find<QLabel>("settingsSectionTitle");
      // A scroll value of 0 is not enough by itself. The visible region is clipped by the scrolled
      // area, so it equals the label's full rectangle only when no part of the title is cut off.
      return bar->value() == 0 && title->visibleRegion().boundingRect() == title->rect();
    };

    QTRY_VERIFY(bar->maximum() > 0);  // the printer section is longer than the window
    // Scrolled to the end first, or the position of 0 afterwards would prove nothing.
    bar->setValue(bar->maximum());
    choose("receipt");
    QVERIFY(atTop());
    // The new section may get its full height only after some events. The top is checked before
    // and after that, because the late growth must not move the page either.
    QTRY_VERIFY(bar->maximum() > 0);
    QVERIFY(atTop());

    // Typing in the receipt's footer redraws the sample and keeps the place.
    bar->setValue(bar->maximum());
    // Must be above 0, or the comparison after typing would also pass for a page that had jumped
    // to the top.
    const int kept = bar->value();
    QVERIFY(kept > 0);
    auto* footer = p.find<MultiLineField>("receiptFooter");
    // A text editor receives the mouse on its viewport but the keys on itself, hence the two
    // targets.
    QTest::mouseClick(footer->editor()->viewport(), Qt::LeftButton);
    QTest::keyClicks(footer->editor(), "Karibu");
    QCOMPARE(t->ownReceiptFooter(), QStringLiteral("Karibu"));
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), kept);

    choose("till");
    QVERIFY(atTop());
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    choose("printer");
    QVERIFY(atTop());
  }

  void anUnknownSectionShowsThePrinter() {
    TempStore t;
    Page p(t.store(), 1280, QStringLiteral("bogus"));
    QCOMPARE(p.title(), QStringLiteral("Printer"));
    QCOMPARE(p.find<QLabel>("settingsSectionDescription")->text(),
             QStringLiteral("Receipt printer and paper"));
    QVERIFY(qobject_cast<PrinterSettingsPanel*>(p.screen->sectionBody()));
  }

  void leavingThePrinterSectionDropsUnsavedEntries() {
    TempStore t;
    QVERIFY(t->setPrinterAddress(QStringLiteral("lp0")));
    Page p(t.store(), 1280);
    auto* panel = qobject_cast<PrinterSettingsPanel*>(p.screen->sectionBody());
    // Changes the model alone: the stored address is still "lp0", and the two now differ, which is
    // what dirty reports.
    panel->model().setAddress(QStringLiteral("lp3"));
    QVERIFY(panel->model().dirty);
    p.screen->select(QStringLiteral("receipt"));
    p.screen->select(QStringLiteral("printer"));
    // Fetched again, because choosing another section replaces the body and the earlier pointer
    // may be dead.
    panel = qobject_cast<PrinterSettingsPanel*>(p.screen->sectionBody());
    QCOMPARE(panel->model()._address, QStringLiteral("lp0"));
    QVERIFY(!panel->model().dirty);
    QCOMPARE(t->printerAddress(), QStringLiteral("lp0"));
  }

  void escClosesThePageAndTheWindowStaysActive() {
    TempStore t;
    QVERIFY(t->setBoot(boot()));
    Page p(t.store(), 1280);
    // The home page counts too: 2 is home with the settings over it, and 1 after Esc is home
    // alone.
    QCOMPARE(p.nav->depth(), 2);
    QVERIFY(p.window.isActiveWindow());
    QVERIFY(QApplication::focusWidget());
    // Checked before the key is sent. With the focus outside the screen, Esc would go to another
    // widget and the test would say nothing about the page.
    QVERIFY(p.screen->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(p.nav->depth(), 1);
    QVERIFY(p.window.isActiveWindow());
  }

  // What a person does in a section draws its body, or part of it, afresh;
  // Esc still closes the page afterwards.
  void escClosesThePageAfterTheBodyIsRedrawn_data() {
    QTest::addColumn<QString>("section");
    // Picks the branch in the test that makes the section redraw; each starts from the section
    // named beside it.
    QTest::addColumn<QString>("action");
    QTest::newRow("another section") << "printer"
                                     << "switch";
    QTest::newRow("printer removed") << "printer"
                                     << "remove";
    QTest::newRow("till name saved") << "till"
                                     << "save";
    QTest::newRow("switch off a receipt line") << "receipt"
                                               << "toggle";
  }
  void escClosesThePageAfterTheBodyIsRedrawn() {
    QFETCH(QString, section);
    QFETCH(QString, action);
    TempStore t;
    QVERIFY(t->setBoot(boot()));
    // Needed by the "remove" row, which has to have a printer to take away.
    QVERIFY(t->setPrinterAddress(QStringLiteral("lp0")));
    Page p(t.store(), 1280, section);
    if (action == "switch") {
      // Puts the focus in a field of the body that is about to be replaced. That is the hard case
      // for Esc: the widget with the keyboard goes away.
      QTest::mouseClick(p.find<QWidget>("printerSettingsPanel")->findChild<QLineEdit*>(),
                        Qt::LeftButton);
      QTest::mouseClick(p.find<QWidget>("settingsNav_receipt"), Qt::LeftButton);
      QTRY_VERIFY(qobject_cast<ReceiptSettings*>(p.screen->sectionBody()));
    } else if (action == "remove") {
      QTest::mouseClick(p.find<QWidget>("printerRemove"), Qt::LeftButton);
      QTRY_VERIFY(!p.nav->openDialogs().isEmpty());
      QTest::qWait(0);  // the window settles, as before a person types
      QTest::keyClick(p.window.windowHandle(), Qt::Key_Return);  // the confirm button has it
      // The removal and the closing of the dialog are both awaited, so that the Esc below meets
      // the page and not a dialog still open over it.
      QTRY_VERIFY(!t->hasPrinter());
      QTRY_VERIFY(p.nav->openDialogs().isEmpty());
    } else if (action == "save") {
      QLineEdit* name = p.find<ZtkTextField>("tillName")->lineEdit();
      QTest::mouseClick(name, Qt::LeftButton);
      // The field shows the default name and the click lands behind it, so " 2" is appended: "ZTK
      // POS" becomes "ZTK POS 2".
      QTest::keyClicks(name, " 2");
      QTest::mouseClick(p.find<QWidget>("tillNameSave"), Qt::LeftButton);
      QCOMPARE(t->deviceName(), QStringLiteral("ZTK POS 2"));
    } else {
      QTest::mouseClick(p.find<QWidget>("receiptShow_phone"), Qt::LeftButton);
      QVERIFY(!t->receiptShows("phone"));
    }
    // Goes to the window, which hands it to whatever has the focus after the redraw. Sending it to
    // a chosen widget would hide a lost focus.
    QTest::keyClick(p.window.windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(p.nav->depth(), 1);
  }

  void shopDetailsAndTheirSwitches() {
    TempStore t;
    QVERIFY(t->setBoot(boot()));
    // Stored as shown, but the office has not set an e-mail.
    QVERIFY(t->setReceiptShows("email", true));
    // Built without a page around it. It is declared after the store and so is destroyed before
    // it.
    ReceiptSettings section(t.store());
    section.resize(1100, 1200);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));

    auto* email = section.findChild<QWidget*>("shopRow_email");
    QVERIFY(email->findChild<QLabel*>("shopValue")
                ->text()
                .contains(QStringLiteral("Not set \u2014 add it in Admin")));
    auto* emailSwitch = section.findChild<QAbstractButton*>("receiptShow_email");
    // The stored choice is on, yet the switch shows off and cannot be used: without a value there
    // is no line to print.
    QVERIFY(!emailSwitch->isChecked());
    QVERIFY(!emailSwitch->isEnabled());

    auto* phone = section.findChild<QAbstractButton*>("receiptShow_phone");
    QVERIFY(phone->isChecked());
    QVERIFY(phone->isEnabled());
    QVERIFY(paperLines(&section).contains("Tel: 0712 345 678"));
    // Clicked twice, to see the switch, the store and the sample agree in both directions.
    QTest::mouseClick(phone, Qt::LeftButton);
    QVERIFY(!t->receiptShows("phone"));
    QVERIFY(!paperLines(&section).contains("Tel: 0712 345 678"));
    QTest::mouseClick(phone, Qt::LeftButton);
    QVERIFY(t->receiptShows("phone"));
    QVERIFY(paperLines(&section).contains("Tel: 0712 345 678"));
  }

  void theSampleFollowsEveryKeystroke() {
    TempStore t;
    QVERIFY(t->setBoot(boot()));
    ReceiptSettings section(t.store());
    section.resize(1100, 1400);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    auto* branch = section.findChild<ZtkTextField*>("receiptBranchLine");
    QTest::keyClicks(branch->lineEdit(), "Till 2");
    QCOMPARE(t->receiptBranchLabel(), QStringLiteral("Till 2"));
    QCOMPARE(paperLines(&section).value(1), QStringLiteral("Till 2"));
    // Deleting it removes the key; the sample falls back to the office's branch.
    for (int i = 0; i < 6; ++i) QTest::keyClick(branch->lineEdit(), Qt::Key_Backspace);
    // Six backspaces for the six characters of "Till 2". The key itself must be gone: an empty
    // text left in the store would differ from nullopt.
    QCOMPARE(t->text("receipt_branch_label"), std::nullopt);
    QCOMPARE(paperLines(&section).value(1), QStringLiteral("Westlands Mall"));

    auto* extra = section.findChild<ZtkTextField*>("receiptExtraLine");
    QTest::keyClicks(extra->lineEdit(), "Open daily");
    QCOMPARE(t->receiptExtraLine(), QStringLiteral("Open daily"));
    QVERIFY(paperLines(&section).contains("Open daily"));

    // A footer of blanks is no footer: the office's is printed.
    auto* footer = section.findChild<MultiLineField*>("receiptFooter");
    QTest::keyClicks(footer->editor(), "Karibu tena");
    QCOMPARE(t->ownReceiptFooter(), QStringLiteral("Karibu tena"));
    QVERIFY(paperLines(&section).contains("Karibu tena"));
    // Set in one go, replacing the footer typed before, so the stored footer has to be removed and
    // not merely left unset.
    footer->setText(QStringLiteral("   \n  "));
    QCOMPARE(t->text("receipt_footer"), std::nullopt);
    QCOMPARE(footer->text(), QStringLiteral("   \n  "));  // the field keeps what was typed
    QVERIFY(paperLines(&section).contains("Asante sana"));
  }

  void theSamplePaperFollowsTheSetting_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("column");
    QTest::newRow("58") << "58"
                        << "PREVIEW \u00b7 58 MM" << 320;
    QTest::newRow("80") << "80"
                        << "PREVIEW \u00b7 80 MM" << 380;
  }
  // The paper size is stored before the section is built, which reads it then. Caption, column
  // width and sample must all follow that one setting. The brand is printed in capitals: the
  // default "Zentika" comes out as "ZENTIKA".
  void theSamplePaperFollowsTheSetting() {
    QFETCH(QString, paper);
    QFETCH(QString, caption);
    QFETCH(int, column);
    TempStore t;
    QVERIFY(t->setPaperSize(paper));
    ReceiptSettings section(t.store());
    section.resize(1200, 1400);
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    QCOMPARE(section.findChild<QLabel*>("receiptPreviewCaption")->text(), caption);
    QCOMPARE(section.findChild<QWidget*>("receiptPreviewColumn")->width(), column);
    auto* strip = section.findChild<ReceiptPaper*>();
    QCOMPARE(strip->paper(), paper);
    // Without boot data: the default business name and cashier.
    QCOMPARE(strip->receipt().brand, QStringLiteral("ZENTIKA"));
    QCOMPARE(strip->receipt().cashier, QStringLiteral("Cashier"));
    QCOMPARE(strip->receipt().saleNo, QStringLiteral("POS-SAMPLE-0001"));
  }

  void savingABlankTillName() {
    TempStore t;
    QVERIFY(t->setDeviceName(QStringLiteral("Front counter")));
    Page p(t.store(), 1280, QStringLiteral("till"));
    auto* name = p.find<ZtkTextField>("tillName");
    QCOMPARE(name->text(), QStringLiteral("Front counter"));
    auto* save = p.find<QAbstractButton>("tillNameSave");
    QCOMPARE(save->text(), QStringLiteral("Save"));
    name->lineEdit()->selectAll();
    // With everything selected, one backspace empties the field.
    QTest::keyClick(name->lineEdit(), Qt::Key_Backspace);
    save->click();
    // A blank name puts the till back to its default name, while the field stays empty and does
    // not fill in that default.
    QCOMPARE(t->deviceName(), QStringLiteral("ZTK POS"));
    QCOMPARE(name->text(), QString());
    // The button says "Saved" until the next edit. Typing below turns it back to "Save" although
    // nothing has been stored yet.
    QCOMPARE(save->text(), QStringLiteral("Saved"));
    QVERIFY(subtitles(p.screen).contains(QStringLiteral("Saved on this till \u00b7 ZTK POS")));
    QTest::keyClicks(name->lineEdit(), "Till 3");
    QCOMPARE(save->text(), QStringLiteral("Save"));
    QCOMPARE(t->deviceName(), QStringLiteral("ZTK POS"));  // only the button saves
    save->click();
    QCOMPARE(t->deviceName(), QStringLiteral("Till 3"));
  }

  void theShortcutTable() {
    // Checked by position: adding, removing or moving a shortcut changes the count and the indexes
    // here, 13 being the last of 14.
    const QList<SettingsTexts::Shortcut>& all = SettingsTexts::shortcuts();
    QCOMPARE(all.size(), 14);
    QCOMPARE(all[5].keys, QStringLiteral("F12 \u00b7 Ctrl+Enter"));
    QCOMPARE(all[8].action, QStringLiteral("Printer settings"));
    QCOMPARE(all[13].keys, QStringLiteral("Esc"));
  }
};

// Supplies main() with an application object. The class is declared in a source file, so its
// generated moc code has to be included after it, or the test does not link.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
