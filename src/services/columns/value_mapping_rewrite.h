#pragma once
// Mapping the stray values of a choice column onto its options: which cell values match no
// option, and the rewrite of the current sheet's trades that carries a mapping into them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "domain/utils/json.h"

namespace vp::db {
class AppDatabase;
}

namespace vp {

// The values a cell holds: a multi-select cell gives its list items as texts or the parts
// of a non-empty text; any other cell gives a non-empty text only.
std::vector<std::string> mappingCellValues(const Json& cell, bool multiselect);

// The distinct cell values under `columnId` whose lower-cased form is no lower-cased
// option, ascending by character code.
std::vector<std::string> unmatchedCellValues(const std::vector<db::Trade>& trades, const std::string& columnId,
                                             bool multiselect, const std::vector<std::string>& options);

// The trades holding at least one mapped value, compared exactly.
int countTradesWithMappedValues(const std::vector<db::Trade>& trades, const std::string& columnId, bool multiselect,
                                const std::map<std::string, std::string>& mapping);

// The cell with the mapping applied, or none when nothing in it changes. A multi-select
// cell comes back as a list (a text cell becomes one); items that are no text stay.
std::optional<Json> mappedCell(const Json& cell, bool multiselect, const std::map<std::string, std::string>& mapping);

struct ValueMappingTarget {
  std::string sheetId;
  std::string columnId;
  bool multiselect = false;
  std::string userId;
};

// Rewrites the sheet's live trades in one transaction, reading them inside it so that a
// change landed meanwhile is kept; each rewritten trade gets a new updated_at (its edit
// marks and original data stay) and one "update" in its own push namespace. An error
// undoes everything and reaches the caller. Returns how many trades changed.
int applyValueMapping(db::AppDatabase& db, const ValueMappingTarget& target,
                      const std::map<std::string, std::string>& mapping);

}  // namespace vp
