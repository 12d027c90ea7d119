/*
 * Clears both merge-mode holders, and has a guard do so when the resolved sheet id changes while
 * an anchor is set.
 */
#include "state/providers/merge_mode.h"

#include "state/providers/sheets_provider.h"
#include "state/providers/trade_detail_provider.h"

namespace vp::state {

void endMergeMode(ProviderContainer& container) {
  container.notifier(mergeAnchorIdProvider).set(std::nullopt);
  container.notifier(mergeSelectedChildrenIdsProvider).set({});
}

MergeModeSheetGuard::MergeModeSheetGuard(ProviderContainer& container) : _container(container) {
  _sub = _container.listen(currentSheetProvider, [this](const auto&) { _onSheet(); });
  _onSheet();
}

void MergeModeSheetGuard::_onSheet() {
  const auto& sheet = _container.read(currentSheetProvider);
  // While the sheet reloads its last id still stands.
  if (sheet.isLoading() && !sheet.hasValue()) return;
  std::string id = sheet.value && *sheet.value ? (*sheet.value)->id : std::string();
  // The first id to resolve is only recorded. After that s1 to s1 returns here, while s1 to s2, or
  // to the empty id of no sheet, ends the mode.
  if (_resolved && id == _sheetId) return;
  const bool switched = _resolved;
  _resolved = true;
  _sheetId = std::move(id);
  if (switched && _container.read(mergeAnchorIdProvider)) endMergeMode(_container);
}

}  // namespace vp::state
