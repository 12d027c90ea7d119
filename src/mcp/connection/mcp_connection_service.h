#pragma once
// The local MCP endpoint: the on/off switch, the loopback port kept stable across runs, the
// bearer token, the handshake file clients read it from, the HTTP rules (path, origin,
// host, token, CORS) and the live sessions (closed when idle), with a status the settings screen shows.
//
//   McpConnectionService service(database, currentUser, preferences);
//   service.init();                       // starts when the switch was left on
//   service.enable();  service.endpoint() // "http://127.0.0.1:51763/mcp"
//   service.stop([] { /* sessions closed, port released */ });
//
// Everything runs on the thread that made it (the UI thread); the tool calls of sessions
// run on the worker pool and answer back here.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "mcp/read_only_db.h"
#include "mcp/tools/mcp_tool.h"

class QHttpServerRequest;
class QTimer;

namespace vp {
class PreferencesStore;
}
namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

class McpHttpFront;
class CappedTcpServer;
class StreamableHttpTransport;
struct McpHttpAnswer;

enum class McpRunState { stopped, starting, running, error };
// "McpRunState.running"
std::string toString(McpRunState state);

struct McpServerStatus;

// What copyWith changes: an absent field keeps its value; `error` set to none clears it.
struct McpStatusChange {
  std::optional<bool> enabled{};
  std::optional<McpRunState> state{};
  std::optional<int> port{};
  std::optional<std::optional<std::string>> error{};
  std::optional<int64_t> lastRequestAt{};
  std::optional<int> activeSessions{};
  std::optional<std::set<std::string>> connectedClients{};
};

struct McpServerStatus {
  bool enabled = false;
  McpRunState state = McpRunState::stopped;
  std::optional<int> port;
  std::optional<std::string> error;
  std::optional<int64_t> lastRequestAt;  // epoch milliseconds
  int activeSessions = 0;
  std::set<std::string> connectedClients;

  McpServerStatus copyWith(const McpStatusChange& change) const;
  bool operator==(const McpServerStatus&) const = default;
};

inline const McpServerStatus kDisabledMcpStatus{};

inline constexpr const char* kMcpEnabledKey = "mcp_local_ai_enabled";
inline constexpr const char* kMcpPortKey = "mcp_local_ai_port";
inline constexpr const char* kMcpTokenKey = "mcp_local_ai_token";
inline constexpr int kMcpDefaultPort = 51763;

struct McpConnectionOptions {
  // Empty: "mcp.json" in the application-support folder.
  std::filesystem::path handshakeFile;
  // Empty: the application's database file.
  ReadOnlyDb::PathResolver readOnlyPath;
  int defaultPort = kMcpDefaultPort;
  ReadOnlyDbOptions readOnly;
  // A session without a request for this long is closed (clients that went without ending
  // theirs); the oldest idle one also goes when a new one would pass maxSessions.
  std::chrono::milliseconds sessionIdleTimeout{std::chrono::minutes(15)};
  size_t maxSessions = 64;
};

class McpConnectionService : public QObject {
  Q_OBJECT

 public:
  McpConnectionService(std::shared_ptr<db::AppDatabase> database, CurrentUserFn currentUser,
                       std::shared_ptr<PreferencesStore> preferences, McpConnectionOptions options = {},
                       QObject* parent = nullptr);
  ~McpConnectionService() override;

  void init();
  void enable();
  void disable();
  void start();
  // Closes every session and the server; `done` runs once all is closed.
  void stop(std::function<void()> done = {});
  void dispose();

  const McpServerStatus& status() const { return _status; }
  std::optional<std::string> endpoint() const;
  std::optional<int> port() const;
  const std::optional<std::string>& token() const { return _token; }
  std::string ensureToken();

  void writeHandshakeFile(const std::string& endpoint, int port, const std::string& token);
  void deleteHandshakeFile();
  const std::filesystem::path& handshakeFile() const { return _handshakeFile; }

 signals:
  void statusChanged();

 private:
  void _setStatus(McpServerStatus next);
  void _bindStableLoopback();
  std::string _persistNewToken();
  void _handleRequest(const QHttpServerRequest& request, std::function<void(McpHttpAnswer)> reply);
  bool _authorized(const QHttpServerRequest& request) const;
  StreamableHttpTransport* _createSessionTransport(const std::optional<std::string>& clientName);
  void _bumpSessions();
  void _closeIdleSessions();
  void _makeRoomForSession();

  std::shared_ptr<db::AppDatabase> _database;
  CurrentUserFn _currentUser;
  std::shared_ptr<PreferencesStore> _preferences;
  McpConnectionOptions _options;
  std::filesystem::path _handshakeFile;
  McpServerStatus _status;
  McpHttpFront* _http = nullptr;       // owned (child); none when not running
  CappedTcpServer* _tcp = nullptr;     // owned by _http
  std::shared_ptr<ReadOnlyDb> _readOnly;  // shared with the sessions' run_select calls
  std::map<std::string, QPointer<StreamableHttpTransport>> _sessions;
  std::map<std::string, std::string> _clientNames;
  std::map<std::string, std::chrono::steady_clock::time_point> _lastSeen;
  QTimer* _sweep = nullptr;  // owned (child); closes idle sessions while running
  std::optional<std::string> _token;
  bool _disposed = false;
};

}  // namespace vp::mcp
