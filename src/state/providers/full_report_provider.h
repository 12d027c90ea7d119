#pragma once
// The full report's inputs as the current sheet gives them, and its model. A page that is
// handed some inputs (a mentor's view of a mentee) takes only the rest from here.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "domain/statistics/report/full_report_model.h"
#include "state/container/provider_container.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_selection.h"

namespace vp::state {

struct FullReportColumns {
  SemanticTypes available;
  // A later column of the same type replaces an earlier one.
  std::map<std::string, std::string> columnIdByType;
  bool operator==(const FullReportColumns&) const = default;
};

// The cell maps of the sheet's live trades by trade id. The report's trades are not
// narrowed by the grid's source and asset-class selections, so neither are these.
struct FullReportTradeCells {
  TradeList trades;      // keeps the maps alive
  TradeCellsById cells;  // points into `trades`
};
using FullReportTradeCellsPtr = std::shared_ptr<const FullReportTradeCells>;
using FullReportModelPtr = std::shared_ptr<const FullReportModel>;

FullReportColumns fullReportColumnsOf(const ColumnList& columns);
FullReportTradeCellsPtr fullReportTradeCellsOf(TradeList trades);

// The template's visible, applicable columns (none while they load): a hidden column
// counts as missing.
extern const Provider<FullReportColumns> fullReportColumnsProvider;
extern const Provider<FullReportTradeCellsPtr> fullReportTradeCellsProvider;
// Whether the display settings use the 24-hour clock.
extern const Provider<bool> fullReportUse24hProvider;
// The report of the dashboard's period with every input from the current sheet; its
// summary is the dashboard's own.
extern const Provider<FullReportModelPtr> fullReportModelProvider;

// Inputs a caller supplies; each one left out is read from the holders above. The available
// types and the column map go together: either missing rebuilds both.
struct FullReportOverrides {
  std::optional<TradeStatsListPtr> trades;
  std::optional<SemanticTypes> available;
  std::optional<std::map<std::string, std::string>> columnIdByType;
  // The cell maps it points to must outlive every model built from it.
  std::optional<std::shared_ptr<const TradeCellsById>> cells;
  std::optional<std::optional<std::string>> currency;
  bool any() const { return trades || available || columnIdByType || cells || currency; }
};

FullReportModelPtr resolveFullReportModel(ProviderContainer& container, const FullReportOverrides& overrides);

}  // namespace vp::state
