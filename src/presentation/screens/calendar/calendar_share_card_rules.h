#pragma once
// What the calendar's share card shows and what its dialog allows, apart from the widgets:
// the format sizes, the metric limit, the tiles, the weekday labels, the day and week cells,
// the card's colours and the texts of its title and file. Pure functions of their arguments.
#include <QColor>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/summary_metrics.h"
#include "domain/utils/date_time_formatter.h"
#include "presentation/screens/calendar/calendar_view_rules.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"

namespace vp::calendar {

// ---- formats ----

struct CardAspect {
  const char* key;
  int width;
  int height;
};
// "4:3", "1:1", "4:5", in chip order.
const std::array<CardAspect, 3>& cardAspectSizes();
// An unknown key takes the "4:3" size.
QSize cardSize(const QString& aspect);
bool cardIs4x3(const QString& aspect);

// ---- switches ----

struct CardMetricSwitches {
  bool totalR = true;
  bool netPnl = true;
  bool trades = true;
  bool tradingDays = true;
  bool avgPerDay = true;
  bool winRate = true;
  bool profitFactor = true;
  bool expectancy = true;
  bool avgWin = true;
  bool avgLoss = false;
  bool maxDrawdown = false;
  int enabledCount() const;
  bool operator==(const CardMetricSwitches&) const = default;
};

struct CardCellSwitches {
  bool r = true;
  bool pnl = true;
  bool trades = true;
  bool winRate = true;
  int enabledCount() const;
  bool operator==(const CardCellSwitches&) const = default;
};

// 9 on "4:3", else 7.
int maxCardMetrics(const QString& aspect);
// A metric that is on can always be switched off; one that is off only below the limit.
// Changing the format never switches anything off, so the count may stand above the limit.
bool metricRowEnabled(bool on, int enabledCount, int maxMetrics);

// ---- colours ----

// Green from 0 up, red below: the glow, the dividers and the month's accent.
QColor cardSignColor(double monthValue);
// Green above 0, grey at exactly 0, red below.
QColor cardThreeWayColor(double value);
// 0.05 from 0 up, 0.04 below; always by the month's total R.
double cardWatermarkOpacity(double totalR);

// ---- texts ----

// "+" from 0 up, "-" below, then the magnitude truncated to two decimals: "+1.5", "-0.33".
std::string cardSignedR(double value);
// "MMMM yyyy", or "yyyy MMMM" in year-month-day order, of the month as it is (local fields).
std::string calendarMonthTitle(int64_t monthStartMs, ResolvedDateFormat order);
// "vorn-plix-calendar-2025-03.png".
std::string calendarCardFileName(int64_t monthStartMs);
// The calendar page's title for the shown view.
std::string calendarHeaderTitle(const state::SelectedRangeView& view, int64_t selectedMonth, ResolvedDateFormat order);

// ---- the metric row ----

struct CardKpi {
  std::string label;
  std::string value;
  QColor color;
  std::optional<std::string> unit;  // "R" and "%" follow directly, others after a blank, smaller
  bool operator==(const CardKpi&) const = default;
};
// The short label of the square and tall formats.
std::string cardMetricLabel(const std::string& label, bool is4x3);
std::vector<CardKpi> cardMetricTiles(const state::MonthSummary& summary, const SummaryMetrics& metrics,
                                     const CardMetricSwitches& on, bool isPnl,
                                     const std::optional<std::string>& currency, bool is4x3);

// ---- the grid ----

// "Mon".. on "4:3", "M".. otherwise, rotated to start at the first day of the week.
std::array<std::string, 7> cardWeekdayLabels(int firstDayOfWeek, bool is4x3);
// Rounded win rate of a day or week: 0 without decided trades.
int cardWinRate(int64_t wins, int64_t losses);

struct CardLine {
  UnitText text;
  QColor color;
  int size = 9;  // px
  bool semiBold = false;
  bool operator==(const CardLine&) const = default;
};

struct CardDayCell {
  bool hasTrades = false;
  QColor background;
  QColor numberColor;
  std::vector<CardLine> values;  // centred vertically
  bool pushesBottomDown = false;
  std::string bottomLine;  // empty: none
  bool operator==(const CardDayCell&) const = default;
};
CardDayCell cardDayCell(const CalendarDay* day, bool showColorCoding, const CardCellSwitches& cells, bool isPnl,
                        const std::optional<std::string>& currency);

struct CardWeekCell {
  bool hasTrades = false;
  std::vector<CardLine> values;
  std::string winRate;  // "67%"; empty: none
  std::string badge;    // "3d"
  bool operator==(const CardWeekCell&) const = default;
};
CardWeekCell cardWeekCell(const state::WeekSummary& week, const CardCellSwitches& cells, bool isPnl,
                          const std::optional<std::string>& currency);

// The sums of each displayed row of the month, from 1, over the row's days with trades.
std::vector<state::WeekSummary> cardWeekSummaries(int64_t monthStartMs, const state::MonthDays& days,
                                                  int firstDayOfWeek);

}  // namespace vp::calendar
