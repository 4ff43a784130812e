/*
 * Checks the normal window rectangle by arithmetic over made-up screen areas, then shows a real
 * widget maximised and restored, against the available area of the screen it opened on.
 */
#include <QScreen>
#include <QtTest>

#include "main/window_placement.h"

class TestWindowPlacement : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // 1280 x 800 at 10,10, never beyond the available area.
  void normalPlacement_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << QRect(10, 10, 1280, 800);
    QTest::newRow("1366 x 768 with a task bar")
        << QRect(0, 0, 1366, 728) << QRect(10, 0, 1280, 728);
    QTest::newRow("small screen") << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600);
    QTest::newRow("second screen, bar at the top")
        << QRect(1920, 40, 1600, 860) << QRect(1930, 50, 1280, 800);
    // Only 5 pixels are spare each way (1285 - 1280, 805 - 800), so the offset shrinks from 10 to
    // 5 and the size stays whole.
    QTest::newRow("exactly the size") << QRect(0, 0, 1285, 805) << QRect(5, 5, 1280, 800);
  }
  void normalPlacement() {
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    const QRect got = ::normalPlacement(available);
    QCOMPARE(got, placed);
    QVERIFY(available.contains(got));
  }

  void opensMaximisedWithinTheScreen() {
    QWidget window;
    showMaximisedWithin(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.isMaximized());
    const QRect available = window.screen()->availableGeometry();
    // Polled, since a window system may apply the new geometry some time after the window is
    // exposed.
    QTRY_COMPARE(window.frameGeometry(), available);
    window.showNormal();
    QTRY_VERIFY(!window.isMaximized());
    QVERIFY(available.contains(window.frameGeometry()));
  }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
