#pragma once
// The trades table's state: from the current sheet's trades to the rows of the grid, the
// distinct values the column filters offer, the toolbar menus' counts and the saved
// filters. Includes the sheet, column, selection, currency, statistics and sort holders.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/database/tables/saved_filters.h"
#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_sort.h"
#include "state/providers/trades_table_stats.h"

namespace vp::state {

using AssetClassCounts = std::map<std::string, int>;
using SourceCounts = std::map<db::TradeSource, int>;
using ContextCounts = std::map<db::TradeContext, int>;
using SavedFilterList = std::vector<db::SavedFilter>;

// The current sheet's trades (with merge children while they are shown), newest created
// first, narrowed by the context, source and asset-class selections.
extern const NotifierProvider<StreamNotifier<TradeList>> rawTradesProvider;
// The rows of the grid: raw trades minus hidden ones, through the column filters, the
// currency selection, the last-N limit and the sheet's sort.
extern const Provider<TradeList> displayTradesProvider;
// Keyed by column id: the distinct non-empty trimmed texts of that column over the raw
// trades, in code-unit order.
extern const Family<std::vector<std::string>, std::string> uniqueColumnValuesProvider;
// Counts over the sheet's live trades, ignoring the selections.
extern const NotifierProvider<StreamNotifier<AssetClassCounts>> tradeAssetClassCountsProvider;
extern const NotifierProvider<StreamNotifier<SourceCounts>> tradeSourceCountsProvider;
extern const NotifierProvider<StreamNotifier<ContextCounts>> tradeContextCountsProvider;
// The current user's saved filters, oldest first.
extern const NotifierProvider<StreamNotifier<SavedFilterList>> savedFiltersProvider;
// The current sheet's live trades, newest created first, before any selection: what the
// statistics rows of the analytics screens describe.
extern const NotifierProvider<StreamNotifier<TradeList>> sheetLiveTradesProvider;

// Lets go of the sheet's parsed trades (and every list made from them) when no screen
// listens to any of them; true when they went. The next read starts from the file again.
bool releaseSheetTradesIfUnlistened(ProviderContainer& container);
// The listened values that keep the sheet's trades made (names, for diagnostics).
std::vector<std::string> sheetTradesListenedThrough(const ProviderContainer& container);

}  // namespace vp::state
