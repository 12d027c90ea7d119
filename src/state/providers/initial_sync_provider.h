#pragma once
// The start-up sync, once per signed-in period while cloud sync is on: clean the outbox,
// remove trades of dead sheets, the first full push when due, push, pull, and, unless the
// last complete sync is under 10 minutes old, repair and reconcile. Reconcile and the
// last-sync stamp follow only a pull that completed: a run whose pull failed ends in error
// and leaves the stamp as it was, so the next start repairs again. Its lines go to the sync
// log in order ("Initial push...", "Pulling...", "Reconciling...", "Reconcile done",
// "Startup sync complete"). It runs as a task of its own, beside local initialisation.
#include <functional>
#include <memory>
#include <string>

#include "state/container/provider_container.h"

namespace vp {
class SyncService;
}
namespace vp::db {
class AppDatabase;
}

namespace vp::state {

inline constexpr int64_t kQuickReopenMinutes = 10;

// "initial_push_done_" + user id.
std::string initialPushDoneKey(const std::string& userId);

// Schedules the sequence right after the current task, once per signed-in period. Local only
// at sign-in schedules none; a later switch to a cloud mode in the same period schedules it
// then. The value says whether it was scheduled.
extern const Provider<bool> initialSyncProvider;

// The sequence itself, over that service and database; `done` runs on the UI thread when
// it is over (after the closing health refresh has been asked for). For tests and for the
// provider above.
void runStartupSync(ProviderContainer& container, std::shared_ptr<SyncService> service,
                    std::shared_ptr<db::AppDatabase> database, std::function<void()> done = {});

}  // namespace vp::state
