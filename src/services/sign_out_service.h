#pragma once
// The two ways a user leaves this machine. `fullSignOut` first gets what the storage mode
// sends to the cloud there (pending screenshots, then the outbox), refuses while any of it is
// still unsynced unless forced, then signs out and forgets the per-user sync state and the
// secure store; the journal and the storage mode stay. `deleteAccountAndCleanup` has the
// backend soft-delete the account and, only once it confirmed, wipes every local trace:
// database files, preferences, the secure store and the session.
//
// Both run on the thread of the backend client and end in their handlers there. The time
// limits are measured on the given clock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vp::backend {
class AuthService;
class CloudClient;
class SessionStorage;
}  // namespace vp::backend
namespace vp::db {
class AppDatabase;
}

namespace vp {

class AccountService;
class ImageSyncService;
class PreferencesStore;
class SyncService;
class TimerClock;

inline constexpr int64_t kSignOutImageUploadMs = 15'000;
inline constexpr int64_t kSignOutDrainBudgetMs = 30'000;
inline constexpr int64_t kAccountCleanupStepMs = 10'000;

// What a sign-out works on; the state layer fills it from its providers.
struct SignOutDeps {
  std::shared_ptr<backend::AuthService> auth;  // none: no backend, nothing happens
  bool hasBackendClient = false;
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<db::AppDatabase> database;
  std::string userId;  // the user current when the sign-out starts
  std::shared_ptr<PreferencesStore> preferences;
  // The push namespaces of the user's storage mode; local only uploads, drains and checks
  // nothing. Only these leave the machine: the rest stays queued for a later mode.
  bool localOnly = true;
  std::set<std::string> namespaces;
  // Uploads only the screenshots of the mode's namespaces; none or without cloud storage:
  // no upload.
  std::shared_ptr<ImageSyncService> imageSync;
  std::shared_ptr<backend::SessionStorage> sessionStorage;
  std::function<void()> invalidateProfile;
  std::shared_ptr<TimerClock> clock;  // a Qt clock on this thread when none
  // The drain's push service; by default the engine over the client and the namespaces.
  std::function<std::shared_ptr<SyncService>()> makeDrainService;
};

// true: signed out (or no backend); false: refused because changes are still unsynced and
// `force` is false (then nothing changed but what the drain pushed). Never fails.
void fullSignOut(SignOutDeps deps, bool force, std::function<void(bool signedOut)> done);

// The per-user preference keys a sign-out removes, in their order; then every key that
// begins with "mentor_last_seen_".
std::vector<std::string> signOutPreferenceKeys(const std::string& userId);
inline constexpr const char* kMentorLastSeenPrefix = "mentor_last_seen_";

inline constexpr const char* kNotConnectedToServer = "Not connected to server.";
inline constexpr const char* kDeletionNotConfirmed = "The server did not confirm the account deletion.";

struct AccountDeletionDeps {
  std::shared_ptr<AccountService> account;  // none: "Not connected to server."
  std::shared_ptr<db::AppDatabase> database;
  // Where the database files are: the data folder, then the legacy folder.
  std::vector<std::filesystem::path> databaseFolders;
  // Where the screenshots live; what is in them goes with the journal.
  std::vector<std::filesystem::path> imageFolders;
  std::shared_ptr<PreferencesStore> preferences;
  std::shared_ptr<backend::SessionStorage> sessionStorage;
  std::shared_ptr<backend::AuthService> auth;
  std::shared_ptr<TimerClock> clock;  // a Qt clock on this thread when none
  // Opens an empty database in place of the deleted one, before the sign-out shows the
  // sign-in page, so that another account can sign in in the same run.
  std::function<void()> reopenDatabase;
};

// error none: the account was soft-deleted and the local wipe ran (its failures are only
// logged). Otherwise the error text, and nothing local has changed.
void deleteAccountAndCleanup(AccountDeletionDeps deps, const std::string& confirmEmail,
                             std::function<void(std::optional<std::string> error)> done);

// Deletes "vorn_plix.sqlite" and its "-wal" and "-shm" companions in each folder, in order.
// The first error ends the walk and is logged; the files after it stay. Never fails.
void _deleteDatabaseFiles(const std::vector<std::filesystem::path>& folders);
// Removes everything inside each folder (links, not what they point at); the folders stay.
// Throws on the first entry that cannot be removed.
void _deleteImageFiles(const std::vector<std::filesystem::path>& folders);

}  // namespace vp
