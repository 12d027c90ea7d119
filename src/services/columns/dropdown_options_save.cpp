/*
 * Turns the rows of the options editor into a save plan and writes that plan to the database.
 * Planning is pure: it trims the texts, collects renames, moves colours to the new names and
 * decides which column fields are written at all. Writing applies the plan to the column first,
 * then passes the cells of the affected trades through the rename map, all in one transaction.
 */
#include "services/columns/dropdown_options_save.h"

#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/push_scope_helper.h"

namespace vp {

std::string bucketDefaultHex(const std::string& bucket) {
  return bucket == kPsychologicalBucket ? "#F6B26B" : "#76A5AF";
}

DropdownSavePlan planDropdownSave(const std::vector<DropdownOptionRow>& rows,
                                  const std::map<std::string, std::string>& editorColors, bool categorized,
                                  bool hadStoredColors) {
  DropdownSavePlan plan;
  std::vector<std::string> trimmed;
  trimmed.reserve(rows.size());
  for (const auto& row : rows) trimmed.push_back(trimUtf8(row.text));

  // A working copy keyed by option text; renames re-key it below, so the lookups that follow can
  // use the new text.
  std::map<std::string, std::string> colors = editorColors;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& from = rows[i].originalText;
    const std::string& to = trimmed[i];
    // Added rows, blanked rows and unchanged rows make no rename. The comparison uses the trimmed
    // text, so "Win " opened as "Win" is unchanged. A blanked row drops out of the options, while
    // trades holding its old text keep it.
    if (from.empty() || to.empty() || to == from) continue;
    plan.renames[from] = to;  // a later row with the same opening text wins
    // Renaming "Win" to "Won" moves the colour stored under "Win" to "Won", replacing a colour
    // already there.
    if (auto it = colors.find(from); it != colors.end()) {
      std::string color = it->second;
      colors.erase(it);
      colors[to] = std::move(color);
    }
  }

  Json storedColors = Json::object();
  if (categorized) {
    Json categories = Json::object();
    // The outer loop sets the saved order: psychological first, then technical, with editor order
    // inside each. Rows A (technical), B (psychological), C (technical) are saved as B, A, C.
    for (const char* bucket : {kPsychologicalBucket, kTechnicalBucket}) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].bucket != bucket || trimmed[i].empty()) continue;
        const std::string& text = trimmed[i];
        plan.options.push_back(text);
        categories[text] = rows[i].bucket;
        auto it = colors.find(text);
        // Here an option without an editor colour gets its bucket's default, whereas the
        // uncategorised branch stores no colour for it.
        storedColors[text] = it != colors.end() ? it->second : bucketDefaultHex(rows[i].bucket);
      }
    }
    plan.categories.emplace(std::move(categories));
  } else {
    for (const auto& text : trimmed) {
      if (text.empty()) continue;
      plan.options.push_back(text);
      if (auto it = colors.find(text); it != colors.end()) storedColors[text] = it->second;
    }
  }
  if (!storedColors.empty())
    plan.colors.emplace(std::move(storedColors));
  else if (hadStoredColors)
    plan.colors.emplace(std::nullopt);  // the last colour went: clear, or it would come back
  return plan;
}

std::optional<Json> renamedCell(const Json& cell, bool multiselect, const std::map<std::string, std::string>& renames) {
  if (!multiselect) {
    if (!cell.is_string()) return std::nullopt;
    // Exact match on the whole cell: neither case nor surrounding spaces are ignored.
    auto it = renames.find(cell.get<std::string>());
    if (it == renames.end()) return std::nullopt;
    return Json(it->second);
  }
  Json list;
  if (cell.is_array()) {
    list = cell;
  } else if (cell.is_string()) {
    const std::string& text = cell.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    // Text that does not parse as a JSON list is left as it is.
    auto parsed = parseJson(text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    list = std::move(*parsed);
  } else {
    return std::nullopt;
  }
  bool replaced = false;
  // One lookup per item, with no second pass over the result, so a swap works: with A -> B and B
  // -> A, ["A","B"] becomes ["B","A"].
  for (auto& item : list) {
    if (!item.is_string()) continue;
    auto it = renames.find(item.get<std::string>());
    if (it == renames.end()) continue;
    item = it->second;
    replaced = true;
  }
  if (!replaced) return std::nullopt;
  return Json(toCompactJson(list));
}

int writeDropdownOptions(db::AppDatabase& db, const DropdownSaveTarget& target, const DropdownSavePlan& plan) {
  const bool multiselect = target.dataType == "multiselect";
  int rewritten = 0;
  db.transaction([&] {
    const int64_t now = nowSeconds();
    db::TemplateColumnsCompanion values;
    values.dropdownOptions.emplace(plan.options);
    values.dropdownOptionColors = plan.colors;
    values.dropdownOptionCategories = plan.categories;
    values.updatedAt = now;
    db.templateDao().updateColumnFields(target.columnId, values);

    // Returns from the lambda alone, so the column written above is still committed.
    if (plan.renames.empty() || !target.hasCurrentSheet) return;
    for (const auto& sheet : db.sheetsDao().getSheetsForTemplate(target.templateId)) {
      for (const auto& trade : db.tradesDao().getTradesForSheet(sheet.id)) {
        const Json& cell = jsonMember(trade.data, target.columnId);
        auto updated = renamedCell(cell, multiselect, plan.renames);
        if (!updated) continue;
        db::TradesCompanion change;
        change.id = trade.id;
        // The whole data object is written back, so it starts as a copy of the trade's data and
        // one key is replaced; the other cells go along unchanged.
        Json data = trade.data.toJson();
        data[target.columnId] = std::move(*updated);
        change.data = std::move(data);
        change.updatedAt = now;
        db.tradesDao().updateTrade(change);
        // Silent: one wake-up after the commit is enough for the pusher.
        PushScopeHelper::enqueueWithNamespace(db, trade.id, target.userId, "update", /*silent=*/true);
        ++rewritten;
      }
    }
  });
  if (rewritten > 0) db::SyncQueueDao::onEnqueue().notify();
  return rewritten;
}

}  // namespace vp
