/*
 * Merges trades into one anchor trade and takes such a merge apart again, each inside one
 * transaction. A merge does all its checks and sums before its first write, then updates the
 * anchor, moves the children's fills to it and soft-deletes the children. What an unmerge needs is
 * stored in the rows themselves: the anchor's link list says which children to bring back, and
 * each child's "_provenance" says which fills were its own. An anchor with fills is recomputed
 * from those it keeps, while one merged without any gets its saved cells back. Statistics are
 * synced after the cells and fills are written.
 */
#include "data/database/helpers/trade_merge.h"

#include <algorithm>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/outbox_namespace.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/helpers/trade_aggregation.h"
#include "domain/compute/auto_compute_deps.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp::db {

namespace {

std::vector<std::string> idsOf(const std::vector<TradeFill>& fills) {
  std::vector<std::string> ids;
  ids.reserve(fills.size());
  for (const TradeFill& f : fills) ids.push_back(f.id);
  return ids;
}

// Lenient where linkedChildIds is strict: a merge may start a new list when the old text is
// unusable, but an unmerge must know exactly which children to revive.
std::vector<Json> decodedList(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  auto parsed = parseJson(*text);
  if (!parsed || !parsed->is_array()) return {};
  return std::vector<Json>(parsed->begin(), parsed->end());
}

// An absent cell and a blank one both come out empty, so callers need a single test for "no
// value".
std::string trimmed(const std::optional<std::string>& text) { return text ? trimUtf8(*text) : std::string(); }

// Callers fill in just the columns they mean to change.
void updateTrade(AppDatabase& db, const std::string& id, const TradesCompanion& values) {
  tradesTable().update(db.connection(), values, "id = ?", id);
}

// Child ids of the anchor's link list. Any failure reads as "bad linkedTradeIds".
std::vector<std::string> linkedChildIds(const std::string& text) {
  try {
    auto parsed = parseJson(text);
    // This exception is only a carrier for the text: the catch below turns it into a
    // BadStateError, so callers meet one error type.
    if (!parsed) throw std::runtime_error("FormatException: not valid JSON");
    if (!parsed->is_array()) throw BadStateError("unmergeTrade: anchor linkedTradeIds is not an array");
    std::vector<std::string> ids;
    for (const Json& entry : *parsed) {
      auto id = jsonText(entry);
      // One bad entry fails the whole list. Unmerge clears the anchor's links at the end, so a
      // skipped entry would leave its child deleted with no link from the anchor.
      if (!id) throw BadStateError("unmergeTrade: anchor linkedTradeIds holds an entry that is not an id");
      ids.push_back(*id);
    }
    return ids;
  } catch (const std::exception& e) {
    throw BadStateError(std::string("unmergeTrade: bad linkedTradeIds: ") + e.what());
  }
}

// The recorded fill ids of a merged child; none when "fillIds" is absent or null.
std::vector<std::string> recordedFillIds(const Json& provenance, const std::string& childId) {
  const Json& list = jsonMember(provenance, "fillIds");
  // mergeTrades writes an empty list for a child without fills, so absent and empty mean the same
  // here: nothing to move back.
  if (list.is_null()) return {};
  if (!list.is_array()) throw BadStateError("unmergeTrade: child " + childId + " fillIds is not a list");
  std::vector<std::string> ids;
  for (const Json& entry : list) {
    auto id = jsonText(entry);
    if (!id) throw BadStateError("unmergeTrade: child " + childId + " fillIds holds an entry that is not an id");
    ids.push_back(*id);
  }
  return ids;
}

// Works on its own copy, so the cells or snapshot passed in stay as they were. Erasing an absent
// key from an object does nothing.
Json withoutProvenance(Json cells) {
  cells.erase("_provenance");
  return cells;
}

}  // namespace

// Existing entries stay first and in order, and the search runs over the growing list, so a repeat
// within `ids` is dropped too. For example ["a","b"] with the ids b, c, c becomes ["a","b","c"].
std::string appendLinks(const std::optional<std::string>& linkedTradeIds, const std::vector<std::string>& ids) {
  Json list = Json::array();
  for (Json& entry : decodedList(linkedTradeIds)) list.push_back(std::move(entry));
  for (const std::string& id : ids) {
    if (std::find(list.begin(), list.end(), Json(id)) == list.end()) list.push_back(id);
  }
  return toCompactJson(list);
}

std::string appendLink(const std::optional<std::string>& linkedTradeIds, const std::string& id) {
  return appendLinks(linkedTradeIds, {id});
}

// An object and not a list, so calling unmergeTrade on a merged child itself fails in
// linkedChildIds instead of taking the anchor for a child.
std::string mergedIntoLink(const std::string& anchorId) {
  Json link = Json::object();
  link["mergedInto"] = anchorId;
  return toCompactJson(link);
}

// The pointer is not owned and reaches into the cells it was read from, so it has to be used
// before they change or go. The kind must be tested as a string first, because get_ref throws on
// another type.
const Json* provenanceOfKind(CellsRef cells, std::string_view kind) {
  const Json& p = jsonMember(cells, "_provenance");
  if (!p.is_object()) return nullptr;
  const Json& k = jsonMember(p, "kind");
  if (!k.is_string() || k.get_ref<const std::string&>() != kind) return nullptr;
  return &p;
}

namespace structural {

// A repeated id would count twice: mergeTrades would add the same child's fills to the combined
// list two times, and splitTrade compares the number of ids with the number of fills found.
void requireDistinct(const std::vector<std::string>& ids, const std::string& message) {
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) throw BadStateError(message);
  }
}

// `op` and `role` serve the error texts alone. The columns hang on the sheet's template, so a
// trade without a sheet cannot have its cells interpreted and the operation stops.
std::vector<TemplateColumn> columnsOfTradeSheet(AppDatabase& db, const Trade& trade,
                                                const std::string& op, const std::string& role) {
  if (!trade.sheetId) throw BadStateError(op + ": " + role + " " + trade.id + " has no sheetId");
  auto sheet = db.sheetsDao().getSheet(*trade.sheetId);
  if (!sheet) throw BadStateError(op + ": parent sheet " + *trade.sheetId + " not found");
  return db.templateDao().getColumnsForTemplate(sheet->templateId);
}

void enqueueChange(AppDatabase& db, const std::string& table, const std::string& recordId,
                   const std::string& operation, const std::string& userId, int64_t stamp) {
  // Under the row's own namespace, so a mode that pushes only broker or mentor rows sends
  // the merge of such trades too.
  enqueueUnderRowNamespace(db, table, recordId, operation, userId, stamp);
}

// Runs in three stages: load and check, compute the anchor's new cells, write. The group is
// fill-less only when neither the anchor nor a child has fills; with even one fill, quantity and
// P&L come from the fills alone and not from the trades' stored cells.
MergeTradesResult mergeTrades(AppDatabase& db, const std::string& anchorId,
                              const std::vector<std::string>& childIds) {
  return db.transaction([&] {
    if (childIds.empty()) throw BadStateError("mergeTrades: childIds is empty");
    if (std::find(childIds.begin(), childIds.end(), anchorId) != childIds.end()) {
      throw BadStateError("mergeTrades: anchor cannot appear in childIds");
    }
    // Together with the two checks above this makes the anchor and the children distinct trades,
    // so no fill enters the sums twice.
    requireDistinct(childIds, "mergeTrades: childIds repeats an id");
    TradesDao& trades = db.tradesDao();
    TradeFillsDao& fills = db.tradeFillsDao();

    auto anchorRow = trades.getTradeById(anchorId);
    if (!anchorRow) throw BadStateError("mergeTrades: anchor " + anchorId + " not found");
    // A deleted trade would hide the fills it took in, or come back with them on unmerge.
    if (anchorRow->rare->deletedAt) throw BadStateError("mergeTrades: anchor " + anchorId + " is deleted");
    const Trade anchor = *anchorRow;
    std::vector<Trade> children;
    for (const std::string& id : childIds) {
      auto child = trades.getTradeById(id);
      if (!child) throw BadStateError("mergeTrades: child " + id + " not found");
      if (child->rare->deletedAt) throw BadStateError("mergeTrades: child " + id + " is deleted");
      children.push_back(*child);
    }

    std::vector<TradeFill> combined = fills.getFillsForTrade(anchorId);
    // childFills[i] belongs to children[i], and the write loops below rely on that. The lists are
    // read before the first write, because after reparenting the anchor's own fills and the
    // children's can no longer be told apart.
    std::vector<std::vector<TradeFill>> childFills;
    for (const Trade& child : children) {
      childFills.push_back(fills.getFillsForTrade(child.id));
      combined.insert(combined.end(), childFills.back().begin(), childFills.back().end());
    }
    const bool fillLess = combined.empty();
    if (!fillLess) {
      // The fills were gathered trade by trade and have to be in time order across all of them.
      // The stable sort keeps equal times in gathering order: the anchor's first, then the
      // children's as passed.
      std::stable_sort(combined.begin(), combined.end(),
                       [](const TradeFill& a, const TradeFill& b) { return a.fillTime < b.fillTime; });
      // The check is made on the combined fills, not on each trade's own.
      assertBalanced(combined, "combined");
    }

    // The anchor's template serves the whole group: the children's cells are read through its
    // column map as well, even when a child sits on another sheet.
    const std::vector<TemplateColumn> columns = columnsOfTradeSheet(db, anchor, "mergeTrades", "anchor");
    const ColumnMap map = columnMapOf(columns);

    // Checked only when the template has such a column, and a blank on either side passes. The
    // comparison trims but respects case: "ABC " matches "ABC", while "abc" is refused.
    if (map.count("TICKER")) {
      const std::string anchorTicker = trimmed(cellText(anchor.data, map, "TICKER"));
      if (!anchorTicker.empty()) {
        for (const Trade& child : children) {
          const std::string t = trimmed(cellText(child.data, map, "TICKER"));
          if (!t.empty() && t != anchorTicker) {
            throw BadStateError("mergeTrades: refusing to merge " + t + " into " + anchorTicker +
                                " \u2014 cross-symbol merge is blocked");
          }
        }
      }
    }
    // Same rule as for the ticker except that case is ignored: "Long" matches "long". Otherwise
    // the words themselves are compared, so "buy" does not match "long".
    if (map.count("DIRECTION")) {
      const std::string anchorDirection = toLowerUtf8(trimmed(cellText(anchor.data, map, "DIRECTION")));
      if (!anchorDirection.empty()) {
        for (const Trade& child : children) {
          const std::string d = toLowerUtf8(trimmed(cellText(child.data, map, "DIRECTION")));
          if (!d.empty() && d != anchorDirection) {
            throw BadStateError("mergeTrades: refusing to merge " + d + " into " + anchorDirection +
                                " \u2014 cross-direction merge is blocked");
          }
        }
      }
    }

    // Settled once for the group, since the aggregation and the P&L must work from the same side.
    const bool isLong = isLongDirection(cellText(anchor.data, map, "DIRECTION"), combined);
    // Without fills the quantities and prices can come only from the cells of the rows, so the
    // anchor and children are aggregated as rows.
    const FillAggregate aggregate =
        fillLess ? aggregateTradeRows(anchor, children, map) : aggregateFills(combined, isLong);
    const double multiplier = multiplierOf(anchor.data, map);

    std::vector<CellsRef> allCells{CellsRef(anchor.data)};
    for (const Trade& child : children) allCells.push_back(CellsRef(child.data));

    AggregatePnl pnl = pnlOf(aggregate, isLong, multiplier);
    // In a fill-less group the P&L stored in the cells takes precedence over the computed one.
    // Gross comes first because net falls back on it: with gross cells of 100 and 50, no net sum
    // and commissions of 6, gross becomes 150 and net 150 - 6 = 144.
    if (fillLess) {
      if (auto gross = sumSemantic(allCells, columnFor(map, "PNL_GROSS"))) pnl.gross = *gross;
      pnl.net = sumSemantic(allCells, columnFor(map, "PNL_NET")).value_or(pnl.gross - aggregate.commissions);
    }

    // One time for the whole operation, so the changed trades and their outbox entries carry the
    // same stamp.
    const int64_t stamp = nowSeconds();
    std::vector<std::pair<std::string, double>> riskSums;
    // Risk is summed from the cells with or without fills. A type for which there is no sum is
    // left out of the list instead of being passed on as zero.
    for (const char* type : {"RISK_DOLLARS", "PLANNED_RISK_DOLLARS"}) {
      if (auto sum = sumSemantic(allCells, columnFor(map, type))) riskSums.emplace_back(type, *sum);
    }
    Json cells = withAggregates(anchor.data, aggregate, pnl.gross, pnl.net, map, multiplier, riskSums);
    // Has to follow withAggregates, so that the automatic columns are worked out from the merged
    // numbers and not from the anchor's old ones.
    cells = recomputeAffectedAutoValues(columnRefsOf(columns), std::nullopt, {}, cells, 0.0);
    // With no fills to recompute from, an unmerge could not work out the anchor's former values,
    // so its cells are saved whole. They are taken from anchor.data because `cells` already holds
    // the merged numbers.
    if (fillLess) {
      Json provenance = Json::object();
      provenance["kind"] = "merge_anchor_fillless";
      provenance["preMergeAnchorData"] = anchor.data.toJson();
      cells["_provenance"] = std::move(provenance);
    }

    TradesCompanion anchorUpdate;
    anchorUpdate.data = cells;
    anchorUpdate.updatedAt = stamp;
    anchorUpdate.source = std::string(tradeSourceValue(TradeSource::userOrganized));
    anchorUpdate.isEdited = true;
    anchorUpdate.userEditedAt = stamp;
    // Appended, not replaced: children from an earlier merge stay listed, and one later unmerge
    // handles them all.
    anchorUpdate.linkedTradeIds = appendLinks(std::optional<std::string>(anchor.rare->linkedTradeIds), childIds);
    updateTrade(db, anchorId, anchorUpdate);

    for (const auto& group : childFills) {
      if (!group.empty()) fills.reparentFills(idsOf(group), anchorId);
    }
    for (size_t i = 0; i < children.size(); ++i) {
      const Trade& child = children[i];
      // The soft delete goes first and the update below second, so the row ends up with the
      // operation's stamp, the mark and the link whatever the delete wrote.
      trades.softDeleteTrade(child.id);
      Json provenance = Json::object();
      provenance["kind"] = "merge_child";
      provenance["anchor"] = anchorId;
      // The sole record of which of the anchor's fills came from this child; unmergeTrade moves
      // back exactly these.
      provenance["fillIds"] = idsOf(childFills[i]);
      // The child keeps its own numbers and gains only the mark, which is why reviving it needs no
      // recomputation.
      Json childCells = child.data.toJson();
      childCells["_provenance"] = std::move(provenance);
      TradesCompanion childUpdate;
      childUpdate.data = std::move(childCells);
      childUpdate.updatedAt = stamp;
      childUpdate.linkedTradeIds = mergedIntoLink(anchorId);
      updateTrade(db, child.id, childUpdate);
    }

    enqueueChange(db, "trades", anchorId, "update", anchor.userId, stamp);
    for (size_t i = 0; i < children.size(); ++i) {
      // Sent as an update although the child is now deleted: the row lives on with its mark and
      // link, and an unmerge needs both.
      enqueueChange(db, "trades", children[i].id, "update", anchor.userId, stamp);
      for (const TradeFill& f : childFills[i]) enqueueChange(db, "trade_fills", f.id, "update", anchor.userId, stamp);
    }
    // Gets no more than the id, so it must run after the anchor's cells and fills are written.
    syncTradeStats(db, anchorId);

    MergeTradesResult result;
    result.mergedChildIds = childIds;
    result.combinedQuantity = aggregate.quantity;
    result.combinedNetPnl = pnl.net;
    return result;
  });
}

// Everything is read and checked per child before the first write. Then one of two routes restores
// the anchor: from its saved cells if the merge was fill-less, otherwise by recomputing from the
// fills left after the children took theirs. An error on either route undoes the fill moves too.
UnmergeTradesResult unmergeTrade(AppDatabase& db, const std::string& anchorId) {
  return db.transaction([&] {
    TradesDao& trades = db.tradesDao();
    TradeFillsDao& fills = db.tradeFillsDao();

    auto anchorRow = trades.getTradeById(anchorId);
    if (!anchorRow) throw BadStateError("unmergeTrade: anchor " + anchorId + " not found");
    const Trade anchor = *anchorRow;
    if (!anchor.rare->linkedTradeIds || anchor.rare->linkedTradeIds->empty()) {
      throw BadStateError("unmergeTrade: anchor " + anchorId + " has no linkedTradeIds");
    }
    const std::vector<std::string> childIds = linkedChildIds(*anchor.rare->linkedTradeIds);
    if (childIds.empty()) throw BadStateError("unmergeTrade: anchor linkedTradeIds is empty");
    // Reviving children next to a deleted anchor would leave their fills behind.
    if (anchor.rare->deletedAt) throw BadStateError("unmergeTrade: anchor " + anchorId + " is deleted");

    std::vector<Trade> children;
    std::vector<std::vector<std::string>> recorded;
    for (const std::string& id : childIds) {
      auto child = trades.getTradeById(id);
      if (!child) throw BadStateError("unmergeTrade: child " + id + " not found (cloud LWW drop?)");
      // The link list can also name trades that splitTrade split off. Those carry another kind of
      // mark, so an entry like that stops the whole unmerge.
      const Json* provenance = provenanceOfKind(child->data, "merge_child");
      if (!provenance) {
        throw BadStateError("unmergeTrade: child " + id +
                            " has no FL-S provenance marker \u2014 merged before 1.5.0-beta.22, Unmerge unavailable");
      }
      // recorded[i] goes with children[i]; the lambdas below index both together.
      recorded.push_back(recordedFillIds(*provenance, id));
      children.push_back(*child);
    }

    // The cells still hold the pre-merge numbers, so taking off the mark is enough. The empty
    // optionals write null: without that for deletedAt the child would stay deleted, and its old
    // link would still call it merged.
    auto reviveChildren = [&](int64_t stamp) {
      for (const Trade& child : children) {
        TradesCompanion values;
        values.data = withoutProvenance(child.data.toJson());
        values.updatedAt = stamp;
        values.deletedAt = std::optional<int64_t>();
        values.linkedTradeIds = std::optional<std::string>();
        updateTrade(db, child.id, values);
        syncTradeStats(db, child.id);
      }
    };
    auto enqueueAll = [&](int64_t stamp) {
      enqueueChange(db, "trades", anchorId, "update", anchor.userId, stamp);
      for (size_t i = 0; i < children.size(); ++i) {
        enqueueChange(db, "trades", children[i].id, "update", anchor.userId, stamp);
        for (const std::string& f : recorded[i]) enqueueChange(db, "trade_fills", f, "update", anchor.userId, stamp);
      }
    };
    // Fills outside the records stay put. If the anchor had f1, the child brought f2, and f3 was
    // added to the anchor after the merge, then f2 goes back and the anchor keeps f1 and f3.
    auto moveRecordedFillsBack = [&] {
      for (size_t i = 0; i < children.size(); ++i) {
        if (!recorded[i].empty()) fills.reparentFills(recorded[i], children[i].id);
      }
    };

    // Tested before the route by fills, where an anchor that never had any would end in the "would
    // be empty" error.
    if (const Json* provenance = provenanceOfKind(anchor.data, "merge_anchor_fillless")) {
      const Json& snapshot = jsonMember(*provenance, "preMergeAnchorData");
      if (!snapshot.is_object()) throw BadStateError("unmergeTrade: anchor preMergeAnchorData missing or not a map");
      // A later merge with fills may have moved fills in: they go back with their children.
      moveRecordedFillsBack();
      const int64_t stamp = nowSeconds();
      TradesCompanion values;
      // The snapshot replaces the cells whole, so changes made to the anchor's cells since it was
      // taken are dropped.
      values.data = withoutProvenance(snapshot);
      values.updatedAt = stamp;
      values.isEdited = true;
      values.userEditedAt = stamp;
      values.linkedTradeIds = std::optional<std::string>();
      updateTrade(db, anchorId, values);
      reviveChildren(stamp);
      syncTradeStats(db, anchorId);
      enqueueAll(stamp);
      return UnmergeTradesResult{};
    }

    moveRecordedFillsBack();
    // Read only after the move, so the list holds just what the anchor keeps. If it is empty or
    // fails the balance check, the throw rolls the move back.
    const std::vector<TradeFill> remaining = fills.getFillsForTrade(anchorId);
    if (remaining.empty()) {
      throw BadStateError("unmergeTrade: anchor would be empty after unmerge \u2014 no anchor-owned fills survived");
    }
    assertBalanced(remaining, "anchor after unmerge");
    const std::vector<TemplateColumn> columns = columnsOfTradeSheet(db, anchor, "unmergeTrade", "anchor");
    const ColumnMap map = columnMapOf(columns);
    const bool isLong = isLongDirection(cellText(anchor.data, map, "DIRECTION"), remaining);
    const FillAggregate aggregate = aggregateFills(remaining, isLong);
    const double multiplier = multiplierOf(anchor.data, map);
    const AggregatePnl pnl = pnlOf(aggregate, isLong, multiplier);

    const int64_t stamp = nowSeconds();
    TradesCompanion values;
    // Built on the anchor's present cells and not on a snapshot, because here the fills are enough
    // to work out the aggregates again.
    values.data = withAggregates(anchor.data, aggregate, pnl.gross, pnl.net, map, multiplier);
    values.updatedAt = stamp;
    values.isEdited = true;
    values.userEditedAt = stamp;
    values.linkedTradeIds = std::optional<std::string>();
    updateTrade(db, anchorId, values);
    reviveChildren(stamp);
    enqueueAll(stamp);
    syncTradeStats(db, anchorId);
    return UnmergeTradesResult{};
  });
}

}  // namespace structural

}  // namespace vp::db
