#pragma once
// The run's sync service, over the database and the backend session, and local
// initialisation, which gives a user a template and a sheet to start from.
#include <memory>
#include <optional>
#include <string>

#include "services/sync_service.h"
#include "state/container/provider_container.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

// Local initialisation, once per signed-in period and, in a build without a backend, once
// per run for the local user: right after the current task it writes the default
// template when the user has none, then "My Trades" on the user's default template as the
// default sheet when the user has no live sheet, and reads the current sheet and template
// again. The value says whether it was started. Building it starts it; the root widget
// keeps it alive. A failure is logged ("LocalInit: error: ") and stops the steps after it.
extern const Provider<bool> localInitProvider;

// What one local initialisation wrote.
struct LocalInitOutcome {
  std::optional<std::string> templateId;  // the default template, when it was created now
  std::optional<std::string> sheetId;     // "My Trades", when it was created now
};

// The writes of a local initialisation, in one transaction, so that a template deleted
// meanwhile elsewhere cannot leave the new sheet on it; throws on failure.
LocalInitOutcome initialiseLocalUser(db::AppDatabase& db, const std::string& userId,
                                     const std::optional<std::string>& currency);

}  // namespace vp::state
