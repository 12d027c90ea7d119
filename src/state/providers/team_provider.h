#pragma once
// Whether the signed-in account is a team account: false until team accounts exist, and
// false while loading and on error.
#include "state/container/provider_container.h"

namespace vp::state {

inline const Provider<bool> isTeamProvider("isTeamProvider", [](Ref&) { return false; });

}  // namespace vp::state
