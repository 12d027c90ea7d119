/*
 * Turns a paired trade into the values an importer stores: instants, gross result, sheet cells and
 * external id. The functions keep no state; an importer combines the ones it needs and supplies
 * the zone, multiplier, commission and prefix itself.
 */
#include "services/import/statement/zoned_round_trips.h"

#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp {

int64_t wallClockInNamedZone(const DateTimeFields& wallClock, std::string_view zoneName) {
  if (!zoneName.empty() && zoneName != "auto") {
    // A name that is not found falls through to the UTC reading below.
    if (const ZoneLookup zone = findZone(zoneName)) return epochMsFromFields(wallClock, zone.zone);
  }
  return epochMsFromUtcFields(wallClock);
}

double roundToFourDecimals(double x) { return parseDouble(fixedText(x, 4)).value_or(x); }

double roundTripGross(const PairedTrade& t, double multiplier) {
  // Any direction other than exactly "Long" takes the negative sign: entry 10, exit 12, quantity
  // 100 and multiplier 1 give 200 for "Long" and -200 otherwise.
  const double sign = t.direction == "Long" ? 1.0 : -1.0;
  return (t.avgExitPrice - t.avgEntryPrice) * t.quantity * multiplier * sign;
}

void putRoundTripCells(const StatementColumns& cols, Json& data, const PairedTrade& t,
                       std::optional<double> commission) {
  cols.put(data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
  cols.put(data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
  cols.put(data, "ENTRY_PRICE", stringifyAmount(t.avgEntryPrice));
  cols.put(data, "EXIT_PRICE", stringifyAmount(t.avgExitPrice));
  cols.put(data, "FIRST_ENTRY_PRICE", stringifyAmount(t.firstEntryPrice));
  cols.put(data, "LAST_EXIT_PRICE", stringifyAmount(t.lastExitPrice));
  cols.put(data, "QUANTITY", stringifyAmount(t.quantity));
  cols.put(data, "DIRECTION", t.direction);
  if (commission) cols.put(data, "COMMISSIONS", stringifyAmount(*commission));
}

std::optional<std::string> roundTripExternalId(std::string_view prefix, const PairedTrade& t) {
  const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
  // An empty id counts as missing. One id is enough: prefix "x:" with only the entry id 7 gives
  // "x:7-".
  if (entryId.empty() && exitId.empty()) return std::nullopt;
  return std::string(prefix) + entryId + "-" + exitId;
}

}  // namespace vp
