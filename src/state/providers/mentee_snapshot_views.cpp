// The lists every mentor view reads of one snapshot, built once per snapshot. Lists the
// snapshot already holds in the right form are shared with it, not copied.
#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "domain/compute/trade_stats_from_data.h"
#include "domain/compute/trade_stats_readers.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp::state {

namespace {

using mentoring::rowHasValue;
using mentoring::rowText;

// The snapshot's list under `key`, shared with the snapshot; empty when missing.
JsonMapList msvShared(const mentoring::MenteeSnapshot& snapshot, std::string_view key) {
  const auto it = snapshot.parts().find(key);
  if (it == snapshot.parts().end() || !it->second || !it->second->is_array()) return {};
  const mentoring::MenteeSnapshot::Part& part = it->second;
  return JsonMapList::sharing(std::shared_ptr<const JsonMapList::Rows>(part, &part->get_ref<const Json::array_t&>()));
}

// The objects of `list`, without deleted ones when asked; the same rows when nothing goes.
JsonMapList msvObjects(const JsonMapList& list, bool dropDeleted) {
  const auto goes = [&](const Json& row) { return !row.is_object() || (dropDeleted && rowHasValue(row, "deleted_at")); };
  if (std::none_of(list.begin(), list.end(), goes)) return list;
  JsonMapList::Rows out;
  for (const Json& row : list)
    if (!goes(row)) out.push_back(row);
  return out;
}

// Rows grouped by the text under `key` (`missingKey` for rows without one, or left out
// when it is null), in list order. One group holding every row shares the list.
JsonMapListById msvGroupBy(const JsonMapList& list, const char* key, const char* missingKey) {
  JsonMapListById out;
  if (list.empty()) return out;
  // Views into the rows: a patch runs this over every trade on the UI thread.
  const auto keyOf = [&](const Json& row) -> std::string_view {
    std::string_view k;
    if (const auto it = row.find(key); it != row.end() && it->is_string()) k = it->get_ref<const std::string&>();
    return k.empty() && missingKey ? std::string_view(missingKey) : k;
  };
  const std::string_view first = list.front().is_object() ? keyOf(list.front()) : std::string_view();
  if (!first.empty() &&
      std::all_of(list.begin(), list.end(), [&](const Json& row) { return row.is_object() && keyOf(row) == first; })) {
    out[std::string(first)] = list;
    return out;
  }
  std::map<std::string, JsonMapList::Rows, std::less<>> groups;
  for (const Json& row : list) {
    if (!row.is_object()) continue;
    const std::string_view k = keyOf(row);
    if (k.empty()) continue;
    auto group = groups.find(k);
    if (group == groups.end()) group = groups.emplace(std::string(k), JsonMapList::Rows()).first;
    group->second.push_back(row);
  }
  for (auto& [k, rows] : groups) out.emplace(k, JsonMapList(std::move(rows)));
  return out;
}

double msvSortOrder(const Json& column) {
  const auto it = column.find("sort_order");
  return it != column.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool msvBefore(const TradeStats& a, const TradeStats& b) {
  if (!a.entryDate || !b.entryDate) return !a.entryDate && b.entryDate;
  return *a.entryDate < *b.entryDate;
}

// Any optional field: an optional, a shared text or an optional double.
template <class T>
void msvFill(T& value, T& from) {
  if (!value) value = std::move(from);
}

// `row` with each value it lacks taken from `cells`.
void msvFillGaps(TradeStats& row, TradeStats&& cells) {
  msvFill(row.rValueNet, cells.rValueNet);
  msvFill(row.pnlNet, cells.pnlNet);
  msvFill(row.plannedRiskDollars, cells.plannedRiskDollars);
  msvFill(row.riskDollars, cells.riskDollars);
  msvFill(row.tradeResult, cells.tradeResult);
  msvFill(row.direction, cells.direction);
  msvFill(row.scenarioResult, cells.scenarioResult);
  msvFill(row.higherTfBias, cells.higherTfBias);
  msvFill(row.entryDate, cells.entryDate);
  msvFill(row.exitTime, cells.exitTime);
  msvFill(row.maxR, cells.maxR);
  msvFill(row.maeR, cells.maeR);
  msvFill(row.plannedRr, cells.plannedRr);
  msvFill(row.fee, cells.fee);
  msvFill(row.totalFee, cells.totalFee);
  msvFill(row.pnlGross, cells.pnlGross);
  msvFill(row.oneToOne, cells.oneToOne);
  msvFill(row.followedPlan, cells.followedPlan);
  msvFill(row.session, cells.session);
  msvFill(row.entryQuality, cells.entryQuality);
  msvFill(row.style, cells.style);
  msvFill(row.emotionBefore, cells.emotionBefore);
  msvFill(row.mistakeTags, cells.mistakeTags);
  msvFill(row.setup, cells.setup);
  msvFill(row.entryTime, cells.entryTime);
  msvFill(row.ticker, cells.ticker);
  msvFill(row.rValue, cells.rValue);
  msvFill(row.stopType, cells.stopType);
  msvFill(row.quantity, cells.quantity);
  msvFill(row.rDollars, cells.rDollars);
  msvFill(row.conditions, cells.conditions);
  msvFill(row.asset, cells.asset);
  if (row.userId.empty()) row.userId = std::move(cells.userId);
}

// The base from each trade's record (none where it gives none), sorted oldest entry first.
MenteeSheetStatsBase msvSorted(const std::string& templateId, const JsonMapList& trades, JsonMapList columns,
                               std::vector<std::optional<TradeStats>> records) {
  MenteeSheetStatsBase base;
  base.templateId = templateId;
  base.trades = trades;
  base.columns = std::move(columns);
  std::vector<int32_t> order;
  order.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i]) order.push_back(static_cast<int32_t>(i));
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return msvBefore(*records[a], *records[b]); });
  TradeStatsList sorted;
  sorted.reserve(order.size());
  for (const int32_t i : order) sorted.push_back(std::move(*records[i]));
  base.sorted = std::make_shared<const TradeStatsList>(std::move(sorted));
  base.tradeOfRecord = std::move(order);
  return base;
}

MenteeSheetStatsBase msvSheetStats(const std::string& templateId, const JsonMapList& trades, JsonMapList columns,
                                   const std::unordered_map<std::string, const Json*>& statsByTrade) {
  const ColumnRefs refs = statsColumnsFromDescriptions(Json(columns.rows()));
  std::vector<std::optional<TradeStats>> records(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    const auto it = statsByTrade.find(rowText(trades[i], "id"));
    records[i] = menteeTradeRecord(trades[i], refs, it == statsByTrade.end() ? nullptr : it->second);
  }
  return msvSorted(templateId, trades, std::move(columns), std::move(records));
}

// The last statistics row of the trade, or null.
const Json* msvStatsRowOf(const JsonMapList& statsRows, const std::string& tradeId) {
  const Json* found = nullptr;
  for (const Json& row : statsRows) {
    const auto it = row.is_object() ? row.find("trade_id") : row.end();
    if (it != row.end() && it->is_string() && it->get_ref<const std::string&>() == tradeId) found = &row;
  }
  return found;
}

bool msvSameIds(const JsonMapList& a, const JsonMapList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = a[i].find("id"), y = b[i].find("id");
    if ((x == a[i].end()) != (y == b[i].end()) || (x != a[i].end() && *x != *y)) return false;
  }
  return true;
}

// The same trades in the same places with one of them changed: its record keeps its place
// when its entry day does, so the others are neither made again nor sorted. None otherwise.
std::optional<MenteeSheetStatsBase> msvRecordReplaced(const MenteeSheetStatsBase& before, const JsonMapList& trades,
                                                      const std::string& tradeId, const JsonMapList& statsRows) {
  if (!msvSameIds(before.trades, trades)) return std::nullopt;
  size_t at = trades.size();
  for (size_t i = 0; i < trades.size(); ++i) {
    if (rowText(trades[i], "id") != tradeId) continue;
    if (at != trades.size()) return std::nullopt;  // a second row of that id changed too
    at = i;
  }
  if (at == trades.size()) return std::nullopt;
  const auto record = std::find(before.tradeOfRecord.begin(), before.tradeOfRecord.end(), static_cast<int32_t>(at));
  if (record == before.tradeOfRecord.end()) return std::nullopt;
  const size_t r = static_cast<size_t>(record - before.tradeOfRecord.begin());
  auto next = menteeTradeRecord(trades[at], statsColumnsFromDescriptions(Json(before.columns.rows())),
                                msvStatsRowOf(statsRows, tradeId));
  const TradeStats& old = (*before.sorted)[r];
  if (!next || next->entryDate != old.entryDate) return std::nullopt;
  MenteeSheetStatsBase base = before;
  base.trades = trades;
  // A change of cells its statistics row overrides leaves the record as it was.
  if (*next == old) return base;
  auto sorted = std::make_shared<TradeStatsList>(*before.sorted);
  (*sorted)[r] = std::move(*next);
  base.sorted = std::move(sorted);
  return base;
}

// `before`'s records for the sheet's new trades: each kept trade keeps its record, the
// changed one gets a new one.
MenteeSheetStatsBase msvPatchedSheetStats(const MenteeSheetStatsBase& before, const JsonMapList& trades,
                                          const std::string& tradeId, const JsonMapList& statsRows) {
  if (auto replaced = msvRecordReplaced(before, trades, tradeId, statsRows)) return std::move(*replaced);
  std::unordered_map<std::string_view, int32_t> recordOf;
  recordOf.reserve(before.tradeOfRecord.size());
  for (size_t r = 0; r < before.tradeOfRecord.size(); ++r) {
    const Json& trade = before.trades[static_cast<size_t>(before.tradeOfRecord[r])];
    const auto id = trade.find("id");
    if (id != trade.end() && id->is_string()) recordOf[id->get_ref<const std::string&>()] = static_cast<int32_t>(r);
  }
  const ColumnRefs refs = statsColumnsFromDescriptions(Json(before.columns.rows()));
  std::vector<std::optional<TradeStats>> records(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    const std::string id = rowText(trades[i], "id");
    if (id == tradeId) {
      records[i] = menteeTradeRecord(trades[i], refs, msvStatsRowOf(statsRows, id));
    } else if (const auto it = recordOf.find(id); it != recordOf.end()) {
      records[i] = (*before.sorted)[static_cast<size_t>(it->second)];
    }
  }
  return msvSorted(before.templateId, trades, before.columns, std::move(records));
}

}  // namespace

// The cloud's statistics row of a trade never carries the total fee, the MAE or the
// currency, and a row pushed by an older version or before the trade's net PnL was filled
// in lacks that too, while the mentee's own journal reads them from the cells. So the
// cells fill what the row leaves without a value; what the row holds stays.
std::optional<TradeStats> menteeTradeRecord(const Json& trade, const ColumnRefs& columns, const Json* statsRow) {
  static const Json kNoCells = Json::object();
  const auto data = trade.find("data");
  const Json& cells = data != trade.end() && data->is_object() ? *data : kNoCells;
  auto fromCells = tradeStatsFromTradeData(cells, columns, rowText(trade, "id"), rowText(trade, "user_id"));
  if (!statsRow) return fromCells;
  TradeStats record = TradeStats::fromJson(*statsRow);
  if (fromCells) msvFillGaps(record, std::move(*fromCells));
  return record;
}

MenteeSnapshotViewsPtr buildMenteeSnapshotViews(const mentoring::MenteeSnapshot& snapshot) {
  auto views = std::make_shared<MenteeSnapshotViews>();
  views->sheets = msvObjects(msvShared(snapshot, "sheets"), false);
  views->tradesBySheet = msvGroupBy(msvObjects(msvShared(snapshot, "trades"), true), "sheet_id", kUnassignedSheetKey);
  views->statsRows = msvShared(snapshot, "trade_stats_data");
  views->tradeImages = msvShared(snapshot, "trade_images");
  views->setups = msvObjects(msvShared(snapshot, "setups"), true);
  views->studies = msvObjects(msvShared(snapshot, "research_studies"), true);
  views->setupImages = msvGroupBy(msvShared(snapshot, "setup_images"), "setup_id", nullptr);
  views->studyEntries = msvGroupBy(msvShared(snapshot, "research_entries"), "study_id", nullptr);

  views->templateColumns = msvGroupBy(msvShared(snapshot, "template_columns"), "template_id", nullptr);
  for (auto& [tpl, columns] : views->templateColumns) {
    const auto byOrder = [](const Json& a, const Json& b) { return msvSortOrder(a) < msvSortOrder(b); };
    if (std::is_sorted(columns.begin(), columns.end(), byOrder)) continue;
    JsonMapList::Rows sorted(columns.begin(), columns.end());
    std::stable_sort(sorted.begin(), sorted.end(), byOrder);
    columns = JsonMapList(std::move(sorted));
  }

  auto fills = std::make_shared<MenteeFillsByTradeId>();
  for (const Json& map : snapshot.list("trade_fills"))
    if (auto fill = _menteeFillFromJson(map)) (*fills)[fill->tradeId].push_back(std::move(*fill));
  for (auto& [trade, list] : *fills)
    std::stable_sort(list.begin(), list.end(),
                     [](const db::TradeFill& a, const db::TradeFill& b) { return a.fillTime < b.fillTime; });
  views->fillsByTradeId = std::move(fills);

  // A later statistics row of the same trade wins.
  std::unordered_map<std::string, const Json*> statsByTrade;
  statsByTrade.reserve(views->statsRows.size());
  for (const Json& row : views->statsRows) {
    const std::string id = rowText(row, "trade_id");
    if (!id.empty()) statsByTrade[id] = &row;
  }
  for (const Json& sheet : views->sheets) {
    const std::string id = rowText(sheet, "id"), tpl = rowText(sheet, "template_id");
    if (id.empty() || tpl.empty() || views->statsBySheet.count(id)) continue;
    const auto trades = views->tradesBySheet.find(id);
    if (trades == views->tradesBySheet.end()) continue;
    const auto columns = views->templateColumns.find(tpl);
    JsonMapList live = columns == views->templateColumns.end() ? JsonMapList() : msvObjects(columns->second, true);
    views->statsBySheet.emplace(id, msvSheetStats(tpl, trades->second, std::move(live), statsByTrade));
  }
  return views;
}

MenteeSnapshotViewsPtr patchMenteeSnapshotViews(const MenteeSnapshotViews& before, const mentoring::MenteeSnapshot& next,
                                                const std::string& tradeId) {
  auto views = std::make_shared<MenteeSnapshotViews>(before);
  views->tradesBySheet = msvGroupBy(msvObjects(msvShared(next, "trades"), true), "sheet_id", kUnassignedSheetKey);
  views->statsRows = msvShared(next, "trade_stats_data");
  views->tradeImages = msvShared(next, "trade_images");
  views->statsBySheet.clear();
  std::unordered_map<std::string, const Json*> statsByTrade;  // made only when a sheet needs all its records
  bool indexed = false;
  for (const Json& sheet : views->sheets) {
    const std::string id = rowText(sheet, "id"), tpl = rowText(sheet, "template_id");
    if (id.empty() || tpl.empty() || views->statsBySheet.count(id)) continue;
    const auto trades = views->tradesBySheet.find(id);
    if (trades == views->tradesBySheet.end()) continue;
    const auto old = before.statsBySheet.find(id);
    if (old != before.statsBySheet.end() && old->second.trades.sharesRowsWith(trades->second)) {
      views->statsBySheet.emplace(id, old->second);
    } else if (old != before.statsBySheet.end()) {
      views->statsBySheet.emplace(id, msvPatchedSheetStats(old->second, trades->second, tradeId, views->statsRows));
    } else {
      if (!indexed) {
        for (const Json& row : views->statsRows)
          if (const std::string t = rowText(row, "trade_id"); !t.empty()) statsByTrade[t] = &row;
        indexed = true;
      }
      const auto columns = views->templateColumns.find(tpl);
      JsonMapList live = columns == views->templateColumns.end() ? JsonMapList() : msvObjects(columns->second, true);
      views->statsBySheet.emplace(id, msvSheetStats(tpl, trades->second, std::move(live), statsByTrade));
    }
  }
  return views;
}

MenteeSnapshotViewsPtr unsharedMenteeSnapshotViews(const MenteeSnapshotViews& before, const mentoring::MenteeSnapshot& next,
                                                   const std::string& table) {
  auto views = std::make_shared<MenteeSnapshotViews>(before);
  if (table == "shared_setups") {
    views->setups = msvObjects(msvShared(next, "setups"), true);
    views->setupImages = msvGroupBy(msvShared(next, "setup_images"), "setup_id", nullptr);
  } else if (table == "shared_studies") {
    views->studies = msvObjects(msvShared(next, "research_studies"), true);
    views->studyEntries = msvGroupBy(msvShared(next, "research_entries"), "study_id", nullptr);
  } else {
    views->sheets = msvObjects(msvShared(next, "sheets"), false);
    views->tradesBySheet = msvGroupBy(msvObjects(msvShared(next, "trades"), true), "sheet_id", kUnassignedSheetKey);
    views->statsRows = msvShared(next, "trade_stats_data");
    views->tradeImages = msvShared(next, "trade_images");
    // The sheets left keep their records; the fills of gone trades are never looked up.
    for (auto it = views->statsBySheet.begin(); it != views->statsBySheet.end();)
      it = next.sheetIds().count(it->first) ? std::next(it) : views->statsBySheet.erase(it);
  }
  return views;
}

MenteeSnapshotViewsPtr menteeSnapshotViews(const MenteeSnapshotPtr& snapshot) {
  if (!snapshot) return nullptr;
  if (auto made = snapshot->derived()) return std::static_pointer_cast<const MenteeSnapshotViews>(made);
  auto views = buildMenteeSnapshotViews(*snapshot);
  snapshot->setDerived(views);
  return views;
}

void prepareMenteeSnapshotViews(const mentoring::MenteeSnapshot& snapshot) {
  if (!snapshot.derived()) snapshot.setDerived(buildMenteeSnapshotViews(snapshot));
}

}  // namespace vp::state
