#pragma once
// The one live-session controller of the process. This build has no relay: a session never
// becomes active and starting one fails with a clear error; leaving completes at once.
#include <memory>

#include "services/live_session/live_session_controller.h"
#include "state/container/provider_container.h"

namespace vp::state {

using LiveSessionController = live::LiveSessionController;

inline const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider(
    "liveSessionControllerProvider", [](Ref&) { return std::make_shared<LiveSessionController>(); });

}  // namespace vp::state
