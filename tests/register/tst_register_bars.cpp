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
const QString kHint = QStringLiteral("Scan a barcode or search products");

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

  // The search box never overlaps a neighbour and shows its whole hint from
  // 1280 up; Held and the pill keep their whole contents; nothing crosses
  // into the order panel.
  void topBarKeepsItsControlsApart_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("busy");  // long labels: offline, 12 queued, 12 held
    for (int width : {1000, 1100, 1280, 1400})
      for (bool expanded : {true, false})
        for (bool busy : {false, true})
          QTest::addRow("%d, rail %s, %s", width, expanded ? "expanded" : "collapsed",
                        busy ? "long labels" : "short labels")
              << width << expanded << busy;
  }
  void topBarKeepsItsControlsApart() {
    QFETCH(int, width);
    QFETCH(bool, expanded);
    QFETCH(bool, busy);
    Till till(width, expanded, busy ? 12 : 2, busy ? 12 : 0, busy);
    QVERIFY(QTest::qWaitForWindowExposed(&till.window));
    QVERIFY(till.pos->wideLayout());
    auto* search = till.find<ZtkTextField>("searchField");
    auto* held = till.find<ZtkButton>("heldButton");
    auto* pill = till.find<ConnectionPill>("connectionPill");
    auto* sync = till.find<ZtkButton>("syncButton");
    QCOMPARE(held->text(), busy ? QStringLiteral("Held · 12") : QStringLiteral("Held"));
    QCOMPARE(pill->queuedText(),
             busy ? QStringLiteral("· 12 queued") : QStringLiteral("· 2 queued"));

    const QRect bar = till.rectOf(till.find("topBar"));
    const QRect order = till.rectOf(till.find("orderSlot"));
    QVERIFY2(bar.left() > order.right(), "the top bar reaches into the order panel");
    QVERIFY(bar.right() < width);
    const QList<QRect> controls = {till.rectOf(search), till.rectOf(held), till.rectOf(pill),
                                   till.rectOf(sync->parentWidget())};
    for (int i = 0; i < controls.size(); ++i) {
      QVERIFY2(bar.contains(controls[i]), qPrintable(QString::number(i)));
      for (int j = i + 1; j < controls.size(); ++j)
        QVERIFY2(!controls[i].intersects(controls[j]),
                 qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
    }
    // Whole contents: each button at least as wide as it asks to be.
    QVERIFY(held->width() >= held->sizeHint().width());
    QVERIFY(pill->width() >= pill->sizeHint().width());
    QCOMPARE(sync->size(), QSize(50, 50));
    // What lies under the top bar starts below it.
    QVERIFY(till.rectOf(till.find("wideBannerSlot")).top() > bar.bottom());

    QLineEdit* edit = search->lineEdit();
    QCOMPARE(edit->placeholderText(), kHint);
    const bool whole = edit->width() - 4 >= edit->fontMetrics().horizontalAdvance(kHint);
    if (width >= 1280) QVERIFY2(whole, qPrintable(QString::number(edit->width())));
    QVERIFY(edit->width() >= 100);  // still a box to type in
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
