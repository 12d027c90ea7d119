#pragma once
// The month the calendars show, and the tests that tell whether a custom range is exactly
// one day, week, month, quarter or year. All calendar arithmetic is in the machine's zone.
#include <cstdint>
#include <memory>
#include <optional>

#include "domain/statistics/period.h"
#include "state/container/provider_container.h"

namespace vp::state {

// 00:00 of the 1st of the month holding `epochMs`, local time.
int64_t startOfLocalMonth(int64_t epochMs);

// Settable: 00:00 of the 1st of the month the calendars show; at first the current month.
extern const NotifierProvider<ValueNotifier<int64_t>> selectedMonthProvider;

bool customRangeIsExactSingleDay(const std::optional<DateRange>& range);
// Starts on a Monday and ends six calendar days later, so a week across a clock change is
// still a week.
bool customRangeIsExactWeek(const std::optional<DateRange>& range);
bool customRangeIsExactAnyMonth(const std::optional<DateRange>& range);
// Exactly the month that holds `monthStart`.
bool customRangeIsExactMonth(const std::optional<DateRange>& range, int64_t monthStart);
bool customRangeIsExactQuarter(const std::optional<DateRange>& range);
bool customRangeIsExactFullYear(const std::optional<DateRange>& range);

}  // namespace vp::state
