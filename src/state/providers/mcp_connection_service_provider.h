#pragma once
// The one local MCP endpoint of the run. Made on first read (the app's root listens to it),
// it starts at once when the user left it switched on; disposing it stops the server.
#include <memory>

#include "mcp/connection/mcp_connection_service.h"
#include "state/container/provider_container.h"

namespace vp::state {

extern const Provider<std::shared_ptr<mcp::McpConnectionService>> mcpConnectionServiceProvider;

}  // namespace vp::state
