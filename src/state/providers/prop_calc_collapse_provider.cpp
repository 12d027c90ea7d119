#include "state/providers/prop_calc_collapse_provider.h"

#include "data/preferences/preferences_store.h"
#include "state/providers/preferences_provider.h"

namespace vp::state {

PropCalcCollapseNotifier::PropCalcCollapseNotifier(std::string prefKey, bool initial,
                                                   std::shared_ptr<PreferencesStore> prefs)
    : Notifier(initial), _prefKey(std::move(prefKey)), _prefs(std::move(prefs)) {}

void PropCalcCollapseNotifier::toggle() {
  const bool next = !state();
  setState(next);
  if (_prefs) (void)_prefs->setBool(_prefKey, next);
}

const NotifierProvider<PropCalcCollapseNotifier> propCalcStreaksCollapsedProvider(
    "propCalcStreaksCollapsedProvider", [](Ref& ref) {
      return std::make_shared<PropCalcCollapseNotifier>(kPropCalcStreaksCollapsedKey, false,
                                                        ref.watch(preferencesStoreProvider));
    });
const NotifierProvider<PropCalcCollapseNotifier> propCalcInstrumentsCollapsedProvider(
    "propCalcInstrumentsCollapsedProvider", [](Ref& ref) {
      return std::make_shared<PropCalcCollapseNotifier>(kPropCalcInstrumentsCollapsedKey, false,
                                                        ref.watch(preferencesStoreProvider));
    });

}  // namespace vp::state
