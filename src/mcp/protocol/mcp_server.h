#pragma once
// One MCP server: its identity, instructions, and the tools and resources it offers, kept in
// the order they were registered (clients list them in that order). It answers the
// methods that need no waiting; tool calls and resource reads are run by the transport.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "mcp/tools/mcp_tool.h"

namespace vp::mcp {

struct McpResource {
  std::string name;
  std::string uri;
  std::string description;
  std::string mimeType;
  // The text of the one content; may throw (the read then answers a JSON-RPC error).
  std::function<std::string()> read;
};

// The protocol revisions we speak, newest first.
extern const char* const kSupportedProtocolVersions[3];

class McpServer {
 public:
  McpServer(std::string name, std::string version, std::string instructions);

  void registerTool(McpTool tool);
  void registerResource(McpResource resource);

  const std::string& name() const { return _name; }
  const std::string& version() const { return _version; }
  const std::string& instructions() const { return _instructions; }
  const ToolList& tools() const { return _tools; }
  const std::vector<McpResource>& resources() const { return _resources; }
  const McpTool* findTool(const std::string& name) const;
  const McpResource* findResource(const std::string& uri) const;

  // The result of initialize for the client's params.
  Json initializeResult(const Json& params) const;
  Json toolsListResult() const;
  Json resourcesListResult() const;

 private:
  std::string _name;
  std::string _version;
  std::string _instructions;
  ToolList _tools;
  std::vector<McpResource> _resources;
};

// Why the arguments do not fit the tool's input schema (required properties present, JSON
// types of the declared ones), or none when they fit. Null stands for an absent value.
std::optional<std::string> argumentsProblem(const McpTool& tool, const Json& arguments);

}  // namespace vp::mcp
