#include "state/providers/datetime_settings_provider.h"

#include <date/tz.h>

#include <chrono>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"

namespace vp::state {

const Provider<DateTimeSettings> dateTimeSettingsProvider("dateTimeSettingsProvider", [](Ref& ref) {
  DateTimeSettings settings;
  const auto& store = ref.watch(preferencesStoreProvider);
  if (!store) return settings;
  const auto dateFormat = store->getString(kDateFormatKey);
  const auto timeFormat = store->getString(kTimeFormatKey);
  settings.dateFormat = parseDateFormatPreference(dateFormat ? std::optional<std::string_view>(*dateFormat)
                                                             : std::nullopt);
  settings.timeFormat = parseTimeFormatPreference(timeFormat ? std::optional<std::string_view>(*timeFormat)
                                                             : std::nullopt);
  if (auto zone = store->getString(kDisplayTimezoneKey)) settings.displayTimezone = *zone;
  return settings;
});

const Provider<std::string> profileTimezoneProvider("profileTimezoneProvider", [](Ref& ref) {
  const auto* profile = ref.watch(profileProvider).valueOrNull();
  return profile && *profile ? (*profile)->timezone : std::string();
});

const Provider<std::string> detectedDeviceTimezoneProvider("detectedDeviceTimezoneProvider", [](Ref&) {
  const date::time_zone* machine = localZone();
  if (!machine) return std::string("UTC");
  std::string name(machine->name());
  return isKnownTimezone(name) ? name : std::string("UTC");
});

const Provider<std::string> userTimezoneNameProvider("userTimezoneNameProvider", [](Ref& ref) {
  // Each source is watched only once the earlier ones passed, so a later one cannot
  // recompute a name it did not decide.
  const std::string& display = ref.watch(dateTimeSettingsProvider).displayTimezone;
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
    const auto now = date::sys_seconds(std::chrono::seconds(nowSeconds()));
    std::string abbrev = zone->get_info(now).abbrev;
    return abbrev.empty() ? std::string("UTC") : abbrev;
  } catch (const std::exception&) {
    return "UTC";
  }
});

}  // namespace vp::state
