/*
 * Stores a user's reusable column definitions and decodes their option and colour texts. Saving
 * adds a row under a fresh id, and deleting only stamps it, which takes it out of the watched list
 * while a look-up by id still finds it. The JSON texts are stored as given and parsed only by the
 * two free functions at the end, so malformed text shows up there as an empty result.
 */
#include "data/database/daos/user_custom_columns_dao.h"

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db {

std::unique_ptr<WatchQuery> UserCustomColumnsDao::watchColumnsForUser(const std::string& userId,
                                                                      ColumnsListener onRows,
                                                                      ErrorListener onError) {
  return _db.watchRows<std::vector<UserCustomColumn>>(
      {"user_custom_columns"},
      [this, userId] {
        // Stamps are whole seconds, so columns saved in quick succession can tie; rowid then puts
        // the later insert first.
        return userCustomColumnsTable().select(
            _db.connection(),
            "WHERE user_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC, rowid DESC",
            userId);
      },
      std::move(onRows), std::move(onError));
}

std::optional<UserCustomColumn> UserCustomColumnsDao::getColumnRaw(const std::string& id) {
  return userCustomColumnsTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

std::string UserCustomColumnsDao::saveColumn(const std::string& userId,
                                             const std::string& displayName,
                                             const std::string& dataType,
                                             const std::optional<std::string>& semanticType,
                                             const std::optional<std::string>& dropdownOptions,
                                             const std::optional<std::string>& dropdownOptionColors,
                                             const std::optional<std::string>& defaultValue) {
  // One reading for both stamps, so a new row has equal created_at and updated_at.
  const int64_t now = nowSeconds();
  const std::string id = newUlid();
  UserCustomColumnsCompanion c;
  c.id = id;
  c.userId = userId;
  c.displayName = displayName;
  c.dataType = dataType;
  // An absent argument leaves its field unset in the companion instead of assigning an explicit
  // null.
  if (semanticType) c.semanticType = semanticType;
  if (dropdownOptions) c.dropdownOptions = dropdownOptions;
  if (dropdownOptionColors) c.dropdownOptionColors = dropdownOptionColors;
  if (defaultValue) c.defaultValue = defaultValue;
  c.createdAt = now;
  c.updatedAt = now;
  userCustomColumnsTable().insert(_db.connection(), c);
  return id;
}

void UserCustomColumnsDao::softDeleteColumn(const std::string& id) {
  const int64_t now = nowSeconds();
  // Moves updated_at too. A second call stamps the row again, and an unknown id changes nothing.
  _db.connection().run("UPDATE user_custom_columns SET deleted_at = ?, updated_at = ? WHERE id = ?",
                       now, now, id);
}

std::vector<std::string> customColumnOptions(const UserCustomColumn& row) {
  std::vector<std::string> out;
  if (!row.dropdownOptions) return out;
  auto parsed = parseJson(*row.dropdownOptions);
  if (!parsed || !parsed->is_array()) return out;
  // Order and duplicates are kept, and elements that are not strings are converted rather than
  // dropped, so ["A", 2] gives two entries.
  for (const auto& v : *parsed) out.push_back(jsonValueText(v));
  return out;
}

std::map<std::string, std::string> customColumnColors(const UserCustomColumn& row) {
  std::map<std::string, std::string> out;
  if (!row.dropdownOptionColors) return out;
  auto parsed = parseJson(*row.dropdownOptionColors);
  if (!parsed || !parsed->is_object()) return out;
  // The map sorts by key, so the order of the JSON text is lost.
  for (const auto& [key, v] : parsed->items()) out[key] = jsonValueText(v);
  return out;
}

}  // namespace vp::db
