/*
 * Holds what one server offers and builds the results that describe it, and checks tool arguments
 * against a small part of JSON Schema. Registration fills two lists; lookups and list results read
 * them in order. Register everything before handing out pointers from the lookups, since a later
 * registration can move the elements.
 */
#include "mcp/protocol/mcp_server.h"

namespace vp::mcp {

const char* const kSupportedProtocolVersions[3] = {"2025-06-18", "2025-03-26", "2024-11-05"};

McpServer::McpServer(std::string name, std::string version, std::string instructions)
    : _name(std::move(name)), _version(std::move(version)), _instructions(std::move(instructions)) {}

void McpServer::registerTool(McpTool tool) { _tools.push_back(std::move(tool)); }

void McpServer::registerResource(McpResource resource) { _resources.push_back(std::move(resource)); }

// A linear search where the first match wins, so a second tool registered under the same name is
// still listed but cannot be found here.
const McpTool* McpServer::findTool(const std::string& name) const {
  for (const auto& t : _tools)
    if (t.name == name) return &t;
  return nullptr;
}

const McpResource* McpServer::findResource(const std::string& uri) const {
  for (const auto& r : _resources)
    if (r.uri == uri) return &r;
  return nullptr;
}

Json McpServer::initializeResult(const Json& params) const {
  std::string version = kSupportedProtocolVersions[0];
  const Json& asked = jsonMember(params, "protocolVersion");
  // A supported version is echoed back; anything else keeps the newest. Asking for "2024-11-05"
  // returns it, while "2023-01-01" returns "2025-06-18".
  for (const char* v : kSupportedProtocolVersions)
    if (asked == v) version = v;
  Json result = {{"protocolVersion", version},
                 {"capabilities", {{"tools", {{"listChanged", false}}}, {"resources", {{"listChanged", false}}}}},
                 {"serverInfo", {{"name", _name}, {"version", _version}}}};
  if (!_instructions.empty()) result["instructions"] = _instructions;
  return result;
}

Json McpServer::toolsListResult() const {
  Json tools = Json::array();
  for (const auto& t : _tools)
    tools.push_back({{"name", t.name}, {"description", t.description}, {"inputSchema", t.inputSchema}});
  return {{"tools", std::move(tools)}};
}

Json McpServer::resourcesListResult() const {
  Json resources = Json::array();
  for (const auto& r : _resources)
    resources.push_back({{"uri", r.uri}, {"name", r.name}, {"description", r.description}, {"mimeType", r.mimeType}});
  return {{"resources", std::move(resources)}};
}

namespace {

bool hasType(const Json& value, const std::string& type) {
  if (type == "string") return value.is_string();
  // The tools cut numbers toward zero themselves, so any number serves an integer.
  if (type == "integer" || type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  // A type name not handled above accepts any value.
  return true;
}

}  // namespace

// Checks top-level properties only and returns the first problem found; nested values, enums and
// ranges are not looked at.
std::optional<std::string> argumentsProblem(const McpTool& tool, const Json& arguments) {
  if (!arguments.is_object()) return "arguments must be an object";
  const Json& required = jsonMember(tool.inputSchema, "required");
  if (required.is_array()) {
    for (const auto& name : required) {
      if (!name.is_string()) continue;
      const Json& value = jsonMember(arguments, name.get<std::string>());
      // An explicit null fails here just like a missing key, while for an optional property the
      // loop below skips it.
      if (value.is_null()) return "\"" + name.get<std::string>() + "\" is required";
    }
  }
  const Json& properties = jsonMember(tool.inputSchema, "properties");
  if (!properties.is_object()) return std::nullopt;
  for (const auto& [key, value] : arguments.items()) {
    if (value.is_null()) continue;
    const Json& type = jsonMember(jsonMember(properties, key), "type");
    // Only a type given as a single string is checked; a schema with a list of types, such as
    // ["string", "null"], lets any value through.
    if (type.is_string() && !hasType(value, type.get<std::string>()))
      return "\"" + key + "\" must be of type " + type.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace vp::mcp
