#pragma once
// How a time zone is named wherever one is shown or picked: "UTC+5:30 · Kolkata".
#include <string>
#include <string_view>

namespace vp {

// "UTC", the sign ("+" for zero too), the hours and, when not whole, ":mm", of the zone's
// offset now; empty for a name the zone database does not know ("auto", "local", "utc").
std::string formatUtcOffset(std::string_view zoneId);
// The last "/" part with "_" as blanks ("America/New_York" -> "New York"); empty for the
// pseudo-zones "auto", "local" and "utc".
std::string formatTimezoneCity(std::string_view zoneId);
// The offset and the city joined by " · "; either alone when the other is empty, and the
// id itself when both are.
std::string formatTimezoneLabel(std::string_view zoneId);
// The zone's offset now in whole minutes; 0 for an unknown name.
int timezoneOffsetMinutesNow(std::string_view zoneId);
// True when the zone database has a zone of exactly that name (case counts).
bool isKnownTimezone(std::string_view zoneId);

}  // namespace vp
