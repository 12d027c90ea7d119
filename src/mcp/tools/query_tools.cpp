/*
 * Offers run_select, which hands one SQL text to the read-only connection and returns its columns
 * and rows as JSON. The handler checks the arguments and bounds the row count, the connection does
 * the reading, and makeTool turns thrown errors into error results. Two limits apply in turn: rows
 * during the query, then bytes once the answer is encoded.
 */
#include "mcp/tools/query_tools.h"

#include <algorithm>

#include "mcp/read_only_db.h"
#include "mcp/tools/tool_conventions.h"

namespace vp::mcp {

namespace {

constexpr int kDefaultMaxRows = 1000;
constexpr int kMaxRowsCap = 5000;

// trade_stats_data has no deleted_at: the filter goes on trades, joined where needed.
const char* const kDescription =
    "Run an arbitrary READ-ONLY SQL SELECT for CUSTOM / exploratory analysis the typed tools do not cover. "
    "It does NOT apply the app's official metric definitions, so for win rate, trade counts, profit factor, R "
    "and other standard metrics use get_statistics / list_trades instead (those match the app exactly). When "
    "you DO use run_select: (1) always add `WHERE deleted_at IS NULL` on trades (join trades when reading "
    "trade_stats_data, which has no deleted_at) so soft-deleted trades are excluded; (2) classify outcomes by the trade_result column (take/stop/breakeven), "
    "never by P&L sign; and (3) tell the user the result is your own ad-hoc calculation, not the app's "
    "official number. Only a single SELECT (or WITH \xE2\x80\xA6 SELECT) is allowed \xE2\x80\x94 writes and "
    "schema changes are physically impossible. Read the vorn-plix://schema resource FIRST. Most useful table: "
    "trade_stats_data (a typed, denormalized per-trade projection).";

}  // namespace

void registerQueryTools(ToolList& tools, ReadOnlyDb& readOnly) {
  Json properties = {
      {"sql", stringProperty("A single read-only SQL SELECT statement.")},
      {"maxRows", integerProperty("Max rows to return (default 1000, hard cap 5000).")},
  };
  tools.push_back(makeTool("run_select", kDescription, objectSchema(std::move(properties), {"sql"}),
                           [&readOnly](const Json& arguments) -> Json {
                             auto sql = textArgument(arguments, "sql");
                             // textArgument gives none for a missing sql as well as for a null
                             // one, so both end in this message.
                             if (!sql) throw ToolError("Invalid argument \"sql\": expected a string, got null");
                             const int64_t asked = integerArgument(arguments, "maxRows").value_or(kDefaultMaxRows);
                             // Clamped while still 64-bit, so a huge request cannot wrap in the
                             // cast: 0 becomes 1, 9000 becomes 5000, and an absent maxRows stays
                             // 1000.
                             const int maxRows = static_cast<int>(std::clamp<int64_t>(asked, 1, kMaxRowsCap));
                             ReadOnlyQueryResult r = readOnly.run(*sql, maxRows);
                             Json rows = Json::array();
                             for (auto& row : r.rows) rows.push_back(Json(std::move(row)));
                             // These names matter to cappedJsonResult: when the answer is over the
                             // byte cap it shortens the largest list, sets truncated to true and
                             // rewrites rowCount to the number of entries left.
                             return {{"columns", r.columns},
                                     {"rowCount", r.rows.size()},
                                     {"truncated", r.truncated},
                                     {"rows", std::move(rows)}};
                           },
                           readOnly.options().maxAnswerBytes));
  // makeTool leaves a tool in the typed lane. Changing it on the tool just added sends its calls
  // to the query pool, so a long query does not occupy a thread of the typed tools.
  tools.back().lane = McpLane::query;
}

}  // namespace vp::mcp
