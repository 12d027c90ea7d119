/*
 * Turns the current sheet's trade statistics into the currency codes in view and decides which one
 * amounts are shown in. The user's selection is kept apart from the codes the sheet has; the
 * effective list is their intersection, and the single, active and mixed answers derive from it. A
 * selection that matches nothing on the sheet therefore acts like no selection, without being
 * erased.
 */
#include "state/providers/trades_table_currency.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "data/database/app_database.h"
#include "state/providers/database_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/sheets_provider.h"

namespace vp::state {

// Searches the codes kept so far for each incoming one, so the order of picking survives: USD,
// EUR, USD becomes USD, EUR.
void SelectedCurrencyNotifier::set(CurrencyCodes codes) {
  CurrencyCodes unique;
  for (auto& code : codes)
    if (std::find(unique.begin(), unique.end(), code) == unique.end()) unique.push_back(std::move(code));
  setState(std::move(unique));
}

const NotifierProvider<SelectedCurrencyNotifier> selectedCurrencyProvider(
    "selectedCurrencyProvider", [](Ref&) { return std::make_shared<SelectedCurrencyNotifier>(); });

// A large sheet's first read runs on a worker while the stream stays loading; after it,
// each commit reads again only the trades it wrote.
const NotifierProvider<StreamNotifier<TradeStatsRecords>> tradeStatsStreamProvider(
    "tradeStatsStreamProvider", [](Ref& ref) -> std::shared_ptr<StreamNotifier<TradeStatsRecords>> {
      const auto& sheet = ref.watch(currentSheetProvider);
      auto db = ref.watch(databaseProvider);
      if (sheet.isLoading()) return StreamNotifier<TradeStatsRecords>::loading();
      // Without a sheet the stream holds an empty value instead of loading, so readers don't wait.
      if (!sheet.value || !*sheet.value) return StreamNotifier<TradeStatsRecords>::single({});
      std::string sheetId = (*sheet.value)->id;
      // Worked out before the call below, which moves sheetId away.
      const bool onWorker = firstReadOnWorker(*db, sheetId);
      return TradeStatsStream::follow(db, std::move(sheetId), std::nullopt, onWorker);
    });

const Provider<CurrencyCodes> availableCurrenciesProvider("availableCurrenciesProvider", [](Ref& ref) {
  const auto& state = ref.watch(tradeStatsStreamProvider);
  // The stream counts its records' assets as they change: no walk over every one per commit.
  if (const auto* stream = dynamic_cast<const TradeStatsStream*>(&ref.notifier(tradeStatsStreamProvider));
      stream && state.value)
    return stream->assets();
  // Reached while the stream is loading or there is no sheet. The set yields sorted, distinct
  // codes, which the binary search in effectiveCurrencyProvider relies on.
  std::set<std::string> codes;
  for (const auto& record : StreamNotifier<TradeStatsRecords>::liveValue(state).list())
    if (record.asset && !record.asset->empty()) codes.insert(*record.asset);
  return CurrencyCodes(codes.begin(), codes.end());
});

const Provider<CurrencyCodes> effectiveCurrencyProvider("effectiveCurrencyProvider", [](Ref& ref) {
  const auto& selected = ref.watch(selectedCurrencyProvider);
  if (selected.empty()) return CurrencyCodes{};
  const auto& available = ref.watch(availableCurrenciesProvider);
  CurrencyCodes effective;
  // Walking the selection, not the sheet's codes, keeps selection order: USD, GBP, EUR picked on a
  // sheet with EUR and USD gives USD, EUR.
  for (const auto& code : selected)
    if (std::binary_search(available.begin(), available.end(), code)) effective.push_back(code);
  return effective;
});

const Provider<std::optional<std::string>> singleEffectiveCurrencyProvider(
    "singleEffectiveCurrencyProvider", [](Ref& ref) -> std::optional<std::string> {
      const auto& effective = ref.watch(effectiveCurrencyProvider);
      if (effective.size() != 1) return std::nullopt;
      return effective.front();
    });

// The selection decides first, then the sheet's own codes, and the default currency when the sheet
// has none. Several codes at either of the first two steps end the search with no answer, since
// one code would mislabel the other amounts.
const Provider<std::optional<std::string>> activeCurrencySymbolProvider(
    "activeCurrencySymbolProvider", [](Ref& ref) -> std::optional<std::string> {
      const auto& effective = ref.watch(effectiveCurrencyProvider);
      if (effective.size() == 1) return effective.front();
      if (!effective.empty()) return std::nullopt;
      const auto& available = ref.watch(availableCurrenciesProvider);
      if (available.size() == 1) return available.front();
      if (!available.empty()) return std::nullopt;
      const auto& fallback = ref.watch(defaultCurrencyProvider);
      return fallback.value;
    });

// With EUR and USD on the sheet, picking USD gives false and picking nothing gives true; a sheet
// without codes is not mixed.
const Provider<bool> isMixedCurrencyProvider("isMixedCurrencyProvider", [](Ref& ref) {
  const auto& effective = ref.watch(effectiveCurrencyProvider);
  if (!effective.empty()) return effective.size() > 1;
  return ref.watch(availableCurrenciesProvider).size() > 1;
});

}  // namespace vp::state
