#pragma once
// From the sheet's trades to the rows of the grid: hidden trades, column filters, the
// currency selection, the last-N limit and the sort. Pure; the providers feed it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/json.h"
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

// Finds one column's cell (null when missing) in trade after trade. Cell maps keep their
// keys in insertion order, which is mostly the same from trade to trade, so the place of
// the last find is tried first; a full search per trade costs more than the filter itself.
class CellLocator {
 public:
  explicit CellLocator(std::string columnId) : _columnId(std::move(columnId)) {}

  const Json& find(const Json& cells) const {
    static const Json kNull;
    if (!cells.is_object()) return kNull;
    // The object is a vector of key and value pairs in insertion order.
    const auto& members = cells.get_ref<const Json::object_t&>();
    auto first = members.begin();
    size_t size = members.size();
    if (_hint < size && first[_hint].first == _columnId) return first[_hint].second;
    for (size_t i = 0; i < size; ++i) {
      if (first[i].first == _columnId) {
        _hint = i;
        return first[i].second;
      }
    }
    return kNull;
  }
  std::optional<std::string> text(const Json& cells) const { return cellValueText(find(cells)); }

 private:
  std::string _columnId;
  mutable size_t _hint = 0;
};

// Whether one trade's cells pass one column filter, by the column's semantic and data
// type (long text as text); a column type without a filter rule passes everything.
bool matchesColumnFilter(const db::TemplateColumn& column, const Json& cells, std::string_view filter);

// The distinct non-empty trimmed texts of a column over the trades, in code-unit order.
std::vector<std::string> uniqueColumnValues(const TradeList& trades, const std::string& columnId);

// Trades per trimmed, non-empty asset-class text; empty without an asset-class column.
std::map<std::string, int> countByAssetClass(const TradeList& trades,
                                             const std::optional<std::string>& assetClassColumnId,
                                             bool liveOnly = false);
// Every source (or context) is a key, zero counts included. With `liveOnly` soft-deleted
// trades are not counted.
std::map<db::TradeSource, int> countBySource(const TradeList& trades, bool liveOnly = false);
std::map<db::TradeContext, int> countByContext(const TradeList& trades, bool liveOnly = false);

}  // namespace vp::state
