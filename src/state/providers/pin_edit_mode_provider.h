#pragma once
// True while a metrics banner is in pin edit mode.
#include <memory>

#include "state/container/provider_container.h"

namespace vp::state {

inline const NotifierProvider<ValueNotifier<bool>> pinEditModeProvider(
    "pinEditModeProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });

}  // namespace vp::state
