#pragma once
// The run_select tool over the shared read-only connection.
#include "mcp/tools/mcp_tool.h"

namespace vp::mcp {

class ReadOnlyDb;

// Adds run_select; `readOnly` is not owned and must outlive the tools.
void registerQueryTools(ToolList& tools, ReadOnlyDb& readOnly);

}  // namespace vp::mcp
