/*
 * Serves MCP over HTTP on a loopback port and keeps the table of live sessions. Starting makes
 * sure a token exists, opens the read-only database, binds a port and starts a sweep timer. Each
 * request passes path, origin, host and token checks in that order, then goes to the transport
 * named by its session header or, for an initialize message, to a new one. Transports report their
 * opening and closing through callbacks that keep three maps, keyed by session id, in step.
 * Changes reach observers through one status value and its signal, and stopping undoes the start
 * and leaves the object ready to start again.
 */
#include "mcp/connection/mcp_connection_service.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <stdexcept>
#include <vector>

#include "data/preferences/preferences_store.h"
#include "domain/utils/json_limits.h"
#include "domain/utils/time_utils.h"
#include "mcp/connection/mcp_http_front.h"
#include "mcp/connection/secure_random.h"
#include "mcp/protocol/json_rpc.h"
#include "mcp/protocol/streamable_http_transport.h"
#include "mcp/server/vorn_plix_server.h"
#include "services/platform/app_dirs.h"
#include "services/platform/worker_pool.h"

namespace vp::mcp {

namespace fs = std::filesystem;

std::string toString(McpRunState state) {
  switch (state) {
    case McpRunState::stopped: return "McpRunState.stopped";
    case McpRunState::starting: return "McpRunState.starting";
    case McpRunState::running: return "McpRunState.running";
    case McpRunState::error: return "McpRunState.error";
  }
  // Reached for a value outside the enumerators, such as one cast from an integer.
  return {};
}

// An absent port in the change keeps the old one, so this cannot clear a port; stop() resets that
// field directly.
McpServerStatus McpServerStatus::copyWith(const McpStatusChange& c) const {
  McpServerStatus s = *this;
  if (c.enabled) s.enabled = *c.enabled;
  if (c.state) s.state = *c.state;
  if (c.port) s.port = *c.port;
  // The outer optional says whether to change the error and the inner one is the new value, so an
  // outer value holding none erases the old text.
  if (c.error) s.error = *c.error;
  if (c.lastRequestAt) s.lastRequestAt = *c.lastRequestAt;
  if (c.activeSessions) s.activeSessions = *c.activeSessions;
  if (c.connectedClients) s.connectedClients = *c.connectedClients;
  return s;
}

namespace {

const char* const kNoSessionMessage = "No valid MCP session. Send an initialize request first.";
// Clients start a new session on a 404 for theirs.
const char* const kSessionGoneMessage =
    "Session not found: it was ended, expired or closed. Send an initialize request to start a new one.";

// Returns the first header whose name matches in any letter case. None means the header is absent,
// which callers tell apart from a header with an empty value.
std::optional<QByteArray> headerValue(const QHttpServerRequest& request, const char* name) {
  for (const auto& [key, value] : request.headers())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

std::string methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
  }
}

bool isInitializeMessage(const Json& m) { return m.is_object() && jsonMember(m, "method") == "initialize"; }

// A batch counts when any of its messages is an initialize, so
// [{"method":"ping"},{"method":"initialize"}] opens a session just as a lone initialize does.
bool isInitialize(const std::optional<Json>& body) {
  if (!body) return false;
  if (isInitializeMessage(*body)) return true;
  if (!body->is_array()) return false;
  for (const auto& m : *body)
    if (isInitializeMessage(m)) return true;
  return false;
}

// An empty name is treated as no name, which keeps a blank entry out of the connected clients.
std::optional<std::string> clientName(const std::optional<Json>& body) {
  if (!body) return std::nullopt;
  const Json& name = jsonMember(jsonMember(jsonMember(*body, "params"), "clientInfo"), "name");
  if (!name.is_string() || name.get<std::string>().empty()) return std::nullopt;
  return name.get<std::string>();
}

// A body that cannot be read: answered 500 with the reason.
class UnreadableBody : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict UTF-8, then the nesting and size scan, then JSON; an empty body is none. Throws
// UnreadableBody for any of the three failures.
std::optional<Json> decodeBody(const QByteArray& raw) {
  // A POST without a body is therefore not an error here; without a session header it ends as the
  // 400 answer in _handleRequest.
  if (raw.isEmpty()) return std::nullopt;
  // decode() is lazy: converting its result to QString is what runs the decoder and sets
  // hasError(), so the discarded conversion must stay. Stateless makes a sequence cut off at the
  // end of the body an error instead of holding it for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)utf8.decode(raw).operator QString();
  if (utf8.hasError()) throw UnreadableBody("Parse error: the body is not UTF-8");
  ParsedJson parsed = parseJsonWithin(std::string_view(raw.constData(), static_cast<size_t>(raw.size())),
                                      {static_cast<size_t>(kMaxBodyBytes), kMaxJsonDepth});
  // Invalid JSON gets a fixed text; the other refusals, for size or nesting, carry their own
  // message.
  if (parsed.refusal == JsonRefusal::invalid) throw UnreadableBody("Parse error: the body is not JSON");
  if (!parsed.ok()) throw UnreadableBody("Parse error: " + parsed.message);
  return std::move(parsed.value);
}

// A refusal with its reason, as a JSON-RPC error that clients show.
McpHttpAnswer refusal(int status, int code, const std::string& message) {
  // The id is null because the refusal is made before the request is matched to a JSON-RPC call.
  return {status,
          {{"Content-Type", "application/json; charset=utf-8"}},
          QByteArray::fromStdString(toCompactJson(rpc::errorResponse(nullptr, code, message)))};
}

// A browser page sends its origin; only pages served from this machine may reach the
// endpoint, so a site that rebinds its name to 127.0.0.1 cannot. Clients that are not
// browsers send none.
bool allowedOrigin(const std::optional<QByteArray>& origin) {
  if (!origin) return true;
  const QUrl url(QString::fromLatin1(*origin), QUrl::StrictMode);
  // The opaque origin "null" parses as a relative URL without a scheme and is refused here.
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
    return false;
  if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) return false;
  const QString host = url.host();
  if (host == QLatin1String("localhost")) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace

// Nothing is opened or read from the preferences here; the token stays unset until init() or
// ensureToken().
McpConnectionService::McpConnectionService(std::shared_ptr<db::AppDatabase> database, CurrentUserFn currentUser,
                                           std::shared_ptr<PreferencesStore> preferences,
                                           McpConnectionOptions options, QObject* parent)
    : QObject(parent),
      _database(std::move(database)),
      _currentUser(std::move(currentUser)),
      _preferences(std::move(preferences)),
      _options(std::move(options)) {
  _handshakeFile = _options.handshakeFile.empty() ? appSupportRoot() / "mcp.json" : _options.handshakeFile;
}

// Closing sessions calls back into the maps of this object, so it has to happen here, before the
// members are destroyed.
McpConnectionService::~McpConnectionService() { stop(); }

// Emits even when the new status equals the old one. After dispose() both the change and the
// signal are dropped.
void McpConnectionService::_setStatus(McpServerStatus next) {
  if (_disposed) return;
  _status = std::move(next);
  emit statusChanged();
}

void McpConnectionService::init() {
  const bool enabled = _preferences->getBool(kMcpEnabledKey).value_or(false);
  // Loaded even when the switch is off, so token() can return it without a running server.
  _token = _preferences->getString(kMcpTokenKey);
  if (enabled) {
    start();
  } else {
    _setStatus(kDisabledMcpStatus);
  }
}

// The switch is saved before the start; if saving fails the server is not started, and the status
// shows an error with the switch on.
void McpConnectionService::enable() {
  if (!_preferences->setBool(kMcpEnabledKey, true)) {
    _setStatus(McpServerStatus{}.copyWith(
        {.enabled = true,
         .state = McpRunState::error,
         .error = std::optional<std::string>("Could not save " + std::string(kMcpEnabledKey) + " in " +
                                             _preferences->file().string())}));
    return;
  }
  start();
}

// stop() leaves the handshake file in place, so it is deleted here. The final status is the
// default one, which also drops the last request time and error that stop() keeps.
void McpConnectionService::disable() {
  _preferences->setBool(kMcpEnabledKey, false);
  stop();
  deleteHandshakeFile();
  _setStatus(kDisabledMcpStatus);
}

std::optional<std::string> McpConnectionService::endpoint() const {
  auto p = port();
  if (!p) return std::nullopt;
  return "http://127.0.0.1:" + std::to_string(*p) + "/mcp";
}

// Asks the socket rather than the status, so the answer is right during start() too, before the
// running status is published.
std::optional<int> McpConnectionService::port() const {
  if (!_tcp || !_tcp->isListening()) return std::nullopt;
  return _tcp->serverPort();
}

std::string McpConnectionService::ensureToken() {
  if (_token && !_token->empty()) return *_token;
  return _persistNewToken();
}

// The token is saved before it is adopted: when saving throws, _token keeps its former value. With
// the server listening, the handshake file is rewritten at once; during start() there is no
// endpoint yet, and start() writes the file after binding.
std::string McpConnectionService::_persistNewToken() {
  std::string token = newBearerToken();
  if (!_preferences->setString(kMcpTokenKey, token))
    throw std::runtime_error("Could not save " + std::string(kMcpTokenKey) + " in " + _preferences->file().string());
  _token = token;
  if (auto e = endpoint()) writeHandshakeFile(*e, *port(), token);
  _setStatus(_status.copyWith({.lastRequestAt = nowMs()}));
  return token;
}

// Calling it while the server listens just republishes the running status. Failures in the try
// block do not reach the caller: they become the error state with the exception's text.
void McpConnectionService::start() {
  if (_http && port()) {
    _setStatus(_status.copyWith({.enabled = true, .state = McpRunState::running, .port = port()}));
    return;
  }
  _setStatus(_status.copyWith({.enabled = true, .state = McpRunState::starting, .error = std::optional<std::string>()}));
  try {
    ensureToken();
    // Made anew for each start, because stop() gives the previous one away to be disposed. It must
    // exist before a session is created, since every session's server receives it.
    _readOnly = std::make_shared<ReadOnlyDb>(
        _options.readOnlyPath ? _options.readOnlyPath : ReadOnlyDb::appDatabaseFile(), _options.readOnly);
    _bindStableLoopback();
    connect(_tcp, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
      const std::string text = _tcp ? _tcp->errorString().toStdString() : std::string("The server failed");
      _setStatus(_status.copyWith({.state = McpRunState::error, .error = std::optional<std::string>(text)}));
    });
    _sweep = new QTimer(this);
    // A quarter of the idle timeout, held between 50 ms and 1 minute. The default 15 minutes gives
    // 3.75 minutes, cut to 1, so an idle session closes up to about a minute late; a 100 ms
    // timeout gives 25, raised to 50.
    const auto every = std::clamp<std::chrono::milliseconds>(_options.sessionIdleTimeout / 4,
                                                             std::chrono::milliseconds(50), std::chrono::minutes(1));
    _sweep->start(every);
    connect(_sweep, &QTimer::timeout, this, &McpConnectionService::_closeIdleSessions);
    // Built from a blank status so that no earlier error or session count survives; just the last
    // request time is carried over.
    McpServerStatus running;
    running.enabled = true;
    running.state = McpRunState::running;
    running.port = port();
    running.lastRequestAt = _status.lastRequestAt;
    _setStatus(std::move(running));
    if (auto e = endpoint(); e && _token) writeHandshakeFile(*e, *port(), *_token);
  } catch (const std::exception& e) {
    // Binding may have succeeded before saving the port failed. _tcp is a child of _http and goes
    // with it, so it is cleared and not deleted.
    if (_http) _http->deleteLater();
    _http = nullptr;
    _tcp = nullptr;
    McpServerStatus failed;
    failed.enabled = true;
    failed.state = McpRunState::error;
    failed.error = e.what();
    _setStatus(std::move(failed));
  }
}

// Tries the stored port, then the default, then any free one. With 50000 stored and 51763 as
// default the order is 50000, 51763, 0; a stored 70000 is out of range and skipped; a stored port
// equal to the default is tried once. Returns with _http and _tcp set, or throws.
void McpConnectionService::_bindStableLoopback() {
  const auto stored = _preferences->getInt(kMcpPortKey);
  std::vector<int> candidates;
  if (stored && *stored > 0 && *stored <= 65535) candidates.push_back(static_cast<int>(*stored));
  if (!stored || *stored != _options.defaultPort) candidates.push_back(_options.defaultPort);
  candidates.push_back(0);  // any free port
  for (int candidate : candidates) {
    auto* tcp = new CappedTcpServer();
    if (!tcp->listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(candidate))) {
      // The error and its text are read before the delete, as they belong to the socket object.
      const auto error = tcp->serverError();
      const std::string text = tcp->errorString().toStdString();
      delete tcp;
      // Just a port that is in use or denied moves on to the next candidate. Any other error, or a
      // failure with port 0, ends the start.
      const bool taken = error == QAbstractSocket::AddressInUseError || error == QAbstractSocket::SocketAccessError;
      if (taken && candidate != 0) continue;
      throw std::runtime_error(text);
    }
    const int bound = tcp->serverPort();
    _http = new McpHttpFront(
        [this](const QHttpServerRequest& request, McpHttpFront::Reply reply) {
          _handleRequest(request, std::move(reply));
        },
        this);
    tcp->setParent(_http);
    _http->bind(tcp);
    _tcp = tcp;
    // Remembers the port actually bound, so one that the system picked is tried first next time
    // and client settings that name it keep working. Failing to save it fails the start.
    if ((!stored || *stored != bound) && !_preferences->setInt(kMcpPortKey, bound))
      throw std::runtime_error("Could not save " + std::string(kMcpPortKey) + " in " + _preferences->file().string());
    return;
  }
}

// Without a token every request is refused, so an empty stored token cannot match an empty header
// value. The scheme is matched with its exact case, and mid(7) skips the seven characters of
// "Bearer ".
bool McpConnectionService::_authorized(const QHttpServerRequest& request) const {
  if (!_token || _token->empty()) return false;
  auto header = headerValue(request, "authorization");
  if (!header || !header->startsWith("Bearer ")) return false;
  const QByteArray presented = header->mid(7).trimmed();
  // Comparing in constant time keeps the response time from telling how much of a guess was right.
  return constantTimeEquals(std::string_view(presented.constData(), static_cast<size_t>(presented.size())), *_token);
}

void McpConnectionService::_handleRequest(const QHttpServerRequest& request, std::function<void(McpHttpAnswer)> reply) {
  try {
    if (request.url().path() != QStringLiteral("/mcp"))
      return reply(refusal(404, rpc::kNoSession, "Not found: the MCP endpoint is /mcp"));
    // Browsers send a preflight without the Authorization header, so it must be answered before
    // the token check. The request that follows still goes through all the checks below.
    if (request.method() == QHttpServerRequest::Method::Options) {
      return reply({200,
                    {{"Access-Control-Allow-Origin", "*"},
                     {"Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS"},
                     {"Access-Control-Allow-Headers", "Authorization, Content-Type, Mcp-Session-Id, Last-Event-ID"},
                     {"Access-Control-Expose-Headers", "Mcp-Session-Id"}},
                    {}});
    }
    if (!allowedOrigin(headerValue(request, "origin")))
      return reply(refusal(403, rpc::kNoSession, "Forbidden: pages of other sites may not reach this endpoint"));
    const auto host = headerValue(request, "host");
    const QByteArray portText = QByteArray::number(port().value_or(-1));
    // The port is part of the match: on port 51763, "localhost:51763" passes and a bare
    // "localhost" does not.
    if (!host || (*host != "127.0.0.1:" + portText && *host != "localhost:" + portText))
      return reply(refusal(403, rpc::kNoSession,
                           "Forbidden: the Host header must be 127.0.0.1:" + portText.toStdString() +
                               " or localhost:" + portText.toStdString()));
    if (!_authorized(request)) {
      McpHttpAnswer answer = refusal(
          401, rpc::kNoSession,
          "Unauthorized: send the Local AI connection's token as \"Authorization: Bearer <token>\"");
      answer.headers.emplace_back("www-authenticate", "Bearer");
      return reply(std::move(answer));
    }
    // Placed after the checks, so refused requests do not move the last request time.
    _setStatus(_status.copyWith({.lastRequestAt = nowMs()}));

    const std::string method = methodName(request.method());
    std::optional<Json> body;
    // Decoded before the session lookup, so an unreadable body is answered 500 even when its
    // session is gone.
    if (method == "POST") body = decodeBody(request.body());
    const auto sessionHeader = headerValue(request, "mcp-session-id");
    const McpHttpRequest forwarded{method, sessionHeader ? std::optional<std::string>(sessionHeader->toStdString())
                                                         : std::nullopt};
    if (sessionHeader) {
      auto found = _sessions.find(sessionHeader->toStdString());
      // The pointer is null if the transport was destroyed without its close callback; such an
      // entry is answered like an unknown session.
      if (found != _sessions.end() && found->second) {
        // Refreshed before the call is handed over, so the sweep measures idleness from the latest
        // request.
        _lastSeen[found->first] = std::chrono::steady_clock::now();
        return found->second->handleRequest(forwarded, body, reply);
      }
      // Ended, expired or closed to make room (or never ours).
      return reply(refusal(404, rpc::kSessionNotFound, kSessionGoneMessage));
    }
    if (method == "POST" && isInitialize(body)) {
      // Done before the new transport exists, so the newcomer cannot be the one closed.
      _makeRoomForSession();
      StreamableHttpTransport* transport = _createSessionTransport(clientName(body));
      transport->handleRequest(forwarded, body, reply);
      // A transport without an id after this call did not open a session, so it is in no map and
      // no close callback would delete it.
      if (!transport->sessionId()) transport->deleteLater();
      return;
    }
    reply(refusal(400, rpc::kNoSession, kNoSessionMessage));
  } catch (const UnreadableBody& e) {
    // UnreadableBody is also a std::exception, so its handler has to come first to give the parse
    // error code.
    reply(refusal(500, rpc::kParseError, e.what()));
  } catch (const std::exception& e) {
    reply(refusal(500, rpc::kInternalError, std::string("Internal error: ") + e.what()));
  } catch (...) {
    reply(refusal(500, rpc::kInternalError, "Internal error"));
  }
}

// The opening callback needs a pointer to the transport, which does not exist until its
// constructor returns. The shared holder is captured empty and filled right after. The transport
// enters the maps when that callback delivers its id, not on creation.
StreamableHttpTransport* McpConnectionService::_createSessionTransport(const std::optional<std::string>& name) {
  auto self = std::make_shared<QPointer<StreamableHttpTransport>>();
  auto* transport = new StreamableHttpTransport(
      newSessionId,
      [this, name, self](const std::string& id) {
        _sessions[id] = *self;
        _lastSeen[id] = std::chrono::steady_clock::now();
        if (name) _clientNames[id] = *name;
        _bumpSessions();
      },
      [this](const std::string& id) {
        auto found = _sessions.find(id);
        // Deleted later because the transport is still running the close that made this call. The
        // lookup must come before the erase, which drops the pointer.
        if (found != _sessions.end() && found->second) found->second->deleteLater();
        _sessions.erase(id);
        _clientNames.erase(id);
        _lastSeen.erase(id);
        _bumpSessions();
      },
      this);
  *self = transport;
  // The server is connected before the transport is handed its first request, so the initialize
  // message has something to answer it.
  transport->connectServer(buildVornPlixServer(_currentUser, *_database, _readOnly));
  return transport;
}

// Clients are counted by distinct name: two sessions both named "editor" give activeSessions 2 and
// one connected client. With the switch off the disabled status is left untouched.
void McpConnectionService::_bumpSessions() {
  if (!_status.enabled) return;
  std::set<std::string> clients;
  for (const auto& [id, name] : _clientNames) clients.insert(name);
  _setStatus(_status.copyWith({.activeSessions = static_cast<int>(_sessions.size()), .connectedClients = clients}));
}

namespace {
// A destroyed transport counts as idle, so its leftover entry can be picked for removal.
bool idle(const StreamableHttpTransport* transport) { return !transport || !transport->hasOpenCalls(); }
}  // namespace

// Expired sessions are gathered first and closed afterwards, because closing erases from the map
// being walked. A session with open calls stays, however old its last request, so a long call is
// not cut off.
void McpConnectionService::_closeIdleSessions() {
  const auto cutoff = std::chrono::steady_clock::now() - _options.sessionIdleTimeout;
  std::vector<QPointer<StreamableHttpTransport>> expired;
  for (const auto& [id, transport] : _sessions) {
    auto seen = _lastSeen.find(id);
    if (seen != _lastSeen.end() && seen->second < cutoff && idle(transport)) expired.push_back(transport);
  }
  // Each close takes its session out of the tables and recounts.
  for (auto& transport : expired)
    if (transport) transport->close();
}

void McpConnectionService::_makeRoomForSession() {
  // A limit of 0 acts as 1. At the default of 64, a new session arriving with 64 open closes one,
  // leaving 63 before it registers. The loop ends because each pass removes an entry or returns.
  while (_sessions.size() >= std::max<size_t>(1, _options.maxSessions)) {
    std::optional<std::string> oldest;
    for (const auto& [id, transport] : _sessions) {
      if (!idle(transport)) continue;
      if (!oldest || _lastSeen[id] < _lastSeen[*oldest]) oldest = id;
    }
    if (!oldest) return;  // all busy: the new one is let in over the bound
    // The pointer and the id are copies, so both outlive the map entry that close() erases.
    auto transport = _sessions[*oldest];
    if (transport) {
      transport->close();
    } else {
      // With no transport left there is no close callback to clear the maps; without these erases
      // the loop would pick the same entry forever.
      _sessions.erase(*oldest);
      _clientNames.erase(*oldest);
      _lastSeen.erase(*oldest);
    }
  }
}

// May be called when nothing is running: each part is skipped if absent. The switch and the
// handshake file are left as they are.
void McpConnectionService::stop(std::function<void()> done) {
  if (_sweep) {
    _sweep->stop();
    _sweep->deleteLater();
    _sweep = nullptr;
  }
  // Each close removes its session from the tables.
  auto sessions = _sessions;
  // Walks a copy, since erasing entries during the closes would invalidate an iterator into
  // _sessions.
  for (auto& [id, transport] : sessions)
    if (transport) transport->close();
  // Clears entries whose transport was already destroyed and so had no close to remove them.
  _sessions.clear();
  _clientNames.clear();
  _lastSeen.clear();
  if (_http) {
    if (_tcp) {
      _tcp->close();
      // Closing the server just stops new connections; those already accepted must be aborted
      // separately.
      for (auto* socket : _tcp->findChildren<QTcpSocket*>()) socket->abort();
    }
    _http->deleteLater();
  }
  _http = nullptr;
  _tcp = nullptr;
  if (_readOnly) {
    // A statement in flight finishes first; not on this thread.
    workerPool().start([readOnly = std::move(_readOnly)] { readOnly->dispose(); });
  }
  // The switch stays on in the status, telling a stopped server from a disabled one.
  if (_status.enabled) {
    McpServerStatus stopped = _status;
    stopped.state = McpRunState::stopped;
    stopped.port.reset();
    stopped.activeSessions = 0;
    stopped.connectedClients.clear();
    _setStatus(std::move(stopped));
  }
  // Called before stop() returns; the database may still be finishing on the worker pool at that
  // point.
  if (done) done();
}

// Stops first so that the stopped status is still announced, then silences later changes,
// including those from the destructor's own stop().
void McpConnectionService::dispose() {
  stop();
  _disposed = true;
}

void McpConnectionService::writeHandshakeFile(const std::string& endpoint, int port, const std::string& token) {
  Json file = {{"endpoint", endpoint},
               {"port", port},
               {"token", token},
               {"headerName", "Authorization"},
               {"headerValue", "Bearer " + token},
               {"note", "Local AI connection handshake for Vorn Plix. Keep this file private."}};
  std::error_code ec;
  fs::create_directories(_handshakeFile.parent_path(), ec);
  // Written beside and renamed into place owner-only: no reader sees half a file, no other
  // user reads the token.
  QSaveFile out(QString::fromStdString(_handshakeFile.string()));
  // Failing to write the file is silent and does not stop the server; an earlier file stays as it
  // was.
  if (!out.open(QIODevice::WriteOnly)) return;
  // Set before the token is written, so the temporary file is restricted before it holds the
  // secret.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  out.write(QByteArray::fromStdString(file.dump(2)));
  out.commit();
}

void McpConnectionService::deleteHandshakeFile() {
  std::error_code ec;
  // The error_code form does not throw on a file system error, and a file that is already missing
  // is no error.
  fs::remove(_handshakeFile, ec);
}

}  // namespace vp::mcp
