/*
 * Runs one JSON-RPC session over HTTP, from the first initialize to close. A request passes the
 * session and method checks, then a POST becomes an exchange with a slot for each message, which
 * dispatch fills at once or leaves to an asynchronous call. The exchange counts what it still
 * waits for and sends its single reply when the count reaches zero. connectServer must come before
 * the first request; until then, as after close, requests get 404.
 */
#include "mcp/protocol/streamable_http_transport.h"

#include <exception>

#include "mcp/protocol/json_rpc.h"
#include "mcp/protocol/mcp_server.h"

namespace vp::mcp {

McpHttpAnswer McpHttpAnswer::json(int status, const Json& body) {
  return {status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(toCompactJson(body))};
}

// One POST: its answers in the order of its requests, filled as they finish.
struct StreamableHttpTransport::Exchange {
  // Remembers the shape of the body, since a batch holding one request must still be answered with
  // an array.
  bool batch = false;
  std::vector<std::optional<Json>> answers;  // none for notifications and responses
  // Parallel to the answers; an id stays null unless its message is a request, which is how
  // close() tells an unanswered request from a notification.
  std::vector<Json> ids;
  // Asynchronous calls still running, plus one while the messages are being dispatched.
  int pending = 0;
  bool sent = false;
  Reply reply;
};

StreamableHttpTransport::StreamableHttpTransport(SessionIdGenerator newSessionId, SessionCallback onInitialized,
                                                 SessionCallback onClose, QObject* parent)
    : QObject(parent),
      _newSessionId(std::move(newSessionId)),
      _onInitialized(std::move(onInitialized)),
      _onClose(std::move(onClose)) {}

StreamableHttpTransport::~StreamableHttpTransport() = default;

void StreamableHttpTransport::connectServer(std::shared_ptr<const McpServer> server) { _server = std::move(server); }

// The id is read when the answer is sent, so the answer to a successful initialize already carries
// the new session's header.
McpHttpAnswer StreamableHttpTransport::_withSession(McpHttpAnswer answer) const {
  if (_sessionId) answer.headers.emplace_back("Mcp-Session-Id", QByteArray::fromStdString(*_sessionId));
  return answer;
}

void StreamableHttpTransport::handleRequest(const McpHttpRequest& request, const std::optional<Json>& body,
                                            Reply reply) {
  if (_closed || !_server) {
    reply(McpHttpAnswer::json(404, rpc::errorResponse(nullptr, rpc::kSessionNotFound, "Session not found")));
    return;
  }
  // Both sides are optionals, so a missing header differs from a set id and is refused too. Before
  // initialization the header is ignored. This check precedes the method checks, so a GET with a
  // wrong id gets 404, not 405.
  if (_sessionId && request.sessionId != _sessionId) {
    reply(McpHttpAnswer::json(404, rpc::errorResponse(nullptr, rpc::kSessionNotFound, "Session not found")));
    return;
  }
  if (request.method == "GET") {
    // No server-initiated stream is offered; clients then only POST.
    reply({405, {{"Allow", "POST, DELETE"}}, {}});
    return;
  }
  if (request.method == "DELETE") {
    if (!_sessionId) {
      reply(McpHttpAnswer::json(400, rpc::errorResponse(nullptr, rpc::kNoSession, "Server not initialized")));
      return;
    }
    // Closing first means that open POSTs get their answers and the close callback runs before the
    // DELETE itself is answered.
    close();
    reply({200, {}, {}});
    return;
  }
  if (request.method != "POST") {
    reply({405, {{"Allow", "GET, POST, DELETE"}}, {}});
    return;
  }
  if (!body) {
    reply(McpHttpAnswer::json(400, rpc::errorResponse(nullptr, rpc::kParseError, "Parse error: empty body")));
    return;
  }
  _post(*body, std::move(reply));
}

namespace {

bool isInitialize(const Json& message) {
  return message.is_object() && jsonMember(message, "method") == "initialize";
}

}  // namespace

void StreamableHttpTransport::_post(const Json& body, Reply reply) {
  if (!body.is_object() && !(body.is_array() && !body.empty())) {
    reply(McpHttpAnswer::json(
        400, rpc::errorResponse(nullptr, rpc::kInvalidRequest,
                                "Invalid Request: the body must be a JSON-RPC message or a non-empty batch of them")));
    return;
  }
  if (body.is_array() && body.size() > kMaxBatchMessages) {
    reply(McpHttpAnswer::json(400, rpc::errorResponse(nullptr, rpc::kInvalidRequest,
                                                      "Invalid Request: a batch holds at most " +
                                                          std::to_string(kMaxBatchMessages) + " messages")));
    return;
  }
  std::vector<Json> messages;
  if (body.is_array()) {
    messages.assign(body.begin(), body.end());
  } else {
    messages.push_back(body);
  }
  // One well-formed initialize request anywhere in the batch is enough to pass the gate below; an
  // initialize sent as a notification does not count, as it would create no session.
  bool initializes = false;
  for (const auto& m : messages) initializes = initializes || (isInitialize(m) && rpc::classify(m) == rpc::MessageKind::request);
  if (!_sessionId && !initializes) {
    reply(McpHttpAnswer::json(400, rpc::errorResponse(nullptr, rpc::kNoSession, "Bad Request: Server not initialized")));
    return;
  }
  auto exchange = std::make_shared<Exchange>();
  exchange->batch = body.is_array();
  // Sized once up front, so the references and slot indexes used during dispatch stay valid.
  exchange->answers.resize(messages.size());
  exchange->ids.resize(messages.size());
  exchange->reply = std::move(reply);
  // With two tool calls the count goes 1, 2, 3, drops to 2 after the loop, and the second result
  // brings it to 0. Without the hold, a call finishing during the loop could send the reply before
  // later messages were dispatched.
  exchange->pending = 1;  // held until every message is dispatched
  // This list keeps the exchange alive after this method returns; the running calls hold only weak
  // pointers to it.
  _open.push_back(exchange);
  const bool wasInitialized = _sessionId.has_value();
  for (size_t i = 0; i < messages.size(); ++i) _dispatch(exchange, i, messages[i]);
  // Runs before the hold is released, so the owner learns of the session before the client
  // receives its id. The flag taken before the loop limits this to the POST that created the
  // session.
  if (!wasInitialized && _sessionId && _onInitialized) _onInitialized(*_sessionId);
  --exchange->pending;
  _finish(exchange);
}

// Either fills the message's slot now or raises the pending count and leaves the slot to a
// callback. A notification leaves its slot empty for good, whatever its method, so a tools/call
// without an id runs nothing.
void StreamableHttpTransport::_dispatch(const std::shared_ptr<Exchange>& exchange, size_t slot, const Json& message) {
  auto& answer = exchange->answers[slot];
  const rpc::MessageKind kind = rpc::classify(message);
  if (kind == rpc::MessageKind::invalid) {
    // The id is null even if the message had one, because an invalid message may have an unusable
    // id.
    answer = rpc::errorResponse(nullptr, rpc::kInvalidRequest, "Invalid Request");
    return;
  }
  if (kind != rpc::MessageKind::request) return;  // notifications and responses need no answer
  const Json& id = message["id"];
  // Stored before any work starts so that close() can answer this request while its call is still
  // running.
  exchange->ids[slot] = id;
  const std::string method = message["method"].get<std::string>();
  const Json& params = jsonMember(message, "params");

  if (method == "initialize") {
    // A session is initialised once; a second initialize (even in the same batch) is refused.
    if (_sessionId) {
      answer = rpc::errorResponse(id, rpc::kInvalidRequest, "Invalid Request: Server already initialized");
      return;
    }
    // Set at once, so later messages of the same batch see an initialized session. Without a
    // generator the id is an empty string, which still counts as set.
    _sessionId = _newSessionId ? _newSessionId() : std::string();
    answer = rpc::resultResponse(id, _server->initializeResult(params));
    return;
  }
  if (method == "ping") {
    answer = rpc::resultResponse(id, Json::object());
    return;
  }
  if (method == "tools/list") {
    answer = rpc::resultResponse(id, _server->toolsListResult());
    return;
  }
  if (method == "resources/list") {
    answer = rpc::resultResponse(id, _server->resourcesListResult());
    return;
  }
  if (method == "tools/call" || method == "resources/read") {
    if (!params.is_object()) {
      answer = rpc::errorResponse(id, rpc::kInvalidParams, "Invalid params: expected an object");
      return;
    }
    McpTool task;
    // Absent or null arguments become an empty object, so a tool without required properties can
    // be called without them, while missing required ones are still reported.
    Json arguments = Json::object();
    const bool isTool = method == "tools/call";
    if (isTool) {
      const Json& name = jsonMember(params, "name");
      const McpTool* tool = name.is_string() ? _server->findTool(name.get<std::string>()) : nullptr;
      if (!tool) {
        answer = rpc::errorResponse(id, rpc::kInvalidParams,
                                    name.is_string() ? "Unknown tool: " + name.get<std::string>()
                                                     : std::string("Invalid params: \"name\" must be a string"));
        return;
      }
      const Json& given = jsonMember(params, "arguments");
      if (!given.is_null()) arguments = given;
      if (auto problem = argumentsProblem(*tool, arguments)) {
        answer = rpc::errorResponse(id, rpc::kInvalidParams, "Invalid arguments for tool " + tool->name + ": " + *problem);
        return;
      }
      // A copy, so the task does not depend on a pointer into the server's list.
      task = *tool;
    } else {
      const Json& uri = jsonMember(params, "uri");
      if (!uri.is_string()) {
        answer = rpc::errorResponse(id, rpc::kInvalidParams, "Invalid params: \"uri\" must be a string");
        return;
      }
      const McpResource* resource = _server->findResource(uri.get<std::string>());
      if (!resource) {
        Json error = rpc::errorResponse(id, rpc::kResourceNotFound, "Resource not found: " + uri.get<std::string>());
        error["error"]["data"] = {{"uri", uri}};
        answer = std::move(error);
        return;
      }
      task.name = resource->uri;
      // A resource read is wrapped as a tool handler to share the same asynchronous path.
      // Exceptions become error results here, and the callback turns those into JSON-RPC errors.
      task.handler = [read = resource->read](const Json&) -> ToolResult {
        try {
          return {read(), false};
        } catch (const std::exception& e) {
          return {e.what(), true};
        } catch (...) {
          return {"Resource read failed", true};
        }
      };
    }
    // The second lookup cannot fail: the task's name is the URI of the resource just found, and
    // the server is const here.
    std::string mime = isTool ? std::string() : _server->findResource(task.name)->mimeType;
    ++exchange->pending;
    // After close() has answered and dropped the exchange, a late result finds nothing to lock, or
    // sees it marked as sent, and is discarded.
    std::weak_ptr<Exchange> weak = exchange;
    callToolAsync(task, std::move(arguments), this,
                  [this, weak, slot, id, isTool, uri = task.name, mime](ToolResult result) {
                    auto open = weak.lock();
                    if (!open || open->sent) return;
                    if (isTool) {
                      // A failed tool still yields a JSON-RPC result, with isError set, so the
                      // client sees the tool's own text; a failed resource read becomes a protocol
                      // error instead.
                      open->answers[slot] = rpc::resultResponse(
                          id, {{"content", Json::array({{{"type", "text"}, {"text", result.text}}})},
                               {"isError", result.isError}});
                    } else if (result.isError) {
                      open->answers[slot] = rpc::errorResponse(id, rpc::kInternalError, result.text);
                    } else {
                      open->answers[slot] = rpc::resultResponse(
                          id, {{"contents", Json::array({{{"uri", uri}, {"mimeType", mime}, {"text", result.text}}})}});
                    }
                    --open->pending;
                    _finish(open);
                  });
    return;
  }
  answer = rpc::errorResponse(id, rpc::kMethodNotFound, "Method not found: " + method);
}

// Called after dispatch, after each finished call and from close(); only the call that finds
// nothing pending and nothing sent goes on to reply.
void StreamableHttpTransport::_finish(const std::shared_ptr<Exchange>& exchange) {
  if (exchange->pending > 0 || exchange->sent) return;
  exchange->sent = true;
  std::erase(_open, exchange);
  Json answers = Json::array();
  for (auto& a : exchange->answers)
    if (a) answers.push_back(std::move(*a));
  Reply reply = std::move(exchange->reply);
  // Only notifications and responses came in, so there is nothing to send but the 202
  // acknowledgement.
  if (answers.empty()) {
    reply(_withSession({202, {}, {}}));
  } else if (!exchange->batch) {
    // A single message fills at most one slot, so the first answer is the whole reply.
    reply(_withSession(McpHttpAnswer::json(200, answers[0])));
  } else {
    reply(_withSession(McpHttpAnswer::json(200, answers)));
  }
}

void StreamableHttpTransport::close() {
  if (_closed) return;
  // Set before any reply goes out, so a request or a second close() made from within a callback
  // finds the session already closed.
  _closed = true;
  // Calls still running answer now; their results are dropped when they arrive.
  auto open = std::move(_open);
  for (auto& exchange : open) {
    if (exchange->sent) continue;
    for (size_t i = 0; i < exchange->answers.size(); ++i) {
      // Answers that had already arrived are kept; only requests still without one get the error.
      if (!exchange->answers[i] && !exchange->ids[i].is_null())
        exchange->answers[i] = rpc::errorResponse(exchange->ids[i], rpc::kNoSession, "Connection closed");
    }
    // Clears the count of running calls so that _finish sends now. It erases from the member list,
    // not from the local one being walked here.
    exchange->pending = 0;
    _finish(exchange);
  }
  // A transport closed before any initialize has no id to report, so the callback is skipped.
  if (_onClose && _sessionId) _onClose(*_sessionId);
}

}  // namespace vp::mcp
