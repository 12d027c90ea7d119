#pragma once
// Whether any trade has unread mentor comments: false until mentoring comments exist.
#include "state/container/provider_container.h"

namespace vp::state {

inline const Provider<bool> hasUnreadTradeCommentsProvider("hasUnreadTradeCommentsProvider",
                                                           [](Ref&) { return false; });

}  // namespace vp::state
