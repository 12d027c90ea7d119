#include "state/providers/calendar_provider.h"

#include <date/date.h>

#include "domain/utils/time_utils.h"

namespace vp::state {

namespace {

DateTimeFields local(int64_t epochMs) { return fieldsAt(epochMs, localZone()); }

int64_t civilDay(const DateTimeFields& f) {
  return date::sys_days(date::year{f.year} / f.month / f.day).time_since_epoch().count();
}

bool sameDay(const DateTimeFields& a, const DateTimeFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool isLastDayOfItsMonth(const DateTimeFields& f) { return f.day == daysInMonth(f.year, f.month); }

}  // namespace

int64_t startOfLocalMonth(int64_t epochMs) {
  DateTimeFields f = local(epochMs);
  f.day = 1;
  f.hour = f.minute = f.second = f.millisecond = 0;
  return epochMsFromFields(f, localZone());
}

const NotifierProvider<ValueNotifier<int64_t>> selectedMonthProvider(
    "selectedMonthProvider", [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(startOfLocalMonth(nowMs())); });

bool customRangeIsExactSingleDay(const std::optional<DateRange>& range) {
  return range && sameDay(local(range->start), local(range->end));
}

bool customRangeIsExactWeek(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields start = local(range->start);
  return start.weekday == 1 && civilDay(local(range->end)) - civilDay(start) == 6;
}

bool customRangeIsExactAnyMonth(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields s = local(range->start), e = local(range->end);
  return s.day == 1 && e.year == s.year && e.month == s.month && isLastDayOfItsMonth(e);
}

bool customRangeIsExactMonth(const std::optional<DateRange>& range, int64_t monthStart) {
  if (!range) return false;
  const DateTimeFields m = local(monthStart), s = local(range->start);
  return s.year == m.year && s.month == m.month && customRangeIsExactAnyMonth(range);
}

bool customRangeIsExactQuarter(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields s = local(range->start), e = local(range->end);
  return s.day == 1 && (s.month - 1) % 3 == 0 && e.year == s.year && e.month == s.month + 2 &&
         isLastDayOfItsMonth(e);
}

bool customRangeIsExactFullYear(const std::optional<DateRange>& range) {
  if (!range) return false;
  const DateTimeFields s = local(range->start), e = local(range->end);
  return s.month == 1 && s.day == 1 && e.year == s.year && e.month == 12 && e.day == 31;
}

}  // namespace vp::state
