// What the till says while stored queued or held sales could not be read.
#include <QtTest>

#include "support/temp_store.h"
#include "sync_service/unreadable_data.h"
#include "util/clock.h"
#include "util/format.h"
#include "util/iso_time.h"

namespace {
const QDateTime kFound(QDate(2026, 3, 5), QTime(11, 7), Qt::UTC);
}

class TestUnreadableData : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void cleanup() { Clock::setSourceForTests({}); }

  void sayWhichListsAndSinceWhen_data() {
    QTest::addColumn<QStringList>("damaged");
    QTest::addColumn<QString>("what");
    const QString since = QStringLiteral(" (since ") + formatStamp(isoUtc(kFound)) + ")";
    QTest::newRow("queued sales") << QStringList{"outbox"} << "queued sales" + since;
    QTest::newRow("held sales") << QStringList{"parked_sales"} << "held sales" + since;
    QTest::newRow("both") << QStringList{"outbox", "parked_sales"}
                          << "queued sales" + since + " and held sales" + since;
  }
  void sayWhichListsAndSinceWhen() {
    QFETCH(QStringList, damaged);
    QFETCH(QString, what);
    Clock::setSourceForTests([] { return kFound; });
    TempStore t;
    QVERIFY(!unreadableDataWarning(t.store()));
    QVERIFY(!unreadableDataNotice(t.store()));
    for (const QString& key : damaged) t.putBehindTheStore(key, "not a list");

    const auto notice = unreadableDataNotice(t.store());
    QVERIFY(notice);
    QCOMPARE(*notice, "Unreadable " + what +
                          " kept on this till — don’t clear or reinstall it before the back "
                          "office has checked them.");
    const auto warning = unreadableDataWarning(t.store());
    QVERIFY(warning);
    QVERIFY(warning->startsWith("Some stored data could not be read: " + what +
                                ". It is kept on "
                                "this till"));
    QVERIFY(warning->endsWith(
        "Do not clear or reinstall this till before the back office has looked at it."));
    // Queued sales may be sales the server never had.
    QCOMPARE(warning->contains("may not have reached the server"), damaged.contains("outbox"));
  }
};

QTEST_MAIN(TestUnreadableData)
#include "tst_unreadable_data.moc"
