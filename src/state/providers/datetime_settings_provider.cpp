/*
 * Turns the stored date order, clock style and zone choice into the zone, formatter and
 * abbreviation used for display. The notifier reads the preferences once, when it is built, and
 * its three setters share one write path that stores first and publishes second. The providers
 * below watch that state, so a published change runs through the plain settings to the zone name,
 * from there to the zone, and then to the formatter and abbreviation. Missing settings fall back
 * to defaults, and a zone that cannot be used to UTC.
 */
#include "state/providers/datetime_settings_provider.h"

#include <date/tz.h>

#include <chrono>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"

namespace vp::state {

namespace {

// Lives as long as the program, so _currentOrDefaults can hand out a reference to it.
const DateTimeSettings kDefaultDateTimeSettings{};

DateTimeSettings loadDateTimeSettings(const PreferencesStore& store) {
  DateTimeSettings settings;
  // Both texts are kept in locals because the parsers get views into them, which must not outlive
  // the strings.
  const auto dateFormat = store.getString(kDateFormatKey);
  const auto timeFormat = store.getString(kTimeFormatKey);
  settings.dateFormat = parseDateFormatPreference(dateFormat ? std::optional<std::string_view>(*dateFormat)
                                                             : std::nullopt);
  settings.timeFormat = parseTimeFormatPreference(timeFormat ? std::optional<std::string_view>(*timeFormat)
                                                             : std::nullopt);
  if (auto zone = store.getString(kDisplayTimezoneKey)) settings.displayTimezone = *zone;
  return settings;
}

}  // namespace

DateTimeSettingsNotifier::DateTimeSettingsNotifier(std::shared_ptr<PreferencesStore> prefs)
    : _prefs(std::move(prefs)) {
  // The setters stay callable in this state: _write checks the store again and returns false.
  if (!_prefs) {
    setState(AsyncValue<DateTimeSettings>::failure("No preferences store"));
    return;
  }
  setState(AsyncValue<DateTimeSettings>::data(loadDateTimeSettings(*_prefs)));
}

// The reference may point into the current state, so it holds only until the next setState. The
// setters copy from it before _write publishes.
const DateTimeSettings& DateTimeSettingsNotifier::_currentOrDefaults() const {
  return state().value ? *state().value : kDefaultDateTimeSettings;
}

bool DateTimeSettingsNotifier::setDateFormat(DateFormatPreference value) {
  return _write(kDateFormatKey, std::string(dateFormatPreferenceName(value)), _currentOrDefaults().copyWith(value));
}

bool DateTimeSettingsNotifier::setTimeFormat(TimeFormatPreference value) {
  // copyWith takes its fields by position, and nullopt keeps the current one: here the date order
  // stays and only the clock style changes.
  return _write(kTimeFormatKey, std::string(timeFormatPreferenceName(value)),
                _currentOrDefaults().copyWith(std::nullopt, value));
}

bool DateTimeSettingsNotifier::setDisplayTimezone(const std::string& zone) {
  return _write(kDisplayTimezoneKey, zone, _currentOrDefaults().copyWith(std::nullopt, std::nullopt, zone));
}

bool DateTimeSettingsNotifier::_write(const char* key, const std::string& text, const DateTimeSettings& next) {
  // Publishing a value the next start would not read back would show a choice that is lost.
  if (!_prefs || !_prefs->setString(key, text)) {
    errorLog("DateTimeSettings", std::string("could not store ") + key);
    return false;
  }
  setState(AsyncValue<DateTimeSettings>::data(next));
  return true;
}

const NotifierProvider<DateTimeSettingsNotifier> dateTimeSettingsNotifierProvider(
    "dateTimeSettingsNotifierProvider",
    [](Ref& ref) { return std::make_shared<DateTimeSettingsNotifier>(ref.watch(preferencesStoreProvider)); });

const Provider<DateTimeSettings> dateTimeSettingsProvider("dateTimeSettingsProvider", [](Ref& ref) {
  const auto& state = ref.watch(dateTimeSettingsNotifierProvider);
  return state.value ? *state.value : kDefaultDateTimeSettings;
});

const Provider<std::string> profileTimezoneProvider("profileTimezoneProvider", [](Ref& ref) {
  // Two levels can be empty: the outer pointer when the provider has no value, the inner one when
  // that value holds no profile. Both give an empty name, which the zone chain passes over.
  const auto* profile = ref.watch(profileProvider).valueOrNull();
  return profile && *profile ? (*profile)->timezone : std::string();
});

const Provider<std::string> detectedDeviceTimezoneProvider("detectedDeviceTimezoneProvider", [](Ref&) {
  try {
    const date::time_zone* machine = localZone();
    if (!machine) return std::string("UTC");
    std::string name(machine->name());
    return isKnownTimezone(name) ? name : std::string("UTC");
  } catch (const std::exception& e) {
    debugLog("Timezone", std::string("detectedDeviceTimezoneProvider: ") + e.what());
    return std::string("UTC");
  }
});

const Provider<std::string> userTimezoneNameProvider("userTimezoneNameProvider", [](Ref& ref) {
  // Each source is watched only once the earlier ones passed, so a later one cannot
  // recompute a name it did not decide.
  const std::string& display = ref.watch(dateTimeSettingsProvider).displayTimezone;
  // For example, a stored "auto" with an empty profile zone and a device in "Asia/Tokyo" gives
  // "Asia/Tokyo"; a stored "Europe/Paris" returns here.
  if (display != "auto" && isKnownTimezone(display)) return display;
  const std::string& profile = ref.watch(profileTimezoneProvider);
  if (isKnownTimezone(profile)) return profile;
  const std::string& device = ref.watch(detectedDeviceTimezoneProvider);
  if (isKnownTimezone(device)) return device;
  return std::string("UTC");
});

const Provider<const date::time_zone*> userTimezoneProvider("userTimezoneProvider", [](Ref& ref) {
  if (auto found = findZone(ref.watch(userTimezoneNameProvider))) return found.zone;
  return utcZone();
});

const Provider<DateTimeFormatter> dateTimeFormatterProvider("dateTimeFormatterProvider", [](Ref& ref) {
  return DateTimeFormatter::fromSettings(ref.watch(dateTimeSettingsProvider), ref.watch(userTimezoneProvider));
});

const Provider<std::string> userTimezoneAbbrProvider("userTimezoneAbbrProvider", [](Ref& ref) -> std::string {
  const date::time_zone* zone = ref.watch(userTimezoneProvider);
  try {
    // The abbreviation depends on the instant: New York is "EST" in winter and "EDT" in summer.
    const auto now = date::sys_seconds(std::chrono::seconds(nowSeconds()));
    std::string abbrev = zone->get_info(now).abbrev;
    return abbrev.empty() ? std::string("UTC") : abbrev;
  } catch (const std::exception&) {
    return "UTC";
  }
});

}  // namespace vp::state
