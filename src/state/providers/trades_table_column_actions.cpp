/*
 * Applies the edits made to grid columns: sort and freeze changes go to notifiers kept per sheet,
 * while width, visibility, name and order are written to the stored template. Template writes
 * first pass through ensureMutableTemplate, which may move the sheet to a copy whose columns have
 * other ids, so ids held from before are translated with findMappedColumnId before they are
 * written. The order functions work on plain id lists; reorderShownColumns combines them and hands
 * the result to the undo notifier.
 */
#include "state/providers/trades_table_column_actions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/sync_service.h"
#include "state/providers/database_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_prefs.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"
#include "state/providers/user_custom_columns_provider.h"

namespace vp::state {

double clampColumnWidth(double width) { return std::clamp(width, kMinColumnWidth, kMaxColumnWidth); }

std::optional<SortState> nextSortState(const std::optional<SortState>& current, const std::string& columnId) {
  if (!current || current->columnId != columnId) return SortState{columnId, true};
  if (current->ascending) return SortState{columnId, false};
  return std::nullopt;
}

void toggleColumnSort(ProviderContainer& container, const std::string& sheetId, const std::string& columnId) {
  if (sheetId.empty()) return;
  auto& notifier = container.notifier(sortStateProvider(sheetId));
  const auto& value = notifier.state();
  // A sort state that has no value yet counts as unsorted, so the toggle then starts with
  // ascending.
  notifier.setSort(nextSortState(value.value ? *value.value : std::nullopt, columnId));
}

std::optional<std::string> writableColumnId(ProviderContainer& container, const std::string& columnId,
                                            const ColumnSnackBar& snackBar) {
  const EnsureMutableTemplateResult result = ensureMutableTemplate(container, snackBar);
  if (!result.mayWrite) return std::nullopt;
  // Without a switch to a copy, the id passed in is already the one to write.
  if (!result.changed) return columnId;
  // After a switch the old id still names a column of the template left behind; writing to it
  // would change that template and not the one the sheet now uses.
  return container.read(databaseProvider)->templateDao().findMappedColumnId(columnId, result.templateId);
}

namespace {

// Edits its own copy of the map and publishes it only when an entry was really removed, so a
// column without a live width causes no state change. The same id may be given twice: the second
// erase finds nothing.
void dropLiveWidths(ProviderContainer& container, std::initializer_list<std::string> ids) {
  ColumnWidthMap widths = container.read(columnWidthOverrideProvider);
  bool changed = false;
  for (const auto& id : ids) changed |= widths.erase(id) > 0;
  if (changed) container.notifier(columnWidthOverrideProvider).set(std::move(widths));
}

}  // namespace

bool storeColumnWidth(ProviderContainer& container, const std::string& columnId, double width,
                      const ColumnSnackBar& snackBar) {
  auto target = writableColumnId(container, columnId, snackBar);
  if (!target) return false;
  db::TemplateColumnsCompanion update;
  // lround takes halves away from zero: 142.5 is stored as 143.
  update.width = static_cast<int64_t>(std::lround(width));
  update.updatedAt = nowSeconds();
  container.read(databaseProvider)->templateDao().updateColumnFields(*target, update);
  auto sync = container.read(syncServiceProvider);
  // Queued under the id just written, which differs from `columnId` when the template was copied.
  if (sync && sync->isEnabled()) sync->enqueueRecord("template_columns", *target, /*silent=*/true);
  // The copy-on-write step copied the live width to the copy's id as well.
  dropLiveWidths(container, {columnId, *target});
  return true;
}

bool setColumnVisibility(ProviderContainer& container, const std::string& columnId, bool visible,
                         const ColumnSnackBar& snackBar) {
  auto target = writableColumnId(container, columnId, snackBar);
  if (!target) return false;
  db::TemplateColumnsCompanion update;
  update.isVisible = visible;
  update.updatedAt = nowSeconds();
  container.read(databaseProvider)->templateDao().updateColumnFields(*target, update);
  return true;
}

RenameOutcome renameColumn(ProviderContainer& container, const db::TemplateColumn& column, const std::string& name,
                           const ColumnSnackBar& snackBar) {
  const std::string trimmed = trimUtf8(name);
  // Tested before writableColumnId, so that a rename that changes nothing does not make a copy of
  // a system template.
  if (trimmed.empty() || trimmed == column.displayName) return RenameOutcome::unchanged;
  auto target = writableColumnId(container, column.id, snackBar);
  if (!target) return RenameOutcome::notFound;
  db::TemplateColumnsCompanion update;
  update.displayName = trimmed;
  update.updatedAt = nowSeconds();
  container.read(databaseProvider)->templateDao().updateColumnFields(*target, update);
  return RenameOutcome::renamed;
}

std::vector<std::string> moveBefore(const std::vector<std::string>& order, const std::string& dragged,
                                    const std::string& target) {
  // `dragged` is taken out first and the place is then looked up in the shortened list: dragging a
  // before c in a, b, c gives b, a, c. If `target` is not in that list, `dragged` ends up last.
  std::vector<std::string> out;
  for (const auto& id : order)
    if (id != dragged) out.push_back(id);
  auto at = std::find(out.begin(), out.end(), target);
  out.insert(at, dragged);
  return out;
}

// Columns that are not shown travel with the shown column before them. With full order h, a, x, b
// and shown order b, a: h precedes any shown column and stays in front, x is filed under a, and
// the result is h, b, a, x.
std::vector<std::string> mergeShownOrder(const std::vector<std::string>& fullOrder,
                                         const std::vector<std::string>& shownOrder) {
  const std::set<std::string> shown(shownOrder.begin(), shownOrder.end());
  std::vector<std::string> leading;
  std::map<std::string, std::vector<std::string>> following;  // shown id -> the others after it
  // Points into `fullOrder`, which stays unchanged throughout the loop.
  const std::string* lastShown = nullptr;
  for (const auto& id : fullOrder) {
    if (shown.count(id)) {
      lastShown = &id;
    } else if (lastShown) {
      following[*lastShown].push_back(id);
    } else {
      leading.push_back(id);
    }
  }
  std::vector<std::string> out = leading;
  for (const auto& id : shownOrder) {
    out.push_back(id);
    // A shown id with nothing filed under it adds only itself.
    if (auto it = following.find(id); it != following.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

bool reorderShownColumns(ProviderContainer& container, const std::vector<std::string>& shownIds,
                         const std::string& dragged, const std::string& target) {
  if (dragged == target) return false;
  if (std::find(shownIds.begin(), shownIds.end(), dragged) == shownIds.end() ||
      std::find(shownIds.begin(), shownIds.end(), target) == shownIds.end())
    return false;
  std::vector<std::string> oldShown = shownIds;
  std::vector<std::string> newShown = moveBefore(shownIds, dragged, target);
  // Dropping a column before its present right neighbour lands here: a before b in a, b, c gives
  // the same list. Leaving before ensureMutableTemplate keeps such a drop from creating a copy or
  // an undo step.
  if (newShown == oldShown) return false;
  const EnsureMutableTemplateResult result = ensureMutableTemplate(container);
  if (!result.mayWrite) return false;
  auto db = container.read(databaseProvider);
  if (result.changed) {
    // The lists were built from ids of the template before the copy; one id without a counterpart
    // stops the move before any order is written.
    for (auto* order : {&oldShown, &newShown})
      for (auto& id : *order) {
        auto mapped = db->templateDao().findMappedColumnId(id, result.templateId);
        if (!mapped) return false;
        id = *mapped;
      }
  }
  // Read after the copy-on-write step, from the template it returned, so these ids and the
  // translated shown ids belong to the same template. Hidden columns are included, which is why
  // the shown order has to be merged into the full one.
  std::vector<std::string> fullOld;
  for (const auto& column : db->templateDao().getColumnsForTemplate(result.templateId)) fullOld.push_back(column.id);
  const std::vector<std::string> fullNew = mergeShownOrder(fullOld, newShown);
  container.notifier(undoRedoProvider).reorderColumnsWithUndo(fullNew, fullOld);
  return true;
}

void freezeColumnAt(ProviderContainer& container, const std::string& sheetId, int index) {
  if (sheetId.empty()) return;
  // Freezing at index 2 sets the count to 3, so the column itself is included; unfreezing at index
  // 2 sets it to 2, and at index 0 to none.
  container.notifier(frozenColumnProvider(sheetId)).setCount(index + 1);
}

void unfreezeColumnAt(ProviderContainer& container, const std::string& sheetId, int index) {
  if (sheetId.empty()) return;
  container.notifier(frozenColumnProvider(sheetId)).setCount(index);
}

int64_t countTradesHoldingColumn(ProviderContainer& container, const std::string& sheetId,
                                 const std::string& columnId) {
  if (sheetId.empty()) return 0;
  // The CASE lets json_each run only on rows whose data is a JSON object; malformed text would
  // otherwise make the query fail. json_each lists top-level keys only, so the id inside a nested
  // value does not count, while a key holding null does.
  return container.read(databaseProvider)
      ->connection()
      .queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ? AND deleted_at IS NULL AND CASE "
                "WHEN json_valid(data) AND json_type(data) = 'object' "
                "THEN EXISTS (SELECT 1 FROM json_each(trades.data) WHERE key = ?) ELSE 0 END",
                sheetId, columnId)
      .value_or(0);
}

std::string saveColumnAsCustom(ProviderContainer& container, const db::TemplateColumn& column) {
  // Absent, null and empty JSON all become no value, so an empty option list is passed on as
  // nothing rather than as the text "[]".
  auto jsonText = [](const std::optional<Json>& value) -> std::optional<std::string> {
    if (!value || value->is_null() || value->empty()) return std::nullopt;
    return value->dump();
  };
  return saveUserCustomColumn(container, column.dataType, column.defaultValue, column.displayName,
                              jsonText(column.dropdownOptionColors), jsonText(column.dropdownOptions),
                              column.semanticType);
}

}  // namespace vp::state
