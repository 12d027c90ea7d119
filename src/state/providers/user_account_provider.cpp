/*
 * Collects from the state container what signing out and deleting an account need, and hands it as
 * one bundle to the services that do the work. Both functions read the providers at the moment of
 * the call, answer through `done`, and give the service a callback that refreshes the container
 * afterwards. The folder lists and the clock are providers of their own, so they can be replaced
 * without touching either function.
 */
#include "state/providers/user_account_provider.h"

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/account_service.h"
#include "services/app_paths.h"
#include "services/cloud/auth_service.h"
#include "services/platform/timer_clock.h"
#include "services/sign_out_service.h"
#include "state/providers/auth_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_mode_provider.h"

namespace vp::state {

const Provider<std::shared_ptr<TimerClock>> accountClockProvider(
    "accountClockProvider", [](Ref&) -> std::shared_ptr<TimerClock> { return std::make_shared<QtTimerClock>(); });

const Provider<std::shared_ptr<AccountService>> accountServiceProvider(
    "accountServiceProvider", [](Ref& ref) -> std::shared_ptr<AccountService> {
      // Watched, so a new client or clock gives a new service rather than one still bound to the
      // old client.
      auto client = ref.watch(supabaseClientProvider);
      if (!client) return nullptr;
      return std::make_shared<AccountService>(client, ref.watch(accountClockProvider));
    });

const Provider<std::vector<std::filesystem::path>> accountDatabaseFoldersProvider(
    "accountDatabaseFoldersProvider", [](Ref&) {
      std::vector<std::filesystem::path> folders;
      // A folder that can't be worked out is logged instead of thrown, and what was added before
      // it stays. If legacyDir() throws, the list still holds the data folder; if dataDir()
      // throws, legacyDir() is not tried and the list is empty.
      try {
        folders.push_back(AppPaths::dataDir());
        folders.push_back(AppPaths::legacyDir());
      } catch (const std::exception& e) {
        debugLogLine(std::string("deleteAccountAndCleanup: folders: ") + e.what());
      }
      return folders;
    });

const Provider<std::vector<std::filesystem::path>> accountImageFoldersProvider(
    "accountImageFoldersProvider", [](Ref&) {
      std::vector<std::filesystem::path> folders;
      try {
        folders.push_back(AppPaths::imagesDir());
      } catch (const std::exception& e) {
        debugLogLine(std::string("deleteAccountAndCleanup: image folder: ") + e.what());
      }
      return folders;
    });

void fullSignOut(ProviderContainer& container, bool force, std::function<void(bool signedOut)> done) {
  SignOutDeps deps;
  deps.auth = container.read(authServiceProvider);
  deps.client = container.read(supabaseClientProvider);
  deps.hasBackendClient = deps.client != nullptr;
  // Without an auth service or a client there is no session to end on the server, so this reports
  // success at once. `done` then runs before this function returns.
  if (!deps.auth || !deps.hasBackendClient) return done(true);
  deps.database = container.read(databaseProvider);
  deps.userId = container.read(currentUserIdProvider);
  deps.preferences = container.read(preferencesStoreProvider);
  const StorageMode mode = container.read(effectiveStorageModeProvider);
  // The old per-user key counts only while the user has no entry under the newer one. With "local"
  // under the old key and no new entry, the sign-out is treated as local only; once a new entry
  // exists, the effective mode alone decides.
  const bool legacyLocal =
      deps.preferences &&
      deps.preferences->getString(std::string(kLegacySyncModeKeyPrefix) + deps.userId).value_or("") == "local" &&
      !deps.preferences->containsKey(std::string(kStorageModeKeyPrefix) + deps.userId);
  deps.localOnly = mode == StorageMode::localOnly || legacyLocal;
  deps.namespaces = StorageModeNamespaces::pushNamespaces(mode);
  deps.imageSync = container.read(imageSyncServiceProvider);
  deps.sessionStorage = container.read(sessionStorageProvider);
  deps.clock = container.read(accountClockProvider);
  ProviderContainer* c = &container;
  // Holds the container's address, so the container must still exist whenever the service calls
  // this.
  deps.invalidateProfile = [c] { c->invalidate(profileProvider); };
  // The vp:: prefix names the service's function, not the one of the same name being defined here.
  vp::fullSignOut(std::move(deps), force, std::move(done));
}

void deleteAccountAndCleanup(ProviderContainer& container, const std::string& confirmEmail,
                             std::function<void(std::optional<std::string> error)> done) {
  AccountDeletionDeps deps;
  deps.account = container.read(accountServiceProvider);
  // Stops before anything is read or removed; the error reaches `done` before this function
  // returns.
  if (!deps.account) return done(std::string(kNotConnectedToServer));
  deps.database = container.read(databaseProvider);
  deps.databaseFolders = container.read(accountDatabaseFoldersProvider);
  deps.imageFolders = container.read(accountImageFoldersProvider);
  deps.preferences = container.read(preferencesStoreProvider);
  deps.sessionStorage = container.read(sessionStorageProvider);
  deps.auth = container.read(authServiceProvider);
  deps.clock = container.read(accountClockProvider);
  ProviderContainer* c = &container;
  deps.reopenDatabase = [c] {
    // A new database at the same place; the open state follows it and starts the open.
    c->invalidate(databaseProvider);
    // Must come before the read below, which is made only for its effect: it builds the open state
    // anew over the new database. Its result is dropped on purpose.
    c->invalidate(databaseOpenStateProvider);
    (void)c->read(databaseOpenStateProvider);
  };
  vp::deleteAccountAndCleanup(std::move(deps), confirmEmail, std::move(done));
}

}  // namespace vp::state
