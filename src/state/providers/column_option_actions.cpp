/*
 * Finds the column an edit may write and passes its ids on to an options save or a fee binding.
 * Both entry points go through writableColumn, which makes the sheet's template writable before
 * any id is chosen, and both give up without writing when it returns none.
 */
#include "state/providers/column_option_actions.h"

#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "services/columns/bind_fee_column.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

namespace {

struct WritableColumn {
  std::string columnId, templateId;
};

std::optional<WritableColumn> writableColumn(ProviderContainer& container, const db::TemplateColumn& column,
                                             SnackBarFn showSnackBar) {
  // This has to come first: it can change which template the sheet uses, and the ids below are
  // chosen from its result.
  const EnsureMutableTemplateResult result = ensureMutableTemplate(container, std::move(showSnackBar));
  if (!result.mayWrite) return std::nullopt;
  if (result.templateId == column.templateId) return WritableColumn{column.id, column.templateId};
  auto db = container.read(databaseProvider);
  auto own = db->templateDao().getTemplate(column.templateId);
  if (!own) return std::nullopt;
  // A user's own template other than the sheet's needs no copy, so its column is written where it
  // is.
  if (!own->isSystem) return WritableColumn{column.id, column.templateId};
  // A system template's column is written on the copy the sheet now uses, also when the
  // sheet moved before this call (a second save of the same editor).
  auto target = db->templateDao().getTemplate(result.templateId);
  // Only a direct copy of the column's template can hold its counterpart. For column c of system
  // template S and a sheet now on T, T must name S as its source; then c's counterpart in T is
  // returned together with T's id.
  if (!target || target->copiedFromId != column.templateId) return std::nullopt;
  auto mapped = db->templateDao().findMappedColumnId(column.id, result.templateId);
  if (!mapped) return std::nullopt;
  return WritableColumn{*mapped, result.templateId};
}

// The value is nested: the outer level is empty while no sheet state has arrived, the inner one
// when there is no current sheet. Both give none.
std::optional<std::string> currentSheetId(ProviderContainer& container) {
  const auto& sheet = container.read(currentSheetProvider);
  if (sheet.value && *sheet.value) return (*sheet.value)->id;
  return std::nullopt;
}

}  // namespace

std::optional<DropdownSaveTarget> dropdownSaveTarget(ProviderContainer& container, const db::TemplateColumn& column,
                                                     SnackBarFn showSnackBar) {
  auto writable = writableColumn(container, column, std::move(showSnackBar));
  if (!writable) return std::nullopt;
  // Only the two ids come from the writable column; the data type is that of the column passed in.
  return DropdownSaveTarget{writable->columnId, writable->templateId, column.dataType,
                            currentSheetId(container).has_value(), container.read(currentUserIdProvider)};
}

bool bindColumnToFeeType(ProviderContainer& container, const db::TemplateColumn& column, const std::string& feeType,
                         SnackBarFn showSnackBar) {
  auto writable = writableColumn(container, column, std::move(showSnackBar));
  if (!writable) return false;
  auto db = container.read(databaseProvider);
  vp::bindFeeColumn(*db, writable->columnId, writable->templateId, feeType, container.read(currentUserIdProvider),
                    currentSheetId(container), container.read(excludedCommissionSemsProvider),
                    container.read(propRiskPerTradeProvider));
  return true;
}

}  // namespace vp::state
