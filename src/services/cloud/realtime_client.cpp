/*
 * Runs database change subscriptions for named channels over one shared WebSocket. Subscribing
 * opens the socket if needed; once it is open each live channel sends a join, and the reply to
 * that join moves it to joined, after which change frames are matched to its bindings and handed
 * to their handlers. Losing the socket, a join timeout, a refusal or a server close puts a channel
 * in the errored state, from which a timer with growing tries brings it back. Handlers may remove
 * channels while they run, so timers and callbacks look a channel up again by topic before
 * touching it.
 */
#include "services/cloud/realtime_client.h"

#include <QUrl>
#include <QWebSocket>

#include <algorithm>

#include "domain/utils/json_limits.h"
#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"
#include "services/platform/timer_clock.h"

namespace vp::backend {

namespace {

constexpr const char* kRealtimeTag = "Realtime";

ojson realtimeFilterJson(const PostgresChangesFilter& f) {
  ojson out = {{"event", f.event}, {"schema", f.schema}, {"table", f.table}};
  if (f.filter) out["filter"] = *f.filter;
  return out;
}

// A key that is absent or not a string reads as empty text, so a binding without a filter matches
// an entry that lists none.
bool realtimeSameFilter(const PostgresChangesFilter& f, const ojson& listed) {
  if (!listed.is_object()) return false;
  const auto text = [&](const char* key) {
    const auto found = listed.find(key);
    return found != listed.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return text("event") == f.event && text("schema") == f.schema && text("table") == f.table &&
         text("filter") == f.filter.value_or(std::string());
}

std::string realtimeText(const ojson& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::vector<std::string> namingFilters(const std::string& column, std::vector<std::string> ids) {
  constexpr size_t kIdsPerFilter = 100;
  // Sorting and dropping duplicates makes the result depend on the set of ids alone, not on their
  // order.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<std::string> filters;
  // 250 distinct ids give three filters, of 100, 100 and 50 ids; an empty list gives no filter at
  // all.
  for (size_t start = 0; start < ids.size(); start += kIdsPerFilter) {
    std::string filter = column + "=in.(";
    for (size_t i = start; i < std::min(ids.size(), start + kIdsPerFilter); ++i) {
      if (i > start) filter += ',';
      filter += '"' + ids[i] + '"';
    }
    filters.push_back(filter + ")");
  }
  return filters;
}

std::string toString(ChannelStatus status) {
  switch (status) {
    case ChannelStatus::subscribed: return "ChannelStatus.subscribed";
    case ChannelStatus::resubscribed: return "ChannelStatus.resubscribed";
    case ChannelStatus::channelError: return "ChannelStatus.channelError";
    case ChannelStatus::timedOut: return "ChannelStatus.timedOut";
    case ChannelStatus::closed: return "ChannelStatus.closed";
  }
  return "ChannelStatus.closed";
}

// ---- channel ----

RealtimeChannel& RealtimeChannel::onPostgresChanges(PostgresChangesFilter filter, ChangeHandler handler) {
  // Bindings are fixed once subscribed: _onJoinReply pairs them by position with the list the
  // server returns for the join, so a later one is ignored.
  if (!_subscribed) _bindings.push_back({std::move(filter), std::move(handler), std::nullopt});
  return *this;
}

void RealtimeChannel::subscribe(StatusHandler onStatus) {
  // Works once per channel. A channel that was removed, or whose client is gone, has no _client
  // and stays silent.
  if (_subscribed || !_client) return;
  _subscribed = true;
  _onStatus = std::move(onStatus);
  _client->_subscribe(*this);
}

// ---- client ----

int64_t RealtimeClient::backoffMs(int tries) {
  // Negative tries use the first delay, and tries past the end of the table keep using the last
  // one.
  const size_t step = static_cast<size_t>(std::clamp(tries, 0, static_cast<int>(kBackoffMs.size()) - 1));
  return kBackoffMs[step];
}

// Maps http to ws and https to wss, and appends the endpoint to any path already there: "/base/"
// becomes "/base/realtime/v1/websocket". An empty result means no usable address, and _connect
// then gives up without a retry.
std::string RealtimeClient::socketUrl(const std::string& backendUrl, const std::string& key) {
  QUrl url(QString::fromStdString(backendUrl));
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) {
    url.setScheme(QStringLiteral("wss"));
  } else if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
    url.setScheme(QStringLiteral("ws"));
  } else {
    return {};
  }
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
  // The key is percent-encoded because a raw "&" or "+" in it would change how the query is read.
  url.setQuery(QStringLiteral("apikey=") +
               QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))) +
               QStringLiteral("&vsn=1.0.0"));
  return url.toString(QUrl::FullyEncoded).toStdString();
}

RealtimeClient::RealtimeClient(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _clock(_options.clock) {
  if (!_clock) _clock = std::make_shared<QtTimerClock>();
}

std::unique_ptr<RealtimeClient> RealtimeClient::forCloud(CloudClient& client, std::string key,
                                                         std::shared_ptr<TimerClock> clock) {
  Options options;
  options.url = client.url();
  options.key = std::move(key);
  options.clock = std::move(clock);
  // The callbacks hold a QPointer, which turns null when the cloud client is destroyed, so this
  // object may outlive it.
  QPointer<CloudClient> cloud(&client);
  options.accessToken = [cloud]() -> std::optional<std::string> {
    if (!cloud || !cloud->currentSession()) return std::nullopt;
    return cloud->currentSession()->accessToken;
  };
  options.refreshToken = [cloud](std::function<void(bool)> done) {
    if (!cloud) return done(false);
    // Success needs a session as well as no error, since the join that follows takes its token
    // from there.
    cloud->refreshSession([done = std::move(done)](const AuthResponse& r) { done(!r.error && r.session); });
  };
  auto realtime = std::make_unique<RealtimeClient>(std::move(options));
  realtime->_cloud = cloud;
  RealtimeClient* self = realtime.get();
  // The listener captures a bare pointer, which is why the destructor removes it before anything
  // else.
  realtime->_authListener = client.onAuthStateChange([self](const AuthState& state) {
    if ((state.event == AuthChangeEvent::tokenRefreshed || state.event == AuthChangeEvent::signedIn) &&
        state.session) {
      self->setAuth(state.session->accessToken);
    }
  });
  return realtime;
}

RealtimeClient::~RealtimeClient() {
  if (_cloud && _authListener) _cloud->removeAuthListener(_authListener);
  _closingOnPurpose = true;
  for (const auto& channel : _channels) {
    if (channel->_state == RealtimeChannel::State::joined || channel->_state == RealtimeChannel::State::joining) {
      _send(channel->topic(), "phx_leave", ojson::object(), channel->_joinRef);
    }
    _cancel(channel->_joinTimer);
    _cancel(channel->_rejoinTimer);
    channel->_state = RealtimeChannel::State::closed;
    // Channels may still be held by callers; with _client null a later subscribe on them does
    // nothing. No status handler is called during destruction.
    channel->_client = nullptr;
  }
  _channels.clear();
  _cancel(_reconnectTimer);
  _cancel(_heartbeatTimer);
  if (_socket) {
    // Signals are cut before the close, so _onDisconnected cannot run on an object being
    // destroyed.
    _socket->disconnect(this);
    _socket->close();
  }
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const std::string& name) {
  // Asking for a name again returns the existing channel, with its bindings and state.
  if (auto found = _find("realtime:" + name)) return found;
  std::shared_ptr<RealtimeChannel> made(new RealtimeChannel(this, name));
  _channels.push_back(made);
  return made;
}

std::shared_ptr<RealtimeChannel> RealtimeClient::_find(const std::string& topic) const {
  for (const auto& channel : _channels) {
    if (channel->topic() == topic) return channel;
  }
  return nullptr;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
  if (!channel || channel->_client != this) return;
  const auto found = std::find(_channels.begin(), _channels.end(), channel);
  if (found == _channels.end()) return;
  // The argument may be a reference to the very element erased next, as removeAllChannels passes
  // it, so only this copy is used from here on. It also keeps the channel alive through its last
  // status call.
  std::shared_ptr<RealtimeChannel> kept = *found;
  _channels.erase(found);
  _leave(*kept);
  kept->_client = nullptr;
  // Without channels the socket has no use. The flag makes _onDisconnected stop before it
  // schedules a reconnect.
  if (_channels.empty()) {
    _cancel(_reconnectTimer);
    _cancel(_heartbeatTimer);
    _pendingHeartbeat.reset();
    if (_socket) {
      _closingOnPurpose = true;
      _socket->close();
    }
  }
}

void RealtimeClient::removeAllChannels() {
  while (!_channels.empty()) removeChannel(_channels.back());
}

void RealtimeClient::_leave(RealtimeChannel& channel) {
  _cancel(channel._joinTimer);
  _cancel(channel._rejoinTimer);
  if (_open && (channel._state == RealtimeChannel::State::joined ||
                channel._state == RealtimeChannel::State::joining)) {
    _send(channel.topic(), "phx_leave", ojson::object(), channel._joinRef);
  }
  // The closed status goes only to a channel that was subscribed and not closed yet, so it is
  // reported once.
  const bool wasLive = channel._state != RealtimeChannel::State::closed && channel._subscribed;
  channel._state = RealtimeChannel::State::closed;
  if (wasLive) _status(channel, ChannelStatus::closed);
}

void RealtimeClient::setAuth(std::optional<std::string> token) {
  _token = std::move(token);
  const std::optional<std::string> current = _currentToken();
  if (!current || !_open) return;
  // Joined channels get the new token in place, without a new join. The others need nothing here,
  // because _sendJoin reads the current token itself.
  for (const auto& channel : _channels) {
    if (channel->_state == RealtimeChannel::State::joined) {
      _send(channel->topic(), "access_token", {{"access_token", *current}}, channel->_joinRef);
    }
  }
}

std::optional<std::string> RealtimeClient::_currentToken() const {
  // The callback's token takes precedence; the one given to setAuth serves when there is no
  // callback or it has none.
  if (_options.accessToken) {
    if (auto token = _options.accessToken()) return token;
  }
  return _token;
}

bool RealtimeClient::isConnected() const { return _open; }

// Zero stands for no timer, so cancelling twice is harmless. Timer callbacks zero their own id
// first, so that a fired timer is not cancelled later.
void RealtimeClient::_cancel(int& timer) {
  if (timer) _clock->cancelTimer(timer);
  timer = 0;
}

void RealtimeClient::_status(RealtimeChannel& channel, ChannelStatus status, const std::string& reason) {
  if (!channel._onStatus) return;
  // The handler may remove the channel: keep it alive until the call is over.
  std::shared_ptr<RealtimeChannel> kept = _find(channel.topic());
  RealtimeChannel::StatusHandler handler = channel._onStatus;
  handler(status, reason);
}

void RealtimeClient::_subscribe(RealtimeChannel& channel) {
  channel._state = RealtimeChannel::State::joining;
  if (_open) {
    _sendJoin(channel);
  } else {
    // The state is already joining, so _onConnected sends the join once the socket opens.
    _connect();
  }
}

void RealtimeClient::_connect() {
  // One attempt at a time: with a socket open, opening or waiting for its reconnect timer, that
  // one will serve the new channel too.
  if (_open || _connecting || _reconnectTimer) return;
  const std::string url = socketUrl(_options.url, _options.key);
  if (url.empty()) {
    debugLog(kRealtimeTag, "no realtime address for the backend; channels stay closed");
    return;
  }
  // Late signals of the old socket would otherwise be taken for the new one's end. Deletion waits
  // for the event loop, since this may run inside one of its signals.
  if (_socket) {
    _socket->disconnect(this);
    _socket->deleteLater();
  }
  _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  connect(_socket, &QWebSocket::connected, this, &RealtimeClient::_onConnected);
  connect(_socket, &QWebSocket::disconnected, this, &RealtimeClient::_onDisconnected);
  // A socket that never opened (refused, reset in the handshake) may end without
  // `disconnected`; its state says so either way.
  connect(_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
    if (state == QAbstractSocket::UnconnectedState) _onDisconnected();
  });
  connect(_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::_onText);
  _connecting = true;
  _closingOnPurpose = false;
  // Arms _onDisconnected again for the new socket; without this its end would be ignored and no
  // reconnect would follow.
  _socketDown = false;
  _socket->open(QUrl(QString::fromStdString(url)));
}

void RealtimeClient::_onConnected() {
  _connecting = false;
  _open = true;
  _pendingHeartbeat.reset();
  _cancel(_heartbeatTimer);
  // The timer fires once, and _sendHeartbeat starts the next one.
  _heartbeatTimer = _clock->startTimer(_options.heartbeatIntervalMs, [this] {
    _heartbeatTimer = 0;
    _sendHeartbeat();
  });
  const auto channels = _channels;
  for (const auto& channel : channels) {
    if (channel->_subscribed && channel->_state != RealtimeChannel::State::closed &&
        channel->_state != RealtimeChannel::State::leaving) {
      // The socket's return overtakes a waiting rejoin; left running, that timer would send a
      // second join.
      _cancel(channel->_rejoinTimer);
      _sendJoin(*channel);
    }
  }
}

void RealtimeClient::_onDisconnected() {
  // Each socket's end is handled once, whichever signal brings it.
  if (_socketDown) return;
  _socketDown = true;
  const bool wasOpen = _open;
  _open = false;
  _connecting = false;
  _pendingHeartbeat.reset();
  _cancel(_heartbeatTimer);
  if (_closingOnPurpose) return;
  debugLog(kRealtimeTag, wasOpen ? "socket closed; reconnecting" : "socket could not be opened; retrying");
  // A copy, because the status handlers called in the loop may add or remove channels.
  const auto channels = _channels;
  for (const auto& channel : channels) {
    if (!channel->_subscribed || channel->_state == RealtimeChannel::State::closed) continue;
    _cancel(channel->_joinTimer);
    const bool wasJoined = channel->_state == RealtimeChannel::State::joined;
    channel->_state = RealtimeChannel::State::errored;
    // Marks a gap in a subscription that once worked, so that the next successful join reports
    // resubscribed instead of subscribed.
    if (channel->_everJoined) channel->_dropped = true;
    if (wasJoined) _status(*channel, ChannelStatus::channelError, "connection lost");
  }
  // The handlers above may have removed the last channel, and then there is nothing to reconnect
  // for.
  if (_channels.empty()) return;
  // The count goes back to zero on an answered heartbeat or an accepted join, not when the socket
  // opens, so a server that accepts and drops connections still meets growing delays.
  const int64_t delay = backoffMs(_socketTries++);
  _reconnectTimer = _clock->startTimer(delay, [this] {
    _reconnectTimer = 0;
    _connect();
  });
}

void RealtimeClient::_sendHeartbeat() {
  if (!_open) return;
  // One interval is the deadline for an answer: a heartbeat sent at time T is checked when the
  // timer fires at T plus the interval.
  if (_pendingHeartbeat) {
    // The last one was never answered: the socket is dead even if TCP has not noticed.
    debugLog(kRealtimeTag, "heartbeat unanswered; reconnecting");
    _pendingHeartbeat.reset();
    if (_socket) {
      // Handled here, once: the dead socket's own signals no longer reach us.
      _socket->disconnect(this);
      _socket->abort();
      _socket->deleteLater();
      _socket = nullptr;
    }
    // Called directly because the signals were cut above; it marks the channels errored and starts
    // the reconnect timer.
    _onDisconnected();
    return;
  }
  _pendingHeartbeat = std::to_string(++_ref);
  if (_socket) {
    _socket->sendTextMessage(QString::fromStdString(
        ojson{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", ojson::object()},
              {"ref", *_pendingHeartbeat}}
            .dump()));
  }
  _heartbeatTimer = _clock->startTimer(_options.heartbeatIntervalMs, [this] {
    _heartbeatTimer = 0;
    _sendHeartbeat();
  });
}

void RealtimeClient::_send(const std::string& topic, const std::string& event, ojson payload,
                           const std::string& joinRef) {
  // Messages are dropped, not queued, while the socket is down. Joins are rebuilt from channel
  // state on connect, so nothing has to be replayed.
  if (!_socket || !_open) return;
  ojson message = {{"topic", topic}, {"event", event}, {"payload", std::move(payload)},
                   {"ref", std::to_string(++_ref)}};
  if (!joinRef.empty()) message["join_ref"] = joinRef;
  _socket->sendTextMessage(QString::fromStdString(message.dump()));
}

void RealtimeClient::_sendJoin(RealtimeChannel& channel) {
  ojson changes = ojson::array();
  for (auto& binding : channel._bindings) {
    // Ids belong to one join; an old one kept here could match changes to the wrong binding after
    // the rejoin.
    binding.serverId.reset();
    changes.push_back(realtimeFilterJson(binding.filter));
  }
  ojson payload = {{"config",
                    {{"broadcast", {{"self", false}}},
                     {"presence", {{"key", ""}}},
                     {"postgres_changes", std::move(changes)}}}};
  if (const auto token = _currentToken()) payload["access_token"] = *token;
  channel._state = RealtimeChannel::State::joining;
  // The same number serves as ref and join_ref, and _onText accepts only the reply that carries
  // it. If a join sent as "5" is repeated as "9", a late reply to "5" is ignored.
  channel._joinRef = std::to_string(++_ref);
  ojson message = {{"topic", channel.topic()}, {"event", "phx_join"}, {"payload", std::move(payload)},
                   {"ref", channel._joinRef}, {"join_ref", channel._joinRef}};
  if (_socket) _socket->sendTextMessage(QString::fromStdString(message.dump()));
  _cancel(channel._joinTimer);
  // The timer keeps the topic, not the channel, which may be removed before it fires.
  const std::string topic = channel.topic();
  channel._joinTimer = _clock->startTimer(_options.joinTimeoutMs, [this, topic] {
    auto found = _find(topic);
    if (!found) return;
    found->_joinTimer = 0;
    if (found->_state != RealtimeChannel::State::joining) return;
    debugLog(kRealtimeTag, "join of " + topic + " timed out");
    found->_state = RealtimeChannel::State::errored;
    _status(*found, ChannelStatus::timedOut, "join timed out");
    // The handler may have removed the channel during the status call, and then no rejoin is
    // wanted.
    if (_find(topic)) _scheduleRejoin(*found);
  });
}

void RealtimeClient::_scheduleRejoin(RealtimeChannel& channel) {
  _cancel(channel._rejoinTimer);
  const std::string topic = channel.topic();
  // Each failed try lengthens the next delay, until an accepted join sets the count back to zero.
  channel._rejoinTimer = _clock->startTimer(backoffMs(channel._rejoinTries++), [this, topic] {
    auto found = _find(topic);
    if (!found) return;
    found->_rejoinTimer = 0;
    if (found->_state == RealtimeChannel::State::closed) return;
    if (_open) {
      _sendJoin(*found);
    } else {
      // With no socket the join is left to _onConnected. _connect does nothing if a reconnect is
      // already on its way.
      found->_state = RealtimeChannel::State::joining;
      _connect();
    }
  });
}

void RealtimeClient::_onText(const QString& text) {
  const ojson message = parseJsonWithin(text.toStdString()).value;
  if (!message.is_object()) {
    debugLog(kRealtimeTag, "a frame that is not a JSON object was ignored");
    return;
  }
  const std::string topic = realtimeText(message, "topic");
  const std::string event = realtimeText(message, "event");
  const ojson payload = message.value("payload", ojson::object());
  const ojson refValue = message.value("ref", ojson());
  // The ref may come as text or as an integer; both are compared as text, and anything else counts
  // as absent.
  const std::string ref = refValue.is_string() ? refValue.get<std::string>()
                          : refValue.is_number_integer() ? std::to_string(refValue.get<int64_t>())
                                                         : std::string();

  if (topic == "phoenix") {
    if (event == "phx_reply" && _pendingHeartbeat && ref == *_pendingHeartbeat) {
      _pendingHeartbeat.reset();
      // An answered heartbeat proves the connection works both ways, so the reconnect delays start
      // over.
      _socketTries = 0;
    }
    return;
  }
  const std::shared_ptr<RealtimeChannel> channel = _find(topic);
  if (!channel || channel->_state == RealtimeChannel::State::closed) return;

  if (event == "phx_reply") {
    // A reply to a leave, a token update or an earlier join fails this test and changes nothing.
    if (channel->_state == RealtimeChannel::State::joining && !ref.empty() && ref == channel->_joinRef) {
      _onJoinReply(*channel, payload);
    }
    return;
  }
  if (event == "postgres_changes") {
    if (channel->_state != RealtimeChannel::State::joined || !payload.is_object()) return;
    const ojson data = payload.value("data", ojson::object());
    if (!data.is_object()) return;
    RealtimeChange change;
    change.schema = realtimeText(data, "schema");
    change.table = realtimeText(data, "table");
    // The platform's wire form first; "eventType", "new" and "old" are an older server's.
    change.eventType = realtimeText(data, "type");
    if (change.eventType.empty()) change.eventType = realtimeText(data, "eventType");
    const auto record = [&data](const char* wire, const char* older) {
      ojson value = data.contains(wire) ? data[wire] : data.value(older, ojson::object());
      return value.is_object() ? value : ojson::object();
    };
    change.newRecord = record("record", "new");
    change.oldRecord = record("old_record", "old");
    change.commitTimestamp = realtimeText(data, "commit_timestamp");
    const ojson ids = payload.value("ids", ojson());
    std::vector<RealtimeChannel::ChangeHandler> handlers;
    for (const auto& binding : channel->_bindings) {
      bool hit = false;
      // Server ids decide when the frame lists them and the binding got one at its join. Otherwise
      // table and event decide, so a binding for "*" on the same table takes inserts, updates and
      // deletes alike.
      if (ids.is_array() && binding.serverId) {
        for (const ojson& id : ids) {
          if (id.is_number_integer() && id.get<int64_t>() == *binding.serverId) hit = true;
        }
      } else {
        hit = binding.filter.table == change.table &&
              (binding.filter.event == "*" || binding.filter.event == change.eventType);
      }
      if (hit && binding.handler) handlers.push_back(binding.handler);
    }
    // Handlers run only after the matching is finished, and the shared pointer above keeps the
    // channel alive if one of them removes it.
    for (const auto& handler : handlers) handler(change);
    return;
  }
  if (event == "phx_close" || event == "phx_error") {
    if (channel->_state == RealtimeChannel::State::leaving) return;
    // The server dropped the channel (a token it no longer accepts, a restart): join again.
    const bool wasJoined = channel->_state == RealtimeChannel::State::joined;
    _cancel(channel->_joinTimer);
    channel->_state = RealtimeChannel::State::errored;
    if (channel->_everJoined) channel->_dropped = true;
    debugLog(kRealtimeTag, "server closed " + topic + "; rejoining");
    // Only a channel that was joined reports the loss; one still joining goes straight to the next
    // try.
    if (wasJoined) _status(*channel, ChannelStatus::channelError, event);
    if (_find(topic)) _scheduleRejoin(*channel);
  }
}

void RealtimeClient::_onJoinReply(RealtimeChannel& channel, const ojson& payload) {
  _cancel(channel._joinTimer);
  const std::string status = realtimeText(payload, "status");
  const ojson response = payload.is_object() ? payload.value("response", ojson::object()) : ojson::object();
  if (status == "ok") {
    const ojson listed = response.is_object() ? response.value("postgres_changes", ojson::array()) : ojson::array();
    if (listed.is_array()) {
      // The server lists the subscriptions in the order they were asked for.
      for (size_t i = 0; i < channel._bindings.size() && i < listed.size(); ++i) {
        auto& binding = channel._bindings[i];
        const ojson& entry = listed[i];
        // Position alone is not trusted: if the entry describes another filter, the binding stays
        // without an id and is matched by table and event.
        if (realtimeSameFilter(binding.filter, entry) && entry.contains("id") && entry["id"].is_number_integer()) {
          binding.serverId = entry["id"].get<int64_t>();
        }
      }
    }
    channel._state = RealtimeChannel::State::joined;
    channel._rejoinTries = 0;
    channel._refreshedForJoin = false;
    _socketTries = 0;
    // The first join gives subscribed. After a lost connection has set _dropped, the next accepted
    // join gives resubscribed, which tells the handler that changes may have been missed in
    // between.
    const bool again = channel._everJoined && channel._dropped;
    channel._everJoined = true;
    channel._dropped = false;
    _status(channel, again ? ChannelStatus::resubscribed : ChannelStatus::subscribed);
    return;
  }
  const std::string reason = realtimeText(response, "reason");
  debugLog(kRealtimeTag, "join of " + channel.topic() + " refused: " + reason);
  channel._state = RealtimeChannel::State::errored;
  // Leaving out the first letter matches both "Expired" and "expired".
  const bool expired = reason.find("xpired") != std::string::npos;
  // If the join after the refresh is refused as expired too, the flag is already set, so the
  // refusal is reported below and the rejoin waits for its delay instead of refreshing in a loop.
  if (expired && _options.refreshToken && !channel._refreshedForJoin) {
    // One refresh per refusal, then a join with the new token.
    channel._refreshedForJoin = true;
    const std::string topic = channel.topic();
    // The answer may come after this client is destroyed or the channel removed, so the guard is
    // tested before any member is touched, and the topic is looked up after it.
    _options.refreshToken([this, topic, guard = QPointer<RealtimeClient>(this)](bool ok) {
      if (!guard) return;
      auto found = _find(topic);
      if (!found || found->_state == RealtimeChannel::State::closed) return;
      // A refresh can succeed while the socket is down; a join could not be sent then, so it is
      // handled like a failed refresh.
      if (ok && _open) {
        _sendJoin(*found);
      } else {
        _status(*found, ChannelStatus::channelError, "Token has expired");
        if (_find(topic)) _scheduleRejoin(*found);
      }
    });
    return;
  }
  // Cleared so that a later refusal for an expired token may refresh once more.
  channel._refreshedForJoin = false;
  _status(channel, ChannelStatus::channelError, reason);
  if (_find(channel.topic())) _scheduleRejoin(channel);
}

}  // namespace vp::backend
