#pragma once
// Loads the duplicates the user chose to keep after an import.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "services/import/records/import_records.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// Writes, in list order, each candidate whose key is chosen and that did not match a
// merged trade; unknown keys are ignored. Each trade goes in with its fills and outbox
// entries in one transaction (insertDuplicateCandidate), and every row of one call shares
// one time. The first database error ends the call and is rethrown; the trades written
// before it stay whole, the failed one leaves nothing. Returns the number written.
int64_t insertForcedDuplicates(const std::vector<ImportDuplicateCandidate>& candidates, db::AppDatabase& db,
                               const std::set<std::string>& chosenKeys, const std::string& sheetId,
                               const std::string& sourceLabel, const std::string& userId);

}  // namespace vp
