#include "state/providers/datetime_settings_provider.h"

#include <date/tz.h>

#include <chrono>

#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

const date::time_zone* displayZoneFor(const std::string& stored) {
  if (!stored.empty() && stored != "auto")
    if (auto found = findZone(stored)) return found.zone;
  if (const date::time_zone* machine = localZone()) return machine;
  return utcZone();
}

}  // namespace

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

const Provider<const date::time_zone*> userTimezoneProvider("userTimezoneProvider", [](Ref& ref) {
  return displayZoneFor(ref.watch(dateTimeSettingsProvider).displayTimezone);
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
