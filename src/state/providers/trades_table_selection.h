#pragma once
// The trades table's selections and column filters. None of them is tied to a sheet:
// switching sheets keeps them, and filters on columns the new sheet lacks stop acting.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"

namespace vp::state {

// Trades are shared between emissions and the lists built from them; an unchanged trade
// is the same object in the next emission.
using TradePtr = std::shared_ptr<const db::Trade>;
using TradeList = std::vector<TradePtr>;

// Column id -> filter text; the reserved key "__last_n_trades__" holds the last-N limit.
using FilterMap = std::map<std::string, std::string>;
inline constexpr const char* kLastNTradesKey = "__last_n_trades__";

using ContextSet = std::set<db::TradeContext>;
using SourceSet = std::set<db::TradeSource>;
using TextSet = std::set<std::string>;

inline const NotifierProvider<ValueNotifier<ContextSet>> selectedContextProvider(
    "selectedContextProvider", [](Ref&) { return std::make_shared<ValueNotifier<ContextSet>>(); });
inline const NotifierProvider<ValueNotifier<SourceSet>> selectedSourceProvider(
    "selectedSourceProvider", [](Ref&) { return std::make_shared<ValueNotifier<SourceSet>>(); });
inline const NotifierProvider<ValueNotifier<TextSet>> selectedAssetClassProvider(
    "selectedAssetClassProvider", [](Ref&) { return std::make_shared<ValueNotifier<TextSet>>(); });
// The one selected asset class when exactly one is selected.
inline const Provider<std::optional<std::string>> singleSelectedAssetClassProvider(
    "singleSelectedAssetClassProvider", [](Ref& ref) -> std::optional<std::string> {
      const auto& selected = ref.watch(selectedAssetClassProvider);
      if (selected.size() != 1) return std::nullopt;
      return *selected.begin();
    });
inline const NotifierProvider<ValueNotifier<FilterMap>> filterStateProvider(
    "filterStateProvider", [](Ref&) { return std::make_shared<ValueNotifier<FilterMap>>(); });
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> activeSavedFilterIdProvider(
    "activeSavedFilterIdProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });

// Trades the user hid from the grid for this run.
inline const NotifierProvider<ValueNotifier<TextSet>> hiddenTradeIdsProvider(
    "hiddenTradeIdsProvider", [](Ref&) { return std::make_shared<ValueNotifier<TextSet>>(); });

}  // namespace vp::state
