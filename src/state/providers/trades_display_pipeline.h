#pragma once
// From the sheet's trades to the rows of the grid: hidden trades, column filters, the
// currency selection, the last-N limit and the sort. Pure; the providers feed it.
#include <cstdint>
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
#include "domain/utils/trade_cells.h"

namespace vp::state {

// What the last sort was given and made, kept by the caller between runs: a list that
// differs from the last one in a few trades (an edit, a deletion, its undo) has only those
// put in place, the others keeping their order, instead of every trade sorted again.
struct DisplaySortCache {
  std::string signature;          // the column and direction sorted by, as the sort reads them
  TradeList input;                // the list sorted
  TradeList output;               // what the sort made of it
  std::vector<uint32_t> inputAt;  // place in `output` -> place in `input`
};

struct DisplayPipelineInput {
  const TradeList& rawTrades;
  const std::vector<db::TemplateColumn>& visibleColumns;  // in column order
  std::optional<SortState> sort;
  const FilterMap& filters;
  const TextSet& hiddenTradeIds;
  // Ids of the trades whose statistics row is in an effective currency; null when no
  // currency is in effect.
  const TextSet* currencyTradeIds = nullptr;
  // With a cache, the sort starts from what the last run left there, and leaves its own.
  DisplaySortCache* sortCache = nullptr;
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
  explicit CellLocator(std::string columnId) : _columnId(std::move(columnId)), _key(internCellKey(_columnId)) {}

  const Json& find(CellsRef cells) const {
    static const Json kNull;
    if (!cells.is_object()) return kNull;
    const size_t size = cells.size();
    if (const TradeCells* compact = cells.tradeCells()) {
      // Shared keys: one pointer comparison a cell.
      const CellKey* const* keys = compact->keys();
      if (_hint < size && keys[_hint] == _key) return compact->valueAt(_hint);
      for (size_t i = 0; i < size; ++i) {
        if (keys[i] == _key) {
          _hint = i;
          return compact->valueAt(i);
        }
      }
      return kNull;
    }
    const auto first = cells.begin();
    if (_hint < size && (first + static_cast<ptrdiff_t>(_hint)).key() == _columnId)
      return *(first + static_cast<ptrdiff_t>(_hint));
    for (size_t i = 0; i < size; ++i) {
      const auto at = first + static_cast<ptrdiff_t>(i);
      if (at.key() == _columnId) {
        _hint = i;
        return *at;
      }
    }
    return kNull;
  }
  std::optional<std::string> text(CellsRef cells) const { return cellValueText(find(cells)); }

 private:
  std::string _columnId;
  const CellKey* _key;
  mutable size_t _hint = 0;
};

// Whether one trade's cells pass one column filter, by the column's semantic and data
// type (long text as text); a column type without a filter rule passes everything.
bool matchesColumnFilter(const db::TemplateColumn& column, CellsRef cells, std::string_view filter);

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
