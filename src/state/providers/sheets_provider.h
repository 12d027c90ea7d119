#pragma once
// The sheet the trades screen shows and the user's sheets.
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/sheets.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> selectedSheetIdProvider(
    "selectedSheetIdProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });

// The selected sheet when it exists and is live, else the user's default sheet, else the
// user's first sheet, else none.
extern const Provider<AsyncValue<std::optional<db::Sheet>>> currentSheetProvider;

extern const NotifierProvider<StreamNotifier<std::vector<db::Sheet>>> userSheetsProvider;

// The current sheet as the database holds it now, when it is still live; none otherwise.
// A current sheet found deleted (elsewhere, or by a pull) makes `currentSheetProvider`
// resolve again, so the screens follow. Writers of trades ask this, never a kept value.
std::optional<db::Sheet> liveCurrentSheet(ProviderContainer& container);
// The sheet with `id` as the database holds it now, when it is live.
std::optional<db::Sheet> liveSheet(ProviderContainer& container, const std::string& id);

// What the hand-entry paths say when there is no live sheet to add a trade to.
inline constexpr const char* kNoSheetForTradeMessage = "No sheet to add the trade to: create a sheet first";

}  // namespace vp::state
