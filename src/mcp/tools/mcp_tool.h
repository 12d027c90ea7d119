#pragma once
// One read-only MCP tool as a plain value: the protocol layer registers it under its name
// with its description and input schema, and calls the handler with the call's arguments.
// Handlers never throw: every failure is an error result with one text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

class QObject;

namespace vp::mcp {

struct ToolResult {
  std::string text;
  bool isError = false;
  bool operator==(const ToolResult&) const = default;
};

// Which of the two pools a call runs on. The typed tools (and resource reads) are bounded
// by the journal and end quickly; run_select may run to its deadline. Each has threads of
// its own, so a flood of queries never holds up a typed call.
enum class McpLane { typed, query };

struct McpTool {
  std::string name;
  std::string description;
  Json inputSchema;  // a JSON-schema object, keys in the order they are shown
  std::function<ToolResult(const Json& arguments)> handler;
  McpLane lane = McpLane::typed;
};

using ToolList = std::vector<McpTool>;

// The signed-in user's id; none while the app runs under the local placeholder user.
using CurrentUserFn = std::function<std::optional<std::string>()>;

// Runs the handler on the MCP calls' own pool of the tool's lane, the receivers (sessions)
// served in turn, and hands its result to `done` on the thread of `receiver` (nothing when
// the receiver is gone by then). A receiver with too many calls waiting in the lane gets
// an error result at once.
// A handler reads the whole scope it is asked for, which grows with the journal: never on
// the UI thread.
void callToolAsync(const McpTool& tool, Json arguments, QObject* receiver,
                   std::function<void(ToolResult)> done);

}  // namespace vp::mcp
