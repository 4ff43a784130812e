// Telling a scanner from a person by the keys' timing alone: how many
// digits, how far apart, what ends a run and what Enter says.
#include <QtTest>

#include "screens/tender_screen/scan_guard.h"

class TestScanGuard : public QObject {
  Q_OBJECT
  qint64 now_ = 5000;

 private Q_SLOTS:
  void init() {
    ScanGuard::setClockForTests([this] { return now_; });
  }
  void cleanup() { ScanGuard::setClockForTests({}); }

  // `keys`: one word per key press, its kind ("d" a digit, "o" any other
  // key, "e" Enter) followed by the milliseconds since the press before.
  void timing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<bool>>("enters");  // what each Enter said
    QTest::addColumn<int>("runs");            // digits that started a run
    QTest::newRow("six digits 8 ms apart, Enter 8 ms later")
        << "d0 d8 d8 d8 d8 d8 e8" << QList<bool>{true} << 1;
    QTest::newRow("five digits are too few") << "d0 d8 d8 d8 d8 e8" << QList<bool>{false} << 1;
    QTest::newRow("thirteen digits")
        << "d0 d8 d8 d8 d8 d8 d8 d8 d8 d8 d8 d8 d8 e8" << QList<bool>{true} << 1;
    QTest::newRow("30 ms apart still counts")
        << "d0 d30 d30 d30 d30 d30 e30" << QList<bool>{true} << 1;
    QTest::newRow("31 ms starts a new run")
        << "d0 d8 d31 d8 d8 d8 d8 e8" << QList<bool>{false} << 2;
    QTest::newRow("a new run can be a scan itself")
        << "d0 d200 d8 d8 d8 d8 d8 e8" << QList<bool>{true} << 2;
    QTest::newRow("Enter 31 ms after the last digit")
        << "d0 d8 d8 d8 d8 d8 e31" << QList<bool>{false} << 1;
    QTest::newRow("another key breaks the run")
        << "d0 d8 d8 o8 d8 d8 d8 e8" << QList<bool>{false} << 2;
    QTest::newRow("a person's pace")
        << "d0 d120 d120 d120 d120 d120 e120" << QList<bool>{false} << 6;
    QTest::newRow("Enter ends the run")
        << "d0 d8 d8 d8 d8 d8 e8 e8" << QList<bool>{true, false} << 1;
    QTest::newRow("Enter alone") << "e0" << QList<bool>{false} << 0;
  }
  void timing() {
    QFETCH(QString, keys);
    QFETCH(QList<bool>, enters);
    QFETCH(int, runs);
    ScanGuard guard;
    QList<bool> said;
    int started = 0;
    for (const QString& key : keys.split(' ')) {
      now_ += key.mid(1).toLongLong();
      if (key[0] == 'd')
        started += guard.digit();
      else if (key[0] == 'e')
        said << guard.enter();
      else
        guard.other();
    }
    QCOMPARE(said, enters);
    QCOMPARE(started, runs);
  }
};

QTEST_MAIN(TestScanGuard)
#include "tst_scan_guard.moc"
