#pragma once
// JSON-RPC 2.0 messages as MCP uses them: what a message is, and the answers we send.
#include <string>

#include "domain/utils/json.h"

namespace vp::mcp::rpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kNoSession = -32000;
// The code the MCP library answers an unknown session with (HTTP 404).
inline constexpr int kSessionNotFound = -32001;
inline constexpr int kResourceNotFound = -32002;

enum class MessageKind { request, notification, response, invalid };

// A request has a string or integer id; a notification has none. A response (to a request
// of ours) carries a result or an error. Anything else, a null or object id included, is
// invalid.
MessageKind classify(const Json& message);

Json errorResponse(const Json& id, int code, const std::string& message);
Json resultResponse(const Json& id, Json result);

}  // namespace vp::mcp::rpc
