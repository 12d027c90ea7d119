#pragma once
// The display settings of dates and times: the date order, the clock style and the
// display zone, kept in the preferences store, and what is built from them. The setters
// publish a new value, so the formatter and the zone follow in every open screen.
#include <memory>
#include <string>

#include "domain/models/date_time_settings.h"
#include "domain/utils/date_time_formatter.h"
#include "state/container/provider_container.h"

namespace date {
class time_zone;
}

namespace vp {
class PreferencesStore;
}

namespace vp::state {

inline constexpr const char* kDateFormatKey = "datetime_date_format";
inline constexpr const char* kTimeFormatKey = "datetime_time_format";
inline constexpr const char* kDisplayTimezoneKey = "datetime_display_timezone";

// Holds the stored choices: an unknown or absent date order or clock style reads as auto,
// an absent zone as "auto" (an empty stored zone stays empty). Without a preferences store
// the state is an error.
class DateTimeSettingsNotifier : public Notifier<AsyncValue<DateTimeSettings>> {
 public:
  explicit DateTimeSettingsNotifier(std::shared_ptr<PreferencesStore> prefs);
  // Each writes its key and then publishes the current value (the defaults when there is
  // none) with that one field replaced. False, and nothing published, when the write failed.
  bool setDateFormat(DateFormatPreference value);
  bool setTimeFormat(TimeFormatPreference value);
  // The zone is stored as given, unchecked: the zone chain passes over names it cannot use.
  bool setDisplayTimezone(const std::string& zone);

 private:
  bool _write(const char* key, const std::string& text, const DateTimeSettings& next);
  const DateTimeSettings& _currentOrDefaults() const;
  std::shared_ptr<PreferencesStore> _prefs;
};

extern const NotifierProvider<DateTimeSettingsNotifier> dateTimeSettingsNotifierProvider;

// The loaded settings, or the defaults while there are none (no store, a failed read).
// What the formatter and the zone chain read.
extern const Provider<DateTimeSettings> dateTimeSettingsProvider;

// The time zone of the signed-in user's profile; empty until profiles are kept (tests
// override it).
extern const Provider<std::string> profileTimezoneProvider;

// The machine's zone as a zone-database name, asked once; "UTC" when it is empty or the
// database does not know it.
extern const Provider<std::string> detectedDeviceTimezoneProvider;

// The zone the program shows instants in, the first that applies: the stored display zone
// when the database knows that exact name ("auto", empty and unknown names pass on); the
// profile's zone when known; the device zone when known; "UTC". Never empty.
extern const Provider<std::string> userTimezoneNameProvider;

// The zone of userTimezoneNameProvider; UTC when the lookup fails. Never null.
extern const Provider<const date::time_zone*> userTimezoneProvider;

// The formatter of the settings in the display zone; `auto` choices follow the locale.
extern const Provider<DateTimeFormatter> dateTimeFormatterProvider;

// The display zone's abbreviation ("EDT", "JST") at the time it is computed; "UTC" when
// the zone database cannot tell.
extern const Provider<std::string> userTimezoneAbbrProvider;

}  // namespace vp::state
