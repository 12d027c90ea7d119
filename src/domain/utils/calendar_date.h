#pragma once
// A day of the calendar with no time and no zone: what a date cell or a date picker holds.

namespace vp {

struct CalendarDate {
  int year = 2000, month = 1, day = 1;
  bool operator==(const CalendarDate&) const = default;
};

}  // namespace vp
