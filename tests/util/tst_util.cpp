#include <QtTest>

#include "util/clock.h"
#include "util/iso_time.h"
#include "util/money.h"
#include "util/uuid.h"

class TestUtil : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void amount_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("100000") << qint64(100000) << "100,000";
    QTest::newRow("seven digits") << qint64(1234567) << "1,234,567";
    QTest::newRow("-999") << qint64(-999) << "-999";
    QTest::newRow("-1500") << qint64(-1500) << "-1,500";
    QTest::newRow("-100000") << qint64(-100000) << "-100,000";
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min()
                               << "-9,223,372,036,854,775,808";
  }
  void amount() {
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(::amount(n), text);
  }

  void money() { QCOMPARE(::money(1250), QStringLiteral("KES 1,250")); }

  void isoStamps() {
    qputenv("TZ", "Africa/Nairobi");
    const QDateTime t = QDateTime(QDate(2026, 3, 5), QTime(7, 4, 0, 9), Qt::UTC);
    QCOMPARE(isoUtc(t), QStringLiteral("2026-03-05T07:04:00.009Z"));
    QCOMPARE(isoLocal(t), QStringLiteral("2026-03-05T10:04:00.009"));
  }

  void clockAndUuidSeams() {
    const QDateTime fixed(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    Clock::setSourceForTests([&] { return fixed; });
    QCOMPARE(Clock::nowUtc(), fixed);
    Clock::setSourceForTests({});
    QVERIFY(Clock::nowUtc() != fixed);

    const QString a = Uuid::v4();
    QCOMPARE(QUuid::fromString(a).version(), QUuid::Random);
    QCOMPARE(a.size(), 36);
    QVERIFY(a != Uuid::v4());
    Uuid::setSourceForTests([] { return QStringLiteral("fixed"); });
    QCOMPARE(Uuid::v4(), QStringLiteral("fixed"));
    Uuid::setSourceForTests({});
  }
};

QTEST_GUILESS_MAIN(TestUtil)
#include "tst_util.moc"
