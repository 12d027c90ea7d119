#pragma once
// Whether the sidebar is collapsed. Seeded from "ui_sidebar_collapsed" (false when absent);
// `toggle` flips it at once and then stores the new value.
#include <memory>

#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

inline constexpr const char* kSidebarCollapsedKey = "ui_sidebar_collapsed";

class SidebarLayoutNotifier : public Notifier<bool> {
 public:
  explicit SidebarLayoutNotifier(std::shared_ptr<PreferencesStore> store);
  bool collapsed() const { return state(); }
  void toggle();

 private:
  std::shared_ptr<PreferencesStore> _store;
};

extern const NotifierProvider<SidebarLayoutNotifier> sidebarLayoutProvider;

}  // namespace vp::state
