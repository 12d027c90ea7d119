/*
 * Builds the server one session talks to and holds the instruction text it is constructed with.
 * The tools are first gathered in one ToolList, the typed ones under a shared answer cap, then
 * moved into the server one by one, and the resources are registered last. The journal database is
 * held by reference, while the read-only connection is held by shared ownership through the
 * run_select handler. Without a read-only connection the same server is built minus run_select.
 */
#include "mcp/server/vorn_plix_server.h"

#include "mcp/read_only_db.h"
#include "mcp/resources/resources.h"
#include "mcp/tools/query_tools.h"
#include "mcp/tools/statistics_tools.h"
#include "mcp/tools/trades_tools.h"

namespace vp::mcp {

const std::string& serverInstructions() {
  // Built once, on the first call; the returned reference stays valid for the rest of the process.
  static const std::string text =
      "This is a READ-ONLY connection to the user's local Vorn Plix trading journal.\n"
      "You can read trades and statistics and run read-only SQL, but you cannot\n"
      "modify anything.\n"
      "\n"
      "There is exactly ONE user here \xE2\x80\x94 the local app owner. The tools resolve that\n"
      "user automatically, so you NEVER need a user id and must NEVER ask the person\n"
      "for one. Just call the tools; leave any user field empty.\n"
      "\n"
      "IMPORTANT \xE2\x80\x94 your numbers MUST match what the app shows on screen:\n"
      "- For ANY metric (win rate, trade count, profit factor, R, expectancy,\n"
      "  averages, streaks) ALWAYS use the typed tools: get_statistics, list_trades,\n"
      "  list_sheets, get_streaks, get_equity_curve. They use the app's own engine and\n"
      "  already EXCLUDE soft-deleted trades, so they match the app exactly.\n"
      "- NEVER compute win/loss/win-rate yourself from raw rows or from P&L. A trade is\n"
      "  Win / Loss / Break-even by its `trade_result` column (e.g. take -> Win,\n"
      "  stop -> Loss, breakeven -> Break-even), NOT by the sign of its P&L. Judging by\n"
      "  P&L will disagree with the app.\n"
      "- To scope to one table/sheet, call list_sheets to find it, then pass its name\n"
      "  to get_statistics(sheet:) or list_trades(sheet:).\n"
      "- Soft-deleted trades are hidden in the app; the typed tools already drop them.\n"
      "  If you use run_select you MUST add `WHERE deleted_at IS NULL`, and you MUST\n"
      "  tell the user that a run_select figure is your own ad-hoc calculation, not the\n"
      "  app's official metric.\n"
      "\n"
      "Read the `vorn-plix://schema` resource for tables, semantic types and unit\n"
      "conventions (R is fee-inclusive Net R; money figures are Net, not Gross; no FX\n"
      "conversion across mixed-currency trades; a trade's raw data is a JSON blob keyed\n"
      "by template-column id). Prefer the typed tools; use run_select only for custom\n"
      "analysis they do not cover.";
  return text;
}

std::shared_ptr<McpServer> buildVornPlixServer(CurrentUserFn currentUser, db::AppDatabase& db,
                                               std::shared_ptr<ReadOnlyDb> readOnly) {
  auto server = std::make_shared<McpServer>(kServerName, kServerVersion, serverInstructions());
  ToolList tools;
  // One cap for every tool's answer: the read-only connection's.
  const size_t cap = readOnly ? readOnly->options().maxAnswerBytes : kMaxAnswerBytes;
  registerTradesTools(tools, db, currentUser, cap);
  registerStatisticsTools(tools, db, currentUser, cap);
  registerTemplateTools(tools, db, currentUser, cap);
  registerExportImportTools(tools, db, currentUser, cap);
  if (readOnly) {
    registerQueryTools(tools, *readOnly);
    // registerQueryTools appends exactly one tool, so back() is run_select here. A tool added
    // between the two lines would be wrapped in its place.
    auto& select = tools.back();
    // The inner handler holds only a bare reference to the connection. Capturing the shared_ptr
    // beside it ties the connection's life to each copy of the handler, and callToolAsync copies
    // the handler into its task, so a running query keeps its connection even after the server is
    // gone.
    select.handler = [inner = std::move(select.handler), readOnly](const Json& arguments) { return inner(arguments); };
  }
  for (auto& t : tools) server->registerTool(std::move(t));
  // currentUser is moved only here, because the registrations above still needed it to copy from.
  registerResources(*server, db, std::move(currentUser));
  return server;
}

}  // namespace vp::mcp
