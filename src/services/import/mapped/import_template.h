#pragma once
// Saved column mappings: decoding a stored template row and re-targeting its mappings
// to the headers of a new file and the columns of the current template.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/csv_import_templates.h"
#include "data/database/tables/template_columns.h"
#include "domain/utils/json.h"
#include "services/import/wizard/column_mapping.h"

namespace vp {

// The stored mapping list as the wizard's array of mapping objects.
std::string encodeMappings(const std::vector<ColumnMapping>& mappings);
// Never fails: text that is not a JSON array, or any malformed mapping, gives an empty
// list; elements that are not objects are skipped.
std::vector<ColumnMapping> decodeMappings(const db::CsvImportTemplate& row);

struct ImportTemplate {
  std::string id;
  std::string userId;
  std::string name;
  std::vector<ColumnMapping> mappings;
  std::string delimiter;
  bool isBuiltIn = false;
  int64_t createdAt = 0;  // epoch ms
  int64_t updatedAt = 0;
  std::optional<std::string> fallbackCurrency;
  std::optional<std::string> timezone;
  std::optional<std::string> dateFormat;

  bool operator==(const ImportTemplate&) const = default;
  Json toJson() const;
  static ImportTemplate fromRow(const db::CsvImportTemplate& row);
};

class ImportTemplateApplier {
 public:
  // `columns` may include deleted ones; only live columns are targeted. Saved mappings
  // whose header the file lacks are dropped; file headers the template does not name get
  // no mapping.
  static std::vector<ColumnMapping> apply(const std::vector<db::TemplateColumn>& columns,
                                          const std::vector<std::string>& headers,
                                          const ImportTemplate& importTemplate);
};

}  // namespace vp
