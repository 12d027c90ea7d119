/*
 * Retypes a column, settles which options it holds and converts the cells stored under its id.
 * Trades are loaded before any write, because the options may be derived from their old values,
 * and the same loaded rows are then converted and saved. Column, trades and outbox entries share
 * one transaction, and the pusher is woken after it commits.
 */
#include "services/columns/change_column_type.h"

#include "data/database/app_database.h"
#include "data/database/statement.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/columns/column_type_change.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/time_utils.h"
#include "services/push_scope_helper.h"

namespace vp {

namespace {

// A missing or non-array list gives no options; items without a text form are dropped.
std::vector<std::string> textList(const std::optional<Json>& list) {
  std::vector<std::string> out;
  if (!list || !list->is_array()) return out;
  for (const auto& item : *list)
    if (auto text = cellValueText(item)) out.push_back(*text);
  return out;
}

// An absent conversion result equals nothing, so a cell whose value is to be removed still counts
// as changed.
bool sameValue(const Json& a, const std::optional<Json>& b) { return b && a == *b; }

}  // namespace

ColumnTypeChangeResult changeColumnType(db::AppDatabase& db, const std::string& columnId,
                                        const std::string& newType, const std::string& userId) {
  ColumnTypeChangeResult result;
  bool queued = false;
  db.transaction([&] {
    auto column = db.templateDao().getColumnRaw(columnId);
    // Leaves just the lambda: nothing has been written, and the caller gets found = false.
    if (!column || column->deletedAt) return;
    result.found = true;
    const std::string oldType = column->dataType;

    // Every sheet on the template keys its cells by this column's id.
    std::vector<std::string> sheetIds;
    {
      db::Statement st = db.connection().prepare(
          "SELECT id FROM sheets WHERE template_id = ? AND deleted_at IS NULL ORDER BY rowid");
      st.bindAll(column->templateId);
      while (st.step()) sheetIds.push_back(st.columnText(0));
    }
    std::vector<db::Trade> trades;
    for (const std::string& sheetId : sheetIds)
      for (auto& trade : db.tradesDao().getTradesForSheet(sheetId)) trades.push_back(std::move(trade));

    db::TemplateColumnsCompanion update;
    update.dataType = newType;
    // A column that already was a choice type keeps its list, so options no trade uses survive.
    // For other types the list comes from the text of the cells in the loaded trades.
    if (oldType == "dropdown" || oldType == "multiselect") {
      result.options = textList(column->dropdownOptions);
      update.dropdownOptions = std::optional<Json>(Json(result.options));
    } else {
      std::vector<std::string> values;
      for (const auto& trade : trades)
        if (auto text = cellTextAt(trade.data, columnId)) values.push_back(*text);
      result.options = deriveColumnOptions(values, newType);
      update.dropdownOptions = std::optional<Json>(Json(result.options));
      // With no built-in colour among the options the field stays absent, and the column's stored
      // colours are not written.
      if (auto colors = builtInOptionColors(result.options); !colors.empty())
        update.dropdownOptionColors = std::optional<Json>(Json(colors));
    }
    const int64_t now = nowSeconds();
    update.updatedAt = now;
    db.templateDao().updateColumnFields(columnId, update);

    for (auto& trade : trades) {
      if (!trade.data.is_object()) continue;
      auto it = trade.data.find(columnId);
      if (it == trade.data.end()) continue;
      std::optional<Json> next = convertCellForType(*it, oldType, newType);
      // A cell already in the new form costs no write and no outbox entry, and is not counted.
      if (sameValue(*it, next)) continue;
      // Just a non-empty string is stored. No result, null or "" removes the key, so an emptied
      // cell is absent from the trade instead of holding blank text.
      if (next && next->is_string() && !next->get_ref<const std::string&>().empty()) {
        *it = *next;
      } else {
        trade.data.erase(it);
      }
      db::TradesCompanion c;
      c.id = trade.id;
      c.data = trade.data.toJson();
      c.updatedAt = now;
      db.tradesDao().updateTrade(c);
      // Woken after the commit, so the pusher never reads rows that may still roll back.
      PushScopeHelper::enqueueWithNamespace(db, trade.id, userId, "update", /*silent=*/true);
      queued = true;
      ++result.convertedTrades;
    }
  });
  // Reached after a commit; an exception from the transaction skips it.
  if (queued) db::SyncQueueDao::onEnqueue().notify();
  return result;
}

}  // namespace vp
