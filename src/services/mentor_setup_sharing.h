#pragma once
// The work of sharing setups with a mentor and withdrawing a share, for the mentor service
// that has a backend. Local rows come first, the backend rows after the setup's own rows
// reached the cloud; backend failures are logged and handed back, never thrown. Call on the
// thread of the backend client; `done` runs there.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}
namespace vp::backend {
class CloudClient;
}

namespace vp {

class SyncService;

struct SetupSharingDeps {
  std::shared_ptr<db::AppDatabase> db;
  std::weak_ptr<backend::CloudClient> client;  // gone: the backend rows fail (logged)
  std::shared_ptr<SyncService> sync;           // none: nothing is pushed first
};

// For each setup in order: a new share row (new ULID, the relationship as connection,
// created now) upserted locally; the setup and its live images pushed one at a time
// outside the outbox; then the backend `shared_setups` row upserted (created_at in UTC).
// A failed backend write is logged and the loop goes on; `done` gets the last such failure.
// A failure of the local store ends the loop at once and reaches `done`.
void shareSetupsWith(const SetupSharingDeps& deps, const std::string& relationshipId,
                     const std::vector<std::string>& setupIds, std::function<void(std::exception_ptr)> done);

// Deletes the local share row, then the backend row with that id; a failure there is only
// logged. `done` runs after the backend answered.
void removeSharedSetupWith(const SetupSharingDeps& deps, const std::string& shareId, std::function<void()> done);

}  // namespace vp
