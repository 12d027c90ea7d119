#pragma once
// The server side of one MCP session over Streamable HTTP. The HTTP front hands it each
// request of the session with the decoded body and gets one answer back, at once or when
// the session's tool calls end (they run on the worker pool). POST answers are plain
// application/json (no event stream), GET answers 405, DELETE ends the session.
//
//   auto t = new StreamableHttpTransport(newId, onInitialized, onClose);
//   t->connectServer(server);
//   t->handleRequest({"POST", std::nullopt}, body, [](McpHttpAnswer a) { ... });
//
// Lives on the thread that made it (the UI thread); callbacks are called there.
#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/utils/json.h"

namespace vp::mcp {

class McpServer;

// One POST answers at most this many messages; real clients send one at a time.
inline constexpr size_t kMaxBatchMessages = 100;

struct McpHttpRequest {
  std::string method;                    // "POST", "GET", "DELETE"
  std::optional<std::string> sessionId;  // the Mcp-Session-Id header
};

struct McpHttpAnswer {
  int status = 200;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;

  static McpHttpAnswer json(int status, const Json& body);
};

class StreamableHttpTransport : public QObject {
  Q_OBJECT

 public:
  using SessionIdGenerator = std::function<std::string()>;
  using SessionCallback = std::function<void(const std::string& sessionId)>;
  using Reply = std::function<void(McpHttpAnswer)>;

  StreamableHttpTransport(SessionIdGenerator newSessionId, SessionCallback onInitialized, SessionCallback onClose,
                          QObject* parent = nullptr);
  ~StreamableHttpTransport() override;

  void connectServer(std::shared_ptr<const McpServer> server);
  // `body` is the decoded POST body; none for an empty one. `reply` is called once.
  void handleRequest(const McpHttpRequest& request, const std::optional<Json>& body, Reply reply);
  // Ends the session: calls still running are answered with an error, the close callback
  // runs once.
  void close();

  const std::optional<std::string>& sessionId() const { return _sessionId; }
  bool isClosed() const { return _closed; }
  // A POST still waits for its calls.
  bool hasOpenCalls() const { return !_open.empty(); }

 private:
  struct Exchange;

  void _post(const Json& body, Reply reply);
  void _dispatch(const std::shared_ptr<Exchange>& exchange, size_t slot, const Json& message);
  void _finish(const std::shared_ptr<Exchange>& exchange);
  McpHttpAnswer _withSession(McpHttpAnswer answer) const;

  SessionIdGenerator _newSessionId;
  SessionCallback _onInitialized;
  SessionCallback _onClose;
  std::shared_ptr<const McpServer> _server;
  std::optional<std::string> _sessionId;
  bool _closed = false;
  std::vector<std::shared_ptr<Exchange>> _open;  // POSTs still waiting for calls
};

}  // namespace vp::mcp
