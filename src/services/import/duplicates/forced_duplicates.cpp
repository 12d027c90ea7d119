#include "services/import/duplicates/forced_duplicates.h"

#include "domain/utils/time_utils.h"
#include "services/import/inserter/paired_trade_inserter.h"

namespace vp {

int64_t insertForcedDuplicates(const std::vector<ImportDuplicateCandidate>& candidates, db::AppDatabase& db,
                               const std::set<std::string>& chosenKeys, const std::string& sheetId,
                               const std::string& sourceLabel, const std::string& userId) {
  if (chosenKeys.empty()) return 0;
  const int64_t now = nowSeconds();
  int64_t written = 0;
  for (const ImportDuplicateCandidate& candidate : candidates) {
    if (candidate.mergedAnchorId || !chosenKeys.contains(candidate.key)) continue;
    if (insertDuplicateCandidate(db, candidate, sheetId, sourceLabel, userId, now)) ++written;
  }
  return written;
}

}  // namespace vp
