#pragma once
// Binding a number column of a template to a fee type from the auto-calculation settings,
// and the fixed list of fee types those settings offer.
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// COMMISSIONS, COMMISSION, FEE, FEES, SWAP, FUNDING_FEE: the order the settings list them.
const std::vector<std::string>& feeSemanticTypes();
bool isFeeSemanticType(const std::string& type);

// Live number columns whose type is not a fee type, in list order.
std::vector<db::TemplateColumn> feeBindingCandidates(const std::vector<db::TemplateColumn>& columns);

// A soft-deleted column of the template holding the fee type gives it up, then the
// column takes it with one "update" outbox entry, in one transaction. With a sheet, the
// auto outputs the fee feeds are recomputed for its trades afterwards (`excludedFeeTypes`
// is the saved set). Returns how many trades were recomputed. Errors reach the caller;
// a failing recompute leaves the binding written.
int bindFeeColumn(db::AppDatabase& db, const std::string& columnId, const std::string& templateId,
                  const std::string& feeType, const std::string& userId, const std::optional<std::string>& sheetId,
                  const std::set<std::string>& excludedFeeTypes, double activeRisk);

}  // namespace vp
