#pragma once
// The calendar display choices the date pickers read. Only the first day of week exists so
// far (1 = Monday ... 7 = Sunday; default 1).
#include "state/container/provider_container.h"

namespace vp::state {

struct CalendarDisplaySettings {
  int firstDayOfWeek = 1;
  bool operator==(const CalendarDisplaySettings&) const = default;
};

inline const Provider<CalendarDisplaySettings> calendarDisplaySettingsProvider(
    "calendarDisplaySettingsProvider", [](Ref&) { return CalendarDisplaySettings{}; });

// Every date picker starts its weeks on Sunday for 7 and on Monday for any other value.
inline bool weeksStartOnSunday(int firstDayOfWeek) { return firstDayOfWeek == 7; }

}  // namespace vp::state
