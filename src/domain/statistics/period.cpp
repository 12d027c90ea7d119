/*
 * Turns a named period into a date range, cuts a trade list to a range, and steps a range to the
 * next period that holds exits. Days are handled as epoch milliseconds of a midnight in the
 * machine's zone: dayIn reads an instant's date in the chosen zone and re-expresses it as such a
 * midnight, and later arithmetic goes through local and localAt. resolve supplies the default
 * anchor for step, and both build their ranges with monthsRange and weekFrom.
 */
#include "domain/statistics/period.h"

#include <algorithm>
#include <set>

#include "domain/utils/time_utils.h"

namespace vp {

namespace {

int64_t localAt(int year, int month, int day, int h = 0, int m = 0, int s = 0, int ms = 0) {
  // Month arithmetic may run past 1..12: normalise it here, days roll over in the
  // conversion (day 0 is the last day of the month before).
  int y = year + (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
  // Month 0 of 2024 becomes December 2023 and month 13 becomes January 2025. The extra 12 is there
  // because % keeps the sign of a negative operand.
  int mo = ((month - 1) % 12 + 12) % 12 + 1;
  DateTimeFields f;
  f.year = y;
  f.month = mo;
  f.day = day;
  f.hour = h;
  f.minute = m;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, localZone());
}

DateTimeFields local(int64_t ms) { return fieldsAt(ms, localZone()); }

int64_t midnightOf(int64_t ms) {
  auto f = local(ms);
  return localAt(f.year, f.month, f.day);
}

// The local midnight of the date an instant has in the day zone.
int64_t dayIn(int64_t ms, const date::time_zone* zone) {
  if (!zone) return midnightOf(ms);
  auto f = fieldsAt(ms, zone);
  return localAt(f.year, f.month, f.day);
}

int64_t endOfDay(int64_t ms) {
  auto f = local(ms);
  return localAt(f.year, f.month, f.day, 23, 59, 59, 999);
}

// 23:59:59.999 on the last day of the month (year, month + offset).
int64_t endOfMonth(int year, int month) { return localAt(year, month + 1, 0, 23, 59, 59, 999); }

DateRange monthsRange(int year, int firstMonth, int months) {
  // A range may reach December without special care: year 2023, first month 10, three months ends
  // on day 0 of month 13, which is 31 December 2023.
  return {localAt(year, firstMonth, 1), endOfMonth(year, firstMonth + months - 1)};
}

// Weeks count calendar days rather than 24-hour steps, so that a clock change inside
// a week never moves its Monday off midnight.
int64_t addDays(int64_t ms, int days) {
  auto f = local(ms);
  return localAt(f.year, f.month, f.day + days);
}

DateRange weekFrom(int64_t weekStart) { return {weekStart, endOfDay(addDays(weekStart, 6))}; }

// Counts weekdays from 1 for Monday, so a Wednesday (3) goes back two days and a Monday stays put.
int64_t mondayOf(int64_t ms) { return addDays(ms, -(local(ms).weekday - 1)); }

}  // namespace

std::optional<DateRange> PeriodResolver::resolve(Period period, int64_t nowMs, const date::time_zone* dayZone) {
  // The date is read in the day zone but carried as a local midnight, so reading it back with
  // local gives the same date. Late in the evening here it may already be tomorrow there, and then
  // tomorrow is `today`.
  const auto now = local(dayIn(nowMs, dayZone));
  const int64_t today = localAt(now.year, now.month, now.day);
  // Integer division finds the quarter: August gives 7 / 3 * 3 + 1 = 7, July.
  const int quarterFirst = (now.month - 1) / 3 * 3 + 1;
  switch (period) {
    case Period::today:
      return DateRange{today, endOfDay(today)};
    case Period::thisWeek:
      return weekFrom(mondayOf(today));
    case Period::thisMonth:
      return monthsRange(now.year, now.month, 1);
    case Period::thisQuarter:
      return monthsRange(now.year, quarterFirst, 3);
    case Period::thisYear:
      return monthsRange(now.year, 1, 12);
    case Period::lastMonth:
      return monthsRange(now.month == 1 ? now.year - 1 : now.year, now.month == 1 ? 12 : now.month - 1, 1);
    case Period::lastQuarter: {
      int first = quarterFirst - 3;
      // In the first quarter `first` is 1 - 3 = -2, so the answer is October to December of the
      // year before.
      if (first < 1) return monthsRange(now.year - 1, 10, 3);
      return monthsRange(now.year, first, 3);
    }
    case Period::allTime:
    case Period::custom:
    case Period::lastNTrades:
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<TradeStats> PeriodResolver::filterByDateRange(const std::vector<TradeStats>& trades,
                                                          const std::optional<DateRange>& range,
                                                          const date::time_zone* dayZone) {
  if (!range) return trades;
  // The midnight of an instant's date in any two zones lies within two days of it: an entry
  // three days or more outside the range is out without the zones' look-ups, which would cost
  // most of a short period's cut.
  constexpr int64_t kThreeDaysMs = 3 * 86'400'000;
  std::vector<TradeStats> out;
  for (const auto& t : trades) {
    // An entry date is required even where an entry time is present.
    if (!t.entryDate) continue;
    const int64_t at = t.entryTime ? *t.entryTime : *t.entryDate;
    if (at < range->start - kThreeDaysMs || at > range->end + kThreeDaysMs) continue;
    // An entry date without a time is already a local midnight.
    int64_t day = t.entryTime ? dayIn(at, dayZone) : midnightOf(at);
    // The entry day's midnight is what is compared, so a range should start at a midnight: a later
    // start leaves out its own first day.
    if (day >= range->start && day <= range->end) out.push_back(t);
  }
  return out;
}

bool isSingleDayPeriod(Period period, const std::optional<DateRange>& customRange) {
  if (period == Period::today) return true;
  if (period != Period::custom || !customRange) return false;
  // Read in the machine's zone, because that is where the ends of a range are midnights.
  auto a = local(customRange->start), b = local(customRange->end);
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::optional<StepResult> TradingPeriodNavigator::step(const std::vector<TradeStats>& trades,
                                                       const std::optional<DateRange>& current,
                                                       int direction, Period period, int64_t nowMs,
                                                       const date::time_zone* dayZone) {
  // A direction of 0 counts as forward.
  const int dir = direction < 0 ? -1 : 1;
  const int64_t today = dayIn(nowMs, dayZone);
  int64_t anchor = today;
  if (current) {
    anchor = current->start;
  } else if (auto r = PeriodResolver::resolve(period, today)) {
    // `today` is already a local midnight, so no day zone is passed: applying it a second time
    // could shift the date.
    anchor = r->start;
  }

  // Exits decide which periods are worth stopping at, whereas filterByDateRange goes by entries.
  // The set removes duplicate days and sorts them, which the binary searches below depend on.
  std::set<int64_t> daySet;
  for (const auto& t : trades)
    if (t.exitTime) daySet.insert(dayIn(*t.exitTime, dayZone));
  if (daySet.empty()) return std::nullopt;
  const std::vector<int64_t> days(daySet.begin(), daySet.end());
  // Finds the first exit day at or after `from`; the range holds one exactly when that day is not
  // past `to`.
  auto anyIn = [&days](int64_t from, int64_t to) {
    auto it = std::lower_bound(days.begin(), days.end(), from);
    return it != days.end() && *it <= to;
  };
  auto monthStart = [](int64_t ms) {
    auto f = local(ms);
    return localAt(f.year, f.month, 1);
  };

  switch (period) {
    case Period::today: {
      std::optional<int64_t> found;
      if (dir < 0) {
        // lower_bound here and upper_bound below both pass over the anchor day itself, so a step
        // cannot return the day it started from.
        auto it = std::lower_bound(days.begin(), days.end(), anchor);
        if (it != days.begin()) found = *std::prev(it);
      } else {
        auto it = std::upper_bound(days.begin(), days.end(), anchor);
        if (it != days.end()) found = *it;
      }
      if (!found) return std::nullopt;
      return StepResult{{*found, endOfDay(*found)}, monthStart(*found)};
    }
    case Period::thisWeek: {
      int64_t weekStart = mondayOf(anchor);
      // The limit ends the walk when no exits lie in that direction; 520 weeks are about ten
      // years.
      for (int i = 0; i < 520; ++i) {
        weekStart = addDays(weekStart, 7 * dir);
        DateRange week = weekFrom(weekStart);
        if (anyIn(week.start, week.end)) return StepResult{week, monthStart(weekStart)};
      }
      return std::nullopt;
    }
    case Period::thisMonth:
    case Period::lastMonth: {
      auto a = local(anchor);
      // `month` may run to 0, 13 and beyond while `year` stays fixed, since localAt carries the
      // overflow. Without a current range, lastMonth is anchored at last month, so one step back
      // tries the month before that.
      int year = a.year, month = a.month + dir;
      for (int i = 0; i < 120; ++i) {
        DateRange r = monthsRange(year, month, 1);
        if (anyIn(r.start, r.end)) return StepResult{r, r.start};
        month += dir;
      }
      return std::nullopt;
    }
    case Period::thisQuarter:
    case Period::lastQuarter: {
      auto a = local(anchor);
      // From May the quarter starts at 4, and a step forward gives 7. From February a step back
      // gives -2, which localAt reads as October of the year before.
      int year = a.year, month = (a.month - 1) / 3 * 3 + 1 + 3 * dir;
      for (int i = 0; i < 60; ++i) {
        DateRange r = monthsRange(year, month, 3);
        if (anyIn(r.start, r.end)) return StepResult{r, r.start};
        month += 3 * dir;
      }
      return std::nullopt;
    }
    case Period::thisYear: {
      int year = local(anchor).year + dir;
      for (int i = 0; i < 100; ++i) {
        DateRange r = monthsRange(year, 1, 12);
        if (anyIn(r.start, r.end)) return StepResult{r, r.start};
        year += dir;
      }
      return std::nullopt;
    }
    case Period::allTime:
    case Period::custom:
    case Period::lastNTrades:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vp
