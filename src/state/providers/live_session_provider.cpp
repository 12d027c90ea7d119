#include "state/providers/live_session_provider.h"

#include <stdexcept>

#include "services/cloud/cloud_client.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

std::string liveRelayBaseForRun() { return live::relayBaseForRun(backendConfigForRun(backendConfigFromBuild()).url); }

std::shared_ptr<live::LiveSessionTransport> makeLiveRelayTransport(const std::string& participantId,
                                                                   const std::string& roomId,
                                                                   live::LiveAccessToken accessToken) {
  const std::string base = liveRelayBaseForRun();
  if (base.empty()) throw std::runtime_error(live::LiveSessionController::kNeedsCloud);
  // Deleted on the next event-loop turn: the last holder may let go inside one of its signals.
  return std::shared_ptr<live::LiveSessionTransport>(
      new live::LiveSessionRelayService(participantId, roomId, base, {}, std::move(accessToken)),
      [](live::LiveSessionTransport* t) { t->deleteLater(); });
}

const Provider<std::shared_ptr<LiveSessionController>> liveSessionControllerProvider(
    "liveSessionControllerProvider", [](Ref& ref) {
      // The host's socket carries the signed-in account's token, read anew for each socket.
      std::weak_ptr<backend::CloudClient> client = ref.read(supabaseClientProvider);
      live::LiveAccessToken token = [client]() -> std::optional<std::string> {
        const auto c = client.lock();
        if (!c || !c->currentSession()) return std::nullopt;
        return c->currentSession()->accessToken;
      };
      // Without a relay no factory: the share dialog then says sessions need the cloud.
      auto controller = LiveSessionController::withTransport(
          liveRelayBaseForRun().empty()
              ? live::LiveTransportFactory()
              : live::LiveTransportFactory([token](const std::string& participantId, const std::string& roomId) {
                  return makeLiveRelayTransport(participantId, roomId, token);
                }));
      controller->setWebBase(live::webBaseForRun(backendConfigForRun(backendConfigFromBuild()).url));
      std::weak_ptr<LiveSessionController> weak = controller;
      ref.onDispose([weak] {
        if (auto c = weak.lock()) c->leave({});
      });
      return controller;
    });

}  // namespace vp::state
