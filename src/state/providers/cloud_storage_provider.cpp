/*
 * Makes each service from watched inputs, so a change of the configuration, the sync switch, the
 * sign-in state or the client makes the holder compute again and hand out a new service or none.
 */
#include "state/providers/cloud_storage_provider.h"

#include "state/providers/auth_state_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::state {

const Provider<std::shared_ptr<CloudStorageService>> cloudStorageProvider("cloudStorageProvider", [](Ref& ref) {
  const bool configured = ref.watch(supabaseConfiguredProvider);
  const bool enabled = ref.watch(cloudSyncEnabledProvider);
  if (!configured || !enabled) return std::shared_ptr<CloudStorageService>();
  return std::make_shared<CloudStorageService>(ref.watch(supabaseClientProvider));
});

const Provider<std::shared_ptr<CloudStorageService>> imageViewerCloudProvider(
    "imageViewerCloudProvider", [](Ref& ref) {
      // The auth state is first watched once the backend is configured; until then only the
      // configuration can change the result.
      if (!ref.watch(supabaseConfiguredProvider) || !isAuthenticated(ref.watch(authStateProvider)))
        return std::shared_ptr<CloudStorageService>();
      return std::make_shared<CloudStorageService>(ref.watch(supabaseClientProvider));
    });

}  // namespace vp::state
