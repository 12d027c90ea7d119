#pragma once
// The user's date and time display choices, as the settings store keeps them.
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// Date order; `auto_` lets the formatter follow the platform locale.
enum class DateFormatPreference { auto_, mmddyyyy, ddmmyyyy, yyyymmdd };
// Clock style; `auto_` lets the formatter follow the platform locale's country.
enum class TimeFormatPreference { auto_, twentyFourHour, twelveHour };

// Stored names: "auto", "mmddyyyy", "ddmmyyyy", "yyyymmdd".
std::string_view dateFormatPreferenceName(DateFormatPreference value);
// Stored names: "auto", "twentyFourHour", "twelveHour".
std::string_view timeFormatPreferenceName(TimeFormatPreference value);
// Exact names only (case counts); anything else, or nothing stored, reads as auto.
DateFormatPreference parseDateFormatPreference(std::optional<std::string_view> stored);
TimeFormatPreference parseTimeFormatPreference(std::optional<std::string_view> stored);

struct DateTimeSettings {
  DateFormatPreference dateFormat = DateFormatPreference::auto_;
  TimeFormatPreference timeFormat = TimeFormatPreference::auto_;
  // "auto" or an IANA zone name, kept as stored (not validated here).
  std::string displayTimezone = "auto";

  DateTimeSettings copyWith(std::optional<DateFormatPreference> newDateFormat = std::nullopt,
                            std::optional<TimeFormatPreference> newTimeFormat = std::nullopt,
                            std::optional<std::string> newDisplayTimezone = std::nullopt) const;
  bool operator==(const DateTimeSettings&) const = default;
};

}  // namespace vp
