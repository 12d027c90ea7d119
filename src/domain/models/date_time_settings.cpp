/*
 * Converts the date and time choices to their stored names and back, and makes changed copies of
 * the settings. The parsers compare against the names that the name functions return, so both
 * directions share one spelling. Whatever they do not recognise becomes the automatic choice, so
 * parsing has no failure result.
 */
#include "domain/models/date_time_settings.h"

namespace vp {

std::string_view dateFormatPreferenceName(DateFormatPreference value) {
  switch (value) {
    case DateFormatPreference::auto_: return "auto";
    case DateFormatPreference::mmddyyyy: return "mmddyyyy";
    case DateFormatPreference::ddmmyyyy: return "ddmmyyyy";
    case DateFormatPreference::yyyymmdd: return "yyyymmdd";
  }
  // Reached only when the enum holds a value outside its named ones, as a cast can produce.
  return "auto";
}

std::string_view timeFormatPreferenceName(TimeFormatPreference value) {
  switch (value) {
    case TimeFormatPreference::auto_: return "auto";
    case TimeFormatPreference::twentyFourHour: return "twentyFourHour";
    case TimeFormatPreference::twelveHour: return "twelveHour";
  }
  return "auto";
}

DateFormatPreference parseDateFormatPreference(std::optional<std::string_view> stored) {
  if (!stored) return DateFormatPreference::auto_;
  // The automatic choice is not in the list because falling through gives it anyway. A new format
  // must be added here as well as in the name function, or it will read back as auto.
  for (auto v : {DateFormatPreference::mmddyyyy, DateFormatPreference::ddmmyyyy,
                 DateFormatPreference::yyyymmdd})
    if (*stored == dateFormatPreferenceName(v)) return v;
  return DateFormatPreference::auto_;
}

TimeFormatPreference parseTimeFormatPreference(std::optional<std::string_view> stored) {
  if (!stored) return TimeFormatPreference::auto_;
  for (auto v : {TimeFormatPreference::twentyFourHour, TimeFormatPreference::twelveHour})
    if (*stored == timeFormatPreferenceName(v)) return v;
  return TimeFormatPreference::auto_;
}

DateTimeSettings DateTimeSettings::copyWith(std::optional<DateFormatPreference> newDateFormat,
                                            std::optional<TimeFormatPreference> newTimeFormat,
                                            std::optional<std::string> newDisplayTimezone) const {
  // An argument left out keeps the current value, and this object is not changed.
  DateTimeSettings out = *this;
  if (newDateFormat) out.dateFormat = *newDateFormat;
  if (newTimeFormat) out.timeFormat = *newTimeFormat;
  if (newDisplayTimezone) out.displayTimezone = std::move(*newDisplayTimezone);
  return out;
}

}  // namespace vp
