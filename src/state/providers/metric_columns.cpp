/*
 * Puts the columns a metric needs onto the current sheet's template and hides the other metrics
 * those columns unlock. The queue takes one choice at a time and hands it to addColumnsForMetric,
 * which adds the option's types one by one. Each type commits in its own transaction, so a later
 * failure does not undo the earlier ones.
 */
#include "state/providers/metric_columns.h"

#include <optional>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"
#include "domain/utils/log.h"
#include "services/columns/add_required_columns.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_prefs.h"

namespace vp::state {

namespace {

std::string metricColumnsCurrentSheetId(ProviderContainer& container) {
  const auto& sheet = container.read(currentSheetProvider);
  return sheet.value && *sheet.value ? (*sheet.value)->id : std::string();
}

}  // namespace

bool addColumnFromSemanticType(ProviderContainer& container, const std::string& semanticType, MetricId askedBy,
                               const NoticeSink& notice) {
  // Read first: moving onto a template copy keeps the sheet but reloads its holder.
  const std::string sheetId = metricColumnsCurrentSheetId(container);
  const EnsureMutableTemplateResult writable = ensureMutableTemplate(container, notice);
  if (!writable.mayWrite || writable.templateId.empty()) return false;
  auto db = container.read(databaseProvider);
  if (!db) return false;
  const std::string templateId = writable.templateId;

  const auto field = db->fieldRegistryDao().getBySemanticType(semanticType);
  if (!field) return false;
  // Read anew for each type, so the second type of an option sees the column the first one added.
  const std::vector<db::TemplateColumn> columns = db->templateDao().getColumnsForTemplate(templateId);
  std::set<std::string> before;
  for (const auto& c : columns)
    if (c.semanticType && !c.semanticType->empty()) before.insert(*c.semanticType);
  if (before.count(semanticType)) return false;

  const std::optional<std::string> sheetForBackfill = sheetId.empty() ? std::nullopt : std::optional(sheetId);
  const std::set<std::string> excluded = container.read(excludedCommissionSemsProvider);
  const double activeRisk = container.read(propRiskPerTradeProvider);
  const std::string userId = container.read(currentUserIdProvider);
  // One step is whole or nothing: the column, its outbox entry and its backfill.
  const int added = db->transaction([&] {
    return vp::addRequiredColumns(*db, templateId, userId, columns, {semanticType}, sheetForBackfill, excluded,
                                  activeRisk);
  });
  if (added == 0) return false;

  std::set<std::string> after = before;
  after.insert(semanticType);
  // With before {a} and after {a, b}, a metric that needs a and b is hidden, while one that needs
  // only a was already computable and keeps its state. The metric asked for is skipped.
  std::set<MetricId> newlyComputable;
  for (int i = 0; i < kMetricIdCount; ++i) {
    const auto id = static_cast<MetricId>(i);
    if (id == askedBy) continue;
    if (!isMetricComputable(id, before) && isMetricComputable(id, after)) newlyComputable.insert(id);
  }
  // Done after the commit, so a rolled back column hides nothing.
  if (!newlyComputable.empty()) container.notifier(hiddenMetricsProvider(sheetId)).hideMany(newlyComputable);
  if (notice) notice("Added \"" + field->defaultDisplayName + "\" column");
  return true;
}

void addColumnsForMetric(ProviderContainer& container, MetricId metric, const RequirementOption& option,
                         const NoticeSink& notice) {
  try {
    // The result is ignored: a type already present returns false and the next one still gets its
    // turn.
    for (const auto& type : option) addColumnFromSemanticType(container, type, metric, notice);
  } catch (const std::exception& e) {
    // No message: the steps already done stay, the failing one left nothing behind.
    debugLog("Metrics", std::string("adding the columns of ") + std::string(metricIdName(metric)) +
                            " stopped: " + e.what());
  }
}

void MetricColumnsQueue::enqueue(MetricId metric, RequirementOption option, NoticeSink notice) {
  _jobs.push_back({metric, std::move(option), std::move(notice)});
  // A notice or a provider listener may call enqueue again while the loop runs. That call only
  // appends and returns, and the outer loop picks the job up in order; without the flag it would
  // nest inside the running choice.
  if (_running) return;
  _running = true;
  while (!_jobs.empty()) {
    // Moved out first, since pop_front destroys the slot.
    Job job = std::move(_jobs.front());
    _jobs.pop_front();
    addColumnsForMetric(_container, job.metric, job.option, job.notice);
  }
  _running = false;
}

}  // namespace vp::state
