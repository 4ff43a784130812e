/*
 * Lets the user pick a span of days from a month calendar. DateRangeSelection holds the rules and
 * state: the pickable limits, the chosen start and end, the focused day and the month shown.
 * MonthGrid turns mouse and keys into calls on that selection and emits changed(), and
 * DateRangePicker answers with refresh(), which brings labels, buttons and grid back in line. Grid
 * and dialog work on the same selection object, so any code that changes it outside the grid has
 * to call refresh() itself.
 */
#include "ui/date_range_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "theme/colors.h"
#include "theme/painted_text.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/dialog_body.h"
#include "util/clock.h"
#include "util/format.h"

namespace {
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kWeekdays[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

QDate firstOfMonth(const QDate& day) {
  return QDate(day.year(), day.month(), 1);
}

std::function<std::optional<DateRange>(const DateRangePickerOptions&)>& testAnswer() {
  static std::function<std::optional<DateRange>(const DateRangePickerOptions&)> answer;
  return answer;
}
}  // namespace

// ---- selection ---------------------------------------------------------------

DateRangeSelection::DateRangeSelection(const DateRangePickerOptions& options)
    : first_(options.first), last_(options.last) {
  // Missing limits are filled in here, so the other methods can count on first_ <= last_ with both
  // valid. A last day that is missing or before the first becomes today, or the first day if that
  // is later.
  if (!first_.isValid()) first_ = QDate(1900, 1, 1);
  if (!last_.isValid() || last_ < first_) last_ = qMax(first_, Clock::now().date());
  if (options.initial && options.initial->start.isValid() && options.initial->end.isValid()) {
    // A range partly outside the pickable days keeps the part inside.
    const QDate a = clamp(qMin(options.initial->start, options.initial->end));
    const QDate b = clamp(qMax(options.initial->start, options.initial->end));
    start_ = a;
    end_ = b;
  }
  // Opens at the end of the given range, or at the last pickable day when there is none.
  setFocus(start_.isValid() ? end_ : last_);
}

QDate DateRangeSelection::clamp(const QDate& day) const {
  // Date arithmetic can give an invalid date, which lands on the last pickable day.
  if (!day.isValid()) return last_;
  return qBound(first_, day, last_);
}

bool DateRangeSelection::selectable(const QDate& day) const {
  return day.isValid() && day >= first_ && day <= last_;
}

std::optional<DateRange> DateRangeSelection::result() const {
  if (!start_.isValid()) return std::nullopt;
  // A start without an end counts as a range of one day, so a single pick can already be saved.
  return DateRange{start_, end_.isValid() ? end_ : start_};
}

bool DateRangeSelection::pick(const QDate& day) {
  if (!selectable(day)) return false;
  // A pick starts a new range when there is none, when the last one is complete, or when the day
  // lies before the start. Picking 10, 5, 8 and 3 gives start 10, start 5, range 5 to 8, then
  // start 3. Picking the start again closes a one-day range.
  if (!start_.isValid() || end_.isValid() || day < start_) {
    start_ = day;
    end_ = QDate();
  } else {
    end_ = day;
  }
  setFocus(day);
  return true;
}

// The focused day stays within the limits and the month shown is derived from it, so the two can't
// drift apart.
void DateRangeSelection::setFocus(const QDate& day) {
  focus_ = clamp(day);
  month_ = firstOfMonth(focus_);
}

void DateRangeSelection::moveFocus(int days) {
  setFocus(focus_.addDays(days));
}

void DateRangeSelection::moveFocusMonths(int months) {
  // The same day of the other month, or its last day when shorter.
  const QDate month = month_.addMonths(months);
  // From 31 January one month on gives 28 or 29 February. The shorter day is then the focus, so
  // going back gives 28 or 29 January, not the 31st.
  const int day = qMin(focus_.day(), month.daysInMonth());
  setFocus(QDate(month.year(), month.month(), day));
}

bool DateRangeSelection::canShowPrevious() const {
  // Compares whole months: with 20 May as the first day, June can go back but May can't, although
  // some of its days can't be picked.
  return month_ > firstOfMonth(first_);
}

bool DateRangeSelection::canShowNext() const {
  return month_ < firstOfMonth(last_);
}

// ---- month grid --------------------------------------------------------------

MonthGrid::MonthGrid(DateRangeSelection& selection, QWidget* parent)
    : QWidget(parent), selection_(selection) {
  setObjectName(QStringLiteral("monthGrid"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("Calendar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MonthGrid::sizeHint() const {
  // Six rows hold the longest case, 31 days starting on a Sunday, which needs 6 + 31 = 37 cells.
  // The grid keeps one size for every month, so the dialog doesn't jump.
  return QSize(7 * kCellWidth, kHeaderHeight + 6 * kCellHeight);
}

QDate MonthGrid::gridStart() const {
  const QDate first = selection_.month();
  // dayOfWeek() is 1 for Monday to 7 for Sunday, so a month starting on a Thursday goes back 3
  // days.
  return first.addDays(-(first.dayOfWeek() - 1));  // back to Monday
}

QRect MonthGrid::cellRect(const QDate& day) const {
  const QDate month = selection_.month();
  if (!day.isValid() || day.year() != month.year() || day.month() != month.month()) return {};
  // In a month starting on a Thursday the 1st has index 3, and the 10th has index 12: row 1,
  // column 5.
  const qint64 index = gridStart().daysTo(day);
  const int row = int(index / 7);
  const int column = int(index % 7);
  return QRect(column * kCellWidth, kHeaderHeight + row * kCellHeight, kCellWidth, kCellHeight);
}

QDate MonthGrid::dayAt(const QPoint& pos) const {
  // Negative x has to be caught before the division, which rounds towards zero and would put it in
  // column 0.
  if (pos.y() < kHeaderHeight || pos.x() < 0) return {};
  const int column = pos.x() / kCellWidth;
  const int row = (pos.y() - kHeaderHeight) / kCellHeight;
  if (column > 6 || row > 5) return {};
  const QDate day = gridStart().addDays(row * 7 + column);
  // Cells before the 1st and after the last day are blank, so they give an invalid date, which
  // pick() refuses. Comparing the month number is enough, as 42 cells can't reach the same month
  // of another year.
  return day.month() == selection_.month().month() ? day : QDate();
}

void MonthGrid::paintEvent(QPaintEvent*) {
  using namespace ZtkColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  p.setFont(ZtkText::font(11.5, 700));
  p.setPen(muted);
  for (int i = 0; i < 7; ++i)
    ZtkText::draw(p, QRect(i * kCellWidth, 0, kCellWidth, kHeaderHeight), Qt::AlignCenter,
                  QString::fromLatin1(kWeekdays[i]));

  const QDate month = selection_.month();
  const QDate today = Clock::now().date();
  // result() also gives a range for a lone start, so the band below additionally asks for a valid
  // end.
  const std::optional<DateRange> range = selection_.result();
  const QFont dayFont = ZtkText::font(13.5, 500, true);
  const QFont chosenFont = ZtkText::font(13.5, 700, true);
  for (int d = 1; d <= month.daysInMonth(); ++d) {
    const QDate day(month.year(), month.month(), d);
    const QRect cell = cellRect(day);
    const bool ends = day == selection_.start() || day == selection_.end();
    const bool between = range && selection_.end().isValid() && range->contains(day);
    const QRectF dot(cell.center().x() - 16.5, cell.center().y() - 16.5, 34, 34);
    if (between && !range->singleDay()) {
      // The band joining the two ends, cut at the ends' middles.
      QRectF band(cell.x(), dot.top(), cell.width(), dot.height());
      if (day == range->start) band.setLeft(cell.center().x());
      if (day == range->end) band.setRight(cell.center().x());
      p.fillRect(band, brandSoft);
    }
    // Painted after the band so the disc covers its cut edge. The outline for today gives way to
    // the disc when today is an end.
    if (ends) {
      p.setPen(Qt::NoPen);
      p.setBrush(brand);
      p.drawEllipse(dot);
    } else if (day == today) {
      p.setPen(QPen(brand, 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (keyboardFocus_ && day == selection_.focus()) {
      p.setPen(QPen(ends ? brandDeep : ink, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
    QColor fg = ink;
    // Days outside the limits are tested first and look faded whatever else applies.
    if (!selection_.selectable(day))
      fg = line;
    else if (ends)
      fg = white;
    else if (between)
      fg = brandDeep;
    p.setPen(fg);
    p.setFont(ends ? chosenFont : dayFont);
    ZtkText::draw(p, cell, Qt::AlignCenter, QString::number(d));
  }
}

void MonthGrid::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QDate day = dayAt(e->position().toPoint());
  // A click on a blank cell, the header or a day outside the limits changes nothing, so no signal
  // is sent.
  if (selection_.pick(day)) {
    update();
    Q_EMIT changed();
  }
}

void MonthGrid::keyPressEvent(QKeyEvent* e) {
  const QDate before = selection_.focus();
  switch (e->key()) {
    case Qt::Key_Left:
      selection_.moveFocus(-1);
      break;
    case Qt::Key_Right:
      selection_.moveFocus(1);
      break;
    case Qt::Key_Up:
      selection_.moveFocus(-7);
      break;
    case Qt::Key_Down:
      selection_.moveFocus(7);
      break;
    case Qt::Key_PageUp:
      selection_.moveFocusMonths(-1);
      break;
    case Qt::Key_PageDown:
      selection_.moveFocusMonths(1);
      break;
    case Qt::Key_Home:
      // From a Wednesday, day 3, Home goes back 2 days and End forward 4. Both may cross into the
      // next or previous month, which is then shown.
      selection_.moveFocus(-(before.dayOfWeek() - 1));
      break;
    case Qt::Key_End:
      selection_.moveFocus(7 - before.dayOfWeek());
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Needs no check of the result, since the focused day is always within the limits.
      selection_.pick(selection_.focus());
      break;
    default:
      // Other keys, such as Esc, are left to the base class and can reach the dialog.
      QWidget::keyPressEvent(e);
      return;
  }
  // Accepting keeps Enter from also pressing the dialog's default button.
  e->accept();
  update();
  // Sent for mere focus moves too, as these can change the month in the title and the state of the
  // arrows.
  Q_EMIT changed();
}

void MonthGrid::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // Any reason but the mouse shows the ring, including the focus given when the dialog opens.
  keyboardFocus_ = e->reason() != Qt::MouseFocusReason;
  update();
}

void MonthGrid::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  keyboardFocus_ = false;
  update();
}

// ---- dialog ------------------------------------------------------------------

DateRangePicker::DateRangePicker(QWidget* context, const DateRangePickerOptions& options)
    : ZtkDialog(context, QString()), selection_(options) {
  setObjectName(QStringLiteral("dateRangePicker"));
  setWindowTitle(options.helpText);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* help = ZtkText::label(
      options.helpText.toUpper(),
      {.size = 11.5, .weight = 700, .color = ZtkColors::muted, .letterSpacing = 0.8});
  help->setObjectName(QStringLiteral("pickerHelp"));
  column->addWidget(help);
  column->addSpacing(6);
  rangeText_ = ZtkText::label(QString(), {.size = 20, .weight = 700, .color = ZtkColors::ink});
  rangeText_->setObjectName(QStringLiteral("pickerRange"));
  column->addWidget(rangeText_);
  column->addSpacing(14);

  auto* monthRow = new QHBoxLayout;
  monthRow->setSpacing(4);
  monthTitle_ = ZtkText::label(QString(), {.size = 15, .weight = 700, .color = ZtkColors::ink});
  monthTitle_->setObjectName(QStringLiteral("pickerMonth"));
  monthRow->addWidget(monthTitle_, 1);
  previous_ = ZtkButton::icon(QStringLiteral("chevron-left"), QStringLiteral("Previous month"));
  previous_->setObjectName(QStringLiteral("pickerPrevious"));
  next_ = ZtkButton::icon(QStringLiteral("chevron-right"), QStringLiteral("Next month"));
  next_->setObjectName(QStringLiteral("pickerNext"));
  monthRow->addWidget(previous_);
  monthRow->addWidget(next_);
  column->addLayout(monthRow);
  column->addSpacing(8);

  grid_ = new MonthGrid(selection_);
  column->addWidget(grid_, 0, Qt::AlignHCenter);
  setContent(new DialogBody(content, 0.85, 360));

  auto* cancel = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("pickerCancel"));
  save_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Save"));
  save_->setObjectName(QStringLiteral("pickerSave"));
  addAction(cancel);
  addAction(save_);
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(save_, &QAbstractButton::clicked, this, [this] {
    // Asks again for a result, so saving can't accept the dialog without a range even if the
    // button's state were out of date.
    if (selection_.result()) accept();
  });
  connect(previous_, &QAbstractButton::clicked, this, [this] {
    selection_.moveFocusMonths(-1);
    refresh();
  });
  connect(next_, &QAbstractButton::clicked, this, [this] {
    selection_.moveFocusMonths(1);
    refresh();
  });
  connect(grid_, &MonthGrid::changed, this, &DateRangePicker::refresh);
  setInitialFocus(grid_);
  // The labels were made empty and the buttons enabled, so this first call has to come after all
  // of them exist.
  refresh();
}

void DateRangePicker::refresh() {
  const QDate start = selection_.start();
  const QDate end = selection_.end();
  const QString from = start.isValid() ? niceDate(start) : QStringLiteral("Start date");
  const QString to = end.isValid() ? niceDate(end) : QStringLiteral("End date");
  rangeText_->setText(from + QStringLiteral(" \u2013 ") + to);
  const QDate month = selection_.month();
  monthTitle_->setText(
      QStringLiteral("%1 %2").arg(QLatin1String(kMonthNames[month.month() - 1])).arg(month.year()));
  previous_->setEnabled(selection_.canShowPrevious());
  next_->setEnabled(selection_.canShowNext());
  save_->setEnabled(selection_.result().has_value());
  // The arrow buttons change the selection without the grid's knowledge, so it must be told to
  // repaint.
  grid_->update();
}

DateRangePicker* pickDateRange(QWidget* context, const DateRangePickerOptions& options,
                               std::function<void(std::optional<DateRange>)> done) {
  // As the reply checks this pointer, done is dropped when the context is gone, or was null from
  // the start.
  QPointer<QWidget> guard(context);
  auto reply = [guard, done = std::move(done)](std::optional<DateRange> range) {
    if (guard && done) done(range);
  };
  if (const auto& answer = testAnswer()) {
    const std::optional<DateRange> value = answer(options);
    // Delivered on a later turn of the event loop, so done never runs before this function has
    // returned.
    QTimer::singleShot(0, [reply, value] { reply(value); });
    return nullptr;
  }
  auto* picker = new DateRangePicker(context, options);
  QObject::connect(picker, &QDialog::finished, picker, [picker, reply](int result) {
    // The range is read from the picker while finished is being handled; closing without saving
    // gives nullopt.
    reply(result == QDialog::Accepted ? picker->result() : std::nullopt);
  });
  picker->open();
  return picker;
}

void setDateRangeAnswerForTests(
    std::function<std::optional<DateRange>(const DateRangePickerOptions&)> answer) {
  testAnswer() = std::move(answer);
}
