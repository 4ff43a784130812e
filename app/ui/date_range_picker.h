#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/dialog.h"
#include "util/date_range.h"

class QLabel;
class ZtkButton;

// What a date-range picker is asked.
struct DateRangePickerOptions {
  QDate first;  // first day that can be picked
  QDate last;   // last day that can be picked
  std::optional<DateRange> initial;
  QString helpText = QStringLiteral("Select range");
};

// The picking, without widgets: the days chosen, the day with the keyboard
// focus and the month shown. Days outside first..last can be neither
// picked nor focused.
class DateRangeSelection {
 public:
  explicit DateRangeSelection(const DateRangePickerOptions& options);

  QDate first() const { return first_; }
  QDate last() const { return last_; }
  // Null while nothing is picked.
  QDate start() const { return start_; }
  // Null while only the start is picked.
  QDate end() const { return end_; }
  QDate focus() const { return focus_; }
  // The 1st of the month shown.
  QDate month() const { return month_; }

  bool selectable(const QDate& day) const;
  // What "Save" gives: start to end, or the start alone as a range of one
  // day; none while nothing is picked.
  std::optional<DateRange> result() const;

  // A tap or Enter on a day. The first pick, a pick after a whole range and
  // a pick before the start begin a new range; the next pick ends it. False
  // (nothing changes) for a day that cannot be picked.
  bool pick(const QDate& day);
  // Moves the keyboard focus by days or months, stopping at the ends; the
  // month shown follows the focus.
  void moveFocus(int days);
  void moveFocusMonths(int months);
  // Puts the focus on `day` (clamped to the pickable days).
  void setFocus(const QDate& day);
  bool canShowPrevious() const;
  bool canShowNext() const;

 private:
  QDate clamp(const QDate& day) const;

  QDate first_;
  QDate last_;
  QDate start_;
  QDate end_;
  QDate focus_;
  QDate month_;
};

// One month as a grid of days (weeks from Monday), painted; taps and keys
// go to the selection. Arrows move the focus by a day or a week, Page Up and
// Page Down by a month, Home and End to the week's ends, Enter or Space
// picks the focused day.
class MonthGrid : public QWidget {
  Q_OBJECT
 public:
  MonthGrid(DateRangeSelection& selection, QWidget* parent = nullptr);

  // The cell of `day` in the month shown (empty when it is not shown).
  QRect cellRect(const QDate& day) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr int kCellWidth = 44;
  static constexpr int kCellHeight = 38;
  static constexpr int kHeaderHeight = 28;

 Q_SIGNALS:
  void changed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QDate dayAt(const QPoint& pos) const;
  QDate gridStart() const;

  DateRangeSelection& selection_;
  bool keyboardFocus_ = false;
};

// The date-range picker dialog: help text, the range picked so far, a
// month with previous and next buttons, "Cancel" and "Save".
class DateRangePicker : public ZtkDialog {
  Q_OBJECT
 public:
  DateRangePicker(QWidget* context, const DateRangePickerOptions& options);

  DateRangeSelection& selection() { return selection_; }
  MonthGrid* grid() const { return grid_; }
  // The range "Save" would give.
  std::optional<DateRange> result() const { return selection_.result(); }

 private:
  void refresh();

  DateRangeSelection selection_;
  QLabel* rangeText_;
  QLabel* monthTitle_;
  ZtkButton* previous_;
  ZtkButton* next_;
  MonthGrid* grid_;
  ZtkButton* save_;
};

// Opens the picker over the page of `context` and calls `done` once when it
// closes: the range on "Save", none on "Cancel", Esc or a tap outside. `done`
// is not called when `context` is gone by then. Returns the dialog shown
// (nullptr while tests answer).
DateRangePicker* pickDateRange(QWidget* context, const DateRangePickerOptions& options,
                               std::function<void(std::optional<DateRange>)> done);

// Tests: while set, pickDateRange shows nothing and answers with what
// `answer` returns, on the next turn of the event loop.
void setDateRangeAnswerForTests(
    std::function<std::optional<DateRange>(const DateRangePickerOptions&)> answer);
