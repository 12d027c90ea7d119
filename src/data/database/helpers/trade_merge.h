#pragma once
// Merge and unmerge of trades, and the two formats that record merge and split history:
//  - "_provenance" in a trade's cells, an object whose "kind" comes first:
//      {"kind":"merge_child","anchor":id,"fillIds":[...]}            on a merged child
//      {"kind":"merge_anchor_fillless","preMergeAnchorData":{...}}   on a fill-less anchor
//      {"kind":"split_child","parent":id}                            on a split-off trade
//  - `linked_trade_ids`, compact JSON: a list of ids on an anchor or split parent, a
//    one-id list on a split child, {"mergedInto":id} on a merged child. Other queries
//    match that exact text, so it is always written without blanks.
//
// Each operation is one transaction (a savepoint inside a caller's): trades, fills,
// statistics rows and outbox entries all roll back together when it throws. Failures
// are BadStateError.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp::db {

class AppDatabase;

struct MergeTradesResult {
  std::vector<std::string> mergedChildIds;  // as passed
  double combinedQuantity = 0;
  double combinedNetPnl = 0;
  bool operator==(const MergeTradesResult&) const = default;
};

struct UnmergeTradesResult {
  bool operator==(const UnmergeTradesResult&) const = default;
};

// The current link text with `ids` appended (no repeats). Absent, empty, undecodable or
// non-list text starts an empty list.
std::string appendLinks(const std::optional<std::string>& linkedTradeIds, const std::vector<std::string>& ids);
std::string appendLink(const std::optional<std::string>& linkedTradeIds, const std::string& id);
// {"mergedInto":"<anchor id>"}
std::string mergedIntoLink(const std::string& anchorId);
// The "_provenance" object of the cells when it is an object of this kind, else null.
const Json* provenanceOfKind(CellsRef cells, std::string_view kind);

namespace structural {

// Every id once, in order; throws BadStateError (message as given) on a repeat.
void requireDistinct(const std::vector<std::string>& ids, const std::string& message);
// The live columns of the template of the trade's sheet, ascending sort order. Throws
// "<op>: <role> <id> has no sheetId" or "<op>: parent sheet <id> not found".
std::vector<TemplateColumn> columnsOfTradeSheet(AppDatabase& db, const Trade& trade,
                                                const std::string& op, const std::string& role);
// One outbox entry stamped with the operation's time, under the row's namespace.
void enqueueChange(AppDatabase& db, const std::string& table, const std::string& recordId,
                   const std::string& operation, const std::string& userId, int64_t stamp);

MergeTradesResult mergeTrades(AppDatabase& db, const std::string& anchorId,
                              const std::vector<std::string>& childIds);
UnmergeTradesResult unmergeTrade(AppDatabase& db, const std::string& anchorId);

}  // namespace structural

}  // namespace vp::db
