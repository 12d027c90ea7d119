/*
 * Gives a template column a fee semantic type, then recomputes the auto outputs that depend on
 * that type. Releasing the old holder, binding the new one and queueing the entry commit together;
 * the recompute runs after that commit, so its failure cannot undo the binding. One static list of
 * types backs both the membership test and the filter that picks bindable columns.
 */
#include "services/columns/bind_fee_column.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/outbox_namespace.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/utils/time_utils.h"
#include "services/auto_compute/persist_auto_computed.h"

namespace vp {

const std::vector<std::string>& feeSemanticTypes() {
  static const std::vector<std::string> types = {"COMMISSIONS", "COMMISSION", "FEE", "FEES", "SWAP", "FUNDING_FEE"};
  return types;
}

bool isFeeSemanticType(const std::string& type) {
  const auto& types = feeSemanticTypes();
  return std::find(types.begin(), types.end(), type) != types.end();
}

std::vector<db::TemplateColumn> feeBindingCandidates(const std::vector<db::TemplateColumn>& columns) {
  std::vector<db::TemplateColumn> out;
  // A number column without a semantic type qualifies, and so does one with a non-fee type;
  // binding overwrites that type. One already typed SWAP is left out.
  for (const auto& c : columns)
    if (!c.deletedAt && c.dataType == "number" && !(c.semanticType && isFeeSemanticType(*c.semanticType)))
      out.push_back(c);
  return out;
}

int bindFeeColumn(db::AppDatabase& db, const std::string& columnId, const std::string& templateId,
                  const std::string& feeType, const std::string& userId, const std::optional<std::string>& sheetId,
                  const std::set<std::string>& excludedFeeTypes, double activeRisk) {
  db.transaction([&] {
    const int64_t now = nowSeconds();
    // The unique (template, semantic type) pair counts deleted rows, so a deleted holder
    // of the type must let go first.
    if (auto deleted = db.templateDao().findDeletedColumn(templateId, feeType); deleted && deleted->id != columnId) {
      // Present but null, so the stored type is cleared.
      db::TemplateColumnsCompanion release;
      release.semanticType.emplace(std::nullopt);
      release.updatedAt = now;
      db.templateDao().updateColumnFields(deleted->id, release);
    }
    db::TemplateColumnsCompanion bind;
    bind.semanticType.emplace(feeType);
    bind.updatedAt = now;
    db.templateDao().updateColumnFields(columnId, bind);
    db::enqueueUnderRowNamespace(db, "template_columns", columnId, "update", userId, now);
  });
  // The binding is committed by now, so a 0 from here on means that no trade was recomputed, not
  // that nothing was written.
  if (!sheetId || sheetId->empty()) return 0;
  const std::vector<std::string> outputs = inComputationOrder(outputsAffectedBy(feeType));
  if (outputs.empty()) return 0;
  return persistAutoComputedColumns(outputs, db, excludedFeeTypes, *sheetId, activeRisk);
}

}  // namespace vp
