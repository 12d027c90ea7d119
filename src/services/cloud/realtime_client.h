#pragma once
// The backend's realtime channels (Phoenix channels, JSON v1) over one QWebSocket per
// client: many channels share the socket. A channel joins with its `postgres_changes` list
// and the session's access token, hears the rows the server lets its caller read, and is
// told again of each new token. A heartbeat goes out every 25 s; one left unanswered until
// the next is due counts as a dead socket. After a drop the socket and every channel come
// back with back-off (1, 2, 5, 10 s, then 10 s). Changes made while a channel was down are
// never announced, so a rejoin after a drop reaches the owner as `resubscribed`: treat it as
// a change. Lives on the thread that made it; every handler runs there.
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/cloud/cloud_types.h"

class QWebSocket;

namespace vp {
class TimerClock;
}

namespace vp::backend {

class CloudClient;
class RealtimeClient;

struct PostgresChangesFilter {
  std::string event = "*";  // "*", "INSERT", "UPDATE" or "DELETE"
  std::string schema = "public";
  std::string table;
  std::optional<std::string> filter;  // "user_id=eq.<uid>"
};

// "<column>=in.(a,b,...)" filters naming the given ids, at most the server's 100 a filter (each
// id once, in order): a listener hears only the rows of those it names, and joins again when
// they change. None for no ids.
std::vector<std::string> namingFilters(const std::string& column, std::vector<std::string> ids);

struct RealtimeChange {
  std::string schema;
  std::string table;
  std::string eventType;  // "INSERT", "UPDATE", "DELETE"
  ojson newRecord;        // {} for a delete
  ojson oldRecord;        // the key (and owner) of a changed or deleted row
  std::string commitTimestamp;
};

enum class ChannelStatus {
  subscribed,    // first join answered ok
  resubscribed,  // joined again after a drop: changes may have been missed
  channelError,  // the join was refused or the connection went; a rejoin is scheduled
  timedOut,      // no answer to the join in time; a rejoin is scheduled
  closed,        // left, or removed from the client
};
// "ChannelStatus." followed by the value's name.
std::string toString(ChannelStatus status);

class RealtimeChannel {
 public:
  using ChangeHandler = std::function<void(const RealtimeChange&)>;
  using StatusHandler = std::function<void(ChannelStatus status, const std::string& reason)>;

  const std::string& name() const { return _name; }
  std::string topic() const { return "realtime:" + _name; }
  bool joined() const { return _state == State::joined; }

  // Before subscribe only; a later call is ignored (the server takes the list at join).
  RealtimeChannel& onPostgresChanges(PostgresChangesFilter filter, ChangeHandler handler);
  // Joins now, or as soon as the socket is open. Once only.
  void subscribe(StatusHandler onStatus = {});

 private:
  friend class RealtimeClient;
  enum class State { idle, joining, joined, errored, leaving, closed };
  struct Binding {
    PostgresChangesFilter filter;
    ChangeHandler handler;
    std::optional<int64_t> serverId;
  };
  RealtimeChannel(RealtimeClient* client, std::string name) : _client(client), _name(std::move(name)) {}

  RealtimeClient* _client;  // not owned; null once the client is gone
  std::string _name;
  std::vector<Binding> _bindings;
  StatusHandler _onStatus;
  State _state = State::idle;
  bool _subscribed = false;   // subscribe was called
  bool _everJoined = false;
  bool _dropped = false;      // lost since its last join: the next join reports resubscribed
  bool _refreshedForJoin = false;
  std::string _joinRef;
  int _joinTimer = 0;
  int _rejoinTimer = 0;
  int _rejoinTries = 0;
};

class RealtimeClient : public QObject {
  Q_OBJECT
 public:
  using TokenSource = std::function<std::optional<std::string>()>;
  // Refreshes the session and answers whether it worked.
  using TokenRefresher = std::function<void(std::function<void(bool)> done)>;

  struct Options {
    std::string url;  // the backend's "http(s)://host[:port]"
    std::string key;  // publishable key, sent as "apikey"; never logged
    TokenSource accessToken;     // none: the last token given to setAuth
    TokenRefresher refreshToken;  // none: an expired token is not refreshed
    std::shared_ptr<TimerClock> clock;  // none: Qt timers
    int64_t heartbeatIntervalMs = 25'000;
    int64_t joinTimeoutMs = 10'000;
  };
  static constexpr std::array<int64_t, 4> kBackoffMs{1'000, 2'000, 5'000, 10'000};
  // The delay before try `tries` (0-based), capped at the last step.
  static int64_t backoffMs(int tries);

  explicit RealtimeClient(Options options, QObject* parent = nullptr);
  // Over a backend client: its address, the session's token, its refresh; each new token
  // (sign-in, refresh) goes to every joined channel. `client` must outlive nothing: the
  // link is dropped when it goes.
  static std::unique_ptr<RealtimeClient> forCloud(CloudClient& client, std::string key,
                                                  std::shared_ptr<TimerClock> clock = {});
  // Leaves every channel and closes the socket.
  ~RealtimeClient() override;

  // The channel "realtime:" + name; the same one again while it is on this client.
  std::shared_ptr<RealtimeChannel> channel(const std::string& name);
  // Sends phx_leave, forgets the channel and, with none left, closes the socket.
  void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);
  void removeAllChannels();
  std::vector<std::shared_ptr<RealtimeChannel>> channels() const { return _channels; }

  // A new access token: kept for later joins and sent to every joined channel.
  void setAuth(std::optional<std::string> token);
  bool isConnected() const;
  // A heartbeat is out and not answered yet.
  bool awaitingHeartbeat() const { return _pendingHeartbeat.has_value(); }
  // ws(s)://host/realtime/v1/websocket?apikey=...&vsn=1.0.0; empty for a bad address.
  static std::string socketUrl(const std::string& backendUrl, const std::string& key);

 private:
  friend class RealtimeChannel;
  void _subscribe(RealtimeChannel& channel);
  void _connect();
  void _onConnected();
  void _onDisconnected();
  void _onText(const QString& text);
  void _onJoinReply(RealtimeChannel& channel, const ojson& payload);
  void _sendJoin(RealtimeChannel& channel);
  void _scheduleRejoin(RealtimeChannel& channel);
  void _sendHeartbeat();
  void _send(const std::string& topic, const std::string& event, ojson payload,
             const std::string& joinRef = {});
  void _status(RealtimeChannel& channel, ChannelStatus status, const std::string& reason = {});
  void _leave(RealtimeChannel& channel);
  void _cancel(int& timer);
  std::optional<std::string> _currentToken() const;
  std::shared_ptr<RealtimeChannel> _find(const std::string& topic) const;

  Options _options;
  std::shared_ptr<TimerClock> _clock;
  QWebSocket* _socket = nullptr;  // owned through QObject
  std::vector<std::shared_ptr<RealtimeChannel>> _channels;
  std::optional<std::string> _token;
  bool _open = false;
  bool _connecting = false;
  bool _closingOnPurpose = false;
  bool _socketDown = false;  // the current socket's end was handled
  int _socketTries = 0;
  int _reconnectTimer = 0;
  int _heartbeatTimer = 0;
  std::optional<std::string> _pendingHeartbeat;
  int64_t _ref = 0;
  QPointer<CloudClient> _cloud;
  int _authListener = 0;
};

}  // namespace vp::backend
