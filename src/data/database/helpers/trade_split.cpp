/*
 * Moves chosen fills out of a trade into a new one, and folds such a trade back into its parent,
 * each in one transaction. Both ways compute the aggregate cells afresh from the fills each trade
 * ends up with, instead of adding to or subtracting from stored numbers. A split writes the tie on
 * both sides: the child names its parent in its cells and in its links, and the parent lists the
 * child. Unsplit follows that tie, moves the fills before it sums them, and leaves the child as a
 * soft-deleted row.
 */
#include "data/database/helpers/trade_split.h"

#include <algorithm>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/helpers/trade_aggregation.h"
#include "data/database/helpers/trade_merge.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"

namespace vp::db::structural {

namespace {

void updateTrade(AppDatabase& db, const std::string& id, const TradesCompanion& values) {
  tradesTable().update(db.connection(), values, "id = ?", id);
}

// The mark in the cells comes first, and the link list is the fallback when the mark is absent or
// holds no id. A split child's list has the parent as its one entry. A merged child's link is an
// object and not a list, so it yields no parent here.
std::optional<std::string> recordedParentOf(const Trade& child) {
  if (const Json* provenance = provenanceOfKind(child.data, "split_child")) {
    if (auto parent = jsonText(jsonMember(*provenance, "parent"))) return parent;
  }
  if (child.rare->linkedTradeIds && !child.rare->linkedTradeIds->empty()) {
    auto links = parseJson(*child.rare->linkedTradeIds);
    if (links && links->is_array() && !links->empty()) return jsonText(links->front());
  }
  return std::nullopt;
}

// The parent's links without the child; null once empty. Text that is not a list stays.
std::optional<std::string> linksWithout(const std::optional<std::string>& links, const std::string& childId) {
  if (!links || links->empty()) return links;
  auto parsed = parseJson(*links);
  if (!parsed || !parsed->is_array()) return links;
  Json kept = Json::array();
  for (const Json& entry : *parsed) {
    // An entry that is not an id gives no text, which is unequal to the child's id, so it is kept.
    if (jsonText(entry) != childId) kept.push_back(entry);
  }
  // Null rather than "[]", so a parent whose last child is folded back looks like a trade that was
  // never split. ["a","b"] without b gives ["a"], and without a as well gives null.
  if (kept.empty()) return std::nullopt;
  return toCompactJson(kept);
}

}  // namespace

// Both parts must end up with at least one fill and pass the balance check. The original row stays
// as the parent with the remaining fills, and the extracted ones go to a newly inserted trade. The
// checks come before the first write.
SplitTradeResult splitTrade(AppDatabase& db, const std::string& tradeId,
                            const std::vector<std::string>& extractedFillIds) {
  return db.transaction([&] {
    TradesDao& trades = db.tradesDao();
    TradeFillsDao& fills = db.tradeFillsDao();

    auto tradeRow = trades.getTradeById(tradeId);
    if (!tradeRow) throw BadStateError("splitTrade: trade " + tradeId + " not found");
    const Trade trade = *tradeRow;
    const std::vector<TradeFill> live = fills.getFillsForTrade(tradeId);
    requireDistinct(extractedFillIds, "splitTrade: duplicate fill ids in extracted list");

    const std::set<std::string> selected(extractedFillIds.begin(), extractedFillIds.end());
    std::vector<TradeFill> extracted, remaining;
    // Walks the trade's own fills and not the ids passed in, so both parts keep the order in which
    // the fills were read.
    for (const TradeFill& f : live) (selected.count(f.id) ? extracted : remaining).push_back(f);
    // An id that is not among the trade's live fills matches nothing and leaves `extracted` short:
    // 3 ids with 2 found fails. The comparison needs distinct ids, since the set folds repeats
    // together.
    if (extracted.size() != extractedFillIds.size()) {
      throw BadStateError("splitTrade: some extracted fill ids do not belong to trade " + tradeId);
    }
    // An empty selection gets past the count above as 0 equal to 0, so it needs its own test.
    if (extracted.empty()) throw BadStateError("splitTrade: no fills selected for extraction");
    if (remaining.empty()) {
      throw BadStateError("splitTrade: cannot extract every fill \u2014 original would be empty");
    }
    // Each part is checked alone, because a balanced whole can be cut into two parts that are not:
    // buy 2, sell 2 split by side leaves 2 open in each.
    assertBalanced(extracted, "extracted");
    assertBalanced(remaining, "remaining");

    const std::vector<TemplateColumn> columns = columnsOfTradeSheet(db, trade, "splitTrade", "trade");
    const ColumnMap map = columnMapOf(columns);
    // One direction for both parts: a short trade's extracted part may begin with a BUY.
    const bool isLong = isLongDirection(cellText(trade.data, map, "DIRECTION"), live);
    const FillAggregate kept = aggregateFills(remaining, isLong);
    const FillAggregate moved = aggregateFills(extracted, isLong);
    const double multiplier = multiplierOf(trade.data, map);
    const AggregatePnl keptPnl = pnlOf(kept, isLong, multiplier);
    const AggregatePnl movedPnl = pnlOf(moved, isLong, multiplier);

    const int64_t stamp = nowSeconds();
    // Both parts start from the original cells, so the child begins with the parent's other values
    // and just the aggregates are set apart.
    Json parentCells = withAggregates(trade.data, kept, keptPnl.gross, keptPnl.net, map, multiplier);
    Json childCells = withAggregates(trade.data, moved, movedPnl.gross, movedPnl.net, map, multiplier);
    Json provenance = Json::object();
    provenance["kind"] = "split_child";
    provenance["parent"] = tradeId;
    // Replaces any mark that came along with the copied cells, so the child names the trade it was
    // just split from.
    childCells["_provenance"] = std::move(provenance);
    // Made before the writes, because the parent's link, the new row and the moved fills all need
    // it.
    const std::string childId = newUlid();
    const std::string userOrganized(tradeSourceValue(TradeSource::userOrganized));

    TradesCompanion parent;
    parent.data = std::move(parentCells);
    parent.updatedAt = stamp;
    parent.source = userOrganized;
    parent.isEdited = true;
    parent.userEditedAt = stamp;
    parent.linkedTradeIds = appendLink(std::optional<std::string>(trade.rare->linkedTradeIds), childId);
    updateTrade(db, tradeId, parent);

    TradesCompanion child;
    child.id = childId;
    child.userId = trade.userId;
    // Sheet, account details and time zone are taken over from the parent, so the child appears
    // beside it and is read through the same template. The creation time is the split's own.
    child.sheetId = std::optional<std::string>(trade.sheetId);
    child.data = std::move(childCells);
    child.createdAt = stamp;
    child.updatedAt = stamp;
    child.context = trade.context;
    child.sourceLabel = std::optional<std::string>(trade.sourceLabel);
    child.brokerConnectionId = std::optional<std::string>(trade.rare->brokerConnectionId);
    child.entryTimezone = std::optional<std::string>(trade.rare->entryTimezone);
    child.source = userOrganized;
    child.isEdited = true;
    child.userEditedAt = stamp;
    // Starting from no links gives a list with the parent as its single entry, which
    // recordedParentOf falls back on.
    child.linkedTradeIds = appendLink(std::nullopt, tradeId);
    tradesTable().insert(db.connection(), child);

    // Comes after the insert, so the fills never point at a trade that does not exist yet.
    fills.reparentFills(extractedFillIds, childId);

    enqueueChange(db, "trades", tradeId, "update", trade.userId, stamp);
    // The child is a new row and goes out as a create; the fills existed before and changed only
    // their trade, so they go out as updates.
    enqueueChange(db, "trades", childId, "create", trade.userId, stamp);
    for (const std::string& id : extractedFillIds) enqueueChange(db, "trade_fills", id, "update", trade.userId, stamp);
    syncTradeStats(db, tradeId);
    syncTradeStats(db, childId);

    SplitTradeResult result;
    result.extractedQuantity = moved.quantity;
    result.remainingQuantity = kept.quantity;
    return result;
  });
}

// The parent is found through the child, so the caller passes just the child's id. The parent's
// own cells are the base of the result: changes made to the child's cells since the split are not
// carried over.
UnsplitTradeResult unsplitTrade(AppDatabase& db, const std::string& childId) {
  return db.transaction([&] {
    TradesDao& trades = db.tradesDao();
    TradeFillsDao& fills = db.tradeFillsDao();

    auto childRow = trades.getTradeById(childId);
    if (!childRow) throw BadStateError("unsplitTrade: child " + childId + " not found");
    const Trade child = *childRow;
    const std::optional<std::string> parentId = recordedParentOf(child);
    // A trade naming itself has no parent to fold into; folding would delete it.
    if (!parentId || *parentId == childId) {
      throw BadStateError("unsplitTrade: no parent recorded for " + childId);
    }
    auto parentRow = trades.getTradeById(*parentId);
    if (!parentRow) throw BadStateError("unsplitTrade: parent " + *parentId + " not found");
    const Trade parent = *parentRow;
    // Fills folded into a deleted parent would vanish from every list.
    if (parent.rare->deletedAt) throw BadStateError("unsplitTrade: parent " + *parentId + " is deleted");

    // Takes the fills the child holds now, not those moved at the split, so fills added to it
    // since then go to the parent as well.
    const std::vector<TradeFill> childFills = fills.getFillsForTrade(childId);
    // Also stops a second unsplit: the child still names its parent after the first one, but its
    // fills are gone.
    if (childFills.empty()) throw BadStateError("unsplitTrade: child " + childId + " has no live fills");
    std::vector<std::string> movedIds;
    for (const TradeFill& f : childFills) movedIds.push_back(f.id);
    fills.reparentFills(movedIds, *parentId);

    // Read back after the move, so the parent's own fills and the child's come as one list. A
    // failed check from here on rolls the move back.
    const std::vector<TradeFill> combined = fills.getFillsForTrade(*parentId);
    assertBalanced(combined, "unsplit combined");
    const std::vector<TemplateColumn> columns = columnsOfTradeSheet(db, parent, "unsplitTrade", "parent");
    const ColumnMap map = columnMapOf(columns);
    const bool isLong = isLongDirection(cellText(parent.data, map, "DIRECTION"), combined);
    const FillAggregate aggregate = aggregateFills(combined, isLong);
    const double multiplier = multiplierOf(parent.data, map);
    const AggregatePnl pnl = pnlOf(aggregate, isLong, multiplier);

    const int64_t stamp = nowSeconds();
    TradesCompanion values;
    values.data = withAggregates(parent.data, aggregate, pnl.gross, pnl.net, map, multiplier);
    values.updatedAt = stamp;
    values.isEdited = true;
    values.userEditedAt = stamp;
    // Undoes the link written by splitTrade and leaves the parent's other links alone.
    values.linkedTradeIds = linksWithout(std::optional<std::string>(parent.rare->linkedTradeIds), childId);
    updateTrade(db, *parentId, values);
    // The fills have already moved, so what is deleted is an empty trade. Its mark and links stay
    // in the row.
    trades.softDeleteTrade(childId);

    enqueueChange(db, "trades", *parentId, "update", parent.userId, stamp);
    enqueueChange(db, "trades", childId, "update", parent.userId, stamp);
    for (const std::string& id : movedIds) enqueueChange(db, "trade_fills", id, "update", parent.userId, stamp);
    syncTradeStats(db, *parentId);
    return UnsplitTradeResult{};
  });
}

}  // namespace vp::db::structural
