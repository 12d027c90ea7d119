#pragma once
// From the sheet's trades to the rows of the grid: hidden trades, column filters, the
// currency selection, the last-N limit and the sort. Pure; the providers feed it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "domain/utils/time_utils.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_sort.h"

namespace vp::state {

struct DisplayPipelineInput {
  const TradeList& rawTrades;
  const std::vector<db::TemplateColumn>& visibleColumns;  // in column order
  std::optional<SortState> sort;
  const FilterMap& filters;
  const TextSet& hiddenTradeIds;
  // Ids of the trades whose statistics row is in an effective currency; null when no
  // currency is in effect.
  const TextSet* currencyTradeIds = nullptr;
};

TradeList computeDisplayTrades(const DisplayPipelineInput& input);

// The calendar fields of an ISO date or date-time ("T" or a blank between, optional
// seconds and fraction). With "Z" or an offset the UTC fields of that instant; without,
// the wall fields as written. Weekday filled. nullopt for anything else.
std::optional<DateTimeFields> parseDateTimeFields(std::string_view text);

// The date filter of date and date-time columns: "from,to" (dates), or
// "fromDate|fromTime|toDate|toTime[|weekdays]" with "HH:mm" times (a window may cross
// midnight) and weekdays 1 = Monday ... 7 = Sunday. Both ends inclusive; unreadable parts
// are ignored, so a malformed filter accepts. A midnight value counts as a bare date and
// skips the time window.
bool matchesDateTimeFilter(const DateTimeFields& dateTime, std::string_view filter);

// Whether one trade's cells pass one column filter, by the column's semantic and data
// type (long text as text); a column type without a filter rule passes everything.
bool matchesColumnFilter(const db::TemplateColumn& column, const Json& cells, std::string_view filter);

// The distinct non-empty trimmed texts of a column over the trades, in code-unit order.
std::vector<std::string> uniqueColumnValues(const TradeList& trades, const std::string& columnId);

// Trades per trimmed, non-empty asset-class text; empty without an asset-class column.
std::map<std::string, int> countByAssetClass(const TradeList& trades,
                                             const std::optional<std::string>& assetClassColumnId);
// Every source (or context) is a key, zero counts included.
std::map<db::TradeSource, int> countBySource(const TradeList& trades);
std::map<db::TradeContext, int> countByContext(const TradeList& trades);

}  // namespace vp::state
