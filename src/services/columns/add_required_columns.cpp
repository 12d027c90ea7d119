/*
 * Adds whichever of the requested column types a template lacks, then fills the computed cells
 * they make possible. Each missing type is restored or inserted through the shared registry
 * helper, placed after the last column and queued for sync. The cells are computed once, after all
 * the columns are in place.
 */
#include "services/columns/add_required_columns.h"

#include <algorithm>
#include <map>

#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/outbox_namespace.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/psyche/trade_context_defaults.h"
#include "domain/utils/time_utils.h"
#include "services/auto_compute/persist_auto_computed.h"
#include "services/columns/add_column.h"

namespace vp {

namespace {

// Only the required-columns path seeds a new trade-context column with its categories:
// the psyche screens that call it read them.
void seedTradeContextDefaults(db::TemplateColumnsCompanion& c) {
  // An unset type and a null one are both treated as no match. Restored columns don't pass through
  // here and keep their own colours and categories.
  if (!c.semanticType || c.semanticType->value_or("") != "TRADE_CONTEXT") return;
  c.dropdownOptionColors.emplace(tradeContextDefaultsJson(kTradeContextDefaultColors));
  c.dropdownOptionCategories.emplace(tradeContextDefaultsJson(kTradeContextDefaultCategories));
}

void enqueueColumn(db::AppDatabase& db, const std::string& columnId, const std::string& operation,
                   const std::string& userId) {
  db::enqueueUnderRowNamespace(db, "template_columns", columnId, operation, userId, nowSeconds());
}

}  // namespace

// What is present and where the next column goes are judged from `columns` alone, so the caller
// must pass the template's current columns.
int addRequiredColumns(db::AppDatabase& db, const std::string& templateId, const std::string& userId,
                       const std::vector<db::TemplateColumn>& columns, const std::vector<std::string>& semanticTypes,
                       const std::optional<std::string>& currentSheetId, const std::set<std::string>& excludedFeeTypes,
                       double activeRisk) {
  if (semanticTypes.empty()) return 0;

  std::map<std::string, db::FieldRegistryData> registry;
  for (auto& field : db.fieldRegistryDao().getAllFields()) {
    // The key is copied first because the field itself is moved into the map on the next line.
    std::string type = field.semanticType;
    registry.emplace(std::move(type), std::move(field));
  }
  std::set<std::string> present;
  int64_t nextSortOrder = 0;
  for (const auto& c : columns) {
    if (c.semanticType && !c.semanticType->empty()) present.insert(*c.semanticType);
    nextSortOrder = std::max(nextSortOrder, c.sortOrder + 1);
  }

  std::vector<std::string> added;
  for (const auto& type : semanticTypes) {
    if (present.count(type)) continue;
    auto field = registry.find(type);
    // A type the registry doesn't know is skipped silently and isn't counted in the result.
    if (field == registry.end()) continue;
    const int64_t now = nowSeconds();
    const PlacedColumn placed =
        restoreOrInsertRegistryColumn(db, templateId, field->second, nextSortOrder, now, seedTradeContextDefaults);
    // Queued too, or the cloud (and every other machine) would keep a restored column deleted.
    enqueueColumn(db, placed.id, placed.restored ? "upsert" : "create", userId);
    // Recorded at once, so a type listed twice in `semanticTypes` is added only once.
    present.insert(type);
    added.push_back(type);
    // Advances only when a column was placed, so skipped types leave no gap: after positions 0 to
    // 4, two added columns get 5 and 6.
    ++nextSortOrder;
  }
  if (added.empty()) return 0;

  std::vector<std::string> outputs;
  for (const auto& type : added) {
    // Gathers the outputs of all added types, so one ordered run covers them instead of one run
    // per column.
    if (isAutoOutput(type)) outputs.push_back(type);
    for (auto& o : outputsAffectedBy(type)) outputs.push_back(std::move(o));
  }
  outputs = inComputationOrder(outputs);
  if (!outputs.empty() && currentSheetId && !currentSheetId->empty())
    persistAutoComputedColumns(outputs, db, excludedFeeTypes, *currentSheetId, activeRisk);
  // Restored columns count as added too.
  return static_cast<int>(added.size());
}

std::string addedColumnsMessage(int count) {
  // 1 gives "Added 1 column to this sheet"; any other count, 0 included, takes the plural.
  return "Added " + std::to_string(count) + " column" + (count == 1 ? "" : "s") + " to this sheet";
}

}  // namespace vp
