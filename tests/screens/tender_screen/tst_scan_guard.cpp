// Telling a scanner from a person by the keys' timing alone: what counts as
// a scanner's key, how many, how far apart, what ends a run and what Enter
// says.
#include <QtTest>

#include "screens/tender_screen/scan_guard.h"

Q_DECLARE_METATYPE(ScanGuard::Key)

class TestScanGuard : public QObject {
  Q_OBJECT
  qint64 now_ = 5000;

 private Q_SLOTS:
  void init() {
    ScanGuard::setClockForTests([this] { return now_; });
  }
  void cleanup() { ScanGuard::setClockForTests({}); }

  // What each key press is to the guard.
  void kinds_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<ScanGuard::Key>("kind");
    using K = ScanGuard::Key;
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    QTest::newRow("digit") << int(Qt::Key_5) << none << "5" << false << K::Printable;
    QTest::newRow("number pad digit")
        << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << false << K::Printable;
    QTest::newRow("small letter") << int(Qt::Key_Z) << none << "z" << false << K::Printable;
    QTest::newRow("Shift and a letter") << int(Qt::Key_Z) << shift << "Z" << false << K::Printable;
    QTest::newRow("hyphen") << int(Qt::Key_Minus) << none << "-" << false << K::Printable;
    QTest::newRow("Shift and a symbol")
        << int(Qt::Key_Dollar) << shift << "$" << false << K::Printable;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << "" << false << K::Ignored;
    QTest::newRow("Shift alone, no modifier yet")
        << int(Qt::Key_Shift) << none << "" << false << K::Ignored;
    QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << none << "" << false << K::Ignored;
    QTest::newRow("a held digit's repeat") << int(Qt::Key_0) << none << "0" << true << K::Ignored;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << false << K::Enter;
    QTest::newRow("number pad Enter")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << false << K::Enter;
    QTest::newRow("held Enter") << int(Qt::Key_Return) << none << "\r" << true << K::Ignored;
    QTest::newRow("Shift and Enter") << int(Qt::Key_Return) << shift << "\r" << false << K::Other;
    QTest::newRow("Ctrl and a letter")
        << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03" << false << K::Other;
    QTest::newRow("Alt and a digit")
        << int(Qt::Key_1) << int(Qt::AltModifier) << "1" << false << K::Other;
    QTest::newRow("blank") << int(Qt::Key_Space) << none << " " << false << K::Other;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << false << K::Other;
    QTest::newRow("F2") << int(Qt::Key_F2) << none << "" << false << K::Other;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << false << K::Other;
  }
  void kinds() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, repeat);
    QFETCH(ScanGuard::Key, kind);
    QCOMPARE(ScanGuard::kind(key, Qt::KeyboardModifiers(modifiers), text, repeat), kind);
  }

  // `keys`: one word per key press, its kind ("p" printable, "i" ignored: a
  // modifier alone or a repeat, "o" any other key, "e" Enter) followed by
  // the milliseconds since the press before.
  void timing_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<bool>>("enters");  // what each Enter said
    QTest::addColumn<int>("runs");            // presses that started a run
    QTest::newRow("six keys 8 ms apart, Enter 8 ms later")
        << "p0 p8 p8 p8 p8 p8 e8" << QList<bool>{true} << 1;
    QTest::newRow("five keys are too few") << "p0 p8 p8 p8 p8 e8" << QList<bool>{false} << 1;
    QTest::newRow("thirteen keys")
        << "p0 p8 p8 p8 p8 p8 p8 p8 p8 p8 p8 p8 p8 e8" << QList<bool>{true} << 1;
    QTest::newRow("30 ms apart still counts")
        << "p0 p30 p30 p30 p30 p30 e30" << QList<bool>{true} << 1;
    QTest::newRow("31 ms starts a new run")
        << "p0 p8 p31 p8 p8 p8 p8 e8" << QList<bool>{false} << 2;
    QTest::newRow("a new run can be a scan itself")
        << "p0 p200 p8 p8 p8 p8 p8 e8" << QList<bool>{true} << 2;
    QTest::newRow("Enter 31 ms after the last key")
        << "p0 p8 p8 p8 p8 p8 e31" << QList<bool>{false} << 1;
    QTest::newRow("another key breaks the run")
        << "p0 p8 p8 o8 p8 p8 p8 e8" << QList<bool>{false} << 2;
    QTest::newRow("a person's pace")
        << "p0 p120 p120 p120 p120 p120 e120" << QList<bool>{false} << 6;
    QTest::newRow("Enter ends the run")
        << "p0 p8 p8 p8 p8 p8 e8 e8" << QList<bool>{true, false} << 1;
    QTest::newRow("Enter alone") << "e0" << QList<bool>{false} << 0;
    // ZTK-05000 with Shift pressed before each capital: the gaps are those
    // between the characters; Shift, which the screen does not pass on,
    // takes none of them.
    QTest::newRow("Shift before the capitals")
        << "i0 p2 i6 p2 i6 p2 p8 p8 p8 p8 p8 p8 e8" << QList<bool>{true} << 1;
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
      if (key[0] == 'p')
        started += guard.printable();
      else if (key[0] == 'e')
        said << guard.enter();
      else if (key[0] == 'o')
        guard.other();
      // "i": the guard is not told.
    }
    QCOMPARE(said, enters);
    QCOMPARE(started, runs);
  }
};

QTEST_MAIN(TestScanGuard)
#include "tst_scan_guard.moc"
