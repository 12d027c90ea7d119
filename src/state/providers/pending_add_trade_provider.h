#pragma once
// Set right before navigating to the trades screen when it should open the add-trade
// dialog on arrival; the trades screen clears it once it has.
#include <memory>

#include "state/container/provider_container.h"

namespace vp::state {

inline const NotifierProvider<ValueNotifier<bool>> pendingAddTradeAfterNavigationProvider(
    "pendingAddTradeAfterNavigationProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });

}  // namespace vp::state
