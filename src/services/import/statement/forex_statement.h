#pragma once
// What the forex and CFD statement importers share on top of the statement runner: the
// wall-time rule of their statements, their number and P&L texts, the duplicate
// candidate's display line, and the text tests of their validate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/time_utils.h"
#include "services/import/records/import_records.h"

namespace vp {

// Where a statement's wall times go when the zone setting names no zone.
enum class WallTimeFallback { local, utc };

// The zone of exactly that name unless it is "" or "auto" or unknown; else the computer's
// zone or UTC.
const date::time_zone* statementZone(std::string_view timezone, WallTimeFallback fallback);

// The wall time in `zone` as an instant (out-of-range fields roll over; a wall time in a
// gap moves forward, in an overlap the earlier instant); when the zoned computation
// fails, the same fields in the fallback zone.
int64_t statementInstant(const DateTimeFields& wall, const date::time_zone* zone, WallTimeFallback fallback);

// "YYYY.MM.DD HH:MM" with optional ":SS", blanks between date and time, ASCII digits
// only; nullopt for anything else. Not range-checked.
std::optional<DateTimeFields> parseDottedDateTime(std::string_view text);
// A dotted date-time cell as an instant through statementInstant; nullopt when it does not read.
std::optional<int64_t> dottedInstant(std::string_view text, const date::time_zone* zone, WallTimeFallback fallback);

// Integral values without decimals ("100", "-3"); others with five decimals, trailing
// zeros and then the point removed ("1.1", "0.12346", "-0.5"). nullopt stays nullopt.
std::string fiveDecimalText(double value);
std::optional<std::string> fiveDecimalText(std::optional<double> value);

// The net P&L cell: exactly two decimals ("9.40", "NaN", the shortest text from 1e21 up).
std::string netPnlText(double net);

struct ForexDisplayParts {
  int64_t entryMs = 0;
  std::string symbol;
  std::string direction;
  std::optional<std::string> quantity;
  std::optional<std::string> entryPrice;
  std::optional<std::string> exitPrice;
  std::optional<double> pnl;
};
// "MM/DD HH:MM · symbol · direction · quantity · entry→exit · +P&L": the entry in the
// computer's zone, "-" without a quantity, an empty side for a missing price and "—"
// when both are missing, "—" without a P&L; empty parts left out.
std::string forexDisplayLine(const ForexDisplayParts& parts);

// Length in UTF-16 code units, as validate's minimum counts it.
size_t utf16Length(std::string_view utf8);
// Whether `text`, lower-cased, contains `lowerNeedle` (an ASCII needle).
bool containsCaseless(std::string_view text, std::string_view lowerNeedle);

// The twelve columns seeded by the MetaTrader importers into a template without live
// columns, and their Commissions and Swap made sure of in one with columns.
const std::vector<ColumnSpec>& metaTraderColumnSpecs();
// The same twelve with the quantity column named "Quantity", as the prop-firm
// statements (FTMO, Match-Trader) call it.
const std::vector<ColumnSpec>& metaTraderColumnSpecsWithQuantity();
const std::vector<ColumnSpec>& commissionAndSwapColumnSpecs();

// The "Pips" column of the importers that keep a statement's pips, found by its name.
inline constexpr const char* kPipsColumnName = "Pips";
const ColumnSpec& pipsColumnSpec();

}  // namespace vp
