#include "state/providers/sidebar_layout_provider.h"

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

SidebarLayoutNotifier::SidebarLayoutNotifier(std::shared_ptr<PreferencesStore> store)
    : Notifier(store ? store->getBool(kSidebarCollapsedKey).value_or(false) : false), _store(std::move(store)) {}

void SidebarLayoutNotifier::toggle() {
  const bool next = !state();
  setState(next);
  // The display never waits for the write and a failed write is not reported.
  if (_store) (void)_store->setBool(kSidebarCollapsedKey, next);
}

const NotifierProvider<SidebarLayoutNotifier> sidebarLayoutProvider("sidebarLayoutProvider", [](Ref& ref) {
  return std::make_shared<SidebarLayoutNotifier>(ref.read(preferencesStoreProvider));
});

}  // namespace vp::state
