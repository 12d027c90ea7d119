#pragma once
// The per-sheet sort of the trades grid, kept in the preferences store.
#include <memory>
#include <optional>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class PreferencesStore;
}

namespace vp::state {

struct SortState {
  std::string columnId;
  bool ascending = true;
  bool operator==(const SortState&) const = default;
};

class SortStateNotifier : public AsyncNotifier<std::optional<SortState>> {
 public:
  SortStateNotifier(std::shared_ptr<PreferencesStore> prefs, std::string sheetId);
  // Stores (or, for none, removes) the sort of this notifier's sheet; nothing for the empty id.
  void setSort(std::optional<SortState> sort);

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::string _sheetId;
};

// Keyed by sheet id; the empty id is "no sheet" and never sorts.
extern const NotifierFamily<SortStateNotifier, std::string> sortStateProvider;

}  // namespace vp::state
