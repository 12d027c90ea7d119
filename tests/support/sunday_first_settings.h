#pragma once
// The calendar display settings of a user whose weeks start on Sunday, kept in a
// preferences file of their own under the temp folder.
#include <filesystem>
#include <memory>

#include "data/preferences/preferences_store.h"
#include "state/providers/calendar_display_settings_provider.h"

namespace vp::test {

inline state::Override sundayFirstCalendarSettings() {
  return state::calendarDisplaySettingsProvider.overrideWith([](state::Ref&) {
    const auto dir = std::filesystem::temp_directory_path() / "vp_sunday_first_settings";
    std::filesystem::create_directories(dir);
    auto prefs = std::make_shared<PreferencesStore>(dir / "prefs.json");
    prefs->setInt(state::kCalDisplayFirstDayKey, 7);
    return std::make_shared<state::CalendarDisplaySettingsNotifier>(prefs);
  });
}

}  // namespace vp::test
