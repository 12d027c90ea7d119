#pragma once
// What the importers that read times in a zone the trader chose and compute their own
// P&L share: the wall clock in that zone, the four-decimal rounding of their P&L
// cells, the frame's cells of a round trip and its external id.
#include <optional>
#include <string>
#include <string_view>

#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "services/import/records/import_records.h"

namespace vp {

class StatementColumns;

// The instant of a wall clock in the named zone. In a gap the clock moves forward by
// the gap; in an overlap the earlier instant counts. An empty name, "auto" or a name
// the zone database lacks reads the fields as UTC: never an error.
int64_t wallClockInNamedZone(const DateTimeFields& wallClock, std::string_view zoneName);

// x written with four fixed decimals and read back: 11.999999999999744 is 12.
double roundToFourDecimals(double x);

// (exit − entry) × quantity × multiplier, negated for a Short.
double roundTripGross(const PairedTrade& trade, double multiplier = 1.0);

// ENTRY_DATETIME, EXIT_DATETIME, the four prices, QUANTITY and DIRECTION, then
// COMMISSIONS when it is given.
void putRoundTripCells(const StatementColumns& columns, Json& data, const PairedTrade& trade,
                       std::optional<double> commission);

// "<prefix><entry id>-<exit id>", none when both ids are missing.
std::optional<std::string> roundTripExternalId(std::string_view prefix, const PairedTrade& trade);

}  // namespace vp
