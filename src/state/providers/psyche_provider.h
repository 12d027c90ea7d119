#pragma once
// The psyche profile of the user's own filtered trades and of a mentee's shared sheet, and
// the assembly of the engine's input they share with the comparison: the statistics list,
// nine extra cells per trade found by semantic type, the trade-context categories and the
// clock style. Nothing is cached beyond the container's own value.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/psyche/psyche_engine.h"
#include "domain/utils/json.h"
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
  const Json* data;
};
std::vector<PsycheCellRow> psycheCellRows(const TradeList& trades);
// Trades without an id give no row; a missing or non-map "data" reads as no cells.
std::vector<PsycheCellRow> menteePsycheCellRows(const JsonMapList& trades);

// Fills the input's cell maps: every map whose column exists gets an entry per row.
void fillPsycheCells(PsycheInput& input, const PsycheColumnIds& ids, const std::vector<PsycheCellRow>& rows);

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

}  // namespace vp::state
