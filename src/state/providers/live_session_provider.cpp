#include "state/providers/live_session_provider.h"

#include <stdexcept>

#include "state/providers/supabase_config_provider.h"

namespace vp::state {

std::string liveRelayBaseForRun() { return live::relayBaseForRun(backendConfigForRun(backendConfigFromBuild()).url); }

std::shared_ptr<live::LiveSessionTransport> makeLiveRelayTransport(const std::string& participantId,
                                                                   const std::string& roomId) {
  const std::string base = liveRelayBaseForRun();
  if (base.empty()) throw std::runtime_error(live::LiveSessionController::kNeedsCloud);
  // Deleted on the next event-loop turn: the last holder may let go inside one of its signals.
  return std::shared_ptr<live::LiveSessionTransport>(new live::LiveSessionRelayService(participantId, roomId, base),
                                                     [](live::LiveSessionTransport* t) { t->deleteLater(); });
}

const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider(
    "liveSessionControllerProvider", [](Ref& ref) {
      // Without a relay no factory: the share dialog then says sessions need the cloud.
      auto controller = LiveSessionController::withTransport(
          liveRelayBaseForRun().empty() ? live::LiveTransportFactory() : live::LiveTransportFactory(makeLiveRelayTransport));
      std::weak_ptr<LiveSessionController> weak = controller;
      ref.onDispose([weak] {
        if (auto c = weak.lock()) c->leave({});
      });
      return controller;
    });

}  // namespace vp::state
