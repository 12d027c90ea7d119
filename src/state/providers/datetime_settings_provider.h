#pragma once
// The display settings of dates and times: the date order, the clock style and the
// display zone, read from the preferences store, and what is built from them. Only
// these least forms exist so far: nothing writes the three keys yet, so the values are
// read once, at their first use.
#include <string>

#include "domain/models/date_time_settings.h"
#include "domain/utils/date_time_formatter.h"
#include "state/container/provider_container.h"

namespace date {
class time_zone;
}

namespace vp::state {

inline constexpr const char* kDateFormatKey = "datetime_date_format";
inline constexpr const char* kTimeFormatKey = "datetime_time_format";
inline constexpr const char* kDisplayTimezoneKey = "datetime_display_timezone";

// The stored choices; an unknown or absent date order or clock style reads as auto, an
// absent zone as "auto". Defaults without a preferences store.
extern const Provider<DateTimeSettings> dateTimeSettingsProvider;

// The display zone: the stored zone when the zone database knows that exact name,
// otherwise ("auto", empty, unknown) the machine's zone, and UTC when even that is unknown.
// Never null.
extern const Provider<const date::time_zone*> userTimezoneProvider;

// The formatter of the settings in the display zone; `auto` choices follow the locale.
extern const Provider<DateTimeFormatter> dateTimeFormatterProvider;

// The display zone's abbreviation ("EDT", "JST") at the time it is computed; "UTC" when
// the zone database cannot tell.
extern const Provider<std::string> userTimezoneAbbrProvider;

}  // namespace vp::state
