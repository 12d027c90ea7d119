#pragma once
// The pure part of the mapped-import wizard: its enumerations, the progress record, the
// initial mappings of a file and the edits the wizard makes to them. The state holder
// (`ImportNotifier`) stores the results; nothing here touches the database.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "data/database/tables/template_columns.h"
#include "services/import/orders/order_asset_class.h"
#include "services/import/wizard/column_mapping.h"
#include "services/sheets/sheet_creation_mode.h"

namespace vp {

enum class ImportTarget { currentSheet, existingSheet, newSheet };

// "ImportTarget.newSheet" and so on.
std::string importTargetText(ImportTarget value);
std::string sheetCreationModeText(SheetCreationMode value);
std::string orderAssetClassText(OrderAssetClass value);
std::string orderPairingStrategyText(OrderPairingStrategy value);

struct ImportProgress {
  int done = 0;
  int total = 0;
  std::string label;
  bool operator==(const ImportProgress&) const = default;
  // done / total, 0 when total is below 1.
  double fraction() const { return total < 1 ? 0.0 : static_cast<double>(done) / total; }
};

// The values of a multi-select cell: split at a comma or at a plus sign with blanks on
// both sides; brackets and double quotes are dropped, and quotes around a value are
// stripped while an apostrophe inside one (O'Neil) stays.
std::vector<std::string> splitMultiselectValue(std::string_view text);

// One mapping per header from the suggestion step ("RISK_RESULT" is never suggested).
// `templateColumns` are the template's live columns (sorted here by sort order).
std::vector<ColumnMapping> buildInitialMappings(const std::vector<std::string>& headers,
                                                std::vector<db::TemplateColumn> templateColumns,
                                                const std::vector<db::FieldRegistryData>& registry);

// The user's choice of target for one file column. `columns` and `registry` are null
// while they load. With neither id nor type the column is skipped.
std::vector<ColumnMapping> updateMapping(const std::vector<ColumnMapping>& mappings, int sourceIndex,
                                         std::optional<std::string> targetColumnId,
                                         std::optional<std::string> targetSemanticType, bool isAutoCreate,
                                         const std::vector<db::TemplateColumn>* columns,
                                         const std::vector<db::FieldRegistryData>* registry);

// The date order a file's dates are written in, for the wizard's date-format hint: read
// from the cells of the columns mapped to a date or date-time (of all columns when none
// is mapped yet). "year-first" when the dates begin with a four-digit year (ISO-8601),
// "day-first" when a first number above 12 proves it or the dates are dotted, else
// "month-first"; none when no cell holds a numeric date.
std::optional<std::string> detectDateOrder(const std::vector<std::vector<std::string>>& rows,
                                           const std::vector<ColumnMapping>& mappings,
                                           const std::vector<db::TemplateColumn>& templateColumns);

// Replace fields of the mapping with that source index; a missing index changes nothing.
std::vector<ColumnMapping> changeMapping(const std::vector<ColumnMapping>& mappings, int sourceIndex,
                                         const ColumnMapping::Changes& changes);

}  // namespace vp
