#pragma once
// The psyche profile of the user's own filtered trades and of a mentee's shared sheet, and
// the assembly of the engine's input they share with the comparison: the statistics list,
// nine extra cells per trade found by semantic type, the trade-context categories and the
// clock style. Nothing is cached beyond the container's own value.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/psyche/psyche_engine.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"
#include "state/container/provider_container.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_selection.h"

namespace date {
class time_zone;
}

namespace vp::state {

extern const Provider<PsycheProfile> psycheProfileProvider;
extern const Family<PsycheProfile, std::string> menteePsycheProfileProvider;

// ---- the assembly behind the holders ----

namespace psyche_cells {
// Text: the cell's text (a list as its JSON text), trimmed; absent or blank gives none.
std::optional<std::string> readText(const Json* cell);
// Number: a JSON number as is; anything else as text with every "," removed, trimmed and
// read whole, independent of the locale. Unreadable and non-finite values give none.
std::optional<double> readNumber(const Json* cell);
}  // namespace psyche_cells

// Option -> category from JSON text, a map or null; anything that is not a map (or text
// holding one) gives an empty map. Null values are skipped; keys and values become text.
std::unordered_map<std::string, std::string> parseCatMap(const Json* raw);

// The column ids of the nine extra cells; none where the template lacks the type.
struct PsycheColumnIds {
  std::optional<std::string> exitReason, entryPrice, exitPrice, stopPrice, targetPrice, stopAtr, emotionAfter,
      tradeContext, marketCondition;
  bool operator==(const PsycheColumnIds&) const = default;
};

// The first column of each semantic type. `withStopAtr` false leaves the stop-ATR id empty.
PsycheColumnIds psycheColumnIds(const ColumnList& columns, bool withStopAtr = true);
// The mentee's column maps: the first of each type whose "deleted_at" is null.
PsycheColumnIds menteePsycheColumnIds(const JsonMapList& columns, bool withStopAtr = true);

// Lower-cased, trimmed option -> category over the trade-context columns; a later column
// overwrites an earlier one.
std::unordered_map<std::string, std::string> psycheContextCategories(const ColumnList& columns);
std::unordered_map<std::string, std::string> menteePsycheContextCategories(const JsonMapList& columns);

// One trade's cells (not owned).
struct PsycheCellRow {
  std::string_view id;
  CellsRef data;
};
std::vector<PsycheCellRow> psycheCellRows(const TradeList& trades);
// Trades without an id give no row; a missing or non-map "data" reads as no cells.
std::vector<PsycheCellRow> menteePsycheCellRows(const JsonMapList& trades);

// Fills the input's cell maps: every map whose column exists gets an entry per row.
void fillPsycheCells(PsycheInput& input, const PsycheColumnIds& ids, const std::vector<PsycheCellRow>& rows);

// The nine cells of one row, read as fillPsycheCells reads them; none where the column is
// missing.
struct PsycheRowCells {
  std::optional<std::string> exitReason, emotionAfter, tradeContext, marketCondition;
  std::optional<double> entryPrice, exitPrice, stopPrice, targetPrice, stopAtr;
};
PsycheRowCells readPsycheRowCells(const PsycheColumnIds& ids, CellsRef data);

// Rows by id; a later row with the same id wins, as in the maps.
using PsycheRowIndex = std::unordered_map<std::string_view, CellsRef>;
PsycheRowIndex psycheRowIndex(const std::vector<PsycheCellRow>& rows);
// The cells of `trades` by position (PsycheInput::cells); a trade without a row has none.
std::shared_ptr<const PsycheCells> psychePositionalCells(const std::vector<TradeStats>& trades,
                                                         const PsycheColumnIds& ids, const PsycheRowIndex& rows);

// The own profile's positional cells across recomputes. A row that is the same object as
// in the previous list (rows are immutable and shared between emissions) under the same
// column ids is not read again, and the trade-to-row mapping is kept while the trade ids
// and row ids stay as they were. One cache per container; not thread-safe.
class PsycheCellCache {
 public:
  std::shared_ptr<const PsycheCells> cellsFor(const std::shared_ptr<const std::vector<TradeStats>>& trades,
                                              const PsycheColumnIds& ids, const TradeList& rows);

 private:
  PsycheColumnIds _ids;
  TradeList _rows;  // holds the previous rows, so that their addresses stay theirs
  std::vector<std::shared_ptr<const PsycheRowCells>> _cells;  // by position in _rows
  std::unordered_map<std::string_view, size_t> _rowById;     // views into _rows' ids
  std::shared_ptr<const std::vector<TradeStats>> _trades;
  std::vector<int64_t> _rowOfTrade;  // position in _rows, or -1
  std::shared_ptr<PsycheCells> _table;  // the last table handed out
};

// The sheet a mentee's psyche reads: the selected one, else the first shared sheet; its
// template's columns and its trades (empty lists when any link is missing). Not owned.
struct MenteePsycheSheet {
  const JsonMapList* columns;
  const JsonMapList* trades;
};
MenteePsycheSheet resolveMenteePsycheSheet(const JsonMapList& sheets, const std::optional<std::string>& selectedSheetId,
                                           const JsonMapListById& templateColumns,
                                           const JsonMapListById& tradesBySheet);

// The whole input of the own profile and of a mentee's profile.
PsycheInput ownPsycheInput(TradeStatsListPtr trades, const ColumnList& columns, const TradeList& rows,
                           bool use24HourClock, const date::time_zone* zone);
PsycheInput menteePsycheInput(TradeStatsListPtr trades, const JsonMapList& sheets,
                              const std::optional<std::string>& selectedSheetId, const JsonMapListById& templateColumns,
                              const JsonMapListById& tradesBySheet, bool use24HourClock, const date::time_zone* zone);
// The same inputs with the cells in a positional table instead of the by-id maps; they
// give the same profile. The own one reads through `cache` when given.
PsycheInput ownPsycheInputByPosition(TradeStatsListPtr trades, const ColumnList& columns, const TradeList& rows,
                                     bool use24HourClock, const date::time_zone* zone,
                                     PsycheCellCache* cache = nullptr);
PsycheInput menteePsycheInputByPosition(TradeStatsListPtr trades, const JsonMapList& sheets,
                                        const std::optional<std::string>& selectedSheetId,
                                        const JsonMapListById& templateColumns, const JsonMapListById& tradesBySheet,
                                        bool use24HourClock, const date::time_zone* zone);

}  // namespace vp::state
