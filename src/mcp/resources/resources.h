#pragma once
// The three JSON resources: the table schema with its conventions and the active
// template, the statistics summary and the 50 most recent trades.
#include "mcp/protocol/mcp_server.h"
#include "mcp/tools/mcp_tool.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

// `db` is not owned and must outlive the server.
void registerResources(McpServer& server, db::AppDatabase& db, CurrentUserFn currentUser);

// The answers themselves, for tests and benchmarks.
// The active template is that of the sheet the (resolved) user's trades were last written in.
Json tableSchemaJson(db::AppDatabase& db, const CurrentUserFn& currentUser = {});
Json statisticsSummaryJson(db::AppDatabase& db, const CurrentUserFn& currentUser);
Json recentTradesJson(db::AppDatabase& db, const CurrentUserFn& currentUser);

}  // namespace vp::mcp
