#include "realtime_service.h"

#include "json_limits.h"
#include "realtime_listener.h"
#include "request_context.h"
#include "rest_sql.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrlQuery>
#include <QUuid>

#include <openssl/crypto.h>

#include <chrono>
#include <set>

namespace vp::cloud::realtime {

namespace {

Q_LOGGING_CATEGORY(lcRealtime, "vp.cloud.realtime")

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kSocketPath = "/realtime/v1/websocket";
constexpr auto kServiceRestart = static_cast<QWebSocketProtocol::CloseCode>(1012);
// Pieces of one read query; a longer backlog waits for the next round.
constexpr size_t kMaxPiecesPerRead = 200;
constexpr const char* kSessionEnded = "Invalid JWT Token: its session has ended";
struct SessionEnded {};

bool sameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool sameId(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

json reply(const json& topic, const json& ref, const char* status, json response,
           const json& joinRef = nullptr) {
  json out = {{"topic", topic},
              {"event", "phx_reply"},
              {"payload", {{"status", status}, {"response", std::move(response)}}},
              {"ref", ref}};
  if (!joinRef.is_null()) out["join_ref"] = joinRef;
  return out;
}

json errorReply(const json& topic, const json& ref, const std::string& reason,
                const json& joinRef = nullptr) {
  return reply(topic, ref, "error", {{"reason", reason}}, joinRef);
}

std::string randomRef() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string sqlLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace

RealtimeCounters& realtimeCounters() {
  static RealtimeCounters counters;
  return counters;
}

struct RealtimeService::TableShape {
  std::string schema;
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::string> keys;
  std::vector<std::string> parties;
  std::string columnsJson;  // [{name, type}] as change messages carry it
};

struct RealtimeService::Subscription {
  int id = 0;
  std::string event;  // "*", "INSERT", "UPDATE" or "DELETE"
  std::string schema;
  std::string table;
  std::string filterText;
  std::optional<ChangeFilter> filter;
  std::shared_ptr<const TableShape> shape;

  bool hears(const std::string& noticeSchema, const std::string& noticeTable,
             const std::string& type) const {
    return schema == noticeSchema && table == noticeTable && (event == "*" || event == type);
  }
};

struct RealtimeService::Notice {
  std::string schema;
  std::string table;
  std::string type;
  json rows;  // per row its key and party columns
  // Of an update, per row the old values of its party columns that changed, or null.
  json was;
  std::string commitTimestamp;

  // The row's announced values before the change; nullopt when none of them changed.
  std::optional<json> before(size_t row) const {
    if (!was.is_array() || row >= was.size() || !was[row].is_object() || !rows[row].is_object()) {
      return std::nullopt;
    }
    json old = rows[row];
    for (const auto& [column, value] : was[row].items()) old[column] = value;
    return old;
  }
};

// One notice's rows for one listening party, and the subscriptions of its channels that may
// hear them: the rows are read once for all of them.
struct RealtimeService::PendingRead {
  std::shared_ptr<const RealtimeService::Notice> notice;
  std::shared_ptr<const RealtimeService::TableShape> shape;
  std::vector<size_t> rows;
  std::vector<std::optional<ChangeFilter>> filters;  // distinct; nullopt: none
  struct Target {
    quint64 clientId;
    QString topic;
    quint64 generation;
    int subscriptionId;
    size_t filter;  // into filters
    bool hearsChange = true;  // the notice's own kind of change, not only deletions
    // Rows (of the notice) that passed the subscription's filter before the change: read
    // again, one that no longer passes is told as deleted.
    std::vector<size_t> leaving;
  };
  std::vector<Target> targets;
};

// Everyone who reads under the same role and user id: one re-read serves all its sockets.
struct RealtimeService::Party {
  JwtClaims claims;
  bool anon = true;
  std::vector<PendingRead> pending;
  bool reading = false;
};

struct RealtimeService::Channel {
  QString topic;
  std::string name;  // the topic without "realtime:"
  quint64 generation = 0;
  json joinRef;
  bool joined = false;
  int requested = 0;  // subscriptions asked for while the join is checked
  std::optional<JwtClaims> claims;
  std::vector<Subscription> subscriptions;
  bool broadcastSelf = false;
  bool broadcastAck = false;
  std::string presenceKey;
  std::optional<json> presenceMeta;  // what this channel tracks, with its phx_ref
};

struct RealtimeService::Client {
  quint64 id = 0;
  std::unique_ptr<QWebSocket> socket;
  bool arrays = false;   // serializer 2.0.0: [join_ref, ref, topic, event, payload]
  qint64 queued = 0;     // bytes handed to the socket and not yet written out
  bool dropped = false;  // over the queue's cap; aborted once the current work is done
  Clock::time_point lastHeartbeat;
  std::map<QString, Channel> channels;
};

RealtimeService::RealtimeService(const ServerConfig& config, const ServerSecrets& secrets,
                                 WorkerPool& pool, QObject* parent, RealtimeSettings settings)
    : QObject(parent), _config(config), _secrets(secrets), _pool(pool), _settings(settings) {
  _heartbeatTimer.setInterval(std::clamp(_settings.heartbeatTimeoutMs / 4, 50, 5000));
  connect(&_heartbeatTimer, &QTimer::timeout, this, [this] {
    checkHeartbeats();
    checkSessions();
  });
}

RealtimeService::~RealtimeService() {
  if (_listener) _listener->stop();
  for (auto& [id, client] : _clients) {
    client->socket->disconnect(this);
    client->socket->abort();
  }
}

void RealtimeService::serve(QWebSocketServer* sockets) {
  connect(sockets, &QWebSocketServer::newConnection, this, [this, sockets] {
    while (sockets->hasPendingConnections()) {
      accept(std::unique_ptr<QWebSocket>(sockets->nextPendingConnection()));
    }
  });
  ChangeListener::Callbacks callbacks;
  callbacks.connected = [this] {
    QMetaObject::invokeMethod(this, [this] { _listening = true; }, Qt::QueuedConnection);
  };
  callbacks.lost = [this] {
    QMetaObject::invokeMethod(this, [this] { onListenerLost(); }, Qt::QueuedConnection);
  };
  callbacks.notified = [this](std::string payload) {
    QMetaObject::invokeMethod(
        this, [this, payload = std::move(payload)] { onNotification(payload); },
        Qt::QueuedConnection);
  };
  // Its own connection, straight to PostgreSQL: through a pooler in transaction mode the
  // LISTEN would stay behind on a server connection that others use.
  _listener = std::make_unique<ChangeListener>(
      _config.listenConninfo.empty() ? _config.conninfo : _config.listenConninfo,
      std::move(callbacks));
  _listener->start();
  _heartbeatTimer.start();
}

void RealtimeService::accept(std::unique_ptr<QWebSocket> socket) {
  if (!socket || (otherRoutes && otherRoutes(socket))) return;
  const QUrl url = socket->requestUrl();
  const QString key = QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
  if (url.path() != QLatin1StringView(kSocketPath)) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not found"));
    socket.release()->deleteLater();
    return;
  }
  if (!sameKey(key.toStdString(), _secrets.publishableKey)) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
    socket.release()->deleteLater();
    return;
  }
  // The serializer is the socket's: 1.0.0 (objects, also when unnamed) or 2.0.0 (arrays).
  const QString vsn = QUrlQuery(url).queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
  if (!vsn.isEmpty() && vsn != QLatin1StringView("1.0.0") && vsn != QLatin1StringView("2.0.0")) {
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                  QStringLiteral("Unsupported serializer version"));
    socket.release()->deleteLater();
    return;
  }
  const quint64 id = _nextClientId++;
  auto client = std::make_unique<Client>();
  client->id = id;
  client->arrays = vsn == QLatin1StringView("2.0.0");
  client->lastHeartbeat = Clock::now();
  client->socket = std::move(socket);
  client->socket->setMaxAllowedIncomingMessageSize(_settings.maxFrameBytes);
  client->socket->setMaxAllowedIncomingFrameSize(_settings.maxFrameBytes);
  connect(client->socket.get(), &QWebSocket::textMessageReceived, this,
          [this, id](const QString& text) { onFrame(id, text); });
  connect(client->socket.get(), &QWebSocket::bytesWritten, this, [this, id](qint64 bytes) {
    const auto found = _clients.find(id);
    if (found != _clients.end()) found->second->queued = std::max<qint64>(0, found->second->queued - bytes);
  });
  connect(client->socket.get(), &QWebSocket::disconnected, this, [this, id] {
    const auto found = _clients.find(id);
    if (found == _clients.end()) return;
    // Deleted later: this runs inside the socket's own signal.
    found->second->socket.release()->deleteLater();
    std::vector<std::pair<QString, json>> untracked;
    for (const auto& [topic, channel] : found->second->channels) {
      if (channel.presenceMeta) untracked.emplace_back(topic, presenceEntry(channel));
    }
    _clients.erase(found);
    for (const auto& [topic, leaves] : untracked) sendPresenceDiff(topic, json::object(), leaves);
  });
  _clients.emplace(id, std::move(client));
}

void RealtimeService::send(Client& client, const json& message) {
  if (!client.arrays) return sendText(client, QString::fromStdString(message.dump()));
  const json frame = json::array({message.value("join_ref", json()), message.value("ref", json()),
                                  message["topic"], message["event"], message["payload"]});
  sendText(client, QString::fromStdString(frame.dump()));
}

// A server push whose payload is already JSON text, in the socket's form.
void RealtimeService::sendPush(Client& client, const std::string& topicJson, const char* event,
                               const std::string& payload) {
  std::string frame;
  if (client.arrays) {
    frame = "[null,null," + topicJson + ",\"" + event + "\"," + payload + "]";
  } else {
    frame = "{\"topic\":" + topicJson + ",\"event\":\"" + event + "\",\"payload\":" + payload +
            ",\"ref\":null}";
  }
  sendText(client, QString::fromStdString(frame));
}

void RealtimeService::sendText(Client& client, const QString& text) {
  if (client.dropped) return;
  client.queued += client.socket->sendTextMessage(text);
  if (client.queued <= _settings.maxQueuedBytes) return;
  // Aborted later: callers hold references into the client map.
  client.dropped = true;
  qCInfo(lcRealtime, "a socket that does not read its frames was dropped");
  QMetaObject::invokeMethod(
      this,
      [socket = QPointer<QWebSocket>(client.socket.get())] {
        if (socket) socket->abort();
      },
      Qt::QueuedConnection);
}

void RealtimeService::onFrame(quint64 clientId, const QString& text) {
  const auto found = _clients.find(clientId);
  if (found == _clients.end()) return;
  Client& client = *found->second;
  if (client.dropped) return;
  const OuterJson parsed =
      parseOuterJson(text.toStdString(), {static_cast<size_t>(_settings.maxFrameBytes), kMaxJsonDepth});
  if (parsed.refusal == JsonRefusal::tooDeep || parsed.refusal == JsonRefusal::tooLarge) {
    client.socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QString::fromStdString(parsed.message));
    return;
  }
  // One form per socket, as its serializer was named: a frame of the other is not a message.
  json message = json::object();
  const json& frame = parsed.value;
  if (client.arrays && frame.is_array() && frame.size() == 5) {
    message = {{"join_ref", frame[0]}, {"ref", frame[1]}, {"topic", frame[2]}, {"event", frame[3]},
               {"payload", frame[4]}};
  } else if (!client.arrays && frame.is_object()) {
    message = frame;
  }
  if (!message.contains("topic") || !message["topic"].is_string() || !message.contains("event") ||
      !message["event"].is_string()) {
    // Nothing names a reply's topic or ref; the frame is dropped and the socket stays.
    qCDebug(lcRealtime, "a frame that is not a channel message was dropped");
    return;
  }
  const json& topicValue = message["topic"];
  const QString topic = QString::fromStdString(topicValue.get<std::string>());
  const std::string event = message["event"].get<std::string>();
  const json ref = message.value("ref", json());
  const json joinRef = message.value("join_ref", json());
  const json payload = message.value("payload", json::object());

  if (topic == QLatin1StringView("phoenix")) {
    if (event == "heartbeat") {
      client.lastHeartbeat = Clock::now();
      send(client, reply(topicValue, ref, "ok", json::object(), joinRef));
    } else {
      send(client, errorReply(topicValue, ref, "unknown event", joinRef));
    }
    return;
  }
  if (event == "phx_join") {
    join(client, message);
    return;
  }
  const auto channel = client.channels.find(topic);
  if (channel == client.channels.end()) {
    send(client, errorReply(topicValue, ref, "unmatched topic", joinRef));
    return;
  }
  if (event == "phx_leave") {
    std::optional<json> leaves;
    if (channel->second.presenceMeta) leaves = presenceEntry(channel->second);
    const json channelJoinRef = channel->second.joinRef;
    client.channels.erase(channel);
    send(client, reply(topicValue, ref, "ok", json::object(), joinRef));
    json closed = {{"topic", topicValue}, {"event", "phx_close"}, {"payload", json::object()},
                   {"ref", ref}};
    if (!channelJoinRef.is_null()) closed["join_ref"] = channelJoinRef;
    send(client, closed);
    if (leaves) sendPresenceDiff(topic, json::object(), *leaves);
  } else if (event == "access_token") {
    const std::string token =
        payload.is_object() && payload.contains("access_token") && payload["access_token"].is_string()
            ? payload["access_token"].get<std::string>()
            : std::string();
    const JwtVerifyResult verified =
        verifyAccessToken(token, _secrets.jwtSecret, QDateTime::currentSecsSinceEpoch());
    if (!verified.claims || (verified.claims->role != "authenticated" && verified.claims->role != "anon")) {
      closeChannel(client, topic, verified.error == JwtError::expired ? "Token has expired"
                                                                      : "Invalid JWT Token");
    } else {
      channel->second.claims = verified.claims;
    }
  } else if ((event == "broadcast" || event == "presence") && !channel->second.joined) {
    send(client, errorReply(topicValue, ref, "the channel is not joined yet", joinRef));
  } else if (event == "broadcast") {
    onBroadcast(client, channel->second, payload);
    if (channel->second.broadcastAck) send(client, reply(topicValue, ref, "ok", json::object(), joinRef));
  } else if (event == "presence") {
    const std::string what = payload.is_object() ? payload.value("event", "") : std::string();
    if (what == "track" && payload.contains("payload") && payload["payload"].is_object()) {
      Channel& mine = channel->second;
      std::optional<json> leaves;
      if (mine.presenceMeta) leaves = presenceEntry(mine);
      json meta = payload["payload"];
      meta["phx_ref"] = randomRef();
      if (mine.presenceMeta) meta["phx_ref_prev"] = (*mine.presenceMeta)["phx_ref"];
      mine.presenceMeta = std::move(meta);
      send(client, reply(topicValue, ref, "ok", json::object(), joinRef));
      sendPresenceDiff(topic, presenceEntry(mine), leaves.value_or(json::object()));
    } else if (what == "untrack") {
      Channel& mine = channel->second;
      std::optional<json> leaves;
      if (mine.presenceMeta) leaves = presenceEntry(mine);
      mine.presenceMeta.reset();
      send(client, reply(topicValue, ref, "ok", json::object(), joinRef));
      if (leaves) sendPresenceDiff(topic, json::object(), *leaves);
    } else {
      send(client, errorReply(topicValue, ref, "a presence event is track or untrack", joinRef));
    }
  } else {
    send(client, errorReply(topicValue, ref, "unknown event", joinRef));
  }
}

// {key: {metas: [meta]}} of what a channel tracks.
json RealtimeService::presenceEntry(const Channel& channel) {
  return {{channel.presenceKey, {{"metas", json::array({*channel.presenceMeta})}}}};
}

// Public channels: every joined member of the topic hears it, the sender only when it asked to.
void RealtimeService::onBroadcast(Client& sender, const Channel& from, const json& payload) {
  if (!payload.is_object()) return;
  const std::string text = payload.dump();
  const std::string topicJson = json(from.topic.toStdString()).dump();
  for (auto& [id, client] : _clients) {
    if (client->dropped) continue;
    const auto channel = client->channels.find(from.topic);
    if (channel == client->channels.end() || !channel->second.joined) continue;
    if (client.get() == &sender && !from.broadcastSelf) continue;
    sendPush(*client, topicJson, "broadcast", text);
  }
}

void RealtimeService::sendPresenceDiff(const QString& topic, const json& joins, const json& leaves) {
  const std::string text = json{{"joins", joins}, {"leaves", leaves}}.dump();
  const std::string topicJson = json(topic.toStdString()).dump();
  for (auto& [id, client] : _clients) {
    if (client->dropped) continue;
    const auto channel = client->channels.find(topic);
    if (channel == client->channels.end() || !channel->second.joined) continue;
    sendPush(*client, topicJson, "presence_diff", text);
  }
}

void RealtimeService::join(Client& client, const json& message) {
  const json& topicValue = message["topic"];
  const std::string topicText = topicValue.get<std::string>();
  const QString topic = QString::fromStdString(topicText);
  const json ref = message.value("ref", json());
  const json joinRef = message.value("join_ref", json());
  const json payload = message.value("payload", json::object());
  // A second join of a joined topic replaces it, as a client that lost the first reply does.
  client.channels.erase(topic);

  const auto refuse = [&](const std::string& reason) {
    send(client, errorReply(topicValue, ref, reason, joinRef));
  };
  static constexpr std::string_view kPrefix = "realtime:";
  if (topicText.rfind(kPrefix, 0) != 0 || topicText.size() == kPrefix.size()) {
    return refuse("a topic reads realtime:<name>");
  }
  if (!payload.is_object()) return refuse("the join payload must be an object");
  if (!_listening) return refuse("Realtime is reconnecting to the database; join again shortly");

  std::optional<JwtClaims> claims;
  if (payload.contains("access_token") && payload["access_token"].is_string() &&
      !sameKey(payload["access_token"].get<std::string>(), _secrets.publishableKey)) {
    JwtVerifyResult verified = verifyAccessToken(payload["access_token"].get<std::string>(),
                                                 _secrets.jwtSecret,
                                                 QDateTime::currentSecsSinceEpoch());
    if (!verified.claims) {
      return refuse(verified.error == JwtError::expired ? "Token has expired" : "Invalid JWT Token");
    }
    if (verified.claims->role != "authenticated" && verified.claims->role != "anon") {
      return refuse("Invalid JWT Token");
    }
    claims = std::move(verified.claims);
  } else if (payload.contains("access_token") && !payload["access_token"].is_string() &&
             !payload["access_token"].is_null()) {
    return refuse("Invalid JWT Token");
  }

  const json config = payload.value("config", json::object());
  json changes = config.is_object() ? config.value("postgres_changes", json::array()) : json::array();
  if (changes.is_null()) changes = json::array();
  if (!changes.is_array()) return refuse("config.postgres_changes must be a list");
  // Private channels take their rights from policies on messages, which this server has not.
  if (config.is_object() && config.value("private", false) == true) {
    return refuse("Unauthorized: private channels are not served here");
  }
  const json broadcast = config.is_object() ? config.value("broadcast", json::object()) : json::object();
  const json presence = config.is_object() ? config.value("presence", json::object()) : json::object();

  int inUse = 0;
  for (const auto& [name, other] : client.channels) {
    inUse += other.joined ? static_cast<int>(other.subscriptions.size()) : other.requested;
  }
  if (static_cast<int>(client.channels.size()) >= _settings.maxChannelsPerSocket) {
    return refuse("Too many channels on this socket");
  }
  if (inUse + changes.size() > static_cast<size_t>(_settings.maxSubscriptionsPerSocket)) {
    return refuse("Too many subscriptions on this socket (at most " +
                  std::to_string(_settings.maxSubscriptionsPerSocket) + ")");
  }

  std::vector<Subscription> subscriptions;
  for (const json& change : changes) {
    if (!change.is_object()) return refuse("each postgres_changes entry must be an object");
    Subscription sub;
    const auto text = [&change](const char* key, const char* fallback) -> std::optional<std::string> {
      if (!change.contains(key) || change[key].is_null()) return std::string(fallback);
      if (!change[key].is_string()) return std::nullopt;
      return change[key].get<std::string>();
    };
    const auto event = text("event", "*");
    const auto schema = text("schema", "public");
    const auto table = text("table", "");
    const auto filter = text("filter", "");
    if (!event || !schema || !table || !filter) return refuse("postgres_changes entries hold texts");
    sub.event = *event;
    if (sub.event != "*" && sub.event != "INSERT" && sub.event != "UPDATE" && sub.event != "DELETE") {
      return refuse("Unsupported event: " + sub.event);
    }
    sub.schema = *schema;
    sub.table = *table;
    if (sub.table.empty() || sub.table == "*" || sub.schema == "*") {
      return refuse("a subscription names one table");
    }
    sub.filterText = *filter;
    if (!sub.filterText.empty()) {
      std::string error;
      sub.filter = parseChangeFilter(sub.filterText, error);
      if (!sub.filter) return refuse("Unsupported filter " + sub.filterText + ": " + error);
    }
    subscriptions.push_back(std::move(sub));
  }

  Channel channel;
  channel.topic = topic;
  channel.name = topicText.substr(kPrefix.size());
  channel.generation = ++_nextGeneration;
  channel.requested = static_cast<int>(subscriptions.size());
  channel.claims = claims;
  channel.subscriptions = subscriptions;
  channel.joinRef = joinRef;
  channel.broadcastSelf = broadcast.is_object() && broadcast.value("self", false) == true;
  channel.broadcastAck = broadcast.is_object() && broadcast.value("ack", false) == true;
  channel.presenceKey = presence.is_object() && presence.contains("key") && presence["key"].is_string()
                            ? presence["key"].get<std::string>()
                            : std::string();
  if (channel.presenceKey.empty()) channel.presenceKey = randomRef();
  const quint64 generation = channel.generation;
  client.channels.emplace(topic, std::move(channel));

  // The tables and filter columns are checked in the catalogue on a worker.
  const quint64 clientId = client.id;
  _pool.post([this, clientId, topic, generation, ref, claims,
              subscriptions = std::move(subscriptions)](PgConnection& db) {
    std::string error;
    std::map<std::string, std::shared_ptr<const TableShape>> shapes;
    try {
      if (claims && !sessionIsActive(db, *claims)) error = kSessionEnded;
      for (const Subscription& sub : subscriptions) {
        if (!error.empty()) break;
        const std::string name = sub.schema + "." + sub.table;
        if (!shapes.count(name)) {
          const PgResult result =
              db.exec("SELECT realtime.table_info($1, $2)::text", {sub.schema, sub.table});
          if (result.rows() != 1 || result.isNull(0, 0)) {
            error = "Table " + name + " is not in the publication supabase_realtime";
            break;
          }
          const json info = json::parse(result.text(0, 0));
          auto shape = std::make_shared<TableShape>();
          shape->schema = sub.schema;
          shape->table = sub.table;
          shape->columns = info.at("columns").get<std::vector<std::string>>();
          shape->keys = info.at("keys").get<std::vector<std::string>>();
          shape->parties = info.at("parties").get<std::vector<std::string>>();
          const PgResult types = db.exec(
              "SELECT coalesce(jsonb_agg(jsonb_build_object('name', a.attname, 'type', t.typname)"
              " ORDER BY a.attnum), '[]')::text FROM pg_catalog.pg_attribute a"
              " JOIN pg_catalog.pg_type t ON t.oid = a.atttypid"
              " WHERE a.attrelid = (quote_ident($1) || '.' || quote_ident($2))::regclass"
              " AND a.attnum > 0 AND NOT a.attisdropped",
              {sub.schema, sub.table});
          shape->columnsJson = types.rows() == 1 ? std::string(types.text(0, 0)) : "[]";
          shapes.emplace(name, std::move(shape));
        }
        const TableShape& shape = *shapes.at(name);
        if (sub.filter && std::find(shape.columns.begin(), shape.columns.end(),
                                    sub.filter->column) == shape.columns.end()) {
          error = "Unsupported filter " + sub.filterText + ": " + name + " has no column " +
                  sub.filter->column;
          break;
        }
      }
    } catch (const PgException& e) {
      qCWarning(lcRealtime, "checking a join failed: %s", e.what());
      error = "Subscribing to PostgreSQL failed";
    }
    QMetaObject::invokeMethod(
        this,
        [this, clientId, topic, generation, ref, error = std::move(error),
         shapes = std::move(shapes)]() mutable {
          finishJoin(clientId, topic, generation, ref, std::move(error), std::move(shapes));
        },
        Qt::QueuedConnection);
  });
}

void RealtimeService::finishJoin(quint64 clientId, const QString& topic, quint64 generation,
                                 const json& ref, std::string error,
                                 std::map<std::string, std::shared_ptr<const TableShape>> shapes) {
  const auto found = _clients.find(clientId);
  if (found == _clients.end()) return;
  Client& client = *found->second;
  const auto channel = client.channels.find(topic);
  if (channel == client.channels.end() || channel->second.generation != generation) return;
  const json topicValue = topic.toStdString();
  if (!error.empty()) {
    const json joinRef = channel->second.joinRef;
    client.channels.erase(channel);
    send(client, errorReply(topicValue, ref, error, joinRef));
    return;
  }
  Channel& joined = channel->second;
  json listed = json::array();
  for (Subscription& sub : joined.subscriptions) {
    sub.id = ++_nextSubscriptionId;
    sub.shape = shapes.at(sub.schema + "." + sub.table);
    json entry = {{"id", sub.id}, {"event", sub.event}, {"schema", sub.schema}, {"table", sub.table}};
    if (!sub.filterText.empty()) entry["filter"] = sub.filterText;
    listed.push_back(std::move(entry));
  }
  joined.joined = true;
  send(client, reply(topicValue, ref, "ok", {{"postgres_changes", listed}}, joined.joinRef));
  // What the topic's members track, as a joiner learns it first.
  json state = json::object();
  for (const auto& [id, other] : _clients) {
    const auto member = other->channels.find(topic);
    if (member == other->channels.end() || !member->second.joined || !member->second.presenceMeta) continue;
    json& entry = state[member->second.presenceKey];
    if (!entry.is_object()) entry = {{"metas", json::array()}};
    entry["metas"].push_back(*member->second.presenceMeta);
  }
  send(client, {{"topic", topicValue}, {"event", "presence_state"}, {"payload", state}, {"ref", nullptr}});
  if (!joined.subscriptions.empty()) {
    send(client, {{"topic", topicValue},
                  {"event", "system"},
                  {"payload",
                   {{"channel", joined.name},
                    {"extension", "postgres_changes"},
                    {"message", "Subscribed to PostgreSQL"},
                    {"status", "ok"}}},
                  {"ref", nullptr}});
  }
}

bool RealtimeService::closeIfTokenExpired(Client& client, Channel& channel) {
  if (!channel.claims || channel.claims->exp > QDateTime::currentSecsSinceEpoch()) return false;
  closeChannel(client, channel.topic, "Token has expired");
  return true;
}

void RealtimeService::closeChannel(Client& client, const QString& topic, const char* message) {
  const auto channel = client.channels.find(topic);
  if (channel == client.channels.end()) return;
  const json topicValue = topic.toStdString();
  send(client, {{"topic", topicValue},
                {"event", "system"},
                {"payload",
                 {{"channel", channel->second.name},
                  {"extension", "system"},
                  {"message", message},
                  {"status", "error"}}},
                {"ref", nullptr}});
  send(client, {{"topic", topicValue}, {"event", "phx_close"}, {"payload", json::object()},
                {"ref", nullptr}});
  client.channels.erase(channel);
}

namespace {

std::string partyKey(const std::optional<JwtClaims>& claims) {
  return claims ? claims->role + "|" + claims->sub : std::string("anon|");
}

// The data of a change message in its wire form, from JSON texts.
std::string changeData(const std::string& schema, const std::string& table, const std::string& timestamp,
                       const std::string& type, const std::string& record, const std::string& oldRecord,
                       const std::string& columns) {
  return "{\"schema\":" + json(schema).dump() + ",\"table\":" + json(table).dump() +
         ",\"commit_timestamp\":" + json(timestamp).dump() + ",\"type\":" + json(type).dump() +
         ",\"record\":" + record + ",\"old_record\":" + oldRecord + ",\"columns\":" + columns +
         ",\"errors\":null}";
}

}  // namespace

void RealtimeService::onNotification(const std::string& payload) {
  realtimeCounters().notifications++;
  json parsed = parseOuterJson(payload).value;
  if (!parsed.is_object() || !parsed.contains("rows") || !parsed["rows"].is_array()) return;
  auto notice = std::make_shared<Notice>();
  notice->schema = parsed.value("schema", "");
  notice->table = parsed.value("table", "");
  notice->type = parsed.value("type", "");
  notice->rows = std::move(parsed["rows"]);
  if (notice->type == "UPDATE" && parsed.contains("was") && parsed["was"].is_array() &&
      parsed["was"].size() == notice->rows.size()) {
    notice->was = std::move(parsed["was"]);
  }
  notice->commitTimestamp =
      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  const bool deleted = notice->type == "DELETE";

  for (auto& [clientId, client] : _clients) {
    if (client->dropped) continue;
    for (auto& [topic, channel] : client->channels) {
      if (!channel.joined) continue;
      // Deleted rows are told only to the users their party columns name.
      std::vector<std::pair<size_t, std::vector<int>>> heard;
      // Rows that left a filter of a user their old party columns name: told without a read.
      std::vector<std::pair<size_t, std::vector<int>>> left;
      const auto names = [&channel](const Subscription& sub, const json& values) {
        if (!channel.claims) return false;
        for (const std::string& column : sub.shape->parties) {
          const auto value = values.find(column);
          if (value != values.end() && value->is_string() &&
              sameId(value->get_ref<const std::string&>(), channel.claims->sub)) {
            return true;
          }
        }
        return false;
      };
      const auto note = [](std::vector<std::pair<size_t, std::vector<int>>>& list, size_t row, int id) {
        auto at = std::find_if(list.begin(), list.end(), [row](const auto& item) { return item.first == row; });
        if (at == list.end()) at = list.insert(list.end(), {row, {}});
        at->second.push_back(id);
      };
      for (const Subscription& sub : channel.subscriptions) {
        const bool hearsType = sub.hears(notice->schema, notice->table, notice->type);
        // An update can take a row out of a filter: those who lose it hear a deletion.
        const bool hearsLeaving = notice->type == "UPDATE" && sub.filter && notice->was.is_array() &&
                                  sub.hears(notice->schema, notice->table, "DELETE");
        if (!hearsType && !hearsLeaving) continue;
        std::vector<size_t> rows;
        std::vector<size_t> leaving;
        for (size_t row = 0; row < notice->rows.size(); ++row) {
          const json& values = notice->rows[row];
          if (!values.is_object()) continue;
          bool mayLeave = false;
          if (hearsLeaving && notice->was[row].is_object() && notice->was[row].contains(sub.filter->column)) {
            const auto before = notice->before(row);
            if (before && filterDecides(*sub.filter, *before) == std::optional<bool>(true)) {
              const auto after = filterDecides(*sub.filter, values);
              if (after == std::optional<bool>(false) && names(sub, *before)) {
                note(left, row, sub.id);
                continue;
              }
              // Whether it still passes, and may be read at all, the read tells.
              mayLeave = after != std::optional<bool>(true);
            }
          }
          if (mayLeave) {
            leaving.push_back(row);
            rows.push_back(row);
            continue;
          }
          if (!hearsType) continue;
          // Matched on the announced columns first: a row no filter can pass costs no read.
          if (sub.filter && !filterCanMatch(*sub.filter, values)) continue;
          if (deleted) {
            if (names(sub, values)) note(heard, row, sub.id);
          } else {
            rows.push_back(row);
          }
        }
        if (rows.empty()) continue;
        // Every channel of one party shares one read of the notice's rows.
        const std::string key = partyKey(channel.claims);
        auto& slot = _parties[key];
        if (!slot) slot = std::make_unique<Party>();
        Party& party = *slot;
        if (channel.claims && (party.anon || channel.claims->exp > party.claims.exp)) {
          party.claims = *channel.claims;
          party.anon = false;
        }
        if (party.pending.empty() || party.pending.back().notice != notice) {
          PendingRead read;
          read.notice = notice;
          read.shape = sub.shape;
          party.pending.push_back(std::move(read));
        }
        PendingRead& read = party.pending.back();
        for (size_t row : rows) {
          if (std::find(read.rows.begin(), read.rows.end(), row) == read.rows.end()) read.rows.push_back(row);
        }
        size_t filterIndex = 0;
        for (; filterIndex < read.filters.size(); ++filterIndex) {
          const auto& known = read.filters[filterIndex];
          if (known.has_value() == sub.filter.has_value() &&
              (!known || (known->column == sub.filter->column && known->op == sub.filter->op &&
                          known->values == sub.filter->values))) {
            break;
          }
        }
        if (filterIndex == read.filters.size()) read.filters.push_back(sub.filter);
        read.targets.push_back({clientId, topic, channel.generation, sub.id, filterIndex, hearsType, std::move(leaving)});
      }
      if (heard.empty() && left.empty()) continue;
      if (closeIfTokenExpired(*client, channel)) break;  // the map changed
      const std::string topicJson = json(topic.toStdString()).dump();
      const auto tell = [&](const std::vector<int>& ids, const std::string& oldRecord) {
        const Subscription* any = nullptr;
        for (const Subscription& sub : channel.subscriptions) {
          if (sub.id == ids.front()) any = &sub;
        }
        const std::string data = changeData(notice->schema, notice->table, notice->commitTimestamp, "DELETE",
                                            "{}", oldRecord, any->shape->columnsJson);
        sendPush(*client, topicJson, "postgres_changes", "{\"data\":" + data + ",\"ids\":" + json(ids).dump() + "}");
      };
      for (const auto& [row, ids] : heard) tell(ids, notice->rows[row].dump());
      // The row lives on: its old record is its key alone, as an update's is.
      for (const auto& [row, ids] : left) {
        json keys = json::object();
        for (const Subscription& sub : channel.subscriptions) {
          if (sub.id != ids.front()) continue;
          for (const std::string& column : sub.shape->keys) {
            if (notice->rows[row].contains(column)) keys[column] = notice->rows[row][column];
          }
        }
        tell(ids, keys.dump());
      }
    }
  }
  if (!_flushScheduled) {
    _flushScheduled = true;
    QTimer::singleShot(_settings.coalesceMs, this, [this] {
      _flushScheduled = false;
      flushReads();
    });
  }
}

void RealtimeService::flushReads() {
  std::vector<std::string> ready;
  for (const auto& [key, party] : _parties) {
    if (!party->pending.empty() && !party->reading) ready.push_back(key);
  }
  for (const std::string& key : ready) startRead(key);
}

void RealtimeService::startRead(const std::string& key) {
  const auto found = _parties.find(key);
  if (found == _parties.end()) return;
  Party& party = *found->second;
  std::vector<PendingRead> pieces;
  if (party.pending.size() <= kMaxPiecesPerRead) {
    pieces.swap(party.pending);
  } else {
    pieces.assign(std::make_move_iterator(party.pending.begin()),
                  std::make_move_iterator(party.pending.begin() + kMaxPiecesPerRead));
    party.pending.erase(party.pending.begin(), party.pending.begin() + kMaxPiecesPerRead);
  }
  // The sessions of the listening channels: one that ended hears nothing more.
  std::vector<std::pair<std::string, std::string>> sessions;
  std::map<std::pair<quint64, QString>, size_t> sessionOf;
  for (const PendingRead& piece : pieces) {
    for (const PendingRead::Target& target : piece.targets) {
      const auto client = _clients.find(target.clientId);
      if (client == _clients.end()) continue;
      const auto channel = client->second->channels.find(target.topic);
      if (channel == client->second->channels.end() || !channel->second.claims ||
          channel->second.claims->role != "authenticated" ||
          sessionOf.count({target.clientId, target.topic})) {
        continue;
      }
      const std::pair<std::string, std::string> session{channel->second.claims->sessionId,
                                                        channel->second.claims->sub};
      auto at = std::find(sessions.begin(), sessions.end(), session);
      if (at == sessions.end()) at = sessions.insert(sessions.end(), session);
      sessionOf[{target.clientId, target.topic}] = static_cast<size_t>(at - sessions.begin());
    }
  }
  party.reading = true;
  std::optional<JwtClaims> claims;
  if (!party.anon) claims = party.claims;
  _pool.post([this, key, claims, sessions = std::move(sessions), sessionOf = std::move(sessionOf),
              pieces = std::move(pieces)](PgConnection& db) mutable {
    // One query for everything this party may hear of the batch; each distinct filter of its
    // subscriptions is one boolean of the row.
    rest::SqlParams params;
    std::string sql;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const PendingRead& piece = pieces[i];
      const TableShape& shape = *piece.shape;
      const std::string relation = rest::quoteIdent(shape.schema) + "." + rest::quoteIdent(shape.table);
      std::string keys;
      std::string rowKeys;
      std::string oldKeys;
      json keyRows = json::array();
      for (const std::string& column : shape.keys) {
        const std::string quoted = rest::quoteIdent(column);
        keys += (keys.empty() ? "" : ", ") + quoted;
        rowKeys += (rowKeys.empty() ? "t." : ", t.") + quoted;
        oldKeys += (oldKeys.empty() ? "" : ", ") + sqlLiteral(column) + ", t." + quoted;
      }
      for (size_t row : piece.rows) {
        json keyRow = json::object();
        for (const std::string& column : shape.keys) {
          const json& values = piece.notice->rows[row];
          if (values.contains(column)) keyRow[column] = values[column];
        }
        keyRows.push_back(std::move(keyRow));
      }
      const std::string old = piece.notice->type == "UPDATE"
                                  ? "jsonb_build_object(" + oldKeys + ")::text"
                                  : std::string("'{}'");
      std::string passes;
      for (const auto& filter : piece.filters) {
        passes += (passes.empty() ? "" : ", ") +
                  (filter ? "coalesce(" + filterCondition(*filter, "t", params) + ", false)" : std::string("true"));
      }
      sql += (i ? " UNION ALL " : "") + std::string("SELECT ") + std::to_string(i) +
             ", to_jsonb(t)::text, " + old + ", jsonb_build_array(" + passes + ")::text FROM " + relation +
             " t WHERE (" + rowKeys + ") IN (SELECT " + keys + " FROM jsonb_populate_recordset(NULL::" +
             relation + ", " + params.bind(keyRows.dump()) + "::jsonb))";
    }
    std::vector<ReadRow> rows;
    std::vector<size_t> ended;
    try {
      if (!sessions.empty()) ended = endedSessions(db, sessions);
      ApiRequest none;
      RequestContext ctx{none, db, _config, _secrets, claims, JwtError::none};
      PgResult result;
      inCallerTransaction(ctx, [&] { result = db.exec(sql, params.values()); });
      realtimeCounters().reReadQueries++;
      for (int r = 0; r < result.rows(); ++r) {
        ReadRow row;
        row.piece = std::stoul(std::string(result.text(r, 0)));
        const PendingRead& piece = pieces[row.piece];
        const Notice& notice = *piece.notice;
        row.data = changeData(notice.schema, notice.table, notice.commitTimestamp, notice.type,
                              std::string(result.text(r, 1)), std::string(result.text(r, 2)),
                              piece.shape->columnsJson);
        row.passes = json::parse(result.text(r, 3)).get<std::vector<bool>>();
        const bool someLeave = std::any_of(piece.targets.begin(), piece.targets.end(),
                                           [](const PendingRead::Target& t) { return !t.leaving.empty(); });
        if (someLeave && notice.type == "UPDATE") {
          const std::string oldRecord(result.text(r, 2));
          const json key = json::parse(oldRecord);
          for (size_t candidate : piece.rows) {
            const json& values = notice.rows[candidate];
            const bool same = std::all_of(piece.shape->keys.begin(), piece.shape->keys.end(), [&](const std::string& c) {
              return values.contains(c) && key.contains(c) && values[c] == key[c];
            });
            if (same) {
              row.noticeRow = candidate;
              break;
            }
          }
          row.leftData = changeData(notice.schema, notice.table, notice.commitTimestamp, "DELETE", "{}",
                                    oldRecord, piece.shape->columnsJson);
        }
        rows.push_back(std::move(row));
      }
    } catch (const PgException& e) {
      // A lost connection also ends the LISTEN one, and every socket is closed for a rejoin.
      qCWarning(lcRealtime, "reading changed rows again failed: %s", e.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, key, pieces = std::move(pieces), rows = std::move(rows), ended = std::move(ended),
         sessionOf = std::move(sessionOf)]() mutable {
          finishRead(key, std::move(pieces), std::move(rows), ended, sessionOf);
        },
        Qt::QueuedConnection);
  });
}

void RealtimeService::finishRead(const std::string& key, std::vector<PendingRead> pieces,
                                 std::vector<ReadRow> rows, const std::vector<size_t>& ended,
                                 const std::map<std::pair<quint64, QString>, size_t>& sessionOf) {
  // Channels whose session ended are closed instead of told.
  for (const auto& [target, session] : sessionOf) {
    if (std::find(ended.begin(), ended.end(), session) == ended.end()) continue;
    const auto client = _clients.find(target.first);
    if (client != _clients.end()) closeChannel(*client->second, target.second, kSessionEnded);
  }
  // One message per row and channel, naming every subscription of the channel that hears it.
  for (const ReadRow& row : rows) {
    std::vector<std::pair<const PendingRead::Target*, std::vector<int>>> told;
    std::vector<std::pair<const PendingRead::Target*, std::vector<int>>> lost;
    for (const PendingRead::Target& target : pieces[row.piece].targets) {
      if (target.filter >= row.passes.size()) continue;
      const bool passes = row.passes[target.filter];
      const bool leaves = !passes && row.noticeRow != SIZE_MAX &&
                          std::find(target.leaving.begin(), target.leaving.end(), row.noticeRow) != target.leaving.end();
      if (!leaves && (!passes || !target.hearsChange)) continue;
      auto& list = leaves ? lost : told;
      auto at = std::find_if(list.begin(), list.end(), [&](const auto& item) {
        return item.first->clientId == target.clientId && item.first->topic == target.topic;
      });
      if (at == list.end()) at = list.insert(list.end(), {&target, {}});
      if (std::find(at->second.begin(), at->second.end(), target.subscriptionId) == at->second.end()) {
        at->second.push_back(target.subscriptionId);
      }
    }
    const auto tell = [&](const auto& list, const std::string& data) {
      for (const auto& [target, ids] : list) {
        const auto client = _clients.find(target->clientId);
        if (client == _clients.end() || client->second->dropped) continue;
        const auto channel = client->second->channels.find(target->topic);
        if (channel == client->second->channels.end() || channel->second.generation != target->generation) continue;
        if (closeIfTokenExpired(*client->second, channel->second)) continue;
        sendPush(*client->second, json(target->topic.toStdString()).dump(), "postgres_changes",
                 "{\"data\":" + data + ",\"ids\":" + json(ids).dump() + "}");
      }
    };
    tell(lost, row.leftData);
    tell(told, row.data);
  }
  const auto party = _parties.find(key);
  if (party == _parties.end()) return;
  party->second->reading = false;
  if (!party->second->pending.empty()) {
    startRead(key);
  } else {
    _parties.erase(party);
  }
}

void RealtimeService::onListenerLost() {
  _listening = false;
  // Changes made while nobody listened are lost: every client joins again and pulls.
  closeSockets([](const Client&) { return true; }, kServiceRestart,
               QStringLiteral("Realtime lost the database; join again"));
}

void RealtimeService::closeSockets(const std::function<bool(const Client&)>& which,
                                   QWebSocketProtocol::CloseCode code, const QString& reason) {
  // A close may report the disconnection at once, which takes the client off the map.
  std::vector<quint64> ids;
  for (const auto& [id, client] : _clients) {
    if (which(*client)) ids.push_back(id);
  }
  for (quint64 id : ids) {
    const auto found = _clients.find(id);
    if (found == _clients.end()) continue;
    found->second->channels.clear();
    found->second->socket->close(code, reason);
  }
}

// Joined channels whose token's session has ended are closed, also those that hear nothing.
void RealtimeService::checkSessions() {
  if (_checkingSessions) return;
  struct Joined {
    quint64 clientId;
    QString topic;
    quint64 generation;
  };
  std::vector<Joined> joined;
  std::vector<std::pair<std::string, std::string>> sessions;
  for (const auto& [clientId, client] : _clients) {
    for (const auto& [topic, channel] : client->channels) {
      if (!channel.joined || !channel.claims || channel.claims->role != "authenticated") continue;
      joined.push_back({clientId, topic, channel.generation});
      sessions.emplace_back(channel.claims->sessionId, channel.claims->sub);
    }
  }
  if (joined.empty()) return;
  _checkingSessions = true;
  _pool.post([this, joined = std::move(joined), sessions = std::move(sessions)](PgConnection& db) {
    std::vector<size_t> ended;
    try {
      ended = endedSessions(db, sessions);
    } catch (const PgException& e) {
      qCWarning(lcRealtime, "checking the channels' sessions failed: %s", e.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, joined, ended = std::move(ended)] {
          _checkingSessions = false;
          for (size_t i : ended) {
            const auto client = _clients.find(joined[i].clientId);
            if (client == _clients.end()) continue;
            const auto channel = client->second->channels.find(joined[i].topic);
            if (channel == client->second->channels.end() ||
                channel->second.generation != joined[i].generation)
              continue;
            closeChannel(*client->second, joined[i].topic, kSessionEnded);
          }
        },
        Qt::QueuedConnection);
  });
}

void RealtimeService::checkHeartbeats() {
  const auto oldest = Clock::now() - std::chrono::milliseconds(_settings.heartbeatTimeoutMs);
  closeSockets(
      [oldest](const Client& client) {
        return client.lastHeartbeat < oldest &&
               client.socket->state() == QAbstractSocket::ConnectedState;
      },
      QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Heartbeat timeout"));
}

}  // namespace vp::cloud::realtime
