/*
 * Collects from the container what the column-adding service needs and makes one call to it. The
 * template is made writable before anything else is read, so the id and columns passed on are
 * those of the template that will be written.
 */
#include "state/providers/required_columns.h"

#include <optional>
#include <set>
#include <utility>

#include "services/columns/add_required_columns.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

int addRequiredColumns(ProviderContainer& container, std::function<void(const std::string&)> showSnackBar,
                       const std::vector<std::string>& semanticTypes) {
  // Checked before the template is touched: an empty request must not cause a system template to
  // be copied.
  if (semanticTypes.empty()) return 0;
  if (!ensureMutableTemplate(container, std::move(showSnackBar)).mayWrite) return 0;

  auto db = container.read(databaseProvider);
  const auto& templateValue = container.read(currentTemplateProvider);
  // Two levels to test: the outer value is empty until one has arrived, the inner one when no
  // template is current.
  if (!db || !templateValue.value || !*templateValue.value) return 0;
  const std::string templateId = (*templateValue.value)->id;
  const std::string userId = container.read(currentUserIdProvider);
  // Copied: the inserts below re-emit the column stream while it is in use.
  const ColumnList columns = StreamNotifier<ColumnList>::liveValue(container.read(allColumnsProvider));

  // Unlike a missing template, a missing sheet doesn't stop the call; the id just stays empty.
  std::optional<std::string> sheetId;
  const auto& sheetValue = container.read(currentSheetProvider);
  if (sheetValue.value && *sheetValue.value) sheetId = (*sheetValue.value)->id;
  const std::set<std::string> excluded = container.read(excludedCommissionSemsProvider);
  const double activeRisk = container.read(propRiskPerTradeProvider);

  return vp::addRequiredColumns(*db, templateId, userId, columns, semanticTypes, sheetId, excluded, activeRisk);
}

std::string addedColumnsMessage(int count) { return vp::addedColumnsMessage(count); }

}  // namespace vp::state
