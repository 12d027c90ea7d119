#pragma once
// The account service of the settings page, and the sign-out and account deletion run
// against the state container: they read the providers the services need and hand the
// results back to it (the profile reloads, the database opens again empty).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

namespace vp {
class AccountService;
class TimerClock;
}  // namespace vp

namespace vp::state {

// The clock of the sign-out's and the deletion's time limits; tests step a manual one.
extern const Provider<std::shared_ptr<TimerClock>> accountClockProvider;
// None without a backend client.
extern const Provider<std::shared_ptr<AccountService>> accountServiceProvider;
// Where the database files live: the data folder, then the legacy (documents) folder.
extern const Provider<std::vector<std::filesystem::path>> accountDatabaseFoldersProvider;
// Where the screenshots live: the images folder.
extern const Provider<std::vector<std::filesystem::path>> accountImageFoldersProvider;

// `container` is not owned and outlives the call.
void fullSignOut(ProviderContainer& container, bool force, std::function<void(bool signedOut)> done);
// error none on success; the database is then open again, empty, at the same place.
void deleteAccountAndCleanup(ProviderContainer& container, const std::string& confirmEmail,
                             std::function<void(std::optional<std::string> error)> done);

}  // namespace vp::state
