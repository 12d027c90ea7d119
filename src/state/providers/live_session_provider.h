#pragma once
// The one live-session controller of the process, hosting over the relay service. The relay
// is the build's when it names one, else the one at the backend this run uses; without
// either the controller cannot host (`canHost` false).
#include <memory>
#include <string>

#include "services/live_session/live_session_controller.h"
#include "state/container/provider_container.h"

namespace vp::state {

using LiveSessionController = live::LiveSessionController;

// The relay base this run uses; empty without a relay setting and without a backend.
std::string liveRelayBaseForRun();
// The relay service of one session, its host's socket signed in with `accessToken`, or an
// error when there is no relay.
std::shared_ptr<live::LiveSessionTransport> makeLiveRelayTransport(const std::string& participantId,
                                                                   const std::string& roomId,
                                                                   live::LiveAccessToken accessToken = {});

extern const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider;

}  // namespace vp::state
