#pragma once
// What the calendar shows, chosen by the user and kept in the preferences: the figures of a
// day cell, colour coding, the week summary column, the two text alignments and the first
// day of the week (which every date picker follows too).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

struct CalendarDisplaySettingsChanges;

struct CalendarDisplaySettings {
  bool showTotalR = true;
  bool showPnl = true;
  bool showTradeCount = true;
  bool showWinRate = true;
  bool showColorCoding = true;
  bool showWeekSummary = true;
  int firstDayOfWeek = 1;  // 1 Monday, 7 Sunday; other stored values are kept as they are
  std::string dayCellAlignment = "left";
  std::string weekSummaryAlignment = "left";

  CalendarDisplaySettings copyWith(const CalendarDisplaySettingsChanges& changes) const;
  bool operator==(const CalendarDisplaySettings&) const = default;
};

struct CalendarDisplaySettingsChanges {
  std::optional<bool> showTotalR{};
  std::optional<bool> showPnl{};
  std::optional<bool> showTradeCount{};
  std::optional<bool> showWinRate{};
  std::optional<bool> showColorCoding{};
  std::optional<bool> showWeekSummary{};
  std::optional<int> firstDayOfWeek{};
  std::optional<std::string> dayCellAlignment{};
  std::optional<std::string> weekSummaryAlignment{};
};

inline const CalendarDisplaySettings kDefaultCalendarDisplaySettings{};

// The preference keys, in the order a save writes them.
inline constexpr const char* kCalDisplayTotalRKey = "cal_display_total_r";
inline constexpr const char* kCalDisplayPnlKey = "cal_display_pnl";
inline constexpr const char* kCalDisplayTradeCountKey = "cal_display_trade_count";
inline constexpr const char* kCalDisplayWinRateKey = "cal_display_win_rate";
inline constexpr const char* kCalDisplayColorCodingKey = "cal_display_color_coding";
inline constexpr const char* kCalDisplayWeekSummaryKey = "cal_display_week_summary";
inline constexpr const char* kCalDisplayFirstDayKey = "cal_display_first_day";
inline constexpr const char* kCalDisplayDayAlignmentKey = "cal_display_day_alignment";
inline constexpr const char* kCalDisplayWeekAlignmentKey = "cal_display_week_alignment";
// The older single alignment: read as the fallback of both, never written or removed.
inline constexpr const char* kCalDisplayLegacyAlignmentKey = "cal_display_alignment";

class CalendarDisplaySettingsNotifier : public Notifier<AsyncValue<CalendarDisplaySettings>> {
 public:
  // Loads at once (the store is synchronous); without a store the state is an error.
  explicit CalendarDisplaySettingsNotifier(std::shared_ptr<PreferencesStore> prefs);
  // The loaded settings, or the defaults while there are none.
  const CalendarDisplaySettings& current() const;
  // Flips "totalR", "pnl", "tradeCount", "winRate", "colorCoding" or "weekSummary"; another
  // name changes nothing but still saves. False when the save failed.
  bool toggle(const std::string& name);
  // Writes the nine keys in order; a failed write stops the rest and leaves the state as it
  // was. False then.
  bool save(const CalendarDisplaySettings& settings);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
};

extern const NotifierProvider<CalendarDisplaySettingsNotifier> calendarDisplaySettingsProvider;

// What readers use: the data when present, the defaults while loading or after a failure.
inline const CalendarDisplaySettings& displaySettingsOrDefault(const AsyncValue<CalendarDisplaySettings>& v) {
  return v.value ? *v.value : kDefaultCalendarDisplaySettings;
}

// Every date picker starts its weeks on Sunday for 7 and on Monday for any other value.
inline bool weeksStartOnSunday(int firstDayOfWeek) { return firstDayOfWeek == 7; }

}  // namespace vp::state

template <>
struct std::hash<vp::state::CalendarDisplaySettings> {
  size_t operator()(const vp::state::CalendarDisplaySettings& s) const noexcept;
};
