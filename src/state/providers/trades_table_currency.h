#pragma once
// Currencies of the current sheet's trades and the currency selection in effect. Codes,
// not symbols: callers turn a code into a symbol where they show it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trade_stats_stream.h"

namespace vp::state {

using CurrencyCodes = std::vector<std::string>;  // in selection order, no duplicates

// The currencies the user picked, shared by all sheets; empty selects nothing.
class SelectedCurrencyNotifier : public Notifier<CurrencyCodes> {
 public:
  // Keeps the first of repeated codes.
  void set(CurrencyCodes codes);
};

extern const NotifierProvider<SelectedCurrencyNotifier> selectedCurrencyProvider;
// The statistics records of the current sheet's live trades (see TradeStatsRecords).
extern const NotifierProvider<StreamNotifier<TradeStatsRecords>> tradeStatsStreamProvider;
// Distinct non-empty currency codes of those records, sorted.
extern const Provider<CurrencyCodes> availableCurrenciesProvider;
// The selected codes the sheet has, in selection order; empty when none applies.
extern const Provider<CurrencyCodes> effectiveCurrencyProvider;
extern const Provider<std::optional<std::string>> singleEffectiveCurrencyProvider;
// The code amounts are shown in; none when several currencies are in view.
extern const Provider<std::optional<std::string>> activeCurrencySymbolProvider;
extern const Provider<bool> isMixedCurrencyProvider;

}  // namespace vp::state
