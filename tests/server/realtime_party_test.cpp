#include "realtime_service.h"
#include "realtime_test_support.h"

#include <QUrlQuery>

#include <set>

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::realtime {
namespace {

using vp::test::CloudSession;

const Json kPartyNotes = {{"event", "*"}, {"schema", "public"}, {"table", "rt_party_notes"}};

QUrl urlWithVsn(const char* vsn) {
  QUrl url = socketUrl();
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("apikey"), QString::fromStdString(cloud().publishableKey()));
  if (vsn) query.addQueryItem(QStringLiteral("vsn"), QString::fromLatin1(vsn));
  url.setQuery(query);
  return url;
}

// A socket speaking serializer 2.0.0: frames are [join_ref, ref, topic, event, payload].
class ArrayClient {
 public:
  ArrayClient() {
    QObject::connect(&_socket, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { frames.push_back(Json::parse(text.toStdString())); });
    QObject::connect(&_socket, &QWebSocket::disconnected, [this] { closed = true; });
    _socket.open(urlWithVsn("2.0.0"));
    cloud().waitUntil([this] { return closed || _socket.state() == QAbstractSocket::ConnectedState; });
  }
  void sendText(const std::string& text) { _socket.sendTextMessage(QString::fromStdString(text)); }
  std::string push(const Json& joinRef, const std::string& topic, const std::string& event, Json payload) {
    const std::string ref = std::to_string(++_ref);
    sendText(Json::array({joinRef, ref, topic, event, std::move(payload)}).dump());
    return ref;
  }
  Json replyTo(const std::string& ref) {
    Json found;
    cloud().waitUntil([&] {
      for (const Json& f : frames) {
        if (f.is_array() && f.size() == 5 && f[3] == "phx_reply" && f[1] == ref) found = f;
      }
      return !found.is_null() || closed;
    });
    return found;
  }
  std::vector<Json> pushes(const std::string& event) const {
    std::vector<Json> out;
    for (const Json& f : frames) {
      if (f.is_array() && f.size() == 5 && f[3] == event) out.push_back(f);
    }
    return out;
  }
  std::vector<Json> frames;
  bool closed = false;

 private:
  QWebSocket _socket;
  int _ref = 0;
};

class RealtimeParty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cloud().sql(R"SQL(
      drop table if exists public.rt_party_notes;
      create table public.rt_party_notes (
        id uuid primary key default gen_random_uuid(),
        user_id uuid not null,
        body text not null default '');
      alter table public.rt_party_notes enable row level security;
      create policy rt_party_notes_owner on public.rt_party_notes for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      grant select, insert, update, delete on public.rt_party_notes to authenticated;
      alter publication supabase_realtime add table public.rt_party_notes;)SQL");
  }

  void SetUp() override {
    cloud().resetData();
    a = cloud().makeUser();
    b = cloud().makeUser();
  }

  static std::string insertPartyNote(const CloudSession& user, const std::string& body) {
    return cloud().sql("insert into public.rt_party_notes (user_id, body) values ('" + user.userId + "', '" +
                       body + "') returning id")
        .at(0);
  }

  static Json joinConfig(Json changes, const std::string& token, Json broadcast = Json::object(),
                         Json presence = Json::object()) {
    return {{"config", {{"broadcast", std::move(broadcast)}, {"presence", std::move(presence)},
                        {"postgres_changes", std::move(changes)}}},
            {"access_token", token}};
  }

  CloudSession a;
  CloudSession b;
};

TEST_F(RealtimeParty, AChangeIsReadOnceForEachListeningUserNotOnceForEachSocket) {
  // Eight sockets of each of two users listen to the whole table; a third user listens to
  // its own rows only.
  CloudSession c = cloud().makeUser();
  std::vector<std::unique_ptr<RealtimeClient>> sockets;
  for (int i = 0; i < 16; ++i) {
    const CloudSession& user = i % 2 ? b : a;
    auto client = std::make_unique<RealtimeClient>();
    ASSERT_EQ(client->join("sync_" + user.userId, Json::array({kPartyNotes}), user.accessToken)["payload"]["status"],
              "ok");
    sockets.push_back(std::move(client));
  }
  RealtimeClient own;
  Json mine = kPartyNotes;
  mine["filter"] = "user_id=eq." + c.userId;
  ASSERT_EQ(own.join("sync_" + c.userId, Json::array({mine}), c.accessToken)["payload"]["status"], "ok");

  const uint64_t before = vp::cloud::realtime::realtimeCounters().reReadQueries.load();
  insertPartyNote(a, "for a");
  for (int i = 0; i < 16; i += 2) sockets[i]->waitForChanges(1);
  // Two reads: one under a's claims for a's eight sockets, one under b's that finds nothing;
  // c's filter rules the row out before any read.
  EXPECT_EQ(vp::cloud::realtime::realtimeCounters().reReadQueries.load() - before, 2u);
  for (int i = 0; i < 16; ++i) {
    const auto heard = sockets[i]->changes();
    if (i % 2) {
      EXPECT_TRUE(heard.empty()) << "socket " << i;
    } else {
      ASSERT_EQ(heard.size(), 1u) << "socket " << i;
      EXPECT_EQ(heard[0]["data"]["record"]["body"], "for a");
    }
  }
  insertPartyNote(c, "for c");
  own.waitForChanges(1);
  EXPECT_EQ(own.changes().size(), 1u);
  for (int i = 1; i < 16; i += 2) EXPECT_TRUE(sockets[i]->changes().empty()) << "socket " << i;
}

// A row whose owner changes leaves the filters that named the old owner: each who loses it
// hears a deletion carrying its key, and only those who may read it hear it as it is now.
TEST_F(RealtimeParty, ARowLeavingAFilterIsHeardAsDeletedByThoseWhoLoseIt) {
  CloudSession c = cloud().makeUser();
  const auto on = [](const std::string& filter, const char* event = "*") {
    Json sub = kPartyNotes;
    sub["event"] = event;
    sub["filter"] = filter;
    return sub;
  };
  struct Listener {
    const char* name;
    const CloudSession* user;
    Json changes;
    RealtimeClient socket;
  };
  Listener owner{"a on its own rows", &a, Json::array({on("user_id=eq." + a.userId)}), {}};
  Listener deletesOnly{"a on deletions of its rows", &a, Json::array({on("user_id=eq." + a.userId, "DELETE")}), {}};
  Listener updatesOnly{"a on updates of its rows", &a, Json::array({on("user_id=eq." + a.userId, "UPDATE")}), {}};
  Listener newOwner{"b on its own rows", &b, Json::array({on("user_id=eq." + b.userId)}), {}};
  Listener newOwnerOnOld{"b on a's rows", &b, Json::array({on("user_id=eq." + a.userId)}), {}};
  // A stranger asks for a's rows: it may read none of them, before or after.
  Listener stranger{"c on a's rows", &c,
                    Json::array({on("user_id=eq." + a.userId), on("user_id=eq." + c.userId)}), {}};
  Listener* all[] = {&owner, &deletesOnly, &updatesOnly, &newOwner, &newOwnerOnOld, &stranger};
  for (Listener* l : all) {
    ASSERT_EQ(l->socket.join("sync_" + l->user->userId, l->changes, l->user->accessToken)["payload"]["status"], "ok")
        << l->name;
  }
  const std::string id = insertPartyNote(a, "moves");
  owner.socket.waitForChanges(1);

  const uint64_t before = vp::cloud::realtime::realtimeCounters().reReadQueries.load();
  cloud().sql("update public.rt_party_notes set user_id = '" + b.userId + "', body = 'moved' where id = '" + id + "'");
  owner.socket.waitForChanges(2);
  deletesOnly.socket.waitForChanges(1);
  newOwner.socket.waitForChanges(1);
  newOwnerOnOld.socket.waitForChanges(1);
  // The stranger's own row comes after the move: by then it has heard all it will of the move.
  insertPartyNote(c, "own");
  stranger.socket.waitForChanges(1);
  // a loses the row without a read; b reads it once for both its sockets, c once and finds
  // nothing, then once more for its own row.
  EXPECT_EQ(vp::cloud::realtime::realtimeCounters().reReadQueries.load() - before, 3u);

  const auto expectDeleted = [&](const Listener& l, const Json& change) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(change["data"]["type"], "DELETE") << change.dump();
    EXPECT_EQ(change["data"]["record"], Json::object());
    EXPECT_EQ(change["data"]["old_record"], Json({{"id", id}})) << change.dump();
  };
  ASSERT_EQ(owner.socket.changes().size(), 2u);
  EXPECT_EQ(owner.socket.changes()[0]["data"]["type"], "INSERT");
  expectDeleted(owner, owner.socket.changes()[1]);
  ASSERT_EQ(deletesOnly.socket.changes().size(), 1u);
  expectDeleted(deletesOnly, deletesOnly.socket.changes()[0]);
  // Only a deletion tells it, and this one asked for updates alone.
  EXPECT_TRUE(updatesOnly.socket.changes().empty()) << updatesOnly.socket.changes().front().dump();
  ASSERT_EQ(newOwnerOnOld.socket.changes().size(), 1u);
  expectDeleted(newOwnerOnOld, newOwnerOnOld.socket.changes()[0]);
  // The new owner gains the row as the update it is.
  ASSERT_EQ(newOwner.socket.changes().size(), 1u);
  EXPECT_EQ(newOwner.socket.changes()[0]["data"]["type"], "UPDATE");
  EXPECT_EQ(newOwner.socket.changes()[0]["data"]["record"]["body"], "moved");
  const auto heard = stranger.socket.changes();
  ASSERT_EQ(heard.size(), 1u) << heard.back().dump();
  EXPECT_EQ(heard[0]["data"]["record"]["body"], "own");
}

TEST_F(RealtimeParty, ChangesCarryThePlatformsWireForm) {
  RealtimeClient client;
  ASSERT_EQ(client.join("sync_" + a.userId, Json::array({kPartyNotes}), a.accessToken)["payload"]["status"], "ok");
  // A row is read again when its change is told: each write waits for the one before.
  const std::string id = insertPartyNote(a, "first");
  client.waitForChanges(1);
  cloud().sql("update public.rt_party_notes set body = 'second' where id = '" + id + "'");
  client.waitForChanges(2);
  cloud().sql("delete from public.rt_party_notes where id = '" + id + "'");
  client.waitForChanges(3);
  const auto heard = client.changes();
  ASSERT_EQ(heard.size(), 3u);
  const char* types[] = {"INSERT", "UPDATE", "DELETE"};
  for (size_t i = 0; i < 3; ++i) {
    const Json& data = heard[i]["data"];
    EXPECT_EQ(data["type"], types[i]);
    EXPECT_EQ(data["schema"], "public");
    EXPECT_EQ(data["table"], "rt_party_notes");
    EXPECT_TRUE(data["commit_timestamp"].is_string());
    EXPECT_TRUE(data.contains("errors") && data["errors"].is_null());
    EXPECT_FALSE(data.contains("eventType") || data.contains("new") || data.contains("old")) << data.dump();
    EXPECT_EQ(data["columns"], Json::parse(R"([{"name":"id","type":"uuid"},{"name":"user_id","type":"uuid"},)"
                                           R"({"name":"body","type":"text"}])"));
  }
  EXPECT_EQ(heard[0]["data"]["record"]["body"], "first");
  EXPECT_EQ(heard[0]["data"]["old_record"], Json::object());
  EXPECT_EQ(heard[1]["data"]["record"]["body"], "second");
  EXPECT_EQ(heard[1]["data"]["old_record"], Json({{"id", id}}));
  EXPECT_EQ(heard[2]["data"]["record"], Json::object());
  EXPECT_EQ(heard[2]["data"]["old_record"]["id"], id);
}

TEST_F(RealtimeParty, SerializerTwoJoinsHearsAndBeatsInArraysAndDropsOtherFrames) {
  ArrayClient client;
  ASSERT_FALSE(client.closed);
  const std::string topic = "realtime:sync_" + a.userId;
  const Json reply = client.replyTo(client.push("7", topic, "phx_join", joinConfig(Json::array({kPartyNotes}), a.accessToken)));
  ASSERT_EQ(reply.size(), 5u) << reply.dump();
  EXPECT_EQ(reply[0], "7");
  EXPECT_EQ(reply[2], topic);
  EXPECT_EQ(reply[4]["status"], "ok") << reply.dump();
  const Json beat = client.replyTo(client.push(nullptr, "phoenix", "heartbeat", Json::object()));
  ASSERT_EQ(beat.size(), 5u);
  EXPECT_TRUE(beat[0].is_null());
  EXPECT_EQ(beat[2], "phoenix");
  EXPECT_EQ(beat[4]["status"], "ok");
  // Frames of a wrong length, and the object form, are no messages on this socket.
  client.sendText(Json::array({nullptr, "90", topic, "phx_leave"}).dump());
  client.sendText(Json::array({nullptr, "91", topic, "phx_leave", Json::object(), "extra"}).dump());
  client.sendText(Json{{"topic", topic}, {"event", "phx_leave"}, {"payload", Json::object()}, {"ref", "92"}}.dump());
  insertPartyNote(a, "heard in arrays");
  cloud().waitUntil([&] { return !client.pushes("postgres_changes").empty() || client.closed; });
  const auto changes = client.pushes("postgres_changes");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0][2], topic);
  EXPECT_EQ(changes[0][4]["data"]["type"], "INSERT");
  EXPECT_EQ(changes[0][4]["data"]["record"]["body"], "heard in arrays");
  EXPECT_FALSE(client.closed);
  for (const Json& f : client.frames) EXPECT_TRUE(f.is_array() && f.size() == 5) << f.dump();
  for (const char* ref : {"90", "91", "92"}) {
    for (const Json& f : client.frames) EXPECT_NE(f[1], ref) << f.dump();
  }
  // The leave that is well formed closes the channel with its join ref.
  client.replyTo(client.push("7", topic, "phx_leave", Json::object()));
  cloud().waitUntil([&] { return !client.pushes("phx_close").empty(); });
  EXPECT_EQ(client.pushes("phx_close").at(0)[0], "7");
}

TEST_F(RealtimeParty, AnUnknownSerializerVersionIsClosed) {
  QWebSocket socket;
  bool closed = false;
  QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
  socket.open(urlWithVsn("9.9.9"));
  cloud().waitUntil([&] { return closed; });
  EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

TEST_F(RealtimeParty, BroadcastAndPresenceReachTheTopicsOtherMembers) {
  const std::string name = "room_" + a.userId;
  const std::string topic = "realtime:" + name;
  RealtimeClient sender;
  RealtimeClient other;
  const auto join = [&](RealtimeClient& client, const CloudSession& user, Json broadcast, Json presence) {
    return client.replyTo(client.push(topic, "phx_join",
                                      joinConfig(Json::array(), user.accessToken, std::move(broadcast),
                                                 std::move(presence))));
  };
  ASSERT_EQ(join(sender, a, {{"self", false}, {"ack", true}}, {{"key", "alice"}})["payload"]["status"], "ok");
  ASSERT_EQ(join(other, b, {{"self", false}}, {{"key", "bob"}})["payload"]["status"], "ok");

  const Json message = {{"type", "broadcast"}, {"event", "cursor"}, {"payload", {{"x", 3}}}};
  EXPECT_EQ(sender.replyTo(sender.push(topic, "broadcast", message))["payload"]["status"], "ok");
  const auto heard = [](const RealtimeClient& client, const char* event) {
    std::vector<Json> out;
    for (const Json& m : client.messages()) {
      if (m.value("event", "") == event) out.push_back(m["payload"]);
    }
    return out;
  };
  cloud().waitUntil([&] { return !heard(other, "broadcast").empty(); });
  EXPECT_EQ(heard(other, "broadcast").at(0), message);
  // The sender asked not to hear itself.
  EXPECT_TRUE(heard(sender, "broadcast").empty());

  sender.push(topic, "presence", {{"type", "presence"}, {"event", "track"}, {"payload", {{"status", "online"}}}});
  cloud().waitUntil([&] { return !heard(other, "presence_diff").empty(); });
  const Json joins = heard(other, "presence_diff").at(0)["joins"];
  ASSERT_TRUE(joins.contains("alice")) << joins.dump();
  EXPECT_EQ(joins["alice"]["metas"].at(0)["status"], "online");
  EXPECT_TRUE(joins["alice"]["metas"].at(0)["phx_ref"].is_string());

  // A later member learns who is there; a member that leaves is told as gone.
  RealtimeClient late;
  ASSERT_EQ(join(late, b, Json::object(), Json::object())["payload"]["status"], "ok");
  cloud().waitUntil([&] { return !heard(late, "presence_state").empty(); });
  EXPECT_TRUE(heard(late, "presence_state").at(0).contains("alice"));
  sender.replyTo(sender.push(topic, "phx_leave", Json::object()));
  cloud().waitUntil([&] { return heard(other, "presence_diff").size() >= 2; });
  EXPECT_TRUE(heard(other, "presence_diff").at(1)["leaves"].contains("alice"));

  // A private channel needs rights this server does not keep: refused at join.
  RealtimeClient privateOne;
  Json config = joinConfig(Json::array(), a.accessToken);
  config["config"]["private"] = true;
  const Json refused = privateOne.replyTo(privateOne.push("realtime:secret", "phx_join", config));
  EXPECT_EQ(refused["payload"]["status"], "error");
}

TEST_F(RealtimeParty, ASocketJoiningAThousandChannelsIsCappedAndKeepsWorking) {
  RealtimeClient client;
  int refused = 0;
  std::vector<std::string> refs;
  for (int i = 0; i < 1000; ++i) {
    refs.push_back(client.push("realtime:many_" + std::to_string(i), "phx_join",
                               joinConfig(Json::array(), a.accessToken)));
  }
  for (const std::string& ref : refs) {
    const Json reply = client.replyTo(ref);
    if (reply["payload"]["status"] == "error") {
      ++refused;
      EXPECT_NE(reply["payload"]["response"].value("reason", "").find("Too many channels"), std::string::npos);
    }
  }
  EXPECT_EQ(refused, 900);
  EXPECT_EQ(client.replyTo(client.push("phoenix", "heartbeat", Json::object()))["payload"]["status"], "ok");
}

}  // namespace
}  // namespace vp::test::realtime
