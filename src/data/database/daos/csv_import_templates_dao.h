#pragma once
// Saved mappings of the generic CSV import. Writes select by id alone (owner and deletion
// are not checked). Writes no outbox entries.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/csv_import_templates.h"
#include "data/database/watch_query.h"
#include "domain/utils/json.h"

namespace vp::db {

class AppDatabase;

class CsvImportTemplatesDao {
 public:
  using TemplatesListener = std::function<void(const std::vector<CsvImportTemplate>&)>;
  using ErrorListener = std::function<void(std::exception_ptr)>;

  explicit CsvImportTemplatesDao(AppDatabase& db) : _db(db) {}
  CsvImportTemplatesDao(const CsvImportTemplatesDao&) = delete;
  CsvImportTemplatesDao& operator=(const CsvImportTemplatesDao&) = delete;

  // Live presets of the user, newest updated_at first; at once and after every change.
  std::unique_ptr<WatchQuery> watchTemplatesForUser(const std::string& userId,
                                                    TemplatesListener onRows,
                                                    ErrorListener onError = {});
  std::optional<CsvImportTemplate> getTemplateRaw(const std::string& id);
  // Returns the new id.
  std::string createTemplate(const std::string& userId, const std::string& name,
                             const std::string& mappingsJson, const std::string& delimiter,
                             int64_t headerRowIndex,
                             const std::optional<std::string>& fallbackCurrency = std::nullopt,
                             const std::optional<std::string>& timezone = std::nullopt,
                             const std::optional<std::string>& dateFormat = std::nullopt);
  // Replaces the mapping and reading options (a none clears the column); the name stays.
  int overwriteTemplate(const std::string& id, const std::string& mappingsJson,
                        const std::string& delimiter, int64_t headerRowIndex,
                        const std::optional<std::string>& fallbackCurrency,
                        const std::optional<std::string>& timezone,
                        const std::optional<std::string>& dateFormat);
  int renameTemplate(const std::string& id, const std::string& name);
  void softDeleteTemplate(const std::string& id);

 protected:
  AppDatabase& _db;  // not owned; outlives the DAO
};

// The stored mapping objects, each with all ten keys (missing flags false, other missing
// keys null). Elements that are not objects are skipped; text that is not a JSON array,
// or an object whose sourceIndex is not an integer or sourceHeader not a string, gives an
// empty list.
std::vector<Json> readCsvMappings(const std::string& mappingsJson);

}  // namespace vp::db
