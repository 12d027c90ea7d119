#pragma once
// Merge mode of the trades grid beyond its two holders: leaving it, and leaving it when
// the grid moves to another sheet, whose rows could otherwise be folded into an anchor
// that the new sheet's list no longer holds.
#include <string>

#include "state/container/provider_container.h"

namespace vp::state {

// Anchor none, nothing chosen; writes nothing.
void endMergeMode(ProviderContainer& container);

// Ends merge mode whenever the current sheet's id changes. A re-resolution of the same
// sheet (after a copy-on-write of its template, say) keeps it.
class MergeModeSheetGuard {
 public:
  // `container` is not owned and outlives the guard.
  explicit MergeModeSheetGuard(ProviderContainer& container);

 private:
  void _onSheet();
  ProviderContainer& _container;
  std::string _sheetId;
  bool _resolved = false;
  Subscription _sub;
};

}  // namespace vp::state
