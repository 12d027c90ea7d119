#pragma once
// The figures and texts of the dashboard's calendar card and its month grids, apart from
// the widgets that paint them: month aggregates, year totals, tile contents, the header's
// title, count and total per view kind, and the ranges the card's actions write. Pure
// functions of their arguments (months are local midnights of day 1, machine zone).
#include <QColor>
#include <QFont>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "domain/statistics/period.h"
#include "domain/utils/date_time_formatter.h"
#include "state/providers/calendar_provider.h"

namespace vp::dashboard {

namespace color {
inline const QColor positive{0x4D, 0x9C, 0x76};
inline const QColor negative{0xF0, 0x66, 0x66};
inline const QColor neutral{0x9E, 0x9E, 0xA3};
inline const QColor tileBackground{0x1A, 0x1C, 0x20};
inline const QColor inRangeBorder{0x9B, 0x6F, 0xE0, 0x45};
}  // namespace color

// ---- months ----

// year * 100 + month.
int monthKey(int year, int month);
// The key of the local month holding `epochMs`.
int monthKeyOf(int64_t epochMs);
// 00:00 of day 1; a month outside 1..12 rolls over into the neighbouring years (0 is
// December of the year before, 13 January of the next).
int64_t monthStart(int year, int month);
int64_t shiftMonth(int64_t monthStartMs, int delta);
// Day `firstDay` 00:00:00.000 to day `lastDay` 23:59:59.999 of the month, clamped to it.
DateRange dayRange(int64_t monthStartMs, int firstDay, int lastDay);
DateRange monthRange(int64_t monthStartMs);
// The first days of the three months of the quarter holding `monthStartMs`.
std::vector<int64_t> quarterMonths(int64_t monthStartMs);
std::set<int> monthKeysOf(const std::vector<int64_t>& months);
// Distinct years of the months, ascending.
std::vector<int> yearsOf(const std::vector<int64_t>& months);

// ---- aggregates ----

struct MonthAgg {
  double totalR = 0;
  double totalPnl = 0;
  int64_t tradeCount = 0;
  bool operator==(const MonthAgg&) const = default;
};

// Every day with trades, whichever month it lies in.
std::map<int, MonthAgg> monthAggregates(const state::CalendarDayList& days);

struct Total {
  int64_t tradeCount = 0;
  double total = 0;
  bool operator==(const Total&) const = default;
};
// Months 1 to 12 of `year` that are in range and have an aggregate.
Total yearTotal(int year, const std::map<int, MonthAgg>& aggregates, const std::set<int>& inRange, bool money);

// The days of the shown months, by month key and day, and their summaries over days with
// trades; days of other months are left out.
std::map<int, state::MonthDays> daysByMonth(const std::vector<int64_t>& months, const state::CalendarDayList& days);
state::MonthSummary summarizeMonth(const state::MonthDays& days);

// ---- texts ----

struct StyledText {
  std::string text;
  QColor color;
  bool operator==(const StyledText&) const = default;
};

// "+1.5R", "+0R", "-2.25R".
std::string signedRText(double value);
// A year block's total: "—" in grey without the column or without trades.
StyledText yearTotalText(const Total& total, bool money, bool hasColumn, const std::optional<std::string>& currency);
// The header's total: "—" without the column or for exactly 0; coloured by sign whenever
// the column is there and the count is not 0.
StyledText headerTotalText(const Total& total, bool money, bool hasColumn, const std::optional<std::string>& currency);
// "Total PnL" or "Total Risk".
const char* totalLabel(bool money);

// "JAN" ... "DEC".
const char* monthTileName(int month);
// "Jan" ... "Dec".
const char* monthShortName(int month);

struct MonthTileContent {
  std::string name;
  QColor nameColor;
  std::string countText;  // "12t"; empty: none
  std::optional<StyledText> value;  // the bottom line; only in range
  QColor background;
  bool bordered = false;
  bool operator==(const MonthTileContent&) const = default;
};
MonthTileContent monthTileContent(int month, const MonthAgg* aggregate, bool inRange, bool money,
                                  const std::optional<std::string>& currency, bool hasColumn, bool hovered);

// ---- layout ----

int multiMonthsColumns(size_t monthCount);
int multiMonthsTileWidth(double width, int columns);
inline constexpr int kMultiMonthsGap = 10;
inline constexpr int kMultiMonthsLineGap = 12;
inline constexpr int kYearBlockGap = 18;

// ---- the card's header ----

enum class CalendarViewKind { year, quarter, singleMonth, multiMonths, multiYear };
CalendarViewKind viewKind(const state::SelectedRangeView& view);

// "Q3 2025".
std::string quarterTitle(int64_t monthStartMs);
// "Mar – May 2025", "Nov 2024 – Feb 2025"; "Mar 2025" for one month.
std::string monthsTitle(const std::vector<int64_t>& months);
// "2024", "2024 – 2025".
std::string yearsTitle(const std::vector<int64_t>& months);

struct HeaderFigures {
  std::string title;
  Total total;
  bool operator==(const HeaderFigures&) const = default;
};
// `allDays` is read only for multi-month views.
HeaderFigures headerFigures(const state::SelectedRangeView& view, int64_t selectedMonth,
                            const DateTimeFormatter& formatter, const state::MonthSummary& monthSummary,
                            const state::CalendarYearData& yearData, const state::CalendarDayList& allDays,
                            bool money);

// Hidden only while the current month is shown for the period `today`.
bool showTodayButton(int64_t selectedMonth, Period period, int64_t nowMs);
// A tap on the only highlighted day selects the whole month, any other tap that day.
DateRange dayTapRange(int64_t selectedMonth, const std::set<int>& highlightedDays, int day);

// The title box's width: ceil of the widest of the year's twelve month titles and the
// current title, plus 4. The twelve are measured once per year, date order and font.
class TitleBoxMeasure {
 public:
  int width(int year, const DateTimeFormatter& formatter, const QFont& font, const std::string& currentTitle);
  // How many times the twelve titles were measured; for tests.
  int yearMeasurements() const { return _yearMeasurements; }

 private:
  std::optional<std::tuple<int, ResolvedDateFormat, QString>> _key;
  double _yearWidth = 0;
  int _yearMeasurements = 0;
};

}  // namespace vp::dashboard
