#include "util/format.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace {

// Lenient ISO-8601: year of 4 to 6 digits (optionally signed), month and day
// with or without hyphens; optionally "T" or a space and a time whose later
// parts are optional, a fraction after "." or ","; after a time an optional
// zone, "Z" or +hh[[:]mm], with or without a space before it. Qt's own
// parser rejects several of these forms. Anchored at the very end by \z:
// "$" would also match before a trailing newline.
const QRegularExpression& stampPattern() {
  static const QRegularExpression re(
      QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                     "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                     "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?\\z"));
  return re;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

namespace {

// The server's own form, "2025-03-07T11:05:00Z" (a fraction and an offset
// +hh:mm allowed), read without the pattern: a report of tens of thousands
// of sales reads one per sale. Anything else is left to the pattern (an
// empty result), which reads this form to the same time.
std::optional<QDateTime> parseServerStamp(QStringView s) {
  auto digits = [&](qsizetype at, qsizetype count) {
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
      const char16_t u = s[i].unicode();
      if (u < u'0' || u > u'9') return -1;
      n = n * 10 + (u - u'0');
    }
    return n;
  };
  auto is = [&](qsizetype at, char16_t c) { return at < s.size() && s[at].unicode() == c; };
  if (s.size() < 20 || !is(4, u'-') || !is(7, u'-') || !is(10, u'T') || !is(13, u':') ||
      !is(16, u':'))
    return std::nullopt;
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  qsizetype at = 19;
  if (is(at, u'.') || is(at, u',')) {
    const qsizetype first = ++at;
    while (at < s.size() && s[at].unicode() >= u'0' && s[at].unicode() <= u'9') ++at;
    if (at == first) return std::nullopt;
  }
  int offsetSeconds = 0;
  if (is(at, u'Z') || is(at, u'z')) {
    ++at;
  } else if ((is(at, u'+') || is(at, u'-')) && at + 6 == s.size() && is(at + 3, u':')) {
    const int hours = digits(at + 1, 2), minutes = digits(at + 4, 2);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
    offsetSeconds = (hours * 60 + minutes) * 60;
    if (is(at, u'-')) offsetSeconds = -offsetSeconds;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);  // 24:00 is left to the pattern
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds).toLocalTime();
}

}  // namespace

std::optional<QDateTime> parseStamp(const QString& text) {
  if (std::optional<QDateTime> stamp = parseServerStamp(text)) return stamp;
  const auto m = stampPattern().match(text);
  if (!m.hasMatch()) return std::nullopt;
  auto number = [&](int group) {
    return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt();
  };
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  int hour = number(4);
  const int minute = number(5);
  const int second = number(6);
  // 24:00 is the end of the day in ISO-8601; anything else past 23:59:59 is
  // not a time and the text is shown as it came.
  const bool endOfDay = hour == 24 && minute == 0 && second == 0;
  if (endOfDay) hour = 0;
  const QTime time(hour, minute, second);
  if (!time.isValid()) return std::nullopt;
  const QDate day = endOfDay ? date.addDays(1) : date;

  const QString zone = m.captured(8);
  if (zone.isEmpty()) return QDateTime(day, time);  // local time already
  int offsetSeconds = 0;
  if (!m.captured(9).isEmpty()) {
    const int hours = number(10);
    const int minutes = number(11);
    if (hours > 23 || minutes > 59) return std::nullopt;
    offsetSeconds = (hours * 60 + minutes) * 60;
    if (m.captured(9) == QLatin1String("-")) offsetSeconds = -offsetSeconds;
  }
  // The wall time at that offset, as an instant, shown in local time.
  QDateTime utc(day, time, Qt::UTC);
  return utc.addSecs(-offsetSeconds).toLocalTime();
}

namespace {

QString two(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString formatStamp(const std::optional<QString>& value) {
  if (!value) return QStringLiteral("\u2014");
  const auto parsed = parseStamp(*value);
  if (!parsed || !parsed->isValid()) return *value;
  const QDate d = parsed->date();
  const QTime t = parsed->time();
  return QStringLiteral("%1 %2 %3 \u00B7 %4:%5")
      .arg(d.day())
      .arg(QLatin1String(kMonths[d.month() - 1]))
      .arg(d.year())
      .arg(two(t.hour()), two(t.minute()));
}

QString niceDate(const QDate& day) {
  if (!day.isValid()) return QString();
  return QStringLiteral("%1 %2 %3")
      .arg(day.day())
      .arg(QLatin1String(kMonths[day.month() - 1]))
      .arg(day.year());
}

QString serverDate(const QDate& day) {
  return QStringLiteral("%1-%2-%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString formatClock(const QDateTime& time) {
  const QTime t = time.time();
  return two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

QString humanize(const QString& code) {
  static const QRegularExpression separators(QStringLiteral("[_-]+"));
  static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  QString text = code;
  text.replace(separators, QStringLiteral(" "));
  text = text.trimmed();
  QStringList words = text.split(spaces);
  for (QString& w : words) {
    if (w.isEmpty()) continue;
    w = w.left(1).toUpper() + w.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}
