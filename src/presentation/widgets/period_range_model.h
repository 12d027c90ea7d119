#pragma once
// What the period control shows and writes, apart from any widget: its items, the label of
// the current selection, the selection an item or a step leads to, and the trade count the
// "Number of Trades" dialog accepts. Calendar arithmetic is in the machine's zone, like the
// period filter the selection feeds.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "domain/statistics/period.h"
#include "domain/statistics/trade_stats.h"

namespace vp {

struct PeriodRangeItem {
  Period period;
  QString label;
  bool steppable;
};

// The eight items of the dropdown, in menu order.
const std::vector<PeriodRangeItem>& periodRangeItems();
// The item label of a period ("Today", "All", "# Trades" ...).
QString periodItemLabel(Period period);

// "Mar 5": the English month abbreviation and the day, whatever the machine's locale.
QString shortDayLabel(int64_t epochMs);
QString englishMonthAbbreviation(int month);  // 1..12
QString englishMonthName(int month);          // 1..12

// The dropdown's value text for a selection.
QString periodRangeLabel(Period period, const std::optional<DateRange>& customRange, int64_t lastNCount);

// The three holders the control writes (the calendar's shown month among them).
struct PeriodSelection {
  Period period = Period::today;
  std::optional<DateRange> customRange;
  int64_t shownMonth = 0;  // 00:00 on day 1
  bool operator==(const PeriodSelection&) const = default;
};

// Choosing a fixed item (not custom, not the last N): the range is cleared and the
// calendar moves to the current month, quarter or year.
PeriodSelection choosePeriodItem(Period period, int64_t nowMs, const date::time_zone* dayZone = nullptr);
// A step back (direction < 0) or forward from the stored range, else from the item's
// period around now; none when no period in that direction holds a closed trade.
std::optional<PeriodSelection> stepPeriodItem(const std::vector<TradeStats>& domainTrades,
                                              const std::optional<DateRange>& storedRange, int direction,
                                              Period item, int64_t nowMs,
                                              const date::time_zone* dayZone = nullptr);
// The selection a range saved in the calendar popover leads to.
PeriodSelection customRangeSelection(const DateRange& range);

// A whole number above 0 (blanks around it and a leading "+" allowed); none for anything
// else, a number too large for 64 bits included.
std::optional<int64_t> parseTradeCount(const QString& text);

}  // namespace vp
