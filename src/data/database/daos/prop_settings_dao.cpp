/*
 * Reads and writes prop_settings rows through the shared connection, running the instruments text
 * through one JSON converter on both ways so that a malformed list is refused.
 */
#include "data/database/daos/prop_settings_dao.h"

#include "data/database/app_database.h"
#include "data/database/converters/json_string_list_converter.h"

namespace vp::db {

std::optional<std::vector<std::string>> PropSettingsDao::instrumentsOf(const PropSetting& row) {
  return JsonStringListConverter::fromSql(row.instruments, "prop_settings.instruments");
}

std::optional<PropSetting> PropSettingsDao::getPropSetting(const std::string& id) {
  auto row = propSettingsTable().selectOne(_db.connection(), "WHERE id = ?", id);
  if (row) instrumentsOf(*row);  // a row whose instruments are not texts cannot be read
  return row;
}

void PropSettingsDao::upsertPropSetting(const PropSettingsCompanion& row) {
  // The outer optional says the field is present, the inner one that it is not NULL; only a real
  // text is checked.
  if (row.instruments && *row.instruments)
    JsonStringListConverter::fromSql(*row.instruments, "prop_settings.instruments");
  propSettingsTable().upsert(_db.connection(), row);
}

int PropSettingsDao::reassignLocalRows(const std::string& signedInUserId) {
  Connection& db = _db.connection();
  // Held over both calls, so changes() counts this UPDATE and not another thread's.
  std::lock_guard lock(db.mutex());
  db.run("UPDATE prop_settings SET user_id = ? WHERE user_id = 'local' OR "
         "(user_id = 'dev-local-user' AND ? <> 'dev-local-user')",
         signedInUserId, signedInUserId);
  return db.changes();
}

}  // namespace vp::db
