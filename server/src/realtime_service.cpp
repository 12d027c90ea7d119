#include "realtime_service.h"

#include "json_limits.h"
#include "realtime_listener.h"
#include "request_context.h"
#include "rest_sql.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrlQuery>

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

json reply(const json& topic, const json& ref, const char* status, json response) {
  return {{"topic", topic},
          {"event", "phx_reply"},
          {"payload", {{"status", status}, {"response", std::move(response)}}},
          {"ref", ref}};
}

json errorReply(const json& topic, const json& ref, const std::string& reason) {
  return reply(topic, ref, "error", {{"reason", reason}});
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
  std::string commitTimestamp;
};

// Rows of one notice that one subscription of a channel may hear, waiting to be read again.
struct RealtimeService::PendingRead {
  std::shared_ptr<const RealtimeService::Notice> notice;
  int subscriptionId = 0;
  std::shared_ptr<const RealtimeService::TableShape> shape;
  std::optional<ChangeFilter> filter;
  std::vector<size_t> rows;
};

struct RealtimeService::Channel {
  QString topic;
  std::string name;  // the topic without "realtime:"
  quint64 generation = 0;
  bool joined = false;
  int requested = 0;  // subscriptions asked for while the join is checked
  std::optional<JwtClaims> claims;
  std::vector<Subscription> subscriptions;
  std::vector<PendingRead> pending;
  bool reading = false;
};

struct RealtimeService::Client {
  quint64 id = 0;
  std::unique_ptr<QWebSocket> socket;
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
  const quint64 id = _nextClientId++;
  auto client = std::make_unique<Client>();
  client->id = id;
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
    _clients.erase(found);
  });
  _clients.emplace(id, std::move(client));
}

void RealtimeService::send(Client& client, const json& message) {
  sendText(client, QString::fromStdString(message.dump()));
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
  const json& message = parsed.value;
  if (!message.is_object() || !message.contains("topic") || !message["topic"].is_string() ||
      !message.contains("event") || !message["event"].is_string()) {
    // Nothing names a reply's topic or ref; the frame is dropped and the socket stays.
    qCDebug(lcRealtime, "a frame that is not a channel message was dropped");
    return;
  }
  const json& topicValue = message["topic"];
  const QString topic = QString::fromStdString(topicValue.get<std::string>());
  const std::string event = message["event"].get<std::string>();
  const json ref = message.value("ref", json());
  const json payload = message.value("payload", json::object());

  if (topic == QLatin1StringView("phoenix")) {
    if (event == "heartbeat") {
      client.lastHeartbeat = Clock::now();
      send(client, reply(topicValue, ref, "ok", json::object()));
    } else {
      send(client, errorReply(topicValue, ref, "unknown event"));
    }
    return;
  }
  if (event == "phx_join") {
    join(client, message);
    return;
  }
  const auto channel = client.channels.find(topic);
  if (channel == client.channels.end()) {
    send(client, errorReply(topicValue, ref, "unmatched topic"));
    return;
  }
  if (event == "phx_leave") {
    client.channels.erase(channel);
    send(client, reply(topicValue, ref, "ok", json::object()));
    send(client, {{"topic", topicValue}, {"event", "phx_close"}, {"payload", json::object()},
                  {"ref", ref}});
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
  } else if (event == "broadcast" || event == "presence") {
    // Accepted and not passed on: this server carries database changes only.
    send(client, reply(topicValue, ref, "ok", json::object()));
  } else {
    send(client, errorReply(topicValue, ref, "unknown event"));
  }
}

void RealtimeService::join(Client& client, const json& message) {
  const json& topicValue = message["topic"];
  const std::string topicText = topicValue.get<std::string>();
  const QString topic = QString::fromStdString(topicText);
  const json ref = message.value("ref", json());
  const json payload = message.value("payload", json::object());
  // A second join of a joined topic replaces it, as a client that lost the first reply does.
  client.channels.erase(topic);

  const auto refuse = [&](const std::string& reason) {
    send(client, errorReply(topicValue, ref, reason));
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
    client.channels.erase(channel);
    send(client, errorReply(topicValue, ref, error));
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
  send(client, reply(topicValue, ref, "ok", {{"postgres_changes", listed}}));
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

void RealtimeService::onNotification(const std::string& payload) {
  realtimeCounters().notifications++;
  json parsed = parseOuterJson(payload).value;
  if (!parsed.is_object() || !parsed.contains("rows") || !parsed["rows"].is_array()) return;
  auto notice = std::make_shared<Notice>();
  notice->schema = parsed.value("schema", "");
  notice->table = parsed.value("table", "");
  notice->type = parsed.value("type", "");
  notice->rows = std::move(parsed["rows"]);
  notice->commitTimestamp =
      QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
  const bool deleted = notice->type == "DELETE";

  for (auto& [clientId, client] : _clients) {
    if (client->dropped) continue;
    for (auto& [topic, channel] : client->channels) {
      if (!channel.joined) continue;
      // Deleted rows are told only to the users their party columns name.
      std::vector<std::pair<size_t, std::vector<int>>> heard;
      for (const Subscription& sub : channel.subscriptions) {
        if (!sub.hears(notice->schema, notice->table, notice->type)) continue;
        PendingRead read;
        for (size_t row = 0; row < notice->rows.size(); ++row) {
          const json& values = notice->rows[row];
          if (!values.is_object()) continue;
          if (sub.filter && !filterCanMatch(*sub.filter, values)) continue;
          if (deleted) {
            bool party = false;
            for (const std::string& column : sub.shape->parties) {
              const auto value = values.find(column);
              party = party || (channel.claims && value != values.end() && value->is_string() &&
                                sameId(value->get_ref<const std::string&>(), channel.claims->sub));
            }
            if (!party) continue;
            auto at = std::find_if(heard.begin(), heard.end(),
                                   [row](const auto& item) { return item.first == row; });
            if (at == heard.end()) at = heard.insert(heard.end(), {row, {}});
            at->second.push_back(sub.id);
          } else {
            read.rows.push_back(row);
          }
        }
        if (!read.rows.empty()) {
          read.notice = notice;
          read.subscriptionId = sub.id;
          read.shape = sub.shape;
          read.filter = sub.filter;
          channel.pending.push_back(std::move(read));
        }
      }
      if (heard.empty()) continue;
      if (closeIfTokenExpired(*client, channel)) break;  // the map changed
      for (const auto& [row, ids] : heard) {
        send(*client, {{"topic", topic.toStdString()},
                       {"event", "postgres_changes"},
                       {"payload",
                        {{"data",
                          {{"schema", notice->schema},
                           {"table", notice->table},
                           {"commit_timestamp", notice->commitTimestamp},
                           {"eventType", "DELETE"},
                           {"new", json::object()},
                           {"old", notice->rows[row]},
                           {"errors", nullptr}}},
                         {"ids", ids}}},
                       {"ref", nullptr}});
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
  for (auto& [clientId, client] : _clients) {
    if (client->dropped) continue;
    std::vector<QString> ready;
    for (auto& [topic, channel] : client->channels) {
      if (!channel.pending.empty() && !channel.reading) ready.push_back(topic);
    }
    for (const QString& topic : ready) {
      const auto channel = client->channels.find(topic);
      if (closeIfTokenExpired(*client, channel->second)) continue;
      startRead(clientId, channel->second);
    }
  }
}

void RealtimeService::startRead(quint64 clientId, Channel& channel) {
  std::vector<PendingRead> pieces;
  if (channel.pending.size() <= kMaxPiecesPerRead) {
    pieces.swap(channel.pending);
  } else {
    pieces.assign(std::make_move_iterator(channel.pending.begin()),
                  std::make_move_iterator(channel.pending.begin() + kMaxPiecesPerRead));
    channel.pending.erase(channel.pending.begin(), channel.pending.begin() + kMaxPiecesPerRead);
  }
  channel.reading = true;
  _pool.post([this, clientId, topic = channel.topic, generation = channel.generation,
              claims = channel.claims, pieces = std::move(pieces)](PgConnection& db) {
    // One query for everything this subscriber may hear of the batch.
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
      for (const std::string& key : shape.keys) {
        const std::string quoted = rest::quoteIdent(key);
        keys += (keys.empty() ? "" : ", ") + quoted;
        rowKeys += (rowKeys.empty() ? "t." : ", t.") + quoted;
        oldKeys += (oldKeys.empty() ? "" : ", ") + sqlLiteral(key) + ", t." + quoted;
      }
      for (size_t row : piece.rows) {
        json keyRow = json::object();
        for (const std::string& key : shape.keys) {
          const json& values = piece.notice->rows[row];
          if (values.contains(key)) keyRow[key] = values[key];
        }
        keyRows.push_back(std::move(keyRow));
      }
      const std::string old = piece.notice->type == "UPDATE"
                                  ? "jsonb_build_object(" + oldKeys + ")::text"
                                  : std::string("'{}'");
      sql += (i ? " UNION ALL " : "") + std::string("SELECT ") + std::to_string(i) +
             ", to_jsonb(t)::text, " + old + " FROM " + relation + " t WHERE (" + rowKeys +
             ") IN (SELECT " + keys + " FROM jsonb_populate_recordset(NULL::" + relation + ", " +
             params.bind(keyRows.dump()) + "::jsonb))" +
             (piece.filter ? filterSql(*piece.filter, "t", params) : std::string());
    }
    std::vector<QByteArray> frames;
    bool ended = false;
    try {
      ApiRequest none;
      RequestContext ctx{none, db, _config, _secrets, claims, JwtError::none};
      ended = claims && !sessionIsActive(db, *claims);
      if (ended) throw SessionEnded();
      PgResult result;
      inCallerTransaction(ctx, [&] { result = db.exec(sql, params.values()); });
      realtimeCounters().reReadQueries++;
      // One message per row of a notice, naming every subscription that hears it.
      struct Heard {
        size_t piece;
        std::string row;
        std::string old;
        std::vector<int> ids;
      };
      std::vector<Heard> heard;
      std::map<std::pair<const Notice*, std::string>, size_t> index;
      for (int r = 0; r < result.rows(); ++r) {
        const size_t piece = std::stoul(std::string(result.text(r, 0)));
        std::string row(result.text(r, 1));
        const auto key = std::make_pair(pieces[piece].notice.get(), row);
        const auto at = index.find(key);
        if (at != index.end()) {
          auto& ids = heard[at->second].ids;
          if (std::find(ids.begin(), ids.end(), pieces[piece].subscriptionId) == ids.end()) {
            ids.push_back(pieces[piece].subscriptionId);
          }
          continue;
        }
        index.emplace(key, heard.size());
        heard.push_back({piece, std::move(row), std::string(result.text(r, 2)),
                         {pieces[piece].subscriptionId}});
      }
      const std::string topicJson = json(topic.toStdString()).dump();
      for (const Heard& item : heard) {
        const Notice& notice = *pieces[item.piece].notice;
        std::string frame = "{\"topic\":" + topicJson +
                            ",\"event\":\"postgres_changes\",\"payload\":{\"data\":{\"schema\":" +
                            json(notice.schema).dump() + ",\"table\":" + json(notice.table).dump() +
                            ",\"commit_timestamp\":" + json(notice.commitTimestamp).dump() +
                            ",\"eventType\":" + json(notice.type).dump() + ",\"new\":" + item.row +
                            ",\"old\":" + item.old + ",\"errors\":null},\"ids\":" +
                            json(item.ids).dump() + "},\"ref\":null}";
        frames.push_back(QByteArray::fromStdString(frame));
      }
    } catch (const SessionEnded&) {
    } catch (const PgException& e) {
      // A lost connection also ends the LISTEN one, and every socket is closed for a rejoin.
      qCWarning(lcRealtime, "reading changed rows again failed: %s", e.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, clientId, topic, generation, ended, frames = std::move(frames)]() mutable {
          finishRead(clientId, topic, generation, std::move(frames), ended);
        },
        Qt::QueuedConnection);
  });
}

void RealtimeService::finishRead(quint64 clientId, const QString& topic, quint64 generation,
                                 std::vector<QByteArray> frames, bool sessionEnded) {
  const auto found = _clients.find(clientId);
  if (found == _clients.end()) return;
  Client& client = *found->second;
  const auto channel = client.channels.find(topic);
  if (channel == client.channels.end() || channel->second.generation != generation) return;
  channel->second.reading = false;
  if (sessionEnded) return closeChannel(client, topic, kSessionEnded);
  for (const QByteArray& frame : frames) sendText(client, QString::fromUtf8(frame));
  if (client.dropped) return;
  if (!channel->second.pending.empty()) startRead(clientId, channel->second);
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
