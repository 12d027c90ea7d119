#pragma once
// Whether the calculator's streak and instrument sections are folded, remembered across runs.
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

inline constexpr const char* kPropCalcStreaksCollapsedKey = "prop_calc_streaks_collapsed";
inline constexpr const char* kPropCalcInstrumentsCollapsedKey = "prop_calc_instruments_collapsed";

class PropCalcCollapseNotifier : public Notifier<bool> {
 public:
  // `prefs` may be null: the fold then lasts for the run only.
  PropCalcCollapseNotifier(std::string prefKey, bool initial, std::shared_ptr<PreferencesStore> prefs = {});
  // The new state first, so every watcher follows at once; then the write, whose failure
  // keeps the new state and is not reported.
  void toggle();
  const std::string& prefKey() const { return _prefKey; }

 private:
  std::string _prefKey;
  std::shared_ptr<PreferencesStore> _prefs;
};

// Without a start-up override both open unfolded; start-up builds them from the stored keys.
extern const NotifierProvider<PropCalcCollapseNotifier> propCalcStreaksCollapsedProvider;
extern const NotifierProvider<PropCalcCollapseNotifier> propCalcInstrumentsCollapsedProvider;

}  // namespace vp::state
