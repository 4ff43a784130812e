#pragma once

#include <QDate>

// A span of whole local calendar days, both ends included.
struct DateRange {
  QDate start;
  QDate end;

  bool operator==(const DateRange&) const = default;
  bool contains(const QDate& day) const { return day >= start && day <= end; }
  bool singleDay() const { return start == end; }
};
