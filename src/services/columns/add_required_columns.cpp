#include "services/columns/add_required_columns.h"

#include <algorithm>
#include <map>

#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/psyche/trade_context_defaults.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/auto_compute/persist_auto_computed.h"

namespace vp {

namespace {

constexpr int64_t kNewColumnWidth = 120;

// The registry's preset options as a list of texts; none when absent or not a JSON list.
std::optional<Json> presetOptions(const db::FieldRegistryData& field) {
  if (!field.defaultDropdownOptions) return std::nullopt;
  auto parsed = parseJson(*field.defaultDropdownOptions);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  Json options = Json::array();
  for (const auto& option : db::defaultDropdownOptionsOf(field)) options.push_back(option);
  return options;
}

db::TemplateColumnsCompanion newColumn(const std::string& templateId, const db::FieldRegistryData& field,
                                       int64_t sortOrder, int64_t now) {
  db::TemplateColumnsCompanion c;
  c.id = newUlid();
  c.templateId = templateId;
  c.displayName = field.defaultDisplayName;
  c.semanticType = std::optional<std::string>(field.semanticType);
  c.dataType = field.dataType;
  c.sortOrder = sortOrder;
  c.isVisible = true;
  c.isRequired = field.isRequiredForStats;
  c.dropdownOptions.emplace(presetOptions(field));
  if (field.semanticType == "TRADE_CONTEXT") {
    c.dropdownOptionColors.emplace(tradeContextDefaultsJson(kTradeContextDefaultColors));
    c.dropdownOptionCategories.emplace(tradeContextDefaultsJson(kTradeContextDefaultCategories));
  } else {
    c.dropdownOptionColors = std::optional<Json>();
    c.dropdownOptionCategories = std::optional<Json>();
  }
  c.defaultValue = std::optional<std::string>();
  c.formula = std::optional<Json>();
  c.width = kNewColumnWidth;
  c.createdAt = now;
  c.updatedAt = now;
  return c;
}

void enqueueColumn(db::AppDatabase& db, const std::string& columnId, const std::string& operation,
                   const std::string& userId) {
  db.syncQueueDao().enqueue(db::makeOutboxEntry("template_columns", columnId, operation, userId, nowSeconds()));
}

}  // namespace

int addRequiredColumns(db::AppDatabase& db, const std::string& templateId, const std::string& userId,
                       const std::vector<db::TemplateColumn>& columns, const std::vector<std::string>& semanticTypes,
                       const std::optional<std::string>& currentSheetId, const std::set<std::string>& excludedFeeTypes,
                       double activeRisk) {
  if (semanticTypes.empty()) return 0;

  std::map<std::string, db::FieldRegistryData> registry;
  for (auto& field : db.fieldRegistryDao().getAllFields()) {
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
    if (field == registry.end()) continue;
    const int64_t now = nowSeconds();
    if (auto deleted = db.templateDao().findDeletedColumn(templateId, type)) {
      db::TemplateColumnsCompanion restore;
      restore.sortOrder = nextSortOrder;
      restore.isVisible = true;
      restore.deletedAt = std::optional<int64_t>();
      restore.updatedAt = now;
      db.templateDao().updateColumnFields(deleted->id, restore);
      // Queued too, or the cloud (and every other machine) would keep the column deleted.
      enqueueColumn(db, deleted->id, "upsert", userId);
    } else {
      db::TemplateColumnsCompanion column = newColumn(templateId, field->second, nextSortOrder, now);
      db.templateDao().addColumn(column);
      enqueueColumn(db, *column.id, "create", userId);
    }
    present.insert(type);
    added.push_back(type);
    ++nextSortOrder;
  }
  if (added.empty()) return 0;

  std::vector<std::string> outputs;
  for (const auto& type : added) {
    if (isAutoOutput(type)) outputs.push_back(type);
    for (auto& o : outputsAffectedBy(type)) outputs.push_back(std::move(o));
  }
  outputs = inComputationOrder(outputs);
  if (!outputs.empty() && currentSheetId && !currentSheetId->empty())
    persistAutoComputedColumns(outputs, db, excludedFeeTypes, *currentSheetId, activeRisk);
  return static_cast<int>(added.size());
}

std::string addedColumnsMessage(int count) {
  return "Added " + std::to_string(count) + " column" + (count == 1 ? "" : "s") + " to this sheet";
}

}  // namespace vp
