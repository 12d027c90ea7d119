/*
 * Tests the realtime WebSocket: clients join channels with a list of table changes to follow, rows
 * are written by SQL, and the tests check which client hears which change. Joins carry a user's
 * access token, and the table's row policy decides whose rows that user may hear. Since silence
 * cannot be waited for, many tests make a further write that must be heard and then check that
 * nothing else arrived with it. The rest covers refused joins, malformed frames, closed channels
 * and sockets, and a database restart.
 */
#include "realtime_test_support.h"

#include "jwt.h"

#include <QDateTime>

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::realtime {
namespace {

using vp::test::CloudSession;

// Follows all events on the notes table. It has no filter key, so a client joined with it is held
// back by row access alone.
const Json kNotes = {{"event", "*"}, {"schema", "public"}, {"table", "rt_notes"}};

// Works on a copy, so kNotes itself stays without a filter for the tests that need it so.
Json notesWhere(const std::string& filter, const std::string& event = "*") {
  Json change = kNotes;
  change["event"] = event;
  change["filter"] = filter;
  return change;
}

class RealtimeChannel : public ::testing::Test {
 protected:
  // Runs once for the whole suite. Dropping the tables first lets the script run again on a
  // database that already has them, and also removes the old policy and publication entry, which
  // would otherwise collide with the new ones. rt_private gets its select grant but stays out of
  // the publication, so a refused join on it comes from the publication and not from a lacking
  // privilege.
  static void SetUpTestSuite() {
    // Owner-only rows in a published table, and one that is not published.
    cloud().sql(R"SQL(
      drop table if exists public.rt_notes, public.rt_private;
      create table public.rt_notes (
        id uuid primary key default gen_random_uuid(),
        user_id uuid not null,
        body text not null default '');
      alter table public.rt_notes enable row level security;
      create policy rt_notes_owner on public.rt_notes for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      grant select, insert, update, delete on public.rt_notes to authenticated;
      alter publication supabase_realtime add table public.rt_notes;
      create table public.rt_private (id uuid primary key, user_id uuid);
      grant select on public.rt_private to authenticated;)SQL");
  }

  void SetUp() override {
    cloud().resetData();
    a = cloud().makeUser();
    b = cloud().makeUser();
  }

  // Writes through the fixture's SQL and not with the user's token; the user only supplies the
  // user_id of the row. The returned id lets a test update or delete that same row later.
  static std::string insertNote(const CloudSession& user, const std::string& body) {
    return cloud().sql("insert into public.rt_notes (user_id, body) values ('" + user.userId + "', '" + body +
                       "') returning id")
        .at(0);
  }

  // The topic depends on the user alone, so a second call for the same user on one client joins
  // the same topic again. A failed join is recorded but does not stop the test.
  static Json joined(RealtimeClient& client, const CloudSession& user, Json changes) {
    const Json reply = client.join("sync_" + user.userId, std::move(changes), user.accessToken);
    EXPECT_EQ(reply["payload"]["status"], "ok") << reply.dump();
    return reply;
  }

  CloudSession a;
  CloudSession b;
};

TEST_F(RealtimeChannel, JoinListsTheSubscriptionsThenHeartbeatAndLeaveAreAnswered) {
  RealtimeClient client;
  ASSERT_TRUE(client.connected());
  const Json reply = joined(client, a, Json::array({kNotes, notesWhere("user_id=eq." + a.userId, "INSERT")}));
  const Json& listed = reply["payload"]["response"]["postgres_changes"];
  ASSERT_EQ(listed.size(), 2u) << reply.dump();
  EXPECT_EQ(listed[0]["table"], "rt_notes");
  EXPECT_FALSE(listed[0].contains("filter"));
  EXPECT_EQ(listed[1]["filter"], "user_id=eq." + a.userId);
  EXPECT_EQ(listed[1]["event"], "INSERT");
  // Both entries name the same table, so only separate ids tell the two subscriptions apart.
  EXPECT_NE(listed[0]["id"], listed[1]["id"]);
  // The join reply does not carry the "Subscribed to PostgreSQL" notice. It comes as a message of
  // its own, so the test has to wait for it before looking at its content.
  cloud().waitUntil([&] {
    for (const Json& m : client.messages()) {
      if (m["event"] == "system") return true;
    }
    return false;
  });
  for (const Json& m : client.messages()) {
    if (m["event"] != "system") continue;
    EXPECT_EQ(m["payload"]["message"], "Subscribed to PostgreSQL");
    EXPECT_EQ(m["payload"]["status"], "ok");
    EXPECT_EQ(m["topic"], "realtime:sync_" + a.userId);
  }

  const Json beat = client.replyTo(client.push("phoenix", "heartbeat", Json::object()));
  EXPECT_EQ(beat["payload"]["status"], "ok");
  EXPECT_EQ(beat["topic"], "phoenix");

  const std::string topic = "realtime:sync_" + a.userId;
  const Json left = client.replyTo(client.push(topic, "phx_leave", Json::object()));
  EXPECT_EQ(left["payload"]["status"], "ok");
  // A left channel hears nothing more: a new channel on the same socket hears the next write.
  joined(client, a, Json::array({kNotes}));
  insertNote(a, "after leave");
  client.waitForChanges(1);
  // Had the first channel lived on, its two subscriptions would also match this insert, and more
  // than one change could arrive.
  EXPECT_EQ(client.changes().size(), 1u);
}

TEST_F(RealtimeChannel, AnotherUserHearsNoneOfTheChangesWhileTheOwnersDevicesHearEach) {
  RealtimeClient firstDevice;
  RealtimeClient secondDevice;
  RealtimeClient stranger;
  joined(firstDevice, a, Json::array({kNotes}));
  // One device listens without a filter and the other with one on the owner's id. Both must hear
  // the same three changes, so the filter may not lose an update or a delete.
  joined(secondDevice, a, Json::array({notesWhere("user_id=eq." + a.userId)}));
  joined(stranger, b, Json::array({kNotes}));

  // Each write waits until both devices heard the one before: a row is read again when its
  // change is told, and a row deleted by then is no longer there to read.
  const auto bothHeard = [&](size_t count) {
    firstDevice.waitForChanges(count);
    secondDevice.waitForChanges(count);
  };
  const std::string id = insertNote(a, "first");
  bothHeard(1);
  cloud().sql("update public.rt_notes set body = 'second' where id = '" + id + "'");
  bothHeard(2);
  cloud().sql("delete from public.rt_notes where id = '" + id + "'");
  bothHeard(3);
  for (RealtimeClient* device : {&firstDevice, &secondDevice}) {
    const auto heard = device->changes();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0]["data"]["type"], "INSERT");
    EXPECT_EQ(heard[0]["data"]["record"]["body"], "first");
    EXPECT_EQ(heard[0]["data"]["table"], "rt_notes");
    EXPECT_EQ(heard[0]["data"]["schema"], "public");
    EXPECT_TRUE(heard[0]["data"]["errors"].is_null());
    EXPECT_TRUE(heard[0]["data"]["commit_timestamp"].is_string());
    EXPECT_EQ(heard[0]["ids"].size(), 1u);
    EXPECT_EQ(heard[1]["data"]["type"], "UPDATE");
    EXPECT_EQ(heard[1]["data"]["record"]["body"], "second");
    // The update tells only the key of the old row; the former body "first" is not sent.
    EXPECT_EQ(heard[1]["data"]["old_record"], Json({{"id", id}}));
    EXPECT_EQ(heard[2]["data"]["type"], "DELETE");
    // A deleted row's key and the user it belonged to, nothing else.
    EXPECT_EQ(heard[2]["data"]["old_record"], Json({{"id", id}, {"user_id", a.userId}}));
    EXPECT_TRUE(heard[2]["data"]["record"].empty());
  }

  // The stranger's own write comes after all of the owner's: hearing it, and only it, shows
  // that none of those reached the stranger.
  insertNote(b, "strangers own");
  stranger.waitForChanges(1);
  ASSERT_EQ(stranger.changes().size(), 1u);
  EXPECT_EQ(stranger.changes()[0]["data"]["record"]["user_id"], b.userId);
}

TEST_F(RealtimeChannel, ARolledBackWriteAnnouncesNothing) {
  RealtimeClient client;
  joined(client, a, Json::array({kNotes}));
  // The rolled back row belongs to the listening user and would match the subscription, so only
  // the rollback can keep it quiet. The "kept" row comes second: were the first announced, it
  // would be heard at index 0.
  cloud().sql("begin; insert into public.rt_notes (user_id, body) values ('" + a.userId +
              "', 'rolled back'); rollback;");
  insertNote(a, "kept");
  client.waitForChanges(1);
  EXPECT_EQ(client.changes().at(0)["data"]["record"]["body"], "kept");
  EXPECT_EQ(client.changes().size(), 1u);
}

TEST_F(RealtimeChannel, AFilteredSubscriptionHearsOnlyItsRows) {
  std::string upper = a.userId;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values. The id in capitals is still the same uuid, so the filter has to match the stored one.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string filter;
  };
  // Each filter must let the "yes" row through. The first three must also stop the same owner's
  // "no" row; the last one selects by owner, so its "no" rows are written by the other user.
  const Case cases[] = {
      {"eq on a text column", "body=eq.yes"},
      {"in with a quoted comma", R"(body=in.(maybe,"yes"))"},
      {"neq", "body=neq.no"},
      {"eq on the owner, in capitals", "user_id=eq." + upper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows of the earlier case go before the new client joins, so each case starts with an empty
    // table.
    cloud().sql("delete from public.rt_notes");
    RealtimeClient client;
    Json changes = Json::array({notesWhere(c.filter, "INSERT")});
    // The start of the case name picks this branch. If the case were renamed, it would run the
    // other branch, where A's own "no" row passes the owner filter and is heard first, failing the
    // check for "yes".
    if (std::string(c.name).rfind("eq on the owner", 0) == 0) {
      // Another owner's rows must not pass; the owner's own "no" row would.
      insertNote(b, "no");
      joined(client, a, changes);
      insertNote(b, "no");
      insertNote(a, "yes");
    } else {
      joined(client, a, changes);
      // "no" is written first on purpose of the check below: a filter that let it pass would put
      // it at index 0, ahead of "yes".
      insertNote(a, "no");
      insertNote(a, "yes");
    }
    client.waitForChanges(1);
    EXPECT_EQ(client.changes().at(0)["data"]["record"]["body"], "yes");
  }
}

// A profile renamed on one device is announced to the account's other devices, and to
// nobody else.
TEST_F(RealtimeChannel, AProfileRenameReachesTheOwnersDevicesOnly) {
  // SetUp of this suite makes users without profile rows, so the rows to rename are added here,
  // before anyone has joined.
  for (const CloudSession* user : {&a, &b})
    cloud().sql("insert into public.profiles (id, display_name) values ('" + user->userId + "', 'Before')");
  RealtimeClient mine;
  RealtimeClient theirs;
  const Json profiles = {{"event", "UPDATE"}, {"schema", "public"}, {"table", "profiles"}};
  Json own = profiles;
  own["filter"] = "id=eq." + a.userId;
  joined(mine, a, Json::array({own}));
  // This subscription has no filter, so only the access rules on profiles can keep A's rename from
  // it.
  joined(theirs, b, Json::array({profiles}));
  cloud().sql("update public.profiles set display_name = 'After' where id = '" + a.userId + "'");
  mine.waitForChanges(1);
  EXPECT_EQ(mine.changes().at(0)["data"]["record"]["display_name"], "After");
  // B's rename comes last and serves as the marker. Once it is heard, a count of 1 shows that A's
  // earlier rename never reached this client.
  cloud().sql("update public.profiles set display_name = 'Theirs' where id = '" + b.userId + "'");
  theirs.waitForChanges(1);
  EXPECT_EQ(theirs.changes().size(), 1u);
  EXPECT_EQ(theirs.changes().at(0)["data"]["record"]["display_name"], "Theirs");
  EXPECT_EQ(mine.changes().size(), 1u);
}

TEST_F(RealtimeChannel, JoinsAreRefusedWithAReason) {
  const int64_t now = QDateTime::currentSecsSinceEpoch();
  // Signed with the right secret and wrong only in its time: issued two hours ago and expired for
  // 60 seconds. That is why the reason must say "expired" and not "Invalid JWT".
  const std::string expired = vp::cloud::signAccessToken(
      {{"sub", a.userId}, {"role", "authenticated"}, {"aud", "authenticated"}, {"iat", now - 7200},
       {"exp", now - 60}},
      cloud().jwtSecret());
  const std::string foreign = vp::cloud::signAccessToken(
      {{"sub", a.userId}, {"role", "authenticated"}, {"exp", now + 600}}, "another secret");
  // The signature and the expiry are good here, so the refusal has to come from the role claim.
  const std::string superRole = vp::cloud::signAccessToken(
      {{"sub", a.userId}, {"role", "postgres"}, {"exp", now + 600}}, cloud().jwtSecret());
  Json tooMany = Json::array();
  for (int i = 0; i < 10000; ++i) tooMany.push_back(kNotes);
  Json unpublished = kNotes;
  unpublished["table"] = "rt_private";
  Json missingTable = kNotes;
  missingTable["table"] = "no_such_table";
  Json badEvent = kNotes;
  badEvent["event"] = "TRUNCATE";
  std::string tenThousandIds = "user_id=in.(";
  // The comma goes before each id except the first, which gives a well-formed list. The same id is
  // repeated, so it is the length of the list that is put to the test.
  for (int i = 0; i < 10000; ++i) tenThousandIds += (i ? "," : "") + a.userId;
  tenThousandIds += ")";

  struct Case {
    const char* name;
    std::string token;
    Json changes;
    // A piece of text that the reply's reason must contain, not the whole message.
    const char* reason;
  };
  const Case cases[] = {
      {"expired token", expired, Json::array({kNotes}), "expired"},
      {"token of another secret", foreign, Json::array({kNotes}), "Invalid JWT"},
      {"token with a role of its own", superRole, Json::array({kNotes}), "Invalid JWT"},
      {"garbage token", "not.a.token", Json::array({kNotes}), "Invalid JWT"},
      {"table not published", a.accessToken, Json::array({unpublished}), "publication"},
      {"table that does not exist", a.accessToken, Json::array({missingTable}), "publication"},
      {"unsupported operator", a.accessToken, Json::array({notesWhere("body=like.x%")}), "filter"},
      {"filter without an operator", a.accessToken, Json::array({notesWhere("body")}), "filter"},
      {"filter on a missing column", a.accessToken, Json::array({notesWhere("nope=eq.1")}), "no column"},
      {"filter on a column with a quote", a.accessToken, Json::array({notesWhere("bo\"dy=eq.1")}), "no column"},
      {"unknown event", a.accessToken, Json::array({badEvent}), "event"},
      {"10,000 subscriptions", a.accessToken, tooMany, "Too many subscriptions"},
      {"a filter naming 10,000 ids", a.accessToken, Json::array({notesWhere(tenThousandIds)}), "filter"},
  };
  // One socket and one topic serve all the cases, so a refused join must also leave both usable
  // for the next one.
  RealtimeClient client;
  for (const Case& c : cases) {
    const Json reply = client.join("sync_" + a.userId, c.changes, c.token);
    EXPECT_EQ(reply["payload"]["status"], "error") << c.name << ": " << reply.dump();
    // A reply without a reason counts as an empty string, in which none of the expected texts is
    // found, so the case fails with the reply printed.
    EXPECT_NE(reply["payload"]["response"].value("reason", "").find(c.reason), std::string::npos)
        << c.name << ": " << reply.dump();
  }
  // None of it closed the socket, and no refused channel hears anything.
  EXPECT_EQ(client.replyTo(client.push("phoenix", "heartbeat", {}))["payload"]["status"], "ok");
  joined(client, a, Json::array({kNotes}));
  insertNote(a, "heard");
  client.waitForChanges(1);
  EXPECT_EQ(client.changes().size(), 1u);
}

TEST_F(RealtimeChannel, BadFramesAndUnknownEventsLeaveTheSocketWorking) {
  RealtimeClient client;
  const std::string topic = "realtime:sync_" + a.userId;
  joined(client, a, Json::array({kNotes}));
  // Three kinds of bad frame: no JSON at all, JSON that is not an object, and an object whose
  // topic is a number. No answer is awaited for them; the next push getting its reply shows that
  // the socket survived.
  client.sendText(QStringLiteral("not json at all {"));
  client.sendText(QStringLiteral("[1, 2, 3]"));
  client.sendText(QStringLiteral(R"({"topic": 5, "event": "phx_join"})"));
  EXPECT_EQ(client.replyTo(client.push(topic, "no_such_event", {}))["payload"]["status"], "error");
  EXPECT_EQ(client.replyTo(client.push("realtime:never_joined", "phx_leave", {}))["payload"]["status"],
            "error");
  // A second join of the same topic replaces the first: one message per change, not two.
  joined(client, a, Json::array({kNotes}));
  // A valid token sent to a joined channel must leave its subscription running, as the inserts
  // below show.
  client.push(topic, "access_token", {{"access_token", a.accessToken}});
  insertNote(a, "once");
  // Written between A's two rows, so if it leaked it would take index 1, where "twice" is
  // expected.
  insertNote(b, "marker for nobody");
  insertNote(a, "twice");
  client.waitForChanges(2);
  ASSERT_EQ(client.changes().size(), 2u);
  EXPECT_EQ(client.changes()[0]["data"]["record"]["body"], "once");
  EXPECT_EQ(client.changes()[1]["data"]["record"]["body"], "twice");
  EXPECT_TRUE(client.connected());
}

TEST_F(RealtimeChannel, ABadAccessTokenEventClosesTheChannel) {
  RealtimeClient client;
  const std::string topic = "realtime:sync_" + a.userId;
  joined(client, a, Json::array({kNotes}));
  // The token arrives on a channel that is already joined, so this tests the renewal of a token
  // and not the check made at the join.
  client.push(topic, "access_token", {{"access_token", "forged"}});
  cloud().waitUntil([&] {
    for (const Json& m : client.messages()) {
      if (m["event"] == "phx_close") return true;
    }
    return false;
  });
  // The closed channel no longer exists on the socket.
  EXPECT_EQ(client.replyTo(client.push(topic, "phx_leave", {}))["payload"]["status"], "error");
}

TEST_F(RealtimeChannel, AWrongPathOrKeyIsClosedAsAPolicyViolation) {
  // The path alone is wrong here, and further down the key alone, so each check is tried on its
  // own. The close arrives some time after the connection starts, so the code is read only after
  // waitClosed().
  RealtimeClient wrongPath(socketUrl("/realtime/v1/other"));
  wrongPath.waitClosed();
  EXPECT_EQ(wrongPath.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
  RealtimeClient wrongKey(socketUrl("/realtime/v1/websocket", "wrong-key"));
  wrongKey.waitClosed();
  EXPECT_EQ(wrongKey.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

TEST_F(RealtimeChannel, ADatabaseRestartClosesEverySocketWith1012AndARejoinHearsNewChanges) {
  RealtimeClient client;
  joined(client, a, Json::array({kNotes}));
  // Opened beside the joined client, without joining a channel, so the restart must close idle
  // sockets too. The close code is read from this one; for the other only the closing is awaited.
  BareSocket bare;
  ASSERT_TRUE(bare.upgraded);

  cloud().restartPostgres();
  EXPECT_EQ(bare.closeCode(), 1012);
  client.waitClosed();

  RealtimeClient again;
  // Joins are refused until the server listens again.
  Json reply;
  // Repeats the join until it is accepted. joined() would not do here, since it records a test
  // failure for each refused attempt. The insert must wait for this, because a row written before
  // the subscription exists would not be heard as a new change.
  cloud().waitUntil([&] {
    reply = again.join("sync_" + a.userId, Json::array({kNotes}), a.accessToken);
    return reply["payload"]["status"] == "ok";
  });
  insertNote(a, "after restart");
  again.waitForChanges(1);
  EXPECT_EQ(again.changes().at(0)["data"]["record"]["body"], "after restart");
}

}  // namespace
}  // namespace vp::test::realtime
