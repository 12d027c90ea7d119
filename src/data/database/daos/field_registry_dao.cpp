/*
 * Reads the field catalogue in rowid order, which keeps the order of seeding, and decodes a row's
 * preset dropdown options from their JSON text.
 */
#include "data/database/daos/field_registry_dao.h"

#include "data/database/app_database.h"
#include "domain/utils/json.h"

namespace vp::db {

std::vector<FieldRegistryData> FieldRegistryDao::getAllFields() {
  return fieldRegistryTable().select(_db.connection(), "ORDER BY rowid");
}

std::optional<FieldRegistryData> FieldRegistryDao::getBySemanticType(const std::string& semanticType) {
  // The column uses SQLite's binary collation, so "ticker" never matches "TICKER".
  return fieldRegistryTable().selectOne(_db.connection(), "WHERE semantic_type = ?", semanticType);
}

std::vector<FieldRegistryData> FieldRegistryDao::getRequiredFields() {
  return fieldRegistryTable().select(_db.connection(),
                                     "WHERE is_required_for_stats = 1 ORDER BY rowid");
}

// A null column gives an empty list. Elements that are not strings are skipped and the rest keep
// their order: ["A", 1, "B"] gives A and B.
std::vector<std::string> defaultDropdownOptionsOf(const FieldRegistryData& row) {
  std::vector<std::string> out;
  if (!row.defaultDropdownOptions) return out;
  auto parsed = parseJson(*row.defaultDropdownOptions);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& v : *parsed) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace vp::db
