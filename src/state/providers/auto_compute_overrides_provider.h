#pragma once
// The fee types the user left out of the net P&L sum in the auto-calculation settings.
// Seeded from "auto_compute_excluded_commission_sems" (empty when absent); `setExcluded`
// replaces the set at once and then stores it.
#include <memory>
#include <set>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

inline constexpr const char* kExcludedCommissionSemsKey = "auto_compute_excluded_commission_sems";

class ExcludedCommissionSemsNotifier : public Notifier<std::set<std::string>> {
 public:
  explicit ExcludedCommissionSemsNotifier(std::shared_ptr<PreferencesStore> store);
  void setExcluded(std::set<std::string> excluded);

 private:
  std::shared_ptr<PreferencesStore> _store;
};

extern const NotifierProvider<ExcludedCommissionSemsNotifier> excludedCommissionSemsProvider;

}  // namespace vp::state
