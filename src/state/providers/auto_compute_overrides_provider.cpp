/*
 * Holds the excluded fee types in memory, read once from the preferences at creation and written
 * back whole on each change.
 */
#include "state/providers/auto_compute_overrides_provider.h"

#include <utility>
#include <vector>

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

namespace {

std::set<std::string> storedSet(const std::shared_ptr<PreferencesStore>& store) {
  if (!store) return {};
  auto list = store->getStringList(kExcludedCommissionSemsKey);
  if (!list) return {};
  // Building a set drops duplicates in the stored list and sorts it.
  return {list->begin(), list->end()};
}

}  // namespace

// The base is initialised before the member, so `store` is read before it is moved from.
ExcludedCommissionSemsNotifier::ExcludedCommissionSemsNotifier(std::shared_ptr<PreferencesStore> store)
    : Notifier(storedSet(store)), _store(std::move(store)) {}

void ExcludedCommissionSemsNotifier::setExcluded(std::set<std::string> excluded) {
  // The argument is emptied by this move, which is why the list to store is built from state().
  setState(std::move(excluded));
  // Readers never wait for the write, and a failed write is not reported.
  if (_store) (void)_store->setStringList(kExcludedCommissionSemsKey, {state().begin(), state().end()});
}

const NotifierProvider<ExcludedCommissionSemsNotifier> excludedCommissionSemsProvider(
    "excludedCommissionSemsProvider",
    [](Ref& ref) { return std::make_shared<ExcludedCommissionSemsNotifier>(ref.read(preferencesStoreProvider)); });

}  // namespace vp::state
