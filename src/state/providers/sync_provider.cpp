#include "state/providers/sync_provider.h"

#include "state/providers/database_provider.h"

namespace vp::state {

// Signed out for good until the backend client lands, so the service has no session.
const Provider<std::shared_ptr<SyncService>> syncServiceProvider("syncServiceProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  // The service keeps the database it writes to alive.
  return std::shared_ptr<SyncService>(new SyncService(*db), [db](SyncService* s) { delete s; });
});

}  // namespace vp::state
