#pragma once
// What an importer itself wrote into a stored trade, as opposed to what the after-import
// back-fill computed (the columns it marks under "_auto").
#include <optional>
#include <string>

#include "statement_import_fixture.h"

namespace vp::import_tests {

// The cell under the sheet's column of that semantic type (or, with `byName`, of that
// display name), nullopt when the trade has none or the back-fill computed it.
inline std::optional<std::string> importerCell(db::Connection& conn, const std::string& tradeId,
                                               const std::string& sheetId, const std::string& key,
                                               bool byName = false) {
  const std::string sql = std::string("SELECT id FROM template_columns WHERE template_id = "
                                      "(SELECT template_id FROM sheets WHERE id = ?) AND deleted_at IS NULL AND ") +
                          (byName ? "display_name" : "semantic_type") + " = ? ORDER BY sort_order DESC";
  const auto column = conn.queryText(sql, sheetId, key);
  const auto data = conn.queryText("SELECT data FROM trades WHERE id = ?", tradeId);
  if (!column || !data) return std::nullopt;
  const Json cells = Json::parse(*data);
  if (!cells.contains(*column)) return std::nullopt;
  if (cells.contains("_auto") && cells["_auto"].contains(*column) && cells["_auto"][*column] == true)
    return std::nullopt;
  return cells[*column].get<std::string>();
}

}  // namespace vp::import_tests
