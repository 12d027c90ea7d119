/*
 * Turns the backend client into the one shared realtime client, giving null when there is no
 * backend client to build on.
 */
#include "state/providers/realtime_client_provider.h"

#include "services/cloud/cloud_client.h"
#include "services/cloud/realtime_client.h"
#include "state/providers/supabase_config_provider.h"

namespace vp::state {

const Provider<std::shared_ptr<backend::RealtimeClient>> realtimeClientProvider(
    "realtimeClientProvider", [](Ref& ref) -> std::shared_ptr<backend::RealtimeClient> {
      const auto& client = ref.watch(supabaseClientProvider);
      if (!client) return nullptr;
      // The same key the backend client was made with.
      const std::string key = backendConfigForRun(backendConfigFromBuild()).publishableKey;
      // The result of `forCloud` gives up its pointer here, making the shared_ptr its sole owner.
      return std::shared_ptr<backend::RealtimeClient>(backend::RealtimeClient::forCloud(*client, key).release());
    });

}  // namespace vp::state
