#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Text formatters shared by every screen; none of them keeps state.

// A stored ISO-8601 date and time as "5 Mar 2026 · 10:04" in the till's
// local time. No value gives "—"; a text that does not parse (the empty
// text included) comes back unchanged.
QString formatStamp(const std::optional<QString>& value);

// A stored ISO-8601 date and time (the lenient forms formatStamp reads) in
// the till's local time; none when the text is not one.
std::optional<QDateTime> parseStamp(const QString& text);

// A calendar day as "7 Mar 2025": the day without a leading zero, the
// month's short English name and the year.
QString niceDate(const QDate& day);
// The date as the server takes it in queries: 2025-03-07.
QString serverDate(const QDate& day);

// "HH:mm" of `time` as given (no conversion; callers pass local time).
QString formatClock(const QDateTime& time);

// A code in words: "pending_verification" -> "Pending Verification".
QString humanize(const QString& code);
