#pragma once
// The AI clients that can reach the local MCP endpoint: for each, the text the user copies
// and, where the client keeps its servers in a known JSON file, the entry this app writes
// into that file or removes from it. The file calls block on disk: run them off the UI thread.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp::mcp {

enum class McpConfigFormat { command, json };
// "McpConfigFormat.command", "McpConfigFormat.json"
std::string toString(McpConfigFormat format);

struct McpClientConfig {
  std::string id;
  std::string name;
  std::string subtitle;
  std::string appName;
  std::string downloadUrl;
  bool runsInTerminal = false;
  McpConfigFormat format = McpConfigFormat::json;
  std::string snippet;
  std::string serverKey = "vorn-plix";
  std::optional<std::string> configPath;
  std::optional<Json> entry;  // written under "mcpServers" -> serverKey
  bool needsBridge = false;
  bool operator==(const McpClientConfig&) const = default;
};

// A configuration file whose "mcpServers" is not a JSON object.
class McpConfigTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The file could not be backed up, its folder made or the file written.
class McpConfigWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file this app does not rewrite: a symbolic link (it may lead anywhere, and its target
// may be shared), or text that is not a JSON object (rewriting would lose it). The message
// names the file, says why and what the user can do; the file is untouched.
class McpConfigLeftAsIsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The six clients in the order the settings show them.
std::vector<McpClientConfig> buildClientConfigs(const std::string& endpoint, const std::string& token);
// The entry of a client that reaches the endpoint through the mcp-remote bridge (run by npx).
Json buildBridgeEntry(const std::string& endpoint, const std::string& token);

// Whether the client's file lists this server; false on any failure.
bool isClientConfigInstalled(const McpClientConfig& config);
// Writes the entry into the client's file, keeping everything else in it. The previous
// text goes to its one backup beside it first; the new text replaces the file in one
// rename. Throws BadStateError for a client without a file or entry, McpConfigLeftAsIsError,
// McpConfigTypeError and McpConfigWriteError.
void installClientConfig(const McpClientConfig& config);
// Removes the entry when the file lists it; throws McpConfigLeftAsIsError for a symbolic
// link that lists it, McpConfigTypeError and McpConfigWriteError.
void removeClientConfig(const McpClientConfig& config);
// removeClientConfig, silent on every failure.
void uninstallClientConfig(const McpClientConfig& config);

bool mcpConfigHasEntry(const Json& root);
// A copy without this server; throws McpConfigTypeError for a non-object "mcpServers".
Json mcpConfigWithoutEntry(const Json& root);

}  // namespace vp::mcp
