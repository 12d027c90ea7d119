/*
 * Keeps saved import mappings in csv_import_templates and decodes their stored JSON. Creating,
 * overwriting and renaming stamp updated_at, and the watched list sorts by it, so a template just
 * saved or renamed comes first. The mapping text is stored as given, without parsing; its shape is
 * checked when readCsvMappings reads it. Soft-deleted rows drop out of the watch but stay
 * reachable through getTemplateRaw.
 */
#include "data/database/daos/csv_import_templates_dao.h"

#include "data/database/app_database.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db {

std::unique_ptr<WatchQuery> CsvImportTemplatesDao::watchTemplatesForUser(
    const std::string& userId, TemplatesListener onRows, ErrorListener onError) {
  // The query lambda keeps this and its own copy of userId for later runs, so the DAO must outlive
  // the returned WatchQuery.
  return _db.watchRows<std::vector<CsvImportTemplate>>(
      {"csv_import_templates"},
      [this, userId] {
        // updated_at counts whole seconds, so rowid settles ties: of two templates saved in the
        // same second, the one with the higher rowid comes first.
        return csvImportTemplatesTable().select(
            _db.connection(),
            "WHERE user_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC, rowid DESC",
            userId);
      },
      std::move(onRows), std::move(onError));
}

std::optional<CsvImportTemplate> CsvImportTemplatesDao::getTemplateRaw(const std::string& id) {
  return csvImportTemplatesTable().selectOne(_db.connection(), "WHERE id = ?", id);
}

std::string CsvImportTemplatesDao::createTemplate(const std::string& userId,
                                                  const std::string& name,
                                                  const std::string& mappingsJson,
                                                  const std::string& delimiter,
                                                  int64_t headerRowIndex,
                                                  const std::optional<std::string>& fallbackCurrency,
                                                  const std::optional<std::string>& timezone,
                                                  const std::optional<std::string>& dateFormat) {
  // Read once, so a new row has equal created_at and updated_at.
  const int64_t now = nowSeconds();
  const std::string id = newUlid();
  CsvImportTemplatesCompanion c;
  c.id = id;
  c.userId = userId;
  c.name = name;
  c.mappingsJson = mappingsJson;
  c.delimiter = delimiter;
  c.fallbackCurrency.emplace(fallbackCurrency);
  c.timezone.emplace(timezone);
  c.dateFormat.emplace(dateFormat);
  c.headerRowIndex = headerRowIndex;
  c.createdAt = now;
  c.updatedAt = now;
  csvImportTemplatesTable().insert(_db.connection(), c);
  return id;
}

// deleted_at is not among the changes, so overwriting a soft-deleted template does not bring it
// back.
int CsvImportTemplatesDao::overwriteTemplate(const std::string& id, const std::string& mappingsJson,
                                             const std::string& delimiter, int64_t headerRowIndex,
                                             const std::optional<std::string>& fallbackCurrency,
                                             const std::optional<std::string>& timezone,
                                             const std::optional<std::string>& dateFormat) {
  CsvImportTemplatesCompanion c;
  c.mappingsJson = mappingsJson;
  c.delimiter = delimiter;
  // emplace marks the column as set even for a none, so NULL replaces the old value instead of the
  // column being left alone.
  c.fallbackCurrency.emplace(fallbackCurrency);
  c.timezone.emplace(timezone);
  c.dateFormat.emplace(dateFormat);
  c.headerRowIndex = headerRowIndex;
  c.updatedAt = nowSeconds();
  return csvImportTemplatesTable().update(_db.connection(), c, "id = ?", id);
}

int CsvImportTemplatesDao::renameTemplate(const std::string& id, const std::string& name) {
  CsvImportTemplatesCompanion c;
  c.name = name;
  c.updatedAt = nowSeconds();
  return csvImportTemplatesTable().update(_db.connection(), c, "id = ?", id);
}

// Does not test for an earlier deletion: a second call moves both stamps forward.
void CsvImportTemplatesDao::softDeleteTemplate(const std::string& id) {
  const int64_t now = nowSeconds();
  _db.connection().run(
      "UPDATE csv_import_templates SET deleted_at = ?, updated_at = ? WHERE id = ?", now, now, id);
}

std::vector<Json> readCsvMappings(const std::string& mappingsJson) {
  static const char* const kKeys[] = {"sourceIndex",     "targetColumnId", "targetSemanticType",
                                      "sourceHeader",    "isAutoCreate",   "dataType",
                                      "booleanMap",      "valueMap",       "isAutoSuggested",
                                      "timeSplitTargetSemanticType"};
  std::vector<Json> out;
  auto parsed = parseJson(mappingsJson);
  if (!parsed || !parsed->is_array()) return {};
  for (const Json& element : *parsed) {
    if (!element.is_object()) continue;
    auto index = element.find("sourceIndex");
    auto header = element.find("sourceHeader");
    if (index == element.end() || !index->is_number_integer() || header == element.end() ||
        !header->is_string()) {
      // Mappings already collected are dropped too: one malformed object empties the whole result.
      return {};
    }
    // Rebuilt from the key list, so keys outside it are lost. An object with just sourceIndex 2
    // and sourceHeader "Qty" comes out with those two, two false flags and six nulls.
    Json m = Json::object();
    for (const char* key : kKeys) {
      auto it = element.find(key);
      const bool isFlag = std::string_view(key) == "isAutoCreate" ||
                          std::string_view(key) == "isAutoSuggested";
      if (it != element.end() && !it->is_null()) {
        m[key] = *it;
      } else {
        // Reached for a key stored as null as well, so a null flag also reads as false.
        m[key] = isFlag ? Json(false) : Json(nullptr);
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace vp::db
