// The register's bars: the wide layout's top bar at the widths a till meets,
// the status bar's till name, and the narrow layout's app bar and bottom
// navigation.
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "api/api_client.h"
#include "screens/pos_screen/connection_pill.h"
#include "screens/pos_screen/nav_destination.h"
#include "screens/pos_screen/pos_screen.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "support/temp_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/text_field.h"

namespace {
using Response = FakeBackOffice::Response;
const QString kHint = QStringLiteral("Scan a barcode or search products");
// The connection states of the top bar's table.
enum State { Online, NoConnection, Offline };

// The register as the root shows it, on a store with `queued` queued and
// `held` held sales.
struct Till {
  TempStore store;
  QWidget window;
  QPointer<PosScreen> pos;

  Till(int width, bool railExpanded, int queued, int held, bool offline,
       const QString& tillName = QStringLiteral("Front counter")) {
    BootData b;
    b.staff.name = QStringLiteral("Amina Wanjiru");
    b.staff.roleLabel = QStringLiteral("Supervisor");
    b.permissions = {"*"};
    b.location = Json{{"name", "Westlands"}};
    store->setToken(QStringLiteral("tok"));
    store->setBoot(b);
    store->setRailExpanded(railExpanded);
    store->setOffline(offline);
    store->setDeviceName(tillName);
    for (int i = 0; i < queued; ++i)
      (void)store->addOperation(Json{{"total", 100}}, QStringLiteral("op-%1").arg(i));
    for (int i = 0; i < held; ++i) {
      ParkedSale s;
      s.id = QStringLiteral("held-%1").arg(i);
      (void)store->parkSale(s);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    layout->addWidget(nav);
    pos = new PosScreen(store.store(), [] {});
    nav->setHome(pos);
    window.resize(width, 800);
    window.show();
  }
  template <typename T = QWidget>
  T* find(const char* name) const {
    return pos->findChild<T*>(QString::fromLatin1(name));
  }
  // The widget's rectangle in the window.
  QRect rectOf(const QWidget* w) const { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }
};
}  // namespace

class TestRegisterBars : public QObject {
  Q_OBJECT
  FakeBackOffice server_;

 private Q_SLOTS:
  void initTestCase() {
    installZtkTheme();
    ApiClient::setOriginForTests(server_.origin());
  }
  void init() { server_.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}})); }

  // The top bar's controls never overlap, stay inside the bar and keep out
  // of the order panel; Held and the pill are whole or in their short form.
  // From 1280 the bar is one row in every connection state, however many
  // sales are queued or held (at 1280 the search box's hint may be cut
  // short, so the catalogue never moves down when the state changes; from
  // 1366 the buttons' short forms leave room for the whole hint); the search
  // box takes the rest of the row. Narrower, the bar may take a second row,
  // but a one-row bar still shows the whole hint.
  void topBarKeepsItsControlsApart_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("held");
    const char* states[] = {"online", "no connection", "offline"};
    // Nothing waiting; the one queued sale of a short outage; days offline.
    const QList<std::pair<int, int>> counts = {{0, 0}, {1, 1}, {250, 12}};
    for (int width : {1000, 1100, 1280, 1366, 1400, 1920})
      for (bool expanded : {true, false})
        for (int state : {Online, NoConnection, Offline})
          for (const auto& [queued, held] : counts)
            QTest::addRow("%d, rail %s, %s, %d queued, %d held", width,
                          expanded ? "expanded" : "collapsed", states[state], queued, held)
                << width << expanded << state << queued << held;
  }
  void topBarKeepsItsControlsApart() {
    QFETCH(int, width);
    QFETCH(bool, expanded);
    QFETCH(int, state);
    QFETCH(int, queued);
    QFETCH(int, held);
    server_.on("GET", "/api/v1/health",
               state == NoConnection ? Response::lost() : Response::json(200, {{"ok", true}}));
    Till till(width, expanded, queued, held, state == Offline);
    QVERIFY(QTest::qWaitForWindowExposed(&till.window));
    QVERIFY(till.pos->wideLayout());
    auto* search = till.find<ZtkTextField>("searchField");
    auto* heldButton = till.find<ZtkButton>("heldButton");
    auto* pill = till.find<ConnectionPill>("connectionPill");
    auto* sync = till.find<ZtkButton>("syncButton");
    // The first refresh has ended and the bar shows the state asked for.
    const QString label[] = {QStringLiteral("Online"), QStringLiteral("No connection"),
                             QStringLiteral("Offline mode")};
    QTRY_VERIFY_WITH_TIMEOUT(sync->isEnabled() && pill->label() == label[state], 15000);
    QCOMPARE(heldButton->text(),
             held ? QStringLiteral("Held · %1").arg(held) : QStringLiteral("Held"));
    QCOMPARE(pill->queuedText(), queued ? QStringLiteral("· %1 queued").arg(queued) : QString());

    const QRect bar = till.rectOf(till.find("topBar"));
    const QRect order = till.rectOf(till.find("orderSlot"));
    QVERIFY2(bar.left() > order.right(), "the top bar reaches into the order panel");
    QVERIFY(bar.right() < width);
    const QRect searchRect = till.rectOf(search);
    const QList<QRect> controls = {searchRect, till.rectOf(heldButton), till.rectOf(pill),
                                   till.rectOf(sync->parentWidget())};
    for (int i = 0; i < controls.size(); ++i) {
      QVERIFY2(bar.contains(controls[i]), qPrintable(QString::number(i)));
      for (int j = i + 1; j < controls.size(); ++j)
        QVERIFY2(!controls[i].intersects(controls[j]),
                 qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
    }
    // Each button whole, or in its short form (never narrower), still
    // labelled: Held keeps its icon, its count and its tooltip, the pill its
    // state, with a queued count it has no room for in its tooltip.
    QVERIFY(heldButton->width() >= heldButton->minimumSizeHint().width());
    QVERIFY(pill->width() >= pill->minimumSizeHint().width());
    QCOMPARE(heldButton->toolTip(), QStringLiteral("Held sales (F9)"));
    if (heldButton->width() >= heldButton->sizeHint().width())
      QCOMPARE(heldButton->shownLabel(), heldButton->text());
    else
      QCOMPARE(heldButton->shownLabel(), held ? QString::number(held) : QString());
    QCOMPARE(pill->showsQueued(), queued > 0 && pill->width() >= pill->sizeHint().width());
    QCOMPARE(pill->toolTip(), queued && !pill->showsQueued()
                                  ? QStringLiteral("Connection · %1 queued").arg(queued)
                                  : QStringLiteral("Connection"));
    // Text goes only where the search box needs the room: a button in its
    // short form means the whole hint would not fit beside whole buttons.
    const bool shortened = heldButton->width() < heldButton->sizeHint().width() ||
                           pill->width() < pill->sizeHint().width();
    QCOMPARE(sync->size(), QSize(50, 50));
    // What lies under the top bar starts below it: the banner in the states
    // that show one; otherwise its slot takes no room and the catalogue
    // comes next.
    QWidget* bannerSlot = till.find("wideBannerSlot");
    QCOMPARE(bannerSlot->isVisible(), state != Online);
    const QRect catalogue = till.rectOf(till.find("catalogPanel"));
    if (state == Online) {
      QCOMPARE(catalogue.top(), bar.bottom() + 1);
    } else {
      const QRect banner = till.rectOf(bannerSlot);
      QVERIFY(banner.top() > bar.bottom());
      QVERIFY(catalogue.top() > banner.bottom());
    }

    // One row: every button beside the search box, none under it, and the
    // search box up to Held.
    bool oneRow = true;
    for (int i = 1; i < controls.size(); ++i)
      oneRow = oneRow && controls[i].top() >= searchRect.top() &&
               controls[i].bottom() <= searchRect.bottom();
    if (width >= PosScreen::kTopBarOneRowFrom) {
      QVERIFY2(oneRow, "the top bar took a second row");
      QVERIFY(bar.height() < searchRect.height() + heldButton->height());
    }
    if (oneRow) {
      const int gap = controls[1].left() - searchRect.right() - 1;
      QVERIFY2(gap >= 6 && gap <= 10, qPrintable(QString::number(gap)));
    }

    QLineEdit* edit = search->lineEdit();
    QCOMPARE(edit->placeholderText(), kHint);
    QVERIFY(edit->width() >= 100);  // still a box to type in
    const bool whole = edit->width() - 4 >= edit->fontMetrics().horizontalAdvance(kHint);
    // Below the one-row width a bar of one row means the whole hint fits.
    if (width < PosScreen::kTopBarOneRowFrom && oneRow)
      QVERIFY2(whole, qPrintable(QString::number(edit->width())));
    // From 1366 (the rail expanded or not) the whole hint shows in every
    // state, however many sales are queued or held.
    if (width >= 1366) QVERIFY2(whole, qPrintable(QString::number(edit->width())));
    if (shortened) QVERIFY(whole);
    // With nothing queued or held, every button is whole.
    if (width >= 1366 && !queued && !held) QVERIFY(!shortened);
  }

  void longTillNameEndsWithAnEllipsis() {
    const QString name =
        QStringLiteral("Front counter by the main entrance, ground floor ").repeated(3);
    Till till(1000, true, 0, 0, false, name);
    QVERIFY(QTest::qWaitForWindowExposed(&till.window));
    auto* label = till.find<ElidedLabel>("statusTill");
    QCOMPARE(label->fullText(), name.trimmed());
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    // The clock beside it keeps its place in the window.
    const QRect clock = till.rectOf(till.find("statusClock"));
    QVERIFY(clock.right() < 1000);
    QVERIFY(!clock.intersects(till.rectOf(label)));
  }

  // App bar 60 high with its title at 18; bottom navigation labels 12, the
  // selected one in the brand colour at 700, the other muted at 500.
  void narrowBarsAsDrawn() {
    Till till(800, true, 0, 0, false);
    QVERIFY(QTest::qWaitForWindowExposed(&till.window));
    QVERIFY(!till.pos->wideLayout());
    QCOMPARE(till.find("appBar")->height(), 60);
    const QFont title = till.find("appBarTitle")->font();
    QCOMPARE(title.pointSizeF(), ZtkText::font(18).pointSizeF());
    QCOMPARE(title.weight(), QFont::Bold);
    QVERIFY(till.find("narrowConnectionPill")->geometry().bottom() < 60);

    auto* products = till.find<NavDestination>("navProducts");
    auto* order = till.find<NavDestination>("navOrder");
    const auto check = [](NavDestination* selected, NavDestination* other) {
      QCOMPARE(selected->labelFont().pointSizeF(), ZtkText::font(12).pointSizeF());
      QCOMPARE(selected->labelFont().weight(), QFont::Bold);
      QCOMPARE(selected->labelColor(), ZtkColors::brand);
      QCOMPARE(other->labelFont().pointSizeF(), ZtkText::font(12).pointSizeF());
      QCOMPARE(other->labelFont().weight(), QFont::Medium);
      QCOMPARE(other->labelColor(), ZtkColors::muted);
    };
    check(products, order);
    QTest::mouseClick(order, Qt::LeftButton);
    QVERIFY(order->isChecked());
    check(order, products);
  }
};

QTEST_MAIN(TestRegisterBars)
#include "tst_register_bars.moc"
