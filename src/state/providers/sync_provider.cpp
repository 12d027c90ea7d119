/*
 * Builds the sync service from the current database, client and storage mode, turns connectivity
 * changes into provider state, and gives a user a first template and sheet on this device. The
 * local set-up starts when a user is due, runs on a worker, and comes back to the UI thread to
 * have the current sheet and template read again. Ids of rows made there are noted in the
 * preferences; the adoption step later reads those notes, settles them against the account's own
 * rows and clears them. A flag shared through the container keeps the set-up from starting twice
 * for one sign-in.
 */
#include "state/providers/sync_provider.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <functional>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/user_id_migration.h"
#include "data/database/seed/default_template.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"
#include "services/platform/worker_pool.h"
#include "services/sheets/first_sheet_adoption.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

// The service asks the backend client for the session's user at every use, and keeps the
// database it writes to alive while its work runs.
const Provider<std::shared_ptr<SyncService>> syncServiceProvider("syncServiceProvider", [](Ref& ref) {
  auto db = ref.watch(databaseProvider);
  // Held weakly, so the service does not keep a replaced client alive; watching the provider
  // builds a new service when the client changes.
  std::weak_ptr<backend::CloudClient> client = ref.watch(supabaseClientProvider);
  // The namespaces are fixed for the life of a service, so a mode change has to build a new one.
  // While no mode is loaded the effective mode is local only.
  auto namespaces = StorageModeNamespaces::pushNamespaces(ref.watch(effectiveStorageModeProvider));
  auto preferences = ref.read(preferencesStoreProvider);
  return std::make_shared<SyncService>(*db, std::move(client), std::move(namespaces),
                                       std::move(preferences), db);
});

std::string toString(SyncStatus status) {
  switch (status) {
    case SyncStatus::idle: return "SyncStatus.idle";
    case SyncStatus::syncing: return "SyncStatus.syncing";
    case SyncStatus::done: return "SyncStatus.done";
    case SyncStatus::error: return "SyncStatus.error";
  }
  return {};
}

const Provider<std::shared_ptr<ConnectivityService>> connectivityServiceProvider(
    "connectivityServiceProvider", [](Ref&) { return std::make_shared<ConnectivityService>(systemConnectivityMonitor()); });

ConnectivityStreamNotifier::ConnectivityStreamNotifier(std::shared_ptr<ConnectivityService> service)
    : _service(std::move(service)) {
  // The callback holds a plain `this`, so the destructor has to remove the listener before the
  // object goes.
  _listener = _service->onConnectivityChanged([this](bool online) { setData(online); });
}

ConnectivityStreamNotifier::~ConnectivityStreamNotifier() { _service->removeListener(_listener); }

const NotifierProvider<ConnectivityStreamNotifier> connectivityStreamProvider(
    "connectivityStreamProvider",
    [](Ref& ref) { return std::make_shared<ConnectivityStreamNotifier>(ref.watch(connectivityServiceProvider)); });

namespace {

constexpr const char* kFirstSheetName = "My Trades";

// The run-wide flag of local initialisation, one per container; `alive` lets work that
// ends on a worker find the container only while it exists.
struct LocalInitFlag {
  bool started = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Watches nothing, so the flag outlives rebuilds of `localInitProvider`, which reads it to see
// whether a run has already started.
const Provider<std::shared_ptr<LocalInitFlag>> localInitFlagProvider("localInitFlagProvider", [](Ref& ref) {
  auto flag = std::make_shared<LocalInitFlag>();
  ref.onDispose([flag] { *flag->alive = false; });
  return flag;
});

// With an application the task is queued even when the caller is already on the UI thread, so it
// runs after the caller returns to the event loop. Without one it runs at once on the calling
// thread.
void onUiThread(std::function<void()> task) {
  if (auto* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  } else {
    task();
  }
}

}  // namespace

// The template comes first because the sheet needs the id of the default template; without one no
// sheet is made. An outcome field is set only for a row made here: a user with a default template
// but no sheets gets `sheetId` alone, and a second call sets neither.
LocalInitOutcome initialiseLocalUser(db::AppDatabase& db, const std::string& userId,
                                     const std::optional<std::string>& currency) {
  return db.transaction([&] {
    LocalInitOutcome outcome;
    if (db.templateDao().getTemplatesForUser(userId).empty())
      outcome.templateId = db::createDefaultTemplate(db, userId);
    if (db.sheetsDao().getSheetsForUser(userId).empty()) {
      if (auto tpl = db.templateDao().getDefaultTemplate(userId))
        outcome.sheetId = db.sheetsDao().createNewSheet(userId, kFirstSheetName, tpl->id, currency);
    }
    return outcome;
  });
}

// Does nothing unless at least one of the two notes exists, that is, unless this device made a
// first sheet or template for the user.
void adoptFirstSheetAfterPull(db::AppDatabase& db, PreferencesStore* prefs, const std::string& userId,
                              SyncService* sync) {
  if (!prefs) return;
  const auto sheetId = prefs->getString(firstSheetMadeKey(userId));
  const auto templateId = prefs->getString(firstTemplateMadeKey(userId));
  if (!sheetId && !templateId) return;
  try {
    const FirstSheetAdoption r = adoptAccountFirstSheet(db, userId, sheetId, templateId, sync);
    if (r.droppedSheetId)
      SyncLogger::log("First sheet: using the account's sheet " + *r.keptSheetId + " in place of this device's " +
                      *r.droppedSheetId);
    if (r.droppedTemplateId)
      SyncLogger::log("First sheet: dropped this device's default template " + *r.droppedTemplateId);
  } catch (const std::exception& e) {
    // The notes stay in place on this path, so a later call tries the adoption again.
    SyncLogger::log(std::string("First sheet adoption skipped: ") + e.what());
    return;
  }
  // Both notes go once the adoption has returned, even if nothing was dropped, so later pulls
  // leave the user's sheets alone.
  prefs->remove(firstSheetMadeKey(userId));
  prefs->remove(firstTemplateMadeKey(userId));
}

// True means that the set-up has been started for this sign-in, not that its rows exist yet.
const Provider<bool> localInitProvider("localInitProvider", [](Ref& ref) {
  const auto& auth = ref.watch(authStateProvider);
  // Without a backend every run belongs to the local user, who never signs in.
  const bool due = ref.watch(supabaseConfiguredProvider) ? isAuthenticated(auth) : true;
  auto flag = ref.read(localInitFlagProvider);
  if (!due) {
    // Signing out re-arms the flag, so the next sign-in, perhaps of another user, runs the set-up
    // again.
    flag->started = false;
    return false;
  }
  // A rebuild while still signed in, such as after another auth change, stops here.
  if (flag->started) return true;
  flag->started = true;
  ProviderContainer* container = &ref.container();
  // Everything the worker needs is read here and captured by value, since the worker does not
  // touch the container. The shared pointer keeps the database object alive until the work ends.
  std::shared_ptr<db::AppDatabase> database = ref.read(databaseProvider);
  const std::string userId = ref.read(currentUserIdProvider);
  const auto& currencyValue = ref.read(defaultCurrencyProvider);
  const std::optional<std::string> currency = currencyValue.value;
  std::shared_ptr<PreferencesStore> preferences = ref.read(preferencesStoreProvider);
  std::weak_ptr<bool> alive = flag->alive;
  onUiThread([container, database, preferences, userId, currency, alive] {
    // The database opens and works on a worker; the UI thread only hears the outcome.
    vp::workerPool().start([container, database, preferences, userId, currency, alive] {
      try {
        // Rows made before sign-in first, so that the checks below see them as the user's.
        db::migrateLocalUserData(*database, preferences.get(), userId);
        const LocalInitOutcome made = initialiseLocalUser(*database, userId, currency);
        // Another device may have given the account its first sheet already: the start-up
        // sync decides after its first pull.
        if (preferences && made.sheetId) preferences->setString(firstSheetMadeKey(userId), *made.sheetId);
        if (preferences && made.templateId) preferences->setString(firstTemplateMadeKey(userId), *made.templateId);
      } catch (const std::exception& e) {
        debugLogLine(std::string("LocalInit: error: ") + e.what());
        // Leaves without invalidating anything; `started` stays set, so the next run comes after a
        // sign-out or in a new container.
        return;
      } catch (...) {
        debugLogLine("LocalInit: error: unknown error");
        return;
      }
      // The token is tested inside the queued task rather than on the worker, because the
      // container can go while the task waits.
      onUiThread([container, database, alive] {
        const auto token = alive.lock();
        if (!token || !*token) return;
        // An exit may have closed the journal while this waited for the UI thread.
        if (!database->isOpen()) return;
        // Both may have been read before the rows existed or were moved to this user, so they are
        // read again.
        container->invalidate(currentSheetProvider);
        container->invalidate(currentTemplateProvider);
      });
    });
  });
  return true;
});

}  // namespace vp::state
