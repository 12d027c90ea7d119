// The realtime client against the real server's channels, and against a scripted socket
// server for what the real one never does (closing at join, frames that are not JSON,
// heartbeats left unanswered). Timers run on a stepped clock; sockets on the event loop.
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jwt.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/realtime_client.h"
#include "services/cloud/session_storage.h"
#include "services/platform/timer_clock.h"

namespace vp::test {
namespace {

using backend::ChannelStatus;
using backend::ojson;
using backend::PostgresChangesFilter;
using backend::RealtimeChange;
using backend::RealtimeClient;

CloudFixture& rtCloud() { return CloudFixture::instance(); }

// What a channel's owner heard.
struct ChannelLog {
  std::vector<ChannelStatus> statuses;
  std::vector<std::string> reasons;
  std::vector<RealtimeChange> changes;
  bool has(ChannelStatus s) const { return std::find(statuses.begin(), statuses.end(), s) != statuses.end(); }
  int count(ChannelStatus s) const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), s)); }
};

std::shared_ptr<backend::RealtimeChannel> subscribeLogged(RealtimeClient& client, const std::string& name,
                                                          std::vector<PostgresChangesFilter> filters,
                                                          ChannelLog& log) {
  auto channel = client.channel(name);
  for (auto& f : filters) {
    channel->onPostgresChanges(std::move(f), [&log](const RealtimeChange& c) { log.changes.push_back(c); });
  }
  channel->subscribe([&log](ChannelStatus s, const std::string& reason) {
    log.statuses.push_back(s);
    log.reasons.push_back(reason);
  });
  return channel;
}

// ---------- against the real server ----------

class RealtimeClientCloud : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rtCloud().sql(R"SQL(
      drop table if exists public.rtc_notes;
      create table public.rtc_notes (
        id uuid primary key default gen_random_uuid(),
        user_id uuid not null,
        body text not null default '');
      alter table public.rtc_notes enable row level security;
      create policy rtc_notes_owner on public.rtc_notes for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      grant select, insert, update, delete on public.rtc_notes to authenticated;
      alter publication supabase_realtime add table public.rtc_notes;)SQL");
  }

  void SetUp() override {
    rtCloud().resetData();
    user = rtCloud().makeUser();
    other = rtCloud().makeUser();
    token = user.accessToken;
  }

  RealtimeClient::Options options() {
    RealtimeClient::Options o;
    o.url = rtCloud().baseUrl().toStdString();
    o.key = rtCloud().publishableKey();
    o.accessToken = [this]() -> std::optional<std::string> { return token; };
    o.clock = clock;
    return o;
  }

  static void insertNote(const CloudSession& owner, const std::string& body) {
    rtCloud().sql("insert into public.rtc_notes (user_id, body) values ('" + owner.userId + "', '" + body + "')");
  }

  PostgresChangesFilter notes(std::optional<std::string> filter = std::nullopt) const {
    return {"*", "public", "rtc_notes", std::move(filter)};
  }

  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  CloudSession user;
  CloudSession other;
  std::string token;
};

TEST_F(RealtimeClientCloud, ChannelsShareOneSocketHearOnlyTheirRowsAndCloseTheSocketWhenAllLeave) {
  RealtimeClient client(options());
  ChannelLog all;
  ChannelLog mine;
  auto first = subscribeLogged(client, "sync_" + user.userId, {notes()}, all);
  auto second = subscribeLogged(client, "mine_" + user.userId, {notes("user_id=eq." + user.userId)}, mine);
  rtCloud().waitUntil([&] { return all.has(ChannelStatus::subscribed) && mine.has(ChannelStatus::subscribed); });
  EXPECT_TRUE(first->joined());
  EXPECT_TRUE(second->joined());
  EXPECT_EQ(client.channel("sync_" + user.userId), first) << "a name in use gives its channel";

  insertNote(other, "not for us");
  insertNote(user, "hello");
  rtCloud().waitUntil([&] { return !all.changes.empty() && !mine.changes.empty(); });
  for (const ChannelLog* log : {&all, &mine}) {
    ASSERT_EQ(log->changes.size(), 1u);
    EXPECT_EQ(log->changes[0].eventType, "INSERT");
    EXPECT_EQ(log->changes[0].table, "rtc_notes");
    EXPECT_EQ(log->changes[0].newRecord.value("body", ""), "hello");
  }

  client.removeChannel(second);
  EXPECT_TRUE(mine.has(ChannelStatus::closed));
  insertNote(user, "after leave");
  rtCloud().waitUntil([&] { return all.changes.size() == 2; });
  EXPECT_EQ(mine.changes.size(), 1u) << "a removed channel hears nothing more";
  EXPECT_TRUE(client.isConnected());
  client.removeChannel(first);
  rtCloud().waitUntil([&] { return !client.isConnected(); });
}

TEST_F(RealtimeClientCloud, AnExpiredTokenIsRefreshedThenTheJoinGoesThrough) {
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  token = vp::cloud::signAccessToken({{"sub", user.userId}, {"role", "authenticated"}, {"aud", "authenticated"},
                                      {"iat", now - 7200}, {"exp", now - 60}},
                                     rtCloud().jwtSecret());
  int refreshes = 0;
  RealtimeClient::Options o = options();
  o.refreshToken = [&](std::function<void(bool)> done) {
    ++refreshes;
    token = user.accessToken;
    done(true);
  };
  RealtimeClient client(o);
  ChannelLog log;
  subscribeLogged(client, "sync_" + user.userId, {notes()}, log);
  rtCloud().waitUntil([&] { return log.has(ChannelStatus::subscribed); });
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(log.has(ChannelStatus::channelError)) << "the refusal was mended before the owner heard of it";
  insertNote(user, "heard");
  rtCloud().waitUntil([&] { return !log.changes.empty(); });
}

TEST_F(RealtimeClientCloud, OverTheBackendClientTheSessionJoinsAndARefreshKeepsTheChannel) {
  // A client signed in through the app's backend client; its refresh hands the new token on.
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  auto cloudClient = makeClient(rtCloud().baseUrl(), storage, false);
  ASSERT_FALSE(signIn(*cloudClient, user.email, user.password).error);
  auto client = RealtimeClient::forCloud(*cloudClient, rtCloud().publishableKey(), clock);
  ChannelLog log;
  subscribeLogged(*client, "sync_" + user.userId, {notes()}, log);
  rtCloud().waitUntil([&] { return log.has(ChannelStatus::subscribed); });

  bool refreshed = false;
  cloudClient->refreshSession([&](const backend::AuthResponse& r) { refreshed = !r.error; });
  rtCloud().waitUntil([&] { return refreshed; });
  // The refreshed token went to the channel as an access_token event; one the server
  // refused would have closed it. A change still arrives.
  insertNote(user, "after refresh");
  rtCloud().waitUntil([&] { return !log.changes.empty(); });
  EXPECT_FALSE(log.has(ChannelStatus::channelError));
}

TEST_F(RealtimeClientCloud, AfterTheServerDropsEverySocketTheChannelComesBackAsAChangeAndHearsNewRows) {
  RealtimeClient client(options());
  ChannelLog log;
  subscribeLogged(client, "sync_" + user.userId, {notes()}, log);
  rtCloud().waitUntil([&] { return log.has(ChannelStatus::subscribed); });

  rtCloud().restartPostgres();  // the server closes every realtime socket (1012)
  rtCloud().waitUntil([&] { return log.has(ChannelStatus::channelError); });
  EXPECT_FALSE(client.isConnected());
  // Back-off steps; joins are refused until the server listens again, then one goes through.
  QElapsedTimer paced;
  paced.start();
  rtCloud().waitUntil([&] {
    if (paced.elapsed() >= 100) {  // one back-off second per tenth of a real second
      clock->advance(1'000);
      paced.restart();
    }
    return log.has(ChannelStatus::resubscribed);
  });
  EXPECT_EQ(log.count(ChannelStatus::subscribed), 1) << "only the first join is a plain subscribe";
  insertNote(user, "after the gap");
  rtCloud().waitUntil([&] { return !log.changes.empty(); });
  EXPECT_EQ(log.changes.back().newRecord.value("body", ""), "after the gap");
}

// ---------- against a scripted socket server ----------

// A WebSocket server on 127.0.0.1 that hands every frame to a script.
class ScriptedRealtimeServer : public QObject {
 public:
  struct Frame {
    int connection = 0;
    ojson message;  // null for a frame that was not JSON
  };
  // Answers one frame: send(text) to reply, close() to drop the socket.
  using Script = std::function<void(QWebSocket& socket, const ojson& message)>;

  explicit ScriptedRealtimeServer(Script script)
      : _server(QStringLiteral("rt-script"), QWebSocketServer::NonSecureMode), _script(std::move(script)) {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QWebSocketServer::newConnection, this, [this] {
      while (QWebSocket* socket = _server.nextPendingConnection()) {
        const int connection = ++_connections;
        _sockets.push_back(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, connection](const QString& t) {
          const ojson message = ojson::parse(t.toStdString(), nullptr, false);
          _frames.push_back({connection, message});
          if (_script) _script(*socket, message);
        });
      }
    });
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_server.serverPort()); }
  int connections() const { return _connections; }
  std::vector<Frame> framesOf(const std::string& event) const {
    std::vector<Frame> out;
    for (const Frame& f : _frames) {
      if (f.message.is_object() && f.message.value("event", "") == event) out.push_back(f);
    }
    return out;
  }

  static ojson replyTo(const ojson& message, const char* status, ojson response = ojson::object()) {
    return {{"topic", message["topic"]},
            {"event", "phx_reply"},
            {"payload", {{"status", status}, {"response", std::move(response)}}},
            {"ref", message["ref"]}};
  }
  static void send(QWebSocket& socket, const ojson& message) {
    socket.sendTextMessage(QString::fromStdString(message.dump()));
  }

 private:
  QWebSocketServer _server;
  Script _script;
  std::vector<QWebSocket*> _sockets;  // owned by the server
  std::vector<Frame> _frames;
  int _connections = 0;
};

// Joins and heartbeats answered ok.
void answerEverything(QWebSocket& socket, const ojson& m) {
  if (!m.is_object()) return;
  const std::string event = m.value("event", "");
  if (event == "phx_join" || event == "heartbeat") ScriptedRealtimeServer::send(socket, ScriptedRealtimeServer::replyTo(m, "ok"));
}

class RealtimeClientScripted : public ::testing::Test {
 protected:
  RealtimeClient::Options options(const ScriptedRealtimeServer& server) {
    RealtimeClient::Options o;
    o.url = server.baseUrl();
    o.key = "publishable";
    o.accessToken = [this]() -> std::optional<std::string> { return token; };
    o.clock = clock;
    return o;
  }
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  std::string token = "token-1";
};

TEST_F(RealtimeClientScripted, TheJoinCarriesTheChangesTheTokenAndTheRefsOfProtocolOne) {
  ScriptedRealtimeServer server(answerEverything);
  RealtimeClient client(options(server));
  ChannelLog log;
  subscribeLogged(client, "sync_u1",
                  {{"*", "public", "trades", std::string("user_id=eq.u1")}, {"*", "public", "mentor_relationships", {}}},
                  log);
  rtCloud().waitUntil([&] { return log.has(ChannelStatus::subscribed); });
  const auto joins = server.framesOf("phx_join");
  ASSERT_EQ(joins.size(), 1u);
  const ojson& join = joins[0].message;
  EXPECT_EQ(join["topic"], "realtime:sync_u1");
  EXPECT_EQ(join["payload"]["access_token"], "token-1");
  EXPECT_TRUE(join["ref"].is_string());
  EXPECT_EQ(join["join_ref"], join["ref"]);
  const ojson& changes = join["payload"]["config"]["postgres_changes"];
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], ojson({{"event", "*"}, {"schema", "public"}, {"table", "trades"}, {"filter", "user_id=eq.u1"}}));
  EXPECT_FALSE(changes[1].contains("filter"));
}

TEST_F(RealtimeClientScripted, AServerThatClosesAtJoinIsRetriedAfterOneTwoFiveAndTenSeconds) {
  ScriptedRealtimeServer server([](QWebSocket& socket, const ojson& m) {
    if (m.is_object() && m.value("event", "") == "phx_join") socket.close();
  });
  RealtimeClient client(options(server));
  ChannelLog log;
  subscribeLogged(client, "sync_u1", {{"*", "public", "trades", {}}}, log);
  rtCloud().waitUntil([&] { return server.framesOf("phx_join").size() == 1 && !client.isConnected(); });
  const int64_t expected[] = {1'000, 2'000, 5'000, 10'000, 10'000};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("retry " + std::to_string(i + 1));
    clock->advance(expected[i] - 1);
    rtCloud().waitUntil([&] { return true; });
    EXPECT_EQ(server.connections(), static_cast<int>(i + 1)) << "not before its delay";
    clock->advance(1);
    rtCloud().waitUntil([&] { return server.framesOf("phx_join").size() == i + 2 && !client.isConnected(); });
  }
  EXPECT_FALSE(log.has(ChannelStatus::subscribed));
}

TEST_F(RealtimeClientScripted, FramesThatAreNotJsonAreIgnoredAndTheJoinStillCounts) {
  ScriptedRealtimeServer server([](QWebSocket& socket, const ojson& m) {
    if (!m.is_object() || m.value("event", "") != "phx_join") return;
    socket.sendTextMessage(QStringLiteral("not json {"));
    socket.sendTextMessage(QStringLiteral("[1, 2, 3]"));
    socket.sendTextMessage(QStringLiteral(R"({"topic": 5, "event": "phx_reply"})"));
    socket.sendTextMessage(QStringLiteral(R"({"topic": "realtime:sync_u1", "event": "postgres_changes", "payload": 7})"));
    ScriptedRealtimeServer::send(socket, ScriptedRealtimeServer::replyTo(m, "ok"));
  });
  RealtimeClient client(options(server));
  ChannelLog log;
  subscribeLogged(client, "sync_u1", {{"*", "public", "trades", {}}}, log);
  rtCloud().waitUntil([&] { return log.has(ChannelStatus::subscribed); });
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(server.connections(), 1);
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(RealtimeClientScripted, AHeartbeatLeftUnansweredReconnectsAndTheRejoinCountsAsAChange) {
  struct Case {
    const char* name;
    bool answerHeartbeats;
    int connectionsAfter;
  };
  const Case cases[] = {{"answered", true, 1}, {"never answered", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool answer = c.answerHeartbeats;
    ScriptedRealtimeServer server([answer](QWebSocket& socket, const ojson& m) {
      if (!m.is_object()) return;
      const std::string event = m.value("event", "");
      if (event == "phx_join" || (answer && event == "heartbeat")) {
        ScriptedRealtimeServer::send(socket, ScriptedRealtimeServer::replyTo(m, "ok"));
      }
    });
    RealtimeClient client(options(server));
    ChannelLog log;
    subscribeLogged(client, "sync_u1", {{"*", "public", "trades", {}}}, log);
    rtCloud().waitUntil([&] { return log.has(ChannelStatus::subscribed); });
    for (int beat = 1; beat <= 2; ++beat) {
      clock->advance(25'000);
      rtCloud().waitUntil([&] {
        if (!client.isConnected()) return true;
        if (server.framesOf("heartbeat").size() < static_cast<size_t>(beat)) return false;
        return !answer || !client.awaitingHeartbeat();  // the answer has come back
      });
    }
    const ojson beat = server.framesOf("heartbeat").at(0).message;
    EXPECT_EQ(beat["topic"], "phoenix");
    EXPECT_EQ(beat["payload"], ojson::object());
    clock->advance(1'000);  // the first back-off step
    rtCloud().waitUntil([&] { return server.connections() == c.connectionsAfter && client.isConnected(); });
    if (!answer) {
      rtCloud().waitUntil([&] { return log.has(ChannelStatus::resubscribed); });
      EXPECT_EQ(server.framesOf("phx_join").back().connection, 2);
    } else {
      EXPECT_FALSE(log.has(ChannelStatus::resubscribed));
      EXPECT_EQ(server.framesOf("heartbeat").size(), 2u);
    }
  }
}

TEST_F(RealtimeClientScripted, ATokenRefreshIsSentToEveryJoinedChannelAndDisposeLeavesThem) {
  ScriptedRealtimeServer server(answerEverything);
  auto client = std::make_unique<RealtimeClient>(options(server));
  ChannelLog a;
  ChannelLog b;
  subscribeLogged(*client, "sync_u1", {{"*", "public", "trades", {}}}, a);
  subscribeLogged(*client, "mentor_u1", {{"*", "public", "trade_comments", {}}}, b);
  rtCloud().waitUntil([&] { return a.has(ChannelStatus::subscribed) && b.has(ChannelStatus::subscribed); });
  EXPECT_EQ(server.connections(), 1) << "one socket for every channel";

  token = "token-2";
  client->setAuth(token);
  rtCloud().waitUntil([&] { return server.framesOf("access_token").size() == 2; });
  for (const auto& frame : server.framesOf("access_token")) {
    EXPECT_EQ(frame.message["payload"]["access_token"], "token-2");
  }

  client.reset();
  rtCloud().waitUntil([&] { return server.framesOf("phx_leave").size() == 2; });
  std::vector<std::string> topics;
  for (const auto& frame : server.framesOf("phx_leave")) topics.push_back(frame.message["topic"]);
  EXPECT_EQ(topics, (std::vector<std::string>{"realtime:sync_u1", "realtime:mentor_u1"}));
}

TEST_F(RealtimeClientScripted, AChangeGoesToTheSubscriptionsTheServerNamed) {
  ScriptedRealtimeServer server([](QWebSocket& socket, const ojson& m) {
    if (!m.is_object() || m.value("event", "") != "phx_join") return;
    ojson listed = ojson::array();
    int64_t id = 40;
    for (ojson change : m["payload"]["config"]["postgres_changes"]) {
      change["id"] = ++id;
      listed.push_back(change);
    }
    ScriptedRealtimeServer::send(socket, ScriptedRealtimeServer::replyTo(m, "ok", {{"postgres_changes", listed}}));
    ScriptedRealtimeServer::send(
        socket, {{"topic", m["topic"]},
                 {"event", "postgres_changes"},
                 {"payload",
                  {{"ids", {42}},
                   {"data",
                    {{"schema", "public"}, {"table", "sheets"}, {"commit_timestamp", "t"}, {"type", "UPDATE"},
                     {"record", {{"id", "s1"}}}, {"old_record", {{"id", "s1"}}},
                     {"columns", ojson::array({{{"name", "id"}, {"type", "text"}}})}, {"errors", nullptr}}}}},
                 {"ref", nullptr}});
    // An older server's form is still read.
    ScriptedRealtimeServer::send(
        socket, {{"topic", m["topic"]},
                 {"event", "postgres_changes"},
                 {"payload",
                  {{"ids", {42}},
                   {"data",
                    {{"schema", "public"}, {"table", "sheets"}, {"eventType", "DELETE"},
                     {"new", ojson::object()}, {"old", {{"id", "s2"}}}, {"commit_timestamp", "t"}}}}},
                 {"ref", nullptr}});
  });
  RealtimeClient client(options(server));
  std::vector<std::string> heard;
  auto channel = client.channel("sync_u1");
  channel->onPostgresChanges({"*", "public", "trades", {}}, [&](const RealtimeChange&) { heard.push_back("trades"); });
  channel->onPostgresChanges({"*", "public", "sheets", {}}, [&](const RealtimeChange& c) {
    heard.push_back("sheets " + c.eventType + " " + c.newRecord.value("id", "") + c.oldRecord.value("id", ""));
  });
  channel->subscribe();
  rtCloud().waitUntil([&] { return heard.size() >= 2; });
  EXPECT_EQ(heard, (std::vector<std::string>{"sheets UPDATE s1s1", "sheets DELETE s2"}));
}

TEST(RealtimeClientUrl, TheSocketAddressFollowsTheBackendsScheme) {
  struct Case {
    const char* backend;
    const char* socket;
  };
  const Case cases[] = {
      {"http://127.0.0.1:54321", "ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k%2B1&vsn=1.0.0"},
      {"https://project.example.org/", "wss://project.example.org/realtime/v1/websocket?apikey=k%2B1&vsn=1.0.0"},
      {"ftp://host", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealtimeClient::socketUrl(c.backend, "k+1"), c.socket) << c.backend;
  }
  EXPECT_EQ(RealtimeClient::backoffMs(0), 1'000);
  EXPECT_EQ(RealtimeClient::backoffMs(3), 10'000);
  EXPECT_EQ(RealtimeClient::backoffMs(40), 10'000);
}

}  // namespace
}  // namespace vp::test
