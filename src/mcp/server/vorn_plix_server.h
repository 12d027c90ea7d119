#pragma once
// The MCP server of one session: the journal's identity and instructions, the ten tools
// and the three resources.
#include <memory>

#include "mcp/protocol/mcp_server.h"
#include "mcp/tools/mcp_tool.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

class ReadOnlyDb;

inline constexpr const char* kServerName = "vorn-plix";
inline constexpr const char* kServerVersion = "1.0.0";

// The instructions sent at initialize: 29 lines joined by line feeds.
const std::string& serverInstructions();

// `db` is not owned and must outlive the server; run_select is offered only with a read-only
// connection, which its calls keep alive while they run.
std::shared_ptr<McpServer> buildVornPlixServer(CurrentUserFn currentUser, db::AppDatabase& db,
                                               std::shared_ptr<ReadOnlyDb> readOnly);

}  // namespace vp::mcp
