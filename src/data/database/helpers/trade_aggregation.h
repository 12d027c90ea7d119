#pragma once
// What merge, unmerge, split and unsplit share: rebuilding a trade's price, quantity, fee,
// P&L and time cells from a group of fills, or from the cells of trades that have no
// fills. Pure computations on rows already read; nothing here touches the database.
//
// Cells are read and written by semantic type through a column map; reserved keys
// ("_auto", "_provenance") are never touched. Values are written as text: prices,
// quantities and commissions via stringifyNum, money with two decimals, times as UTC
// ISO-8601 with milliseconds.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/database/tables/trade_fills.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp::db {

// Semantic type -> id of the column holding it; of two live columns of one type the later
// in sort order wins.
using ColumnMap = std::map<std::string, std::string, std::less<>>;

// `columns` in ascending sort order, as the template store returns them.
ColumnMap columnMapOf(const std::vector<TemplateColumn>& columns);
ColumnRefs columnRefsOf(const std::vector<TemplateColumn>& columns);
std::optional<std::string> columnFor(const ColumnMap& map, std::string_view semanticType);

struct FillAggregate {
  double quantity = 0;         // entry-side quantity (fills) or summed row quantity (rows)
  double avgEntryPrice = 0;    // quantity-weighted; 0 without quantity
  double avgExitPrice = 0;     // quantity-weighted; 0 without exit quantity
  double firstEntryPrice = 0;  // price of the earliest entry
  double lastExitPrice = 0;    // price of the latest exit
  double commissions = 0;
  // Epoch milliseconds. Always set from fills; from trade rows only when some row holds
  // a readable time (a made-up time would corrupt the holding time).
  std::optional<int64_t> entryTimeMs;
  std::optional<int64_t> exitTimeMs;
};

struct AggregatePnl {
  double gross = 0;
  double net = 0;
};

// The cell as a number: numbers as they are, other values by their text; `fallback` for
// no column, no cell or text that is not a plain decimal number.
double readDoubleFromData(CellsRef cells, const std::optional<std::string>& columnId, double fallback);
// The cell's text form (text, number or boolean); none for no column, no cell, null,
// lists and maps.
std::optional<std::string> cellText(CellsRef cells, const ColumnMap& map, std::string_view semanticType);

// "long"/"l" and "short"/"s" (any case, trimmed) decide; otherwise the first fill's side:
// long for BUY, short for anything else or no fills.
bool isLongDirection(const std::optional<std::string>& directionText, const std::vector<TradeFill>& fills);

// Throws BadStateError when the group lacks an entry-side or an exit-side fill.
FillAggregate aggregateFills(const std::vector<TradeFill>& fills, bool isLong);
// Anchor first, then the children: quantities (a row without a positive one weighs 1),
// weighted prices, commissions, earliest entry and latest exit from the cells.
FillAggregate aggregateTradeRows(const Trade& anchor, const std::vector<Trade>& children,
                                 const ColumnMap& map);
// Throws BadStateError for an empty group, BUY and SELL quantities more than 0.0001
// apart, or no quantity.
void assertBalanced(const std::vector<TradeFill>& fills, const std::string& label);

// The MULTIPLIER cell, 1 without one.
double multiplierOf(CellsRef cells, const ColumnMap& map);
AggregatePnl pnlOf(const FillAggregate& aggregate, bool isLong, double multiplier);
// Sum of the cells (parsed from their text form) of the column over the given cell maps;
// none when there is no column or no cell parses.
std::optional<double> sumSemantic(const std::vector<CellsRef>& cellMaps,
                                  const std::optional<std::string>& columnId);

// A copy of `cells` with the aggregate written back. `riskSums` (semantic type, value)
// go between RISK_RESULT and ENTRY_POSITION_SIZE, each only when its column exists.
Json withAggregates(CellsRef cells, const FillAggregate& aggregate, double gross, double net,
                    const ColumnMap& map, double multiplier,
                    const std::vector<std::pair<std::string, double>>& riskSums = {});

}  // namespace vp::db
