/*
 * Sorts parsed JSON into JSON-RPC message kinds and builds the two reply envelopes. The checks run
 * from the outside in, so code that acts on a request can read its method and id without testing
 * their types again.
 */
#include "mcp/protocol/json_rpc.h"

namespace vp::mcp::rpc {

namespace {

// A fractional id such as 1.5 is refused, as are booleans, arrays and objects.
bool validId(const Json& id) { return id.is_string() || id.is_number_integer() || id.is_number_unsigned(); }

}  // namespace

MessageKind classify(const Json& message) {
  if (!message.is_object()) return MessageKind::invalid;
  auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") return MessageKind::invalid;
  auto method = message.find("method");
  auto id = message.find("id");
  if (method == message.end()) {
    // Without a method only a response is possible. Its id may be null, which a request's may not,
    // because an error can answer a message whose id was unreadable.
    const bool answered = message.contains("result") || message.contains("error");
    return answered && id != message.end() && (validId(*id) || id->is_null()) ? MessageKind::response
                                                                               : MessageKind::invalid;
  }
  if (!method->is_string()) return MessageKind::invalid;
  auto params = message.find("params");
  if (params != message.end() && !params->is_object() && !params->is_array()) return MessageKind::invalid;
  if (id == message.end()) return MessageKind::notification;
  return validId(*id) ? MessageKind::request : MessageKind::invalid;
}

Json errorResponse(const Json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}, {"id", id}};
}

Json resultResponse(const Json& id, Json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

}  // namespace vp::mcp::rpc
