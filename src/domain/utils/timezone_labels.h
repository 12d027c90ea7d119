#pragma once
// How a time zone is named wherever one is shown or picked: "UTC+5:30 · Kolkata".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// "UTC" and the sign, hours and ":mm" of an offset in minutes, as formatUtcOffset writes it.
std::string utcOffsetText(int offsetMinutes);
// formatTimezoneLabel of a zone whose offset text is already known (empty: unknown zone).
std::string timezoneLabelWithOffset(std::string_view zoneId, std::string_view offsetText);
// The zone's offset now in whole minutes; 0 for an unknown name.
int timezoneOffsetMinutesNow(std::string_view zoneId);
// True when the zone database has a zone of exactly that name (case counts).
bool isKnownTimezone(std::string_view zoneId);

// One zone of the list, as it stood when the list was made.
struct TimezoneZoneEntry {
  std::string_view id;  // the zone database's own name; the database lives for the whole run
  int offsetMinutes = 0;
  std::string label;  // formatTimezoneLabel of the id
};

// Every zone of the system's zone database at `atMs`, by offset, equal offsets by id.
std::vector<TimezoneZoneEntry> buildTimezoneZoneList(int64_t atMs);
// Positions in `zones`, in order, of the entries whose lower-cased id or label holds the
// trimmed, lower-cased `query`; every position for a blank query.
std::vector<int> filterTimezoneZones(const std::vector<TimezoneZoneEntry>& zones, const std::string& query);

}  // namespace vp
