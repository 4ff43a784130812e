// The payment page driven through its widgets and keys: the method keys and
// the reference field, held keys, completing at once, going back (never
// while busy), a refused sale, the done dialog with its retried print, a
// sale that could not be saved, a barcode scanned on the page, and the two
// layouts. Keys come at a person's pace unless a test sets another.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "screens/tender_screen/done_dialog.h"
#include "screens/tender_screen/scan_guard.h"
#include "screens/tender_screen/tender_parts.h"
#include "screens/tender_screen/tender_screen.h"
#include "support/fake_backoffice.h"
#include "support/full_disk.h"
#include "support/temp_store.h"
#include "support/tooltip_text.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/clamped_text.h"
#include "ui/inline_alert.h"
#include "ui/navigator.h"
#include "ui/page_scaffold.h"
#include "ui/status_pill.h"
#include "ui/text_field.h"
#include "util/money.h"

using Response = FakeBackOffice::Response;

namespace {
// Its first eight characters in capitals, A1B2C3D4, are the sale number the offline test expects.
const QString kRef = QStringLiteral("a1b2c3d4-0000-4000-8000-000000000001");

// The id and the name are taken from the price, so two lines of the same price are the same
// product.
CartLine line(qint64 qty, qint64 price) {
  CartLine l;
  l.product.id = price;
  l.product.name = QStringLiteral("Item %1").arg(price);
  l.product.price = price;
  l.qty = qty;
  l.unitPrice = price;
  return l;
}

// Json::array keeps a single verdict a list of one, whatever the braces alone would have been read
// as.
Json results(const Json& verdict) {
  return Json{{"results", Json::array({verdict})}};
}

// The payment page over a home page, as the register pushes it.
struct Page {
  // Declared first and so destroyed last: the screen inside `window` has a pointer to this store
  // for as long as it lives.
  TempStore store;
  QWidget window;
  Navigator* nav;
  ApiClient api;
  // Clears itself when the page is deleted after closing. state() and lines() go through it
  // without a check, so once a sale may have closed the page, tests read `outcome` or the server's
  // requests instead.
  QPointer<TenderScreen> screen;
  // Set when the page closes. Unset, it proves that the page has not reported anything yet.
  std::optional<CheckoutOutcome> outcome;
  QList<bool> queued;
  int prints = 0;
  QList<std::optional<QString>> printAnswers;  // in turn; printed once they run out

  // The defaults make an online cash sale of 1,000 in one line, with no printer, so a test names
  // only what it is about.
  struct Options {
    qint64 total = 1000;
    bool offline = false;
    QSize size = {1280, 800};
    bool printer = false;
    QString customerName = QStringLiteral("Jane");
    qint64 qty = 1;
    QList<CartLine> items = {};  // one line of `total` (in `qty`) when empty
  };

  // Builds the window with a home page and pushes the payment page on top, so the navigator's
  // depth is 2 while the page is open and 1 once it has closed.
  Page(const QString& origin, const Options& o) : api(origin) {
    // A QVERIFY here would merely leave the constructor and let the test go on with half a page,
    // so a failure stops the program.
    if (!store->setToken(QStringLiteral("tok"))) qFatal("store");
    if (o.printer) (void)store->setPrinterAddress(QStringLiteral("192.168.1.40"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(&window);
    layout->addWidget(nav);
    nav->setHome(new QWidget);
    TenderScreen::Params p;
    p.store = &store.store();
    p.api = &api;
    // A whole-number division: `total` has to be a multiple of `qty`, as 3,000 is for 1, 2 and 3
    // items, or the sale comes out lower than asked for.
    p.items = o.items.isEmpty() ? QList<CartLine>{line(o.qty, o.total / o.qty)} : o.items;
    p.customerName = o.customerName;
    p.saleRef = kRef;
    p.offline = o.offline;
    // Counts each call and takes one answer from the front of the list. An empty list means
    // success, so a list of two errors makes the third print the first that works.
    p.print = [this](PosStore&, const ReceiptData&, QObject* context, PrintDone done) {
      ++prints;
      const std::optional<QString> answer =
          printAnswers.isEmpty() ? std::nullopt : printAnswers.takeFirst();
      // The answer comes from the event loop, which leaves a test time to look at the page or the
      // dialog while it is printing.
      QTimer::singleShot(0, context, [done, answer] { done(answer); });
    };
    screen = new TenderScreen(std::move(p));
    screen->onClosed([this](const CheckoutOutcome& out) { outcome = out; });
    screen->onQueued([this](bool q) { queued << q; });
    nav->push(screen);
    window.resize(o.size);
    window.show();
  }
  // Must hold before key() or type() is used, since they send to whichever widget has the focus.
  // Tests that only measure the layout wait for the window to be exposed instead.
  bool ready() {
    return QTest::qWaitForWindowActive(&window) &&
           QTest::qWaitFor([this] { return screen && screen->hasFocus(); });
  }
  const TenderState& state() const { return screen->state(); }
  // The payments in order as method:amount, with the reference behind when there is one, such as
  // "cash:400 mpesa_manual:600:SKL4 12".
  QString lines() const {
    QStringList out;
    for (const Tender& t : screen->state().tenders())
      out << t.method + ':' + QString::number(t.amount) +
                 (t.reference.isEmpty() ? QString() : ':' + t.reference);
    return out.join(' ');
  }
  // Gives null when no widget has that name and type, which some tests use to show that something
  // is not on the page.
  template <typename T>
  T* find(const char* name) const {
    return window.findChild<T*>(QString::fromLatin1(name));
  }
  // The edit inside the text field is what takes the focus and the keys, not the field around it.
  QLineEdit* reference() const { return find<ZtkTextField>("referenceField")->lineEdit(); }
  CompleteButton* complete() const { return find<CompleteButton>("completeButton"); }
  // Null while no such dialog is open, so it can be polled with QTRY_VERIFY.
  DoneDialog* dialog() const {
    for (QDialog* d : nav->openDialogs())
      if (auto* done = qobject_cast<DoneDialog*>(d)) return done;
    return nullptr;
  }
  // Empty when the alert is hidden, even if it still holds an old message. Visibility is asked
  // relative to the window, so the answer does not depend on the window being on screen.
  QString error() const {
    auto* alert = find<InlineAlert>("tenderError");
    return alert->isVisibleTo(&window) ? alert->message() : QString();
  }
  // Press and release go to the widget that had the focus before the press, even if the press
  // moves it. The event carries no text, so digits need type(). With `repeat` both events are
  // marked as a held key's repeats.
  void key(Qt::Key k, bool repeat = false) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : screen.data();
    QTest::simulateEvent(target, true, k, Qt::NoModifier, QString(), repeat);
    QTest::simulateEvent(target, false, k, Qt::NoModifier, QString(), repeat);
  }
  // Digits only: the key code is counted up from Key_0. The focus is looked up again for each
  // digit and has to be somewhere, as there is no fallback to the page here. No releases are sent.
  void type(const QString& digits, bool repeat = false) {
    for (QChar c : digits) {
      QWidget* target = QApplication::focusWidget();
      QTest::simulateEvent(target, true, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier,
                           QString(c), repeat);
    }
  }
};

// The cast is not checked: `w` must be a label that exists.
QString label(QWidget* w) {
  return static_cast<QLabel*>(w)->text();
}

// The payments of the sale sent in `request`, written as Page::lines does.
QString sentLines(const FakeBackOffice::Request& request) {
  // Reads the first operation only. The format must stay the same as that of Page::lines(),
  // because the scan test holds both against the same expected text.
  QStringList out;
  const Json body = request.json();
  for (const Json& t : body["operations"][0]["payload"]["tenders"]) {
    const QString ref = QString::fromStdString(t["reference"].get<std::string>());
    out << QString::fromStdString(t["method"].get<std::string>()) + ':' +
               QString::number(t["amount"].get<qint64>()) + (ref.isEmpty() ? QString() : ':' + ref);
  }
  return out.join(' ');
}

// The pace of the keys as the page's scanner timing sees it: every key press
// comes `step` milliseconds after the one before, however busy the machine
// is. A person types well over 30 ms apart.
class KeyPace : public QObject {
 public:
  // Five times the 30 ms at which keys still count as one run, so at this pace every key starts a
  // run of its own.
  static constexpr qint64 kPerson = 150;

  // Installed on the application, the filter sees each key press before the widget does. ScanGuard
  // reads `now_` instead of real time, so a slow machine cannot turn a scan into typing.
  KeyPace() {
    qApp->installEventFilter(this);
    ScanGuard::setClockForTests([this] { return now_; });
  }
  // The clock function holds `this`, so it has to be taken back before the object goes. Qt removes
  // the event filter by itself.
  ~KeyPace() override { ScanGuard::setClockForTests({}); }
  void setStep(qint64 ms) { step_ = ms; }
  // Time passes with no key pressed.
  void pause(qint64 ms) { now_ += ms; }

 protected:
  // Moves the clock before the press is delivered, so the guard already reads the new time when it
  // handles the key. Repeats and Shift count as presses too. Returning false lets the event go on
  // to its widget.
  bool eventFilter(QObject* receiver, QEvent* e) override {
    // Once per press: a key the focus widget ignores (Shift alone, a letter
    // on the page) goes on to its parents as the same press.
    if (e->type() == QEvent::KeyPress && receiver == QApplication::focusWidget()) now_ += step_;
    return false;
  }

 private:
  qint64 step_ = kPerson;
  // Only the differences between readings matter; the starting value is just a base.
  qint64 now_ = 100000;
};

CartLine shaded(const QString& product, const QString& shade) {
  CartLine l = line(1, 1450);
  l.product.name = product;
  if (!shade.isEmpty()) {
    Shade s;
    s.id = 7;
    s.name = shade;
    l.shade = s;
  }
  return l;
}

// The first three get the wide layout. The last is narrower than the 1,099 that
// layoutFollowsThePageBody() shows as narrow, so the tests using this list cover both layouts.
const QList<QSize> kTillSizes = {{1280, 800}, {1366, 768}, {1920, 1080}, {900, 900}};
}  // namespace

class TestTenderScreen : public QObject {
  Q_OBJECT
  FakeBackOffice server_;
  // Every test types at a person's pace unless it says otherwise.
  std::unique_ptr<KeyPace> pace_;

 private Q_SLOTS:
  // Once for all tests and before any page is built, as the sizes and line breaks measured below
  // depend on the theme.
  void initTestCase() { installZtkTheme(); }
  void init() {
    // Made anew for each test, so a step of 8 ms left by a scan test does not reach the next one.
    pace_ = std::make_unique<KeyPace>();
    server_.clearRequests();
    // The usual answer, set again before every test. A test that needs another one calls on() for
    // the same path afterwards.
    server_.on("POST", "/api/v1/pos/sync",
               Response::json(200, results({{"client_id", json::utf8(kRef)},
                                            {"status", "applied"},
                                            {"result", {{"sale_no", "WL-9"}, {"change", 0}}}})));
  }
  void cleanup() { pace_.reset(); }

  // The customer's name is shown as typed, also where it looks like a
  // placeholder.
  void theSubtitleShowsTheNameAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<QString>("subtitle");
    // A name inserted before further arg() calls would have its own %2 filled in by the next of
    // them. These names would come out changed if the subtitle were built that way.
    QTest::newRow("percent and digit")
        << "Ann 50%2 off" << qint64(1) << "Ann 50%2 off · 1 item · Esc returns to the sale";
    QTest::newRow("every marker") << "%1 %2 %3 %99" << qint64(2)
                                  << "%1 %2 %3 %99 · 2 items · Esc returns to the sale";
    QTest::newRow("plain") << "Jane" << qint64(3) << "Jane · 3 items · Esc returns to the sale";
    QTest::newRow("no name") << "" << qint64(1)
                             << "Walk-in customer · 1 item · Esc returns to the sale";
  }
  void theSubtitleShowsTheNameAsTyped() {
    QFETCH(QString, name);
    QFETCH(qint64, qty);
    QFETCH(QString, subtitle);
    Page p(server_.origin(), {.total = 3000, .customerName = name, .qty = qty});
    // The label is found by how its text ends, and comparing the whole list also shows that there
    // is just one such label.
    QStringList shown;
    for (QLabel* l : p.screen->findChildren<QLabel*>())
      if (l->text().endsWith(QStringLiteral("Esc returns to the sale"))) shown << l->text();
    QCOMPARE(shown, QStringList{subtitle});
  }

  // The page opens with a cash line for the full total, so nothing has to be typed. An Enter with
  // no keys before it is not taken for the end of a scan.
  void enterAtOnceCompletesAnExactCashSale() {
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    QCOMPARE(p.complete()->text(), QStringLiteral("Complete sale"));
    QVERIFY(p.complete()->showsKey());
    p.key(Qt::Key_Return);
    QTRY_VERIFY(p.outcome);
    QVERIFY(p.outcome->completed);
    QVERIFY(!p.outcome->rejected);
    QCOMPARE(p.outcome->receipt->saleNo, QStringLiteral("WL-9"));
    QCOMPARE(p.outcome->message, QStringLiteral("Sale WL-9 recorded · no printer set up (Ctrl+P)"));
    // An exact cash sale leaves nothing for the cashier to confirm: the page closes by itself and
    // the message goes out with the outcome.
    QVERIFY(!p.dialog());
    QTRY_COMPARE(p.nav->depth(), 1);
    QVERIFY(p.store->outbox().isEmpty());
    QCOMPARE(p.queued, QList<bool>{true});
  }

  void methodKeysAndTheReferenceField() {
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    // The opening amount is only a proposal: the first digit replaces it, so 400 typed over 1,000
    // gives 400 and not 1000400.
    p.type("400");
    QCOMPARE(p.lines(), QStringLiteral("cash:400"));
    QCOMPARE(label(p.find<QLabel>("amountShown")), money(400));
    QCOMPARE(p.find<TotalsSegment>("changeDue")->heading(), QStringLiteral("STILL TO PAY"));
    QCOMPARE(p.find<TotalsSegment>("changeDue")->amount(), money(600));
    QCOMPARE(p.complete()->text(), "Still to pay " + money(600));
    QVERIFY(!p.complete()->isEnabled());

    // The new line takes what is still due, 1,000 - 400 = 600.
    p.key(Qt::Key_F2);
    QCOMPARE(p.lines(), QStringLiteral("cash:400 mpesa_manual:600"));
    // After a frame the reference field has the keyboard: digits go there.
    QTRY_VERIFY(p.reference()->hasFocus());
    QCOMPARE(p.find<ZtkTextField>("referenceField")->label(),
             QStringLiteral("M-Pesa code (e.g. SKL4ABC123)"));
    QCOMPARE(label(p.find<QLabel>("referenceHelp")),
             QStringLiteral("Hand over goods only after this M-Pesa payment is confirmed."));
    // Typed in small letters, kept in capitals. The blank in the middle stays.
    QTest::keyClicks(p.reference(), "skl4 12");
    QCOMPARE(p.lines(), QStringLiteral("cash:400 mpesa_manual:600:SKL4 12"));
    QCOMPARE(p.find<PaymentRow>("paymentRow1")->detail(),
             QStringLiteral("Ref SKL4 12 · pending verification"));
    // F-keys and Delete stay with the field.
    QTest::keyClick(p.reference(), Qt::Key_F3);
    QTest::keyClick(p.reference(), Qt::Key_Delete);
    // Still two lines: F3 has added no bank payment and Delete has removed none while the field
    // had the focus.
    QCOMPARE(p.state().tenders().size(), 2);

    // Back to the keys: F1 selects the cash line instead of adding one.
    p.screen->setFocus();
    p.key(Qt::Key_F1);
    QCOMPARE(p.state().selected(), 0);
    // The cash line has no reference, so the field empties, while the M-Pesa line keeps its own,
    // as the next check of the lines shows.
    QCOMPARE(p.reference()->text(), QString());
    p.key(Qt::Key_F3);
    // 400 and 600 already cover the 1,000, so the third line starts at 0.
    QCOMPARE(p.lines(), QStringLiteral("cash:400 mpesa_manual:600:SKL4 12 bank:0"));
    QCOMPARE(p.find<PaymentRow>("paymentRow2")->detail(), QStringLiteral("Reference needed"));
    QCOMPARE(p.find<ZtkTextField>("referenceField")->label(),
             QStringLiteral("Bank transaction reference"));
    QCOMPARE(label(p.find<QLabel>("paymentsHint")),
             QStringLiteral("Select a line to edit · Del removes it"));
    p.screen->setFocus();
    p.key(Qt::Key_Delete);
    QCOMPARE(p.state().tenders().size(), 2);
    // Removing the last of three lines selects the one before it, so the next key still has a line
    // to act on.
    QCOMPARE(p.state().selected(), 1);
  }

  void quickCashButtons() {
    Page p(server_.origin(), {.total = 1230});
    QVERIFY(p.ready());
    QStringList texts;
    // Looks for one button more than the four expected, so a fifth would be noticed.
    for (int i = 0; i < 5; ++i)
      if (auto* b = p.find<QuickCashButton>(qPrintable(QStringLiteral("quickCash%1").arg(i))))
        texts << b->text();
    QCOMPARE(texts, (QStringList{"Exact " + money(1230), money(1250), money(1300), money(1500)}));
    // The third button, 1,300: less the 1,230 due, it leaves 70 to give back.
    QTest::mouseClick(p.find<QuickCashButton>("quickCash2"), Qt::LeftButton);
    QCOMPARE(p.lines(), QStringLiteral("cash:1300"));
    QCOMPARE(p.complete()->text(), "Complete sale  ·  Give change " + money(70));
    QCOMPARE(p.find<TotalsSegment>("changeDue")->amount(), money(70));
    // The click must not keep the focus, or the next digits and Enter would miss the page's own
    // keys.
    QVERIFY(p.screen->hasFocus());
    QVERIFY(!p.find<QLabel>("fullyCovered")->isVisibleTo(&p.window));

    // Paid in full by M-Pesa: nothing left for cash.
    Page q(server_.origin(), {.total = 1230});
    QVERIFY(q.ready());
    // On the untouched opening cash line F2 turns the payment into M-Pesa instead of adding a
    // second one. That is why the F1 further down makes a new cash line, behind it and at 0.
    q.key(Qt::Key_F2);
    q.screen->setFocus();
    q.type("1230");
    q.key(Qt::Key_F1);
    QCOMPARE(q.lines(), QStringLiteral("mpesa_manual:1230 cash:0"));
    QVERIFY(q.find<QLabel>("fullyCovered")->isVisibleTo(&q.window));
    // With nothing left to pay in cash there is no amount to suggest, so even the exact button is
    // gone.
    QVERIFY(!q.find<QuickCashButton>("quickCash0"));
  }

  void heldKeysRepeatOnlyDigitsAndBackspace() {
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    // The press replaces the proposed 1,000 with 1, and the two repeats add a digit each: 111.
    p.type("1");
    p.type("1", true);
    p.type("1", true);
    QCOMPARE(p.lines(), QStringLiteral("cash:111"));
    p.key(Qt::Key_Backspace, true);
    QCOMPARE(p.lines(), QStringLiteral("cash:11"));
    // A held F2 or Enter does not act again.
    p.key(Qt::Key_F2, true);
    QCOMPARE(p.state().tenders().size(), 1);
    // Brings 11 to 11,000, well over the total. The sale could now complete, so only the repeat
    // flag keeps the held Enter from doing it.
    p.type("000");
    p.key(Qt::Key_Return, true);
    // Leaves time for a send started by mistake to show up in the requests.
    QTest::qWait(50);
    QVERIFY(!p.state().busy() && !p.state().done());
    QCOMPARE(server_.requests().size(), 0);
  }

  // A barcode scanned on the payment page (the next item scanned too soon)
  // is neither the cash received nor a reference: what its keys changed
  // goes back, a notice says so and Enter completes nothing. A code may
  // carry letters, typed by the scanner with Shift, and punctuation. The
  // same keys at a person's pace, and a held key's repeats, work as ever.
  void aScanNeverCompletesTheSale_data() {
    QTest::addColumn<bool>("reference");  // into the M-Pesa reference field
    QTest::addColumn<QString>("before");  // typed first, at a person's pace
    QTest::addColumn<QString>("typed");   // capitals with Shift pressed and released
    QTest::addColumn<int>("keyMs");
    QTest::addColumn<int>("repeats");  // > 0: `typed` is one key, held for that many repeats
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QString>("lines");
    QTest::newRow("scanned at 8 ms a key") << false << ""
                                           << "6001000000042" << 8 << 0 << true << "cash:1000";
    // The amount goes back to what it was before the scan, the 5 already typed, and not to the
    // opening 1,000.
    QTest::newRow("scanned over an amount being typed")
        << false << "5"
        << "6001000000042" << 8 << 0 << true << "cash:5";
    QTest::newRow("ZTK-05000 scanned") << false << ""
                                       << "ZTK-05000" << 8 << 0 << true << "cash:1000";
    QTest::newRow("ZTK-05000 scanned over an amount being typed")
        << false << "5"
        << "ZTK-05000" << 8 << 0 << true << "cash:5";
    QTest::newRow("a code with a hyphen between digits scanned")
        << false << ""
        << "4006-381-333931" << 8 << 0 << true << "cash:1000";
    QTest::newRow("capitals between the digits scanned")
        << false << ""
        << "AB12CD34" << 8 << 0 << true << "cash:1000";
    QTest::newRow("typed at 120 ms a key") << false << ""
                                           << "100000" << 120 << 0 << false << "cash:100000";
    // The amount takes only the digits: Z, T, K and the hyphen are passed over, and 05000 is
    // 5,000.
    QTest::newRow("ZTK-05000 typed at 120 ms a key")
        << false << ""
        << "ZTK-05000" << 120 << 0 << false << "cash:5000";
    // One press and five repeats add six zeros to the 1: 1,000,000. All come 8 ms apart, but
    // repeats do not count towards a scan.
    QTest::newRow("a held key repeating 5 times every 8 ms")
        << false << "1"
        << "0" << 8 << 5 << false << "cash:1000000";
    // One press and eight repeats are nine zeros, yet only eight arrive: the amount takes no more
    // than nine digits.
    QTest::newRow("a held key repeating 8 times every 8 ms")
        << false << "1"
        << "0" << 8 << 8 << false << "cash:100000000";
    QTest::newRow("a held key repeating 6 times every 8 ms, at once")
        << false << ""
        << "5" << 8 << 6 << false << "cash:5555555";
    QTest::newRow("scanned into the reference at 8 ms a key")
        << true << "QB"
        << "6001000000042" << 8 << 0 << true << "mpesa_manual:1000:QB";
    QTest::newRow("ZTK-00123 scanned into the reference")
        << true << "QB"
        << "ZTK-00123" << 8 << 0 << true << "mpesa_manual:1000:QB";
    // The field goes back to empty, so the payment has no reference at the end, and the last step
    // of the test is left out for this row.
    QTest::newRow("ZTK-05000 scanned into an empty reference")
        << true << ""
        << "ZTK-05000" << 8 << 0 << true << "mpesa_manual:1000";
    QTest::newRow("a code with a hyphen between digits scanned into the reference")
        << true << "QB"
        << "4006-381-333931" << 8 << 0 << true << "mpesa_manual:1000:QB";
    QTest::newRow("typed into the reference at 120 ms a key")
        << true << "QB"
        << "600100" << 120 << 0 << false << "mpesa_manual:1000:QB600100";
    QTest::newRow("capitals typed into the reference at 120 ms a key")
        << true << "QB"
        << "ZTK-00123" << 120 << 0 << false << "mpesa_manual:1000:QBZTK-00123";
    // One press and seven repeats give eight sevens behind QB.
    QTest::newRow("a key held in the reference, 7 repeats every 8 ms")
        << true << "QB"
        << "7" << 8 << 7 << false << "mpesa_manual:1000:QB77777777";
  }
  void aScanNeverCompletesTheSale() {
    QFETCH(bool, reference);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(int, keyMs);
    QFETCH(int, repeats);
    QFETCH(bool, scan);
    QFETCH(QString, lines);
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    // The keys go straight to this widget, the page for amounts or the field for references.
    QWidget* target = p.screen;
    if (reference) {
      p.key(Qt::Key_F2);
      QTRY_VERIFY(p.reference()->hasFocus());
      target = p.reference();
    }
    QTest::keyClicks(target, before);
    // Ends the run of the keys typed before. Without the pause the first scanned key would follow
    // the 5 by only 8 ms, join its run, and the typed 5 would be taken back with the scan.
    pace_->pause(KeyPace::kPerson);  // then the scanner, or the person goes on
    pace_->setStep(keyMs);
    // The key of a character: Qt's codes of ASCII are the capitals' codes.
    auto code = [](QChar c) { return int(c.toUpper().unicode()); };
    if (repeats > 0) {
      // One press, its repeats as the keyboard sends them while it is held,
      // then the release.
      const QChar c = typed[0];
      QTest::simulateEvent(target, true, code(c), Qt::NoModifier, QString(c), false);
      for (int i = 0; i < repeats; ++i) {
        QTest::simulateEvent(target, false, code(c), Qt::NoModifier, QString(c), true);
        QTest::simulateEvent(target, true, code(c), Qt::NoModifier, QString(c), true);
      }
      QTest::simulateEvent(target, false, code(c), Qt::NoModifier, QString(c), false);
    } else {
      for (QChar c : typed) {
        // A scanner (and a person) holds Shift for a capital.
        const bool shift = c.isUpper();
        const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // Shift moves the test clock too, so two capitals in a row are 16 ms apart at the 8 ms
        // pace, still within the 30 ms of a run. At 120 ms they are 240 apart.
        if (shift) QTest::simulateEvent(target, true, Qt::Key_Shift, Qt::NoModifier, {}, false);
        QTest::simulateEvent(target, true, code(c), mods, QString(c), false);
        QTest::simulateEvent(target, false, code(c), mods, QString(c), false);
        if (shift) QTest::simulateEvent(target, false, Qt::Key_Shift, Qt::ShiftModifier, {}, false);
      }
    }
    // Enter's press and release at once: a completed sale closes the page.
    QTest::keyClick(target, Qt::Key_Return);

    if (!scan) {
      QTRY_VERIFY(p.outcome || p.dialog());  // M-Pesa waits for verification
      QCOMPARE(server_.requests().size(), 1);
      // Read from the request and not from the page, which may already have closed.
      QCOMPARE(sentLines(server_.requests()[0]), lines);
      return;
    }
    QCOMPARE(p.lines(), lines);
    QCOMPARE(p.error(), TenderState::scanNotice());
    QCOMPARE(p.state().selected(), 0);
    // Fresh means that the next digit replaces the amount. A scan over the untouched amount has to
    // bring that back, and one into the reference never touched it; after a typed 5 the next digit
    // must still be added to the 5.
    QCOMPARE(p.state().fresh(), before.isEmpty() || reference);
    QCOMPARE(p.find<QLabel>("autoNote")->isVisibleTo(&p.window), before.isEmpty() || reference);
    if (reference) QCOMPARE(p.reference()->text(), before);
    // Time for a completion started by mistake to reach the server, the outbox or the page.
    QTest::qWait(100);
    QVERIFY(!p.state().busy() && !p.state().done());
    QVERIFY(!p.outcome && !p.dialog());
    QCOMPARE(p.nav->depth(), 2);
    QCOMPARE(server_.requests().size(), 0);
    QVERIFY(p.store->outbox().isEmpty());
    // The person's own Enter still completes once nothing is due (and the
    // M-Pesa payment has its reference).
    if (p.state().balance() < 1 && !(reference && before.isEmpty())) {
      // Back to a person's pace, so this Enter comes 150 ms after the last key and cannot belong
      // to the scan. The rows that end at cash:5 still owe 995 and never get here.
      pace_->setStep(KeyPace::kPerson);
      QTest::keyClick(target, Qt::Key_Return);
      QTRY_VERIFY(p.outcome || p.dialog());
      QCOMPARE(server_.requests().size(), 1);
    }
  }

  void theReferenceFieldCompletesWhenNothingIsDue() {
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    p.key(Qt::Key_F2);
    QTRY_VERIFY(p.reference()->hasFocus());
    QTest::keyClicks(p.reference(), "qwe123");
    QTest::keyClick(p.reference(), Qt::Key_Return);
    QTRY_VERIFY(p.dialog());  // the M-Pesa payment waits for verification
    QCOMPARE(server_.requests().size(), 1);
  }

  void escapeGoesBackButNotWhileBusy() {
    Response slow = Response::json(200, results({{"status", "applied"}}));
    // Keeps the sale in flight while Esc and the back button are tried, far longer than the 50 ms
    // waited below.
    slow.headDelayMs = 400;
    server_.on("POST", "/api/v1/pos/sync", slow);
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    p.key(Qt::Key_Return);
    // Busy as soon as the key has been handled, before the event loop runs, so no further key can
    // slip in between.
    QVERIFY(p.state().busy());
    QVERIFY(p.complete()->busy());
    p.key(Qt::Key_Escape);
    // The back button's way out, which has to be held back as well as the Esc key.
    p.window.findChild<PageScaffold*>()->goBack();
    QTest::qWait(50);
    QVERIFY(!p.outcome);
    QCOMPARE(p.nav->depth(), 2);
    QTRY_VERIFY(p.outcome);
    QVERIFY(p.outcome->completed);

    // Before completing, Esc and the back button close with nothing done.
    Page q(server_.origin(), {});
    QVERIFY(q.ready());
    q.type("5");
    q.key(Qt::Key_Escape);
    QVERIFY(q.outcome);
    // Equal to a default outcome: neither completed nor rejected, and no receipt, so the caller
    // can carry on with its order.
    QCOMPARE(*q.outcome, CheckoutOutcome{});
    QTRY_COMPARE(q.nav->depth(), 1);
    QCOMPARE(q.store->outbox().size(), 0);
  }

  void aRefusedSaleOnlyGoesBack() {
    server_.on(
        "POST", "/api/v1/pos/sync",
        Response::json(200, results({{"status", "rejected"}, {"error", "Serum is out of stock"}})));
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    p.key(Qt::Key_Return);
    QTRY_VERIFY(p.state().rejected());
    QCOMPARE(p.error(), QStringLiteral("The server did not accept this sale: Serum is out of "
                                       "stock. Go back to the order to fix it and try again."));
    QCOMPARE(p.complete()->text(), QStringLiteral("Back to order"));
    QVERIFY(p.complete()->isEnabled());
    QVERIFY(!p.complete()->showsKey());
    QVERIFY(!p.find<MethodButton>("method_bank")->isEnabled());
    QVERIFY(p.store->outbox().isEmpty());
    QCOMPARE(p.queued, (QList<bool>{true, false}));
    // After a refusal neither digits nor method keys change the payments any more; the line check
    // below covers both.
    p.type("5");
    p.key(Qt::Key_F3);
    QCOMPARE(p.lines(), QStringLiteral("cash:1000"));
    // Enter now does what the button says: it closes the page as rejected and does not send the
    // sale again.
    p.key(Qt::Key_Return);
    QVERIFY(p.outcome);
    QVERIFY(p.outcome->rejected);
    QVERIFY(!p.outcome->completed);
    QVERIFY(!p.outcome->receipt);
  }

  void thePendingPaymentDialog() {
    server_.on("POST", "/api/v1/pos/sync",
               Response::json(200, results({{"status", "applied"},
                                            {"result", {{"sale_no", "WL-10"}, {"change", 200}}}})));
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    p.type("5");
    p.type("00");  // cash 500
    p.key(Qt::Key_F2);
    QTRY_VERIFY(p.reference()->hasFocus());
    QTest::keyClicks(p.reference(), "SKL4ABC123");
    p.screen->setFocus();
    p.key(Qt::Key_F1);
    // Going back to the cash line makes its amount fresh, so 700 replaces the 500. With the 500
    // that M-Pesa took over, 1,200 is paid for 1,000, leaving 200 change.
    p.type("700");
    QCOMPARE(p.complete()->text(), "Complete sale  ·  Give change " + money(200));
    p.key(Qt::Key_Return);
    QTRY_VERIFY(p.dialog());
    DoneDialog* d = p.dialog();
    QCOMPARE(label(d->findChild<QLabel*>("doneTitle")), QStringLiteral("Sale recorded"));
    QCOMPARE(label(d->findChild<QLabel*>("doneSaleNo")), QStringLiteral("WL-10"));
    QCOMPARE(label(d->findChild<QLabel*>("doneChangeAmount")), money(200));
    QCOMPARE(d->findChild<InlineAlert*>("donePending")->message(),
             QStringLiteral("M-Pesa / bank payment is PENDING CONFIRMATION. Do not hand over "
                            "goods until it is verified."));
    // No print was tried, so there is nothing to repeat and the button stays hidden.
    QVERIFY(!d->retryButton()->isVisibleTo(d));
    QVERIFY(!d->findChild<QLabel*>("doneOffline"));
    QVERIFY(!d->dismissible());
    // The sale is on record, but the page reports nothing until the cashier has dealt with the
    // dialog.
    QVERIFY(!p.outcome);
    // The button has the keyboard, so a plain Enter goes on to the next sale.
    QTRY_VERIFY(d->newSaleButton()->hasFocus());
    QTest::keyClick(d->newSaleButton(), Qt::Key_Return);
    QTRY_VERIFY(p.outcome);
    QVERIFY(p.outcome->completed);
    QCOMPARE(p.outcome->message,
             "Sale WL-10 recorded · give change " + money(200) + " · no printer set up (Ctrl+P)");
  }

  void aFailedPrintIsRetried() {
    Page p(server_.origin(), {.offline = true, .printer = true});
    // Answers for the first print and for the first retry. The list is then empty, so the second
    // retry succeeds.
    p.printAnswers = {QStringLiteral("Cannot reach the printer: Cannot connect to x:9100"),
                      QStringLiteral("Print failed: Failed to write bytes to printer")};
    QVERIFY(p.ready());
    QVERIFY(p.find<StatusPill>("offlinePill"));
    p.key(Qt::Key_Return);
    QTRY_VERIFY(p.dialog());
    DoneDialog* d = p.dialog();
    QCOMPARE(label(d->findChild<QLabel*>("doneTitle")), QStringLiteral("Sale saved on this till"));
    QCOMPARE(label(d->findChild<QLabel*>("doneSaleNo")), QStringLiteral("A1B2C3D4"));
    QCOMPARE(label(d->findChild<QLabel*>("doneOffline")),
             QStringLiteral("It will sync automatically when the till reconnects."));
    QCOMPARE(d->findChild<InlineAlert*>("donePrintError")->message(),
             QStringLiteral("The receipt did not print: Cannot reach the printer: Cannot connect "
                            "to x:9100"));
    QVERIFY(!d->findChild<InlineAlert*>("donePending"));
    QVERIFY(d->retryButton()->isVisibleTo(d));
    QTest::mouseClick(d->retryButton(), Qt::LeftButton);
    // Checked before the event loop runs again, while the fake print has not answered yet.
    QCOMPARE(d->retryButton()->text(), QStringLiteral("Printing…"));
    QVERIFY(!d->retryButton()->isEnabled());
    QTRY_VERIFY(!d->printing());
    QCOMPARE(d->findChild<InlineAlert*>("donePrintError")->message(),
             QStringLiteral("The receipt did not print: Print failed: Failed to write bytes to "
                            "printer"));
    // A retry that works closes the dialog by itself: the outcome arrives although the new sale
    // button was never pressed.
    QTest::mouseClick(d->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(p.outcome);
    // The print made on completing and two retries.
    QCOMPARE(p.prints, 3);
    QVERIFY(p.outcome->completed);
    QCOMPARE(p.outcome->message,
             QStringLiteral("Sale A1B2C3D4 recorded · receipt printed · saved on this till, will "
                            "sync automatically"));
    QCOMPARE(server_.requests().size(), 0);
    // Retrying repeats the print only; the sale itself is not queued a second time.
    QCOMPARE(p.store->outbox().size(), 1);
  }

  // A sale that cannot be saved stays on the page, and says why when the
  // disk is full.
  void aSaleThatCannotBeSavedStaysOnThePage_data() {
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("the store refuses writes") << false;
    QTest::newRow("the disk is full") << true;
  }
  void aSaleThatCannotBeSavedStaysOnThePage() {
    QFETCH(bool, diskFull);
    // The store hears a full disk as such.
    std::optional<FullDisk> room;
    // Set up before the page, and so before its store opens, and kept to the end of the test.
    if (diskFull) room.emplace(FullDisk::kRoom);
    Page p(server_.origin(), {});
    QVERIFY(p.ready());
    {
      // Lives only as long as this block, so the second try below has room to write again.
      std::optional<FullDisk> full;
      if (diskFull)
        full.emplace(0);
      else
        p.store.failWritesAfter(0);
      p.key(Qt::Key_Return);
      // Waited for inside the block, so the save is sure to have failed before writing is possible
      // again.
      QTRY_VERIFY(!p.error().isEmpty());
    }
    QCOMPARE(p.error(), QString::fromLatin1(diskFull ? CheckoutRun::kDiskFullText
                                                     : CheckoutRun::kNotSavedText));
    QVERIFY(!p.state().busy());
    QVERIFY(!p.outcome);
    QVERIFY(!p.dialog());
    // The page never said that a sale was queued, so nothing has to be taken back.
    QVERIFY(p.queued.isEmpty());
    QCOMPARE(server_.requests().size(), 0);
    // Once the till can write again, the same sale completes.
    p.store.failWritesAfter(-1);
    // Unlike a refused sale, one that was not saved leaves the page usable, and the same Enter
    // tries again.
    p.key(Qt::Key_Return);
    QTRY_VERIFY(p.outcome);
    QVERIFY(p.outcome->completed);
  }

  // The cards' hints show whole on the screens a till has, whatever line is
  // selected: on one line from 1366 wide, going on to a second line where
  // the card is narrower.
  void headingHintsShowWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("key");  // 0: the only line removed
    QTest::addColumn<QString>("hint");
    const QString type = QStringLiteral("Type it, use the keypad or tap a quick amount");
    // Four states of the amount card on each size, sixteen rows in all.
    for (const QSize& size : kTillSizes) {
      const QByteArray at =
          QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
      QTest::newRow(at + ", cash") << size << int(Qt::Key_F1) << type;
      QTest::newRow(at + ", M-Pesa") << size << int(Qt::Key_F2) << type;
      QTest::newRow(at + ", bank") << size << int(Qt::Key_F3) << type;
      QTest::newRow(at + ", nothing selected")
          << size << 0 << QStringLiteral("Pick a payment method first");
    }
  }
  void headingHintsShowWhole() {
    QFETCH(QSize, size);
    QFETCH(int, key);
    QFETCH(QString, hint);
    Page p(server_.origin(), {.size = size});
    QVERIFY(p.ready());
    if (key) {
      p.key(Qt::Key(key));
    } else {
      // Removes the opening cash line, which leaves no payment for the amount card to edit.
      p.key(Qt::Key_Delete);
      QVERIFY(p.state().tenders().isEmpty());
    }
    // The focus moves a frame after the key, so waiting for it also makes sure that the reference
    // field is on the page before anything is measured.
    if (key == Qt::Key_F2 || key == Qt::Key_F3) QTRY_VERIFY(p.reference()->hasFocus());
    QCOMPARE(p.find<StepHeading>("amountHeading")->hintLabel()->text(), hint);
    const QList<QLabel*> hints = {p.find<StepHeading>("amountHeading")->hintLabel(),
                                  p.find<StepHeading>("methodHeading")->hintLabel(),
                                  p.find<QLabel>("paymentsHint")};
    for (QLabel* shown : hints) {
      QVERIFY2(shown->isVisible(), qPrintable(shown->text()));
      // Every line of it inside the label, and the label inside its card.
      QTRY_VERIFY2(shown->height() >= shown->heightForWidth(shown->width()),
                   qPrintable(shown->text()));
      // Climbs from the label to the nearest parent named as a card, or to the payments panel,
      // since the label may sit in a row or heading inside it.
      QWidget* card = shown->parentWidget();
      while (card && !card->objectName().endsWith(QLatin1String("Card")) &&
             card->objectName() != QLatin1String("paymentsPanel"))
        card = card->parentWidget();
      QVERIFY(card);
      // Label and card are compared in the card's own coordinates, so a hint cut off at any edge
      // fails.
      QVERIFY2(QRect(QPoint(), card->size())
                   .contains(QRect(shown->mapTo(card, QPoint()), shown->size())),
               qPrintable(shown->text()));
      // A height below two line spacings can only be a single line of text.
      if (size.width() >= 1366)
        QVERIFY2(shown->heightForWidth(shown->width()) < 2 * shown->fontMetrics().lineSpacing(),
                 qPrintable(shown->text()));
    }
  }

  // The payments on the sale show whole, without a scroll bar, while they
  // fit: two lines (the usual split) on every till's screen, three on a
  // full-HD one, whichever method the amount card shows. Lines that do not
  // fit scroll.
  void paymentLinesShowWithoutAScrollBarWhileTheyFit_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("keys");  // method keys after a first cash amount
    QTest::addColumn<bool>("fit");
    const QList<int> split{Qt::Key_F2};
    const QList<int> three{Qt::Key_F2, Qt::Key_F3};
    // F1 selects the cash line that is already there, so this case ends with two payments, not
    // three.
    const QList<int> backToCash{Qt::Key_F2, Qt::Key_F1};
    for (const QSize& size : {QSize(1280, 800), QSize(1366, 768), QSize(1920, 1080)}) {
      const QByteArray at =
          QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
      QTest::newRow(at + ", cash and M-Pesa") << size << split << true;
      QTest::newRow(at + ", cash and M-Pesa, cash selected") << size << backToCash << true;
    }
    // Maximised under a title bar.
    QTest::newRow("1366x749, cash and M-Pesa") << QSize(1366, 749) << split << true;
    QTest::newRow("1920x1080, three methods") << QSize(1920, 1080) << three << true;
    // The one case that must scroll; it shows that the check below can tell the difference.
    QTest::newRow("1366x749, three methods") << QSize(1366, 749) << three << false;
  }
  void paymentLinesShowWithoutAScrollBarWhileTheyFit() {
    QFETCH(QSize, size);
    QFETCH(QList<int>, keys);
    QFETCH(bool, fit);
    Page p(server_.origin(), {.size = size});
    QVERIFY(p.ready());
    QVERIFY(p.screen->wideLayout());
    // An amount below the total turns the opening line into a real cash payment. Without it F2
    // would take that line over, and there would be one payment fewer.
    p.type("200");
    for (int key : keys) {
      // The reference field keeps the F-keys to itself while it has the focus, so the page must
      // get the keyboard back before the next method key.
      if (p.reference()->hasFocus())  // a tap on the cash line gives the keys back
        QTest::mouseClick(p.find<QWidget>("paymentRow0"), Qt::LeftButton);
      p.key(Qt::Key(key));
      if (key != Qt::Key_F1) QTRY_VERIFY(p.reference()->hasFocus());
    }
    // One turn of the event loop, so that pending layout work is done before the rows are
    // measured.
    QTest::qWait(0);
    auto* scroll = p.find<QScrollArea>("paymentsScroll");
    QList<QWidget*> rows;
    // Rows are numbered from 0 without gaps, so the first name that is missing ends the list.
    for (int i = 0;; ++i) {
      auto* row = p.find<QWidget>(qPrintable(QStringLiteral("paymentRow%1").arg(i)));
      if (!row) break;
      rows << row;
    }
    QCOMPARE(rows.size(), int(p.state().tenders().size()));
    // The cash line and one more for each key, less the F1 that only selects: F2 and F3 give three
    // rows, F2 and F1 give two.
    QCOMPARE(rows.size(), int(keys.size()) + 1 - (keys.contains(Qt::Key_F1) ? 1 : 0));
    QCOMPARE(scroll->verticalScrollBar()->isVisible(), !fit);
    if (!fit) return;
    for (QWidget* row : rows) {
      // Placed relative to the viewport, the part of the list that can be seen, so a row that is
      // half scrolled out fails.
      const QRect r(row->mapTo(scroll->viewport(), QPoint()), row->size());
      QVERIFY2(scroll->viewport()->rect().contains(r), qPrintable(row->objectName()));
    }
  }

  // The summary's line names: two lines at most; a long product name gives
  // way before the shade.
  void summaryLineNamesKeepTheShade_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("shade");
    for (const QSize& size : kTillSizes) {
      const QByteArray at =
          QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
      QTest::newRow(at + ", long name and shade")
          << size << QStringLiteral("Velvet Matte Long-Wear Lipstick Limited Edition")
          << QStringLiteral("Mahogany");
      QTest::newRow(at + ", short name and shade")
          << size << QStringLiteral("Lip Gloss") << QStringLiteral("Mahogany");
      QTest::newRow(at + ", long name, no shade")
          << size << QStringLiteral("Velvet Matte Long-Wear Lipstick Limited Edition Gift Box")
          << QString();
    }
  }
  void summaryLineNamesKeepTheShade() {
    QFETCH(QSize, size);
    QFETCH(QString, product);
    QFETCH(QString, shade);
    const CartLine l = shaded(product, shade);
    Page p(server_.origin(), {.size = size, .items = {l}});
    // Nothing is typed here, so it is enough that the window is drawn; it need not be the active
    // one.
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    auto* name = p.find<ClampedText>("summaryLineName");
    QTRY_VERIFY(name->isVisible() && name->width() > 0);
    // The tooltip carries the full name whether or not the line had to be shortened.
    QCOMPARE(toolTipAsShown(name->toolTip()), l.label());
    const QStringList lines = name->lines();
    QVERIFY2(lines.size() <= 2, qPrintable(lines.join('|')));
    // Each line must fit the width it was broken for. The extra pixel allows for rounding in the
    // font's measurements.
    for (const QString& shown : lines)
      QVERIFY2(QFontMetrics(name->font()).horizontalAdvance(shown) <= name->width() + 1,
               qPrintable(shown));
    QVERIFY(name->height() >= name->heightForWidth(name->width()));
    const QString joined = lines.join(' ');
    // Without an ellipsis nothing was left out, and the lines joined by a blank must give the name
    // back exactly.
    if (!joined.contains(QChar(0x2026))) {
      QCOMPARE(joined, l.label());  // the whole name where it fits
    } else if (!shade.isEmpty()) {
      // A shortened name loses the end of the product and keeps the shade whole, ending in "… —
      // Mahogany", while at least the product's first four letters remain.
      QVERIFY2(joined.endsWith(QChar(0x2026) + QStringLiteral(" — ") + shade), qPrintable(joined));
      QVERIFY2(joined.startsWith(product.left(4)), qPrintable(joined));
    }
  }

  void layoutFollowsThePageBody_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("summary");
    QTest::addColumn<int>("keypad");
    QTest::newRow("1280 x 800") << QSize(1280, 800) << true << 340 << 300;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << true << 340 << 300;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << true << 400 << 340;
    // The width decides here, at the same height as the first row.
    QTest::newRow("1099 wide") << QSize(1099, 800) << false << 0 << 0;
    // As wide as the first row but 100 lower: the height alone is enough to choose the narrow
    // layout. The zeros are never read, as the widths are checked for the wide layout only.
    QTest::newRow("too low") << QSize(1280, 700) << false << 0 << 0;
  }
  void layoutFollowsThePageBody() {
    QFETCH(QSize, size);
    QFETCH(bool, wide);
    QFETCH(int, summary);
    QFETCH(int, keypad);
    Page p(server_.origin(), {.size = size});
    QVERIFY(QTest::qWaitForWindowExposed(&p.window));
    // Waited for, because the layout is chosen from the size the page gets after the window has
    // been shown.
    QTRY_COMPARE(p.screen->wideLayout(), wide);
    // The two containers take turns: exactly one of them is on screen for any size.
    QCOMPARE(p.find<QWidget>("tenderWide")->isVisible(), wide);
    QCOMPARE(p.find<QWidget>("tenderNarrow")->isVisible(), !wide);
    if (wide) {
      QCOMPARE(p.find<QWidget>("saleSummary")->width(), summary);
      QCOMPARE(p.find<QWidget>("keypadPanel")->width(), keypad);
    }
    // Everything the cashier needs is on the page.
    for (const char* name : {"totalsBar", "methodCard", "amountCard", "keypadPanel",
                             "paymentsPanel", "completeButton", "saleSummary"})
      QVERIFY2(p.find<QWidget>(name)->isVisible(), name);
  }
};

QTEST_MAIN(TestTenderScreen)
#include "tst_tender_screen.moc"
