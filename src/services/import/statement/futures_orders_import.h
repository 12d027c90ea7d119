#pragma once
// The orders reports of the futures platforms: each filled order becomes one execution,
// the executions are paired first in, first out per symbol, and each match is written
// with its two fills. The reports carry no commission, so no money cell is written; the
// back-fill derives what it can.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/import/records/import_records.h"
#include "services/import/statement/statement_import_runner.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

struct FuturesOrdersImport {
  std::string platform;  // "NinjaTrader": the parse label and the messages
  std::string sourceLabel;
  std::string noTradesMessage;
  std::string debugTag;  // "ntorders": lines "[ntorders] trade 3 failed: ..."
  std::string idPrefix;  // "ntord": external ids "ntord:<entry>-<exit>", keys "ntord_<i>"
  // The file's executions; read once, before the column step.
  std::function<std::vector<Execution>()> executions;
};

ImportResult runFuturesOrdersImport(db::AppDatabase& db, const FuturesOrdersImport& import,
                                    const StatementProgress& onProgress, const std::string& sheetId,
                                    const std::string& userId);

// The eight columns seeded into a template without live columns (nothing is added to a
// template that has any): entry, ticker, direction, quantity, prices, exit, holding time.
const std::vector<ColumnSpec>& futuresOrderColumnSpecs();

// "MM/DD HH:MM · symbol · direction · 2.00 · 4500.00→4510.25", the computer's wall clock.
std::string futuresOrderDisplayLine(const PairedTrade& trade);

// The web platforms' Orders tab: orderId, B/S, Product, avgPrice, filledQty, Fill Time
// (a wall clock, 24-hour, month first) and Status.
bool isOrdersTabReport(std::string_view text);
// One execution per filled row, in file order; rows that fail a test are dropped. The
// fill times are the wall clock of the zone named `timezone` ("", "auto" or an unknown
// name: UTC).
std::vector<Execution> readOrdersTab(std::string_view content, const std::string& timezone = "");

}  // namespace vp
