#include "data/database/helpers/user_id_migration.h"

#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"

namespace vp::db {

std::string localDataMigratedKey(const std::string& userId) { return "local_data_migrated_" + userId; }

const std::vector<const char*>& userKeyedTables() {
  // The journal's tables first; then the ones that also carry a user id: fills of re-keyed
  // trades left behind would never sync and would make every pull look like a damaged mirror.
  static const std::vector<const char*> tables = {
      "trades", "table_templates", "sheets", "trade_stats_data", "trade_images", "prop_settings", "chat_history",
      "setups", "setup_images", "trade_fills", "csv_import_templates", "user_custom_columns", "research_groups",
      "research_studies", "research_entries"};
  return tables;
}

void migrateLocalUserData(AppDatabase& db, PreferencesStore* preferences, const std::string& userId) {
  const std::string key = localDataMigratedKey(userId);
  if (preferences && preferences->getBool(key).value_or(false)) return;
  debugLogLine("migrateLocalUserData: migrating local → " + userId);
  Connection& c = db.connection();
  db.transaction([&] {
    // Table names are this file's constants; the user id is bound in every statement.
    for (const char* table : userKeyedTables()) {
      // A fill whose broker id the user already holds is a duplicate: it stays where it is
      // rather than failing the whole re-keying at every sign-in.
      const char* verb = std::string(table) == "trade_fills" ? "UPDATE OR IGNORE " : "UPDATE ";
      c.run(std::string(verb) + table +
                " SET user_id = ? WHERE user_id = 'local' OR (user_id = 'dev-local-user' AND ? <> 'dev-local-user')",
            userId, userId);
    }
    c.run("UPDATE sync_queue SET user_id = ? WHERE user_id = '' OR user_id = 'local' OR "
          "(user_id = 'dev-local-user' AND ? <> 'dev-local-user')",
          userId, userId);
  });
  // The re-keying went through every row of the journal's tables.
  c.releaseMemory();
  if (preferences) preferences->setBool(key, true);
  debugLogLine("migrateLocalUserData: migration complete for " + userId);
}

}  // namespace vp::db
