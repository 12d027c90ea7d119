#pragma once
// What the calendar views show, apart from the widgets that paint it: month layout, the
// day cell's lines and tint, the week cell, the month summary's figures, the year tiles.
// Pure functions of their arguments, so the rules can be checked without a screen.
#include <QColor>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"

namespace vp::calendar {

namespace color {
inline const QColor positive{0x4D, 0x9C, 0x76};
inline const QColor negative{0xF0, 0x66, 0x66};
inline const QColor neutral{0x9E, 0x9E, 0xA3};
inline const QColor primaryText{0xF5, 0xF5, 0xF7};
inline const QColor chipText{0xD0, 0xD0, 0xD0};
inline const QColor cellBackground{0x1A, 0x1C, 0x20};
inline const QColor todayBadge{0x13, 0x15, 0x19};
inline const QColor tileBackground{0x0E, 0x10, 0x13};
inline const QColor highlight{0x9B, 0x6F, 0xE0, 0x45};
inline const QColor badgeText{0xD5, 0xD0, 0xF0};
inline const QColor badgeFill{0x3C, 0x2B, 0x85};
}  // namespace color

// Always 0..n-1, also for negative `a`.
int floorMod(int a, int n);
// 1 = Monday ... 7 = Sunday, proleptic Gregorian.
int weekdayOf(int year, int month, int day);

struct MonthLayout {
  int daysInMonth = 0;
  int weekdayOfFirst = 1;  // 1 = Monday
  int leadingBlanks = 0;   // 0..6
  int rows = 0;            // 4..6
  std::array<std::string, 7> headerLabels;
  // The day in a slot, or 0 for a blank.
  int dayAt(int row, int slot) const;
  bool operator==(const MonthLayout&) const = default;
};
// Any stored first day works: it is read modulo 7 (3 = Wednesday, 0 and 7 = Sunday).
MonthLayout monthLayout(int year, int month, int firstDayOfWeek);
// "M", "T", ... rotated to start at the first day of the week.
std::array<std::string, 7> miniWeekdayInitials(int firstDayOfWeek);

// A text, and a currency code drawn after it at 0.65 of its size (empty: none).
struct UnitText {
  std::string text;
  std::string smallUnit;
  bool operator==(const UnitText&) const = default;
};
// Signed day value: "+1.25R", "-0.5R"; money compact: "+$1,234", "+1,234" with "CHF" apart.
UnitText dayValueWithUnit(double value, bool money, const std::optional<std::string>& currency);
// Signed week value: as the day's but money in full ("+$1,234.56"); "—" at 0.
UnitText weekValueWithUnit(double value, bool money, const std::optional<std::string>& currency);
// Money in full; a code without a symbol becomes the unit.
UnitText moneyText(double value, const std::optional<std::string>& currency);
// "+2.5", "-0.33", "+0": truncated to 2 decimals, no unit.
std::string signedRText(double value);
// wins / (wins + losses) in percent, 0 without either, one decimal at most: "66.7".
std::string winRateText(int64_t wins, int64_t losses);
// "3t · 66.7%", either part left out when switched off; empty when both are.
std::string dayBottomLine(int64_t trades, int64_t wins, int64_t losses, bool showTradeCount, bool showWinRate);
// "1 day", "0 days", "3 days".
std::string daysBadgeText(int64_t tradingDays);

// Green above 0, red below, grey at 0 and for NaN.
QColor signColor(double value);
// The column of the displayed metric is in the template.
bool hasResultColumn(const std::set<std::string>& columns, bool money);

struct CellValue {
  UnitText text;
  QColor color;
  bool operator==(const CellValue&) const = default;
};

struct DayCellContent {
  bool hasTrades = false;
  QColor background = color::cellBackground;
  std::optional<CellValue> primary;    // 13 px semi-bold
  std::optional<CellValue> secondary;  // 10 px grey
  std::string bottomLine;              // empty: none
  bool operator==(const DayCellContent&) const = default;
};
DayCellContent dayCellContent(const CalendarDay* data, const state::CalendarDisplaySettings& settings, bool money,
                              const std::set<std::string>& columns, const std::optional<std::string>& currency);

struct WeekLine {
  CellValue value;
  bool large = false;  // bold result style; else the small grey one
  bool operator==(const WeekLine&) const = default;
};
struct WeekCellContent {
  bool hasTrades = false;
  std::vector<WeekLine> lines;
  std::string winRate;  // "66.7%"; empty: none
  std::string daysBadge;
  bool operator==(const WeekCellContent&) const = default;
};
WeekCellContent weekCellContent(const std::optional<state::WeekSummary>& summary,
                                const state::CalendarDisplaySettings& settings, bool money,
                                const std::optional<std::string>& currency);

struct KpiData {
  std::string label;
  std::string value;
  QColor color;
  std::string unit;  // "R" and "%" follow directly, anything else after a blank, smaller
  bool operator==(const KpiData&) const = default;
};
// The lead figure first, then the chips in order.
std::vector<KpiData> monthSummaryKpis(const state::CalendarDisplaySettings& settings, const SummaryMetrics& metrics,
                                      const state::MonthSummary& summary, bool money,
                                      const std::optional<std::string>& currency);

struct ResultText {
  std::string text;
  QColor color;
  bool operator==(const ResultText&) const = default;
};
// A tile's month result: "+12.5R", "+$1,234" or a grey "—".
ResultText formatResult(const std::optional<std::string>& currency, bool hasTrades, bool money, bool hasColumn,
                        double value);
// A mini day's fill; none for transparent.
std::optional<QColor> miniDayFill(const CalendarDay* data, bool money, bool hasColumn, bool showColorCoding);

// Columns of the year view for its width, and the width of one tile.
int yearColumns(double width);
int yearTileWidth(double width, int columns);
inline constexpr int kYearTileGap = 12;
inline constexpr int kYearRowGap = 16;

const std::array<const char*, 12>& monthNames();

}  // namespace vp::calendar
