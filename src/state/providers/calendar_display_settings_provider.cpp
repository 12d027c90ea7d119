/*
 * Loads the calendar's display settings from the preferences, changes and saves them, and holds
 * the current set for readers. The constructor reads the store once; later, toggle flips one flag
 * in a copy of the current settings and passes it to save, which writes the store first and
 * publishes the new state only afterwards. The nine fields are listed by hand in the loader,
 * copyWith, save and the hash, so a new field has to be added to each of them.
 */
#include "state/providers/calendar_display_settings_provider.h"

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

CalendarDisplaySettings loadCalendarDisplaySettings(const PreferencesStore& p) {
  const auto legacy = p.getString(kCalDisplayLegacyAlignmentKey);
  CalendarDisplaySettings s;
  s.showTotalR = p.getBool(kCalDisplayTotalRKey).value_or(true);
  s.showPnl = p.getBool(kCalDisplayPnlKey).value_or(true);
  s.showTradeCount = p.getBool(kCalDisplayTradeCountKey).value_or(true);
  s.showWinRate = p.getBool(kCalDisplayWinRateKey).value_or(true);
  s.showColorCoding = p.getBool(kCalDisplayColorCodingKey).value_or(true);
  s.showWeekSummary = p.getBool(kCalDisplayWeekSummaryKey).value_or(true);
  // Not range-checked: a stored 3 stays 3, and weeksStartOnSunday then treats it as Monday.
  s.firstDayOfWeek = static_cast<int>(p.getInt(kCalDisplayFirstDayKey).value_or(1));
  // Each alignment falls back first to the older shared key, then to "left". With "center" under
  // the old key and "right" under the day key, days use "right" and week summaries use "center".
  s.dayCellAlignment = p.getString(kCalDisplayDayAlignmentKey).value_or(legacy.value_or("left"));
  s.weekSummaryAlignment = p.getString(kCalDisplayWeekAlignmentKey).value_or(legacy.value_or("left"));
  return s;
}

}  // namespace

CalendarDisplaySettings CalendarDisplaySettings::copyWith(const CalendarDisplaySettingsChanges& c) const {
  // Starts from a full copy, so a change left empty keeps the present value; an optional holding
  // false is still a change.
  CalendarDisplaySettings s = *this;
  if (c.showTotalR) s.showTotalR = *c.showTotalR;
  if (c.showPnl) s.showPnl = *c.showPnl;
  if (c.showTradeCount) s.showTradeCount = *c.showTradeCount;
  if (c.showWinRate) s.showWinRate = *c.showWinRate;
  if (c.showColorCoding) s.showColorCoding = *c.showColorCoding;
  if (c.showWeekSummary) s.showWeekSummary = *c.showWeekSummary;
  if (c.firstDayOfWeek) s.firstDayOfWeek = *c.firstDayOfWeek;
  if (c.dayCellAlignment) s.dayCellAlignment = *c.dayCellAlignment;
  if (c.weekSummaryAlignment) s.weekSummaryAlignment = *c.weekSummaryAlignment;
  return s;
}

CalendarDisplaySettingsNotifier::CalendarDisplaySettingsNotifier(std::shared_ptr<PreferencesStore> prefs)
    : _prefs(std::move(prefs)) {
  // The failed state still lets current() answer with the defaults, while save, and so toggle,
  // returns false.
  if (!_prefs) {
    setState(AsyncValue<CalendarDisplaySettings>::failure("No preferences store"));
    return;
  }
  setState(AsyncValue<CalendarDisplaySettings>::data(loadCalendarDisplaySettings(*_prefs)));
}

const CalendarDisplaySettings& CalendarDisplaySettingsNotifier::current() const {
  return displaySettingsOrDefault(state());
}

bool CalendarDisplaySettingsNotifier::toggle(const std::string& name) {
  // Works on a copy: current() refers to the held state, which must not change unless the save
  // succeeds.
  CalendarDisplaySettings s = current();
  if (name == "totalR") s.showTotalR = !s.showTotalR;
  else if (name == "pnl") s.showPnl = !s.showPnl;
  else if (name == "tradeCount") s.showTradeCount = !s.showTradeCount;
  else if (name == "winRate") s.showWinRate = !s.showWinRate;
  else if (name == "colorCoding") s.showColorCoding = !s.showColorCoding;
  else if (name == "weekSummary") s.showWeekSummary = !s.showWeekSummary;
  return save(s);
}

bool CalendarDisplaySettingsNotifier::save(const CalendarDisplaySettings& s) {
  if (!_prefs) return false;
  PreferencesStore& p = *_prefs;
  // Each && lets the next write run only if the one before succeeded: if the first-day write
  // fails, the six flags are already stored and the alignments are not tried.
  const bool written = p.setBool(kCalDisplayTotalRKey, s.showTotalR) && p.setBool(kCalDisplayPnlKey, s.showPnl) &&
                       p.setBool(kCalDisplayTradeCountKey, s.showTradeCount) &&
                       p.setBool(kCalDisplayWinRateKey, s.showWinRate) &&
                       p.setBool(kCalDisplayColorCodingKey, s.showColorCoding) &&
                       p.setBool(kCalDisplayWeekSummaryKey, s.showWeekSummary) &&
                       p.setInt(kCalDisplayFirstDayKey, s.firstDayOfWeek) &&
                       p.setString(kCalDisplayDayAlignmentKey, s.dayCellAlignment) &&
                       p.setString(kCalDisplayWeekAlignmentKey, s.weekSummaryAlignment);
  if (!written) {
    errorLog("Calendar", "saving the display settings failed");
    return false;
  }
  setState(AsyncValue<CalendarDisplaySettings>::data(s));
  return true;
}

const NotifierProvider<CalendarDisplaySettingsNotifier> calendarDisplaySettingsProvider(
    "calendarDisplaySettingsProvider",
    [](Ref& ref) { return std::make_shared<CalendarDisplaySettingsNotifier>(ref.watch(preferencesStoreProvider)); });

}  // namespace vp::state

// Covers the same nine fields as operator==, so equal settings hash alike.
size_t std::hash<vp::state::CalendarDisplaySettings>::operator()(
    const vp::state::CalendarDisplaySettings& s) const noexcept {
  size_t h = 17;
  // Multiplying before adding makes position count: from 17, true then false gives 528 then 16368,
  // while false then true gives 527 then 16338.
  auto mix = [&h](size_t v) { h = h * 31 + v; };
  mix(s.showTotalR);
  mix(s.showPnl);
  mix(s.showTradeCount);
  mix(s.showWinRate);
  mix(s.showColorCoding);
  mix(s.showWeekSummary);
  mix(std::hash<int>()(s.firstDayOfWeek));
  mix(std::hash<std::string>()(s.dayCellAlignment));
  mix(std::hash<std::string>()(s.weekSummaryAlignment));
  return h;
}
