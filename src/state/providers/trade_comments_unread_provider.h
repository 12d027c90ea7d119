#pragma once
// Whether any of the user's trades has unread comments (false while they load or when the
// read failed).
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<bool> hasUnreadTradeCommentsProvider;

}  // namespace vp::state
