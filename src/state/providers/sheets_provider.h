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

}  // namespace vp::state
