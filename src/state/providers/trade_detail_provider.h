#pragma once
// Whether merged trades show their child trades, for this run.
#include <memory>

#include "state/container/provider_container.h"

namespace vp::state {

inline const NotifierProvider<ValueNotifier<bool>> showMergedChildrenProvider(
    "showMergedChildrenProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });

}  // namespace vp::state
