/*
 * Finds cell values that match none of a column's options and replaces them through a mapping from
 * old to new text. The first three functions only read: they extract a cell's values, list the
 * unmatched ones and count the trades a mapping would touch. mappedCell computes one cell's
 * replacement, and applyValueMapping runs it over the trades of a single sheet in one transaction.
 */
#include "services/columns/value_mapping_rewrite.h"

#include <algorithm>
#include <set>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/wizard/import_wizard_state.h"
#include "services/push_scope_helper.h"

namespace vp {

// A multi-select cell may be a JSON list or one text, which is split; list items without a text
// form are skipped. Other cells count as one value when they hold non-empty text, so null, numbers
// and "" give none.
std::vector<std::string> mappingCellValues(const Json& cell, bool multiselect) {
  std::vector<std::string> values;
  if (multiselect && cell.is_array()) {
    for (const auto& item : cell)
      if (auto text = jsonText(item)) values.push_back(std::move(*text));
    return values;
  }
  if (!cell.is_string()) return values;
  const std::string& text = cell.get_ref<const std::string&>();
  if (text.empty()) return values;
  if (multiselect) return splitMultiselectValue(text);
  values.push_back(text);
  return values;
}

std::vector<std::string> unmatchedCellValues(const std::vector<db::Trade>& trades, const std::string& columnId,
                                             bool multiselect, const std::vector<std::string>& options) {
  std::set<std::string> lowered;
  // Matching ignores case, but the result keeps the stored spelling, because the mapping lookups
  // further down are exact. With the option "Win", a cell "WIN" is matched; "wni" and "Wni" are
  // both unmatched and listed separately.
  for (const auto& option : options) lowered.insert(toLowerUtf8(option));
  std::set<std::string> distinct;
  for (const auto& trade : trades)
    for (auto& value : mappingCellValues(jsonMember(trade.data, columnId), multiselect))
      distinct.insert(std::move(value));
  std::vector<std::string> unmatched;
  for (const auto& value : distinct)  // std::set<std::string> is already in byte order
    if (!lowered.count(toLowerUtf8(value))) unmatched.push_back(value);
  return unmatched;
}

int countTradesWithMappedValues(const std::vector<db::Trade>& trades, const std::string& columnId, bool multiselect,
                                const std::map<std::string, std::string>& mapping) {
  if (mapping.empty()) return 0;
  int count = 0;
  for (const auto& trade : trades) {
    const auto values = mappingCellValues(jsonMember(trade.data, columnId), multiselect);
    // any_of counts a trade once, even when several of its values are mapped.
    if (std::any_of(values.begin(), values.end(), [&](const std::string& v) { return mapping.count(v) > 0; })) ++count;
  }
  return count;
}

std::optional<Json> mappedCell(const Json& cell, bool multiselect, const std::map<std::string, std::string>& mapping) {
  if (!multiselect) {
    if (!cell.is_string()) return std::nullopt;
    auto it = mapping.find(cell.get<std::string>());
    if (it == mapping.end()) return std::nullopt;
    return Json(it->second);
  }
  Json list = Json::array();
  if (cell.is_array()) {
    for (const auto& item : cell) {
      auto text = jsonText(item);
      // Items with a text form become strings so the mapping can find them; the others are copied
      // as they are, so the rewrite loses none.
      list.push_back(text ? Json(*text) : item);
    }
  } else if (cell.is_string() && !cell.get_ref<const std::string&>().empty()) {
    for (auto& part : splitMultiselectValue(cell.get_ref<const std::string&>())) list.push_back(std::move(part));
  } else {
    return std::nullopt;
  }
  bool replaced = false;
  // Replacements are not mapped again: with A -> B and B -> C, ["A","B"] becomes ["B","C"].
  for (auto& item : list) {
    if (!item.is_string()) continue;
    auto it = mapping.find(item.get_ref<const std::string&>());
    if (it == mapping.end()) continue;
    item = it->second;
    replaced = true;
  }
  // Without a replacement the rebuilt list is discarded, so a cell is not rewritten merely to
  // change its form. With one, the result is a JSON list even if the cell held text.
  if (!replaced) return std::nullopt;
  return list;
}

int applyValueMapping(db::AppDatabase& db, const ValueMappingTarget& target,
                      const std::map<std::string, std::string>& mapping) {
  if (mapping.empty()) return 0;
  int changed = 0;
  db.transaction([&] {
    const int64_t now = nowSeconds();
    for (const auto& trade : db.tradesDao().getTradesForSheet(target.sheetId)) {
      // Trades without a mapped value are skipped: no write, no new timestamp, no outbox entry.
      auto updated = mappedCell(jsonMember(trade.data, target.columnId), target.multiselect, mapping);
      if (!updated) continue;
      db::TradesCompanion change;
      change.id = trade.id;
      // The update carries the complete data object, so the other cells are copied along with the
      // replaced one.
      Json data = trade.data.toJson();
      data[target.columnId] = std::move(*updated);
      change.data = std::move(data);
      change.updatedAt = now;
      db.tradesDao().updateTrade(change);
      // The sheet's namespace, so a mentor-shared sheet's rewrite is pushed where it belongs.
      PushScopeHelper::enqueueWithNamespace(db, trade.id, target.userId, "update", /*silent=*/true);
      ++changed;
    }
  });
  // The entries were queued silently; this single wake-up follows the commit, when the new rows
  // can be read.
  if (changed > 0) db::SyncQueueDao::onEnqueue().notify();
  return changed;
}

}  // namespace vp
