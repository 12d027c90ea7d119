#pragma once
// The one live-session controller of the process, hosting over the relay service. Without a
// relay address in this build, starting a session fails at once with a clear error.
#include <memory>

#include "services/live_session/live_session_controller.h"
#include "state/container/provider_container.h"

namespace vp::state {

using LiveSessionController = live::LiveSessionController;

// The relay service of one session, or an error when the build has no relay address.
std::shared_ptr<live::LiveSessionTransport> makeLiveRelayTransport(const std::string& participantId,
                                                                   const std::string& roomId);

extern const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider;

}  // namespace vp::state
