#pragma once
// get_statistics, get_equity_curve and get_streaks; export_csv.
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/trade_stats.h"
#include "mcp/tools/answer_size.h"
#include "mcp/tools/mcp_tool.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

// `db` is not owned and must outlive the tools. Each answer takes at most maxAnswerBytes sent.
void registerStatisticsTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                             size_t maxAnswerBytes = kMaxAnswerBytes);
void registerExportImportTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                               size_t maxAnswerBytes = kMaxAnswerBytes);

// The CSV text of export_csv over records already filtered and sorted.
std::string statsCsv(const std::vector<TradeStats>& trades);
// A text as a CSV field: quoted only for a comma, a double quote or a line feed.
std::string csvEscape(const std::optional<std::string>& text);

}  // namespace vp::mcp
