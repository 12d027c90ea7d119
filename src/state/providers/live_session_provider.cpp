#include "state/providers/live_session_provider.h"

#include <stdexcept>

namespace vp::state {

std::shared_ptr<live::LiveSessionTransport> makeLiveRelayTransport(const std::string& participantId,
                                                                   const std::string& roomId) {
  const std::string base = live::defaultRelayBase();
  if (base.empty()) throw std::runtime_error("Live sessions need a relay address, which this build does not have.");
  // Deleted on the next event-loop turn: the last holder may let go inside one of its signals.
  return std::shared_ptr<live::LiveSessionTransport>(new live::LiveSessionRelayService(participantId, roomId, base),
                                                     [](live::LiveSessionTransport* t) { t->deleteLater(); });
}

const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider(
    "liveSessionControllerProvider", [](Ref& ref) {
      auto controller = LiveSessionController::withTransport(makeLiveRelayTransport);
      std::weak_ptr<LiveSessionController> weak = controller;
      ref.onDispose([weak] {
        if (auto c = weak.lock()) c->leave({});
      });
      return controller;
    });

}  // namespace vp::state
