// The date-range picker: picking rules, keyboard use, the bounds, and what
// the dialog hands back.
#include <QLabel>
#include <QtTest>

#include "theme/theme.h"
#include "ui/button.h"
#include "ui/date_range_picker.h"
#include "util/clock.h"
#include "util/format.h"

namespace {
const QDate kToday(2025, 3, 7);

DateRangePickerOptions options(std::optional<DateRange> initial = std::nullopt) {
  DateRangePickerOptions o;
  o.first = QDate(2024, 1, 1);
  o.last = kToday;
  o.initial = initial;
  o.helpText = QStringLiteral("Choose the sales period");
  return o;
}

void key(QWidget* w, Qt::Key k) {
  QTest::keyClick(w, k);
}
}  // namespace

class TestDateRangePicker : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    installZtkTheme();
    Clock::setSourceForTests([] { return QDateTime(kToday, QTime(9, 0)); });
  }

  void startsOnTheInitialRange() {
    DateRangeSelection s(options(DateRange{QDate(2025, 2, 20), QDate(2025, 3, 1)}));
    QCOMPARE(s.result(), std::optional(DateRange{QDate(2025, 2, 20), QDate(2025, 3, 1)}));
    QCOMPARE(s.focus(), QDate(2025, 3, 1));
    QCOMPARE(s.month(), QDate(2025, 3, 1));
    DateRangeSelection none(options());
    QVERIFY(!none.result());
    QCOMPARE(none.focus(), kToday);
  }

  void pickingRules() {
    DateRangeSelection s(options());
    QVERIFY(s.pick(QDate(2025, 3, 3)));
    // One day picked: "Save" gives that day alone.
    QCOMPARE(s.result(), std::optional(DateRange{QDate(2025, 3, 3), QDate(2025, 3, 3)}));
    QVERIFY(s.pick(QDate(2025, 3, 5)));
    QCOMPARE(s.result(), std::optional(DateRange{QDate(2025, 3, 3), QDate(2025, 3, 5)}));
    // After a whole range the next pick starts again.
    QVERIFY(s.pick(QDate(2025, 2, 10)));
    QCOMPARE(s.end(), QDate());
    // A pick before the start moves the start.
    QVERIFY(s.pick(QDate(2025, 2, 1)));
    QCOMPARE(s.start(), QDate(2025, 2, 1));
    QVERIFY(!s.end().isValid());
    // Days outside the bounds cannot be picked.
    QVERIFY(!s.pick(QDate(2025, 3, 8)));
    QVERIFY(!s.pick(QDate(2023, 12, 31)));
    QCOMPARE(s.start(), QDate(2025, 2, 1));
  }

  void focusStaysWithinTheBounds() {
    DateRangeSelection s(options());
    s.moveFocus(1);
    QCOMPARE(s.focus(), kToday);
    QVERIFY(!s.canShowNext());
    s.moveFocusMonths(-1);
    QCOMPARE(s.focus(), QDate(2025, 2, 7));
    QVERIFY(s.canShowNext());
    s.setFocus(QDate(2025, 3, 31));
    QCOMPARE(s.focus(), kToday);
    s.setFocus(QDate(2024, 1, 31));
    s.moveFocusMonths(1);
    QCOMPARE(s.focus(), QDate(2024, 2, 29));  // the month's last day
    s.moveFocusMonths(-2);
    QCOMPARE(s.focus(), QDate(2024, 1, 1));  // not before the first day
    QVERIFY(!s.canShowPrevious());
  }

  void keyboardOnly() {
    QWidget host;
    host.resize(800, 700);
    host.show();
    std::optional<std::optional<DateRange>> answer;
    DateRangePicker* picker =
        pickDateRange(&host, options(), [&](std::optional<DateRange> r) { answer = r; });
    QVERIFY(picker);
    QTRY_VERIFY(picker->grid()->hasFocus());
    auto* save = picker->findChild<ZtkButton*>("pickerSave");
    QVERIFY(!save->isEnabled());
    // From 7 Mar: up a week, pick; right twice, pick.
    key(picker->grid(), Qt::Key_Up);
    key(picker->grid(), Qt::Key_Return);
    key(picker->grid(), Qt::Key_Right);
    key(picker->grid(), Qt::Key_Right);
    key(picker->grid(), Qt::Key_Space);
    QCOMPARE(picker->findChild<QLabel*>("pickerRange")->text(),
             QString("28 Feb 2025 \u2013 2 Mar 2025"));
    // Page Up shows February with the previous month's button enabled.
    key(picker->grid(), Qt::Key_PageUp);
    QCOMPARE(picker->findChild<QLabel*>("pickerMonth")->text(), QString("February 2025"));
    QVERIFY(save->isEnabled());
    save->setFocus();
    key(save, Qt::Key_Return);
    QTRY_VERIFY(answer.has_value());
    QCOMPARE(*answer, std::optional(DateRange{QDate(2025, 2, 28), QDate(2025, 3, 2)}));
  }

  void tapsAndCancel() {
    QWidget host;
    host.resize(800, 700);
    host.show();
    std::optional<std::optional<DateRange>> answer;
    DateRangePicker* picker =
        pickDateRange(&host, options(DateRange{QDate(2025, 3, 1), QDate(2025, 3, 7)}),
                      [&](std::optional<DateRange> r) { answer = r; });
    QTRY_VERIFY(picker->isVisible());
    MonthGrid* grid = picker->grid();
    // A tap on a future day does nothing; a tap on the 4th starts over.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2025, 3, 20)).center());
    QCOMPARE(picker->result(), std::optional(DateRange{QDate(2025, 3, 1), QDate(2025, 3, 7)}));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(QDate(2025, 3, 4)).center());
    QCOMPARE(picker->result(), std::optional(DateRange{QDate(2025, 3, 4), QDate(2025, 3, 4)}));
    picker->findChild<ZtkButton*>("pickerCancel")->click();
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!answer->has_value());
  }

  void testAnswerSeam() {
    QWidget host;
    DateRangePickerOptions seen;
    setDateRangeAnswerForTests([&](const DateRangePickerOptions& o) {
      seen = o;
      return std::optional(DateRange{QDate(2025, 1, 1), QDate(2025, 1, 2)});
    });
    std::optional<DateRange> got;
    QVERIFY(!pickDateRange(&host, options(), [&](std::optional<DateRange> r) { got = r; }));
    QTRY_VERIFY(got.has_value());
    QCOMPARE(seen.helpText, QString("Choose the sales period"));
    setDateRangeAnswerForTests({});
  }

  void niceDates() {
    QCOMPARE(niceDate(QDate(2025, 3, 7)), QString("7 Mar 2025"));
    QCOMPARE(niceDate(QDate(2024, 12, 31)), QString("31 Dec 2024"));
    QCOMPARE(niceDate(QDate()), QString());
  }
};

QTEST_MAIN(TestDateRangePicker)
#include "tst_date_range_picker.moc"
