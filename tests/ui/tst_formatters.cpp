#include <QtTest>
#include <ctime>
#include <optional>

#include "util/format.h"

using OptText = std::optional<QString>;
Q_DECLARE_METATYPE(OptText)

class TestFormatters : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    // A till three hours ahead of UTC, set before any time conversion.
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    QCOMPARE(QDateTime(QDate(2026, 3, 5), QTime(7, 4), Qt::UTC).toLocalTime().time(), QTime(10, 4));
  }

  void formatStamp_data() {
    QTest::addColumn<OptText>("value");
    QTest::addColumn<QString>("shown");
    const QString nine = QStringLiteral("5 Mar 2026 \u00B7 10:04");
    QTest::newRow("none") << OptText() << QStringLiteral("\u2014");
    QTest::newRow("utc") << OptText("2026-03-05T07:04:00Z") << nine;
    QTest::newRow("lower-case z") << OptText("2026-03-05T07:04:00z") << nine;
    QTest::newRow("space before zone") << OptText("2026-03-05T07:04:00 Z") << nine;
    QTest::newRow("space for T") << OptText("2026-03-05 07:04:00Z") << nine;
    QTest::newRow("basic format") << OptText("20260305T070400Z") << nine;
    QTest::newRow("basic date, extended time") << OptText("20260305T07:04Z") << nine;
    QTest::newRow("comma fraction") << OptText("2026-03-05T07:04:00,987654Z") << nine;
    QTest::newRow("dot fraction") << OptText("2026-03-05T07:04:59.999Z") << nine;
    QTest::newRow("offset with colon") << OptText("2026-03-05T10:04:00+03:00") << nine;
    QTest::newRow("negative offset") << OptText("2026-03-05T02:04:00-0500") << nine;
    QTest::newRow("offset hours only") << OptText("2026-03-05T08:04+01") << nine;
    QTest::newRow("space before offset") << OptText("2026-03-05T07:04:00 +00:00") << nine;
    QTest::newRow("signed year") << OptText("+2026-03-05T07:04:00Z") << nine;
    QTest::newRow("offset with colon and fraction")
        << OptText("2026-03-05T10:04:00.5+03:00") << nine;
    QTest::newRow("offset minutes") << OptText("2026-03-05T06:34:00-00:30") << nine;
    QTest::newRow("six-digit year") << OptText("002026-03-05T07:04:00Z") << nine;
    QTest::newRow("year roll-over")
        << OptText("2026-12-31T23:30:00Z") << QStringLiteral("1 Jan 2027 \u00B7 02:30");
    QTest::newRow("day roll-back")
        << OptText("2026-03-01T01:00:00+05:00") << QStringLiteral("28 Feb 2026 \u00B7 23:00");
    QTest::newRow("no zone is local")
        << OptText("2026-01-09T08:00:00") << QStringLiteral("9 Jan 2026 \u00B7 08:00");
    QTest::newRow("microseconds, no zone")
        << OptText("2026-01-09T08:00:00.123456") << QStringLiteral("9 Jan 2026 \u00B7 08:00");
    QTest::newRow("hour only") << OptText("2026-01-09T08")
                               << QStringLiteral("9 Jan 2026 \u00B7 08:00");
    QTest::newRow("date only") << OptText("2026-11-20")
                               << QStringLiteral("20 Nov 2026 \u00B7 00:00");
    QTest::newRow("end of day") << OptText("2026-03-05T24:00:00")
                                << QStringLiteral("6 Mar 2026 \u00B7 00:00");
    // Texts that do not parse come back as they are.
    QTest::newRow("empty") << OptText("") << QString();
    QTest::newRow("words") << OptText("yesterday") << QStringLiteral("yesterday");
    QTest::newRow("one-digit month") << OptText("2026-3-05") << QStringLiteral("2026-3-05");
    QTest::newRow("trailing junk")
        << OptText("2026-03-05T07:04:00Zx") << QStringLiteral("2026-03-05T07:04:00Zx");
    QTest::newRow("zone without time") << OptText("2026-03-05Z") << QStringLiteral("2026-03-05Z");
    QTest::newRow("no such day") << OptText("2026-02-30T10:00:00Z")
                                 << QStringLiteral("2026-02-30T10:00:00Z");
    QTest::newRow("no such hour") << OptText("2026-03-05T25:00:00")
                                  << QStringLiteral("2026-03-05T25:00:00");
    QTest::newRow("leading space") << OptText(" 2026-03-05") << QStringLiteral(" 2026-03-05");
    QTest::newRow("fraction without digits")
        << OptText("2026-03-05T07:04:00.Z") << QStringLiteral("2026-03-05T07:04:00.Z");
    QTest::newRow("offset past a day")
        << OptText("2026-03-05T07:04:00+24:00") << QStringLiteral("2026-03-05T07:04:00+24:00");
    QTest::newRow("offset minutes past an hour")
        << OptText("2026-03-05T07:04:00+03:60") << QStringLiteral("2026-03-05T07:04:00+03:60");
    QTest::newRow("no such second")
        << OptText("2026-03-05T07:04:60Z") << QStringLiteral("2026-03-05T07:04:60Z");
    QTest::newRow("end of day, zoned")
        << OptText("2026-03-05T24:00:00Z") << QStringLiteral("6 Mar 2026 \u00B7 03:00");
    QTest::newRow("letter for a digit")
        << OptText("2026-03-05T07:O4:00Z") << QStringLiteral("2026-03-05T07:O4:00Z");
    QTest::newRow("trailing newline")
        << OptText("2026-03-05T07:04:00Z\n") << QStringLiteral("2026-03-05T07:04:00Z\n");
    QTest::newRow("date and newline") << OptText("2026-11-20\n") << QStringLiteral("2026-11-20\n");
  }
  void formatStamp() {
    QFETCH(OptText, value);
    QFETCH(QString, shown);
    QCOMPARE(::formatStamp(value), shown);
  }

  void formatClock_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("shown");
    const QDate d(2026, 3, 5);
    QTest::newRow("five past seven") << QDateTime(d, QTime(7, 5)) << "07:05";
    QTest::newRow("nine oh five") << QDateTime(d, QTime(9, 5, 59)) << "09:05";
    QTest::newRow("minute before midnight") << QDateTime(d, QTime(23, 59)) << "23:59";
    QTest::newRow("midnight") << QDateTime(d, QTime(0, 0)) << "00:00";
    // Not converted: a UTC time shows its own hour.
    QTest::newRow("utc as given") << QDateTime(d, QTime(22, 15), Qt::UTC) << "22:15";
  }
  void formatClock() {
    QFETCH(QDateTime, time);
    QFETCH(QString, shown);
    QCOMPARE(::formatClock(time), shown);
  }

  void humanize_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("words");
    QTest::newRow("snake") << "pending_verification"
                           << "Pending Verification";
    QTest::newRow("method") << "mpesa_manual"
                            << "Mpesa Manual";
    QTest::newRow("capitals") << "CASH"
                              << "Cash";
    QTest::newRow("capitals with underscore") << "VOID_REQUEST"
                                              << "Void Request";
    QTest::newRow("runs and trailing space") << "--a__b "
                                             << "A B";
    QTest::newRow("mixed separators") << "price-_-override"
                                      << "Price Override";
    QTest::newRow("white space runs") << "  two \t  words "
                                      << "Two Words";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("separators only") << "__--__"
                                     << "";
    QTest::newRow("one letter") << "x"
                                << "X";
    QTest::newRow("accented") << "\u00E9COLE_\u00C9T\u00C9"
                              << "\u00C9cole \u00C9t\u00E9";
    QTest::newRow("digits stay") << "top_10_items"
                                 << "Top 10 Items";
  }
  void humanize() {
    QFETCH(QString, code);
    QFETCH(QString, words);
    QCOMPARE(::humanize(code), words);
  }
};

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
