#pragma once
// The run's sync service, over the database and the backend session, and local
// initialisation, which gives a user a template and a sheet to start from.
#include <memory>
#include <optional>
#include <string>

#include "services/connectivity_service.h"
#include "services/sync_service.h"
#include "state/container/provider_container.h"

namespace vp::db {
class AppDatabase;
}
namespace vp {
class PreferencesStore;
}

namespace vp::state {

// Made again whenever the database, the backend client or the effective storage mode
// changes, with that mode's push namespaces. Hold the pointer for the length of a use.
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

// The state of the last sync run, for the whole run; the initial and the manual sync set it
// and nothing resets it to idle.
enum class SyncStatus { idle, syncing, done, error };
std::string toString(SyncStatus status);
inline const NotifierProvider<ValueNotifier<SyncStatus>> syncStatusProvider(
    "syncStatusProvider", [](Ref&) { return std::make_shared<ValueNotifier<SyncStatus>>(SyncStatus::idle); });

// Over the process's network monitor; tests override it with a fake monitor's service.
extern const Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider;
// Loading until the monitor reports a change, then whether the machine is online.
class ConnectivityStreamNotifier : public AsyncNotifier<bool> {
 public:
  explicit ConnectivityStreamNotifier(std::shared_ptr<ConnectivityService> service);
  ~ConnectivityStreamNotifier() override;

 private:
  std::shared_ptr<ConnectivityService> _service;
  int _listener = 0;
};
extern const NotifierProvider<ConnectivityStreamNotifier> connectivityStreamProvider;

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

// What local initialisation made on this device, kept until the start-up sync's first
// complete pull has decided whether the account already had its own (per user).
inline std::string firstSheetMadeKey(const std::string& userId) { return "local_init_sheet_" + userId; }
inline std::string firstTemplateMadeKey(const std::string& userId) { return "local_init_template_" + userId; }

// After a complete pull: gives up this device's first sheet and default template for the
// account's own when it has them (adoptAccountFirstSheet), once, then forgets what local
// initialisation made. Errors go to the sync log; nothing is thrown.
void adoptFirstSheetAfterPull(db::AppDatabase& db, PreferencesStore* prefs, const std::string& userId,
                              SyncService* sync);

}  // namespace vp::state
