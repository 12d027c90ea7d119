#pragma once
// Rows written before the first sign-in carry a placeholder user ("local", or the
// "dev-local-user" of a run without a backend); at sign-in they become the signed-in
// user's, once per user, so that they sync and count as the user's own.
#include <string>
#include <vector>

namespace vp {
class PreferencesStore;
}

namespace vp::db {

class AppDatabase;

inline constexpr const char* kLocalPlaceholderUserId = "dev-local-user";

// "local_data_migrated_" + user id.
std::string localDataMigratedKey(const std::string& userId);
// Every table whose rows carry a `user_id` that the re-keying moves, in its order.
const std::vector<const char*>& userKeyedTables();

// Unless the user's done flag is set: in one transaction, the rows of every table above
// under "local" (and under "dev-local-user" unless that is `userId`) and the outbox entries
// under "" or "local" (likewise) become `userId`'s; then the flag is stored. A failure rolls
// all of it back and throws, leaving the flag unset so the next sign-in tries again.
// Blocks: run it on a worker.
void migrateLocalUserData(AppDatabase& db, PreferencesStore* preferences, const std::string& userId);

}  // namespace vp::db
