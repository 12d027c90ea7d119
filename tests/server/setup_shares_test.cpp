// Sharing setups with a mentor on the server: who writes share rows, and what the mentor, the
// mentee and a third user read through REST, RPC, object storage and realtime, before and
// after the mentee disconnects.
#include <QTest>
#include <QUrl>

#include "realtime_test_support.h"
#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;
using vp::test::realtime::RealtimeClient;

HttpReply setupShareFunction(const CloudSession& as, const std::string& name, const Json& body) {
  HttpCall call;
  call.method = "POST";
  call.path = QString::fromStdString("/functions/v1/" + name);
  call.body = QByteArray::fromStdString(body.dump());
  call.headers = {{"Content-Type", "application/json"}};
  call.bearer = as.accessToken;
  return cloud().call(call);
}

Json setupShareAct(const CloudSession& as, const Json& body) {
  const HttpReply reply = setupShareFunction(as, "mentor-invite", body);
  if (reply.status != 200) throw std::runtime_error(body.dump() + ": " + reply.body.toStdString());
  return reply.json();
}

std::string setupShareConnect(const CloudSession& mentor, const CloudSession& mentee) {
  const std::string code = setupShareAct(mentor, {{"action", "create-code"}})["code"];
  return setupShareAct(mentee, {{"action", "accept-invite"}, {"code", code}})["relationshipId"];
}

Json shareRow(const std::string& id, const std::string& connection, const std::string& setupId) {
  return {{"id", id}, {"connection_id", connection}, {"setup_id", setupId}, {"created_at", "2026-01-01T00:00:00Z"}};
}

class SetupShares : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    a = cloud().makeUser();
    m = cloud().makeUser();
    b = cloud().makeUser();
    toA = setupShareConnect(m, a);
    toB = setupShareConnect(m, b);
    push(a, "setups", rowOf("setups", a, shared));
    push(a, "setups", rowOf("setups", a, kept));
    push(b, "setups", rowOf("setups", b, bsOwn));
    push(a, "setup_images",
         rowOf("setup_images", a, "01JIMGLIVE", {{"setup_id", shared}, {"storage_path", key(shared, "live.png")}}));
    push(a, "setup_images", rowOf("setup_images", a, "01JIMGGONE",
                                  {{"setup_id", shared}, {"storage_path", key(shared, "gone.png")},
                                   {"deleted_at", "2026-01-02T00:00:00.000Z"}}));
    for (const char* name : {"live.png", "gone.png", "loose.png"}) store(key(shared, name));
    store(key(kept, "live.png"));
  }

  std::string key(const std::string& setupId, const std::string& name) const {
    return "users/" + a.userId + "/setups/" + setupId + "/" + name;
  }
  // Puts a small object under the key as A, through a signed upload URL.
  void store(const std::string& objectKey) {
    const QByteArray bytes("png bytes");
    const HttpReply grant = setupShareFunction(
        a, "storage-url",
        {{"action", "upload"}, {"path", objectKey}, {"contentType", "image/png"}, {"contentLength", bytes.size()}});
    ASSERT_EQ(grant.status, 200) << grant.body.toStdString();
    const QUrl url(QString::fromStdString(grant.json()["url"].get<std::string>()));
    HttpCall put;
    put.method = "PUT";
    put.path = url.path(QUrl::FullyEncoded) + '?' + url.query(QUrl::FullyEncoded);
    put.body = bytes;
    put.headers = {{"Content-Type", "image/png"}};
    put.withApiKey = false;
    ASSERT_LT(cloud().call(put).status, 300);
  }
  // 200 with a URL, 403, ...
  int downloadStatus(const CloudSession& as, const std::string& objectKey) {
    const HttpReply reply = setupShareFunction(as, "storage-url", {{"action", "download"}, {"path", objectKey}});
    if (reply.status == 200 && !reply.json().contains("url")) return 404;
    return reply.status;
  }
  std::set<std::string> idsAt(const CloudSession& as, const std::string& path) {
    const HttpReply reply = cloud().call(restCall(as, "GET", path, {}));
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body.toStdString();
    std::set<std::string> ids;
    if (reply.status != 200) return ids;
    for (const auto& row : reply.json()) ids.insert(row.at("id").get<std::string>());
    return ids;
  }
  // What `as` reads of A's shared setup: the setup, its images, its share rows.
  std::vector<std::set<std::string>> readsOfShared(const CloudSession& as) {
    return {idsAt(as, "/rest/v1/setups?select=id&id=eq." + shared),
            idsAt(as, "/rest/v1/setup_images?select=id&setup_id=eq." + shared),
            idsAt(as, "/rest/v1/shared_setups?select=id&connection_id=eq." + toA)};
  }

  CloudSession a, m, b;
  std::string toA, toB;
  const std::string shared = "01JSETSHARED", kept = "01JSETKEPT", bsOwn = "01JSETOFB";
};

TEST_F(SetupShares, TheMentorReadsWhatIsSharedAndNobodyElseDoes) {
  // Before the share the mentor reads nothing.
  EXPECT_EQ(readsOfShared(m), (std::vector<std::set<std::string>>{{}, {}, {}}));
  EXPECT_EQ(downloadStatus(m, key(shared, "live.png")), 403);

  RealtimeClient mentorSocket, strangerSocket;
  const Json inserts = Json::array({{{"event", "INSERT"}, {"schema", "public"}, {"table", "shared_setups"}}});
  ASSERT_EQ(mentorSocket.join("mentee_shares_" + m.userId, inserts, m.accessToken)["payload"]["status"], "ok");
  ASSERT_EQ(strangerSocket.join("mentee_shares_" + b.userId, inserts, b.accessToken)["payload"]["status"], "ok");

  push(a, "shared_setups", shareRow("01JSHARE1", toA, shared));
  mentorSocket.waitForChanges(1);
  EXPECT_EQ(mentorSocket.changes()[0]["data"]["table"], "shared_setups");

  // The mentor: the setup, its live image only, the share row, and objects in its folder.
  EXPECT_EQ(readsOfShared(m), (std::vector<std::set<std::string>>{{shared}, {"01JIMGLIVE"}, {"01JSHARE1"}}));
  EXPECT_EQ(idsAt(m, "/rest/v1/setups?select=id&user_id=eq." + a.userId), std::set<std::string>{shared});
  EXPECT_EQ(downloadStatus(m, key(shared, "live.png")), 200);
  EXPECT_EQ(downloadStatus(m, key(shared, "loose.png")), 200);
  EXPECT_EQ(downloadStatus(m, key(kept, "live.png")), 403);
  const HttpReply pulled = rpc(m, "mentor_pull", {{"p_connection_id", toA}, {"p_last_pulled_at", nullptr}});
  ASSERT_EQ(pulled.status, 200) << pulled.body.toStdString();
  EXPECT_EQ(pulled.json()["setups"].size(), 1u);
  EXPECT_EQ(pulled.json()["setup_images"].size(), 1u);

  // B, a mentee of the same mentor: nothing of A anywhere.
  EXPECT_EQ(readsOfShared(b), (std::vector<std::set<std::string>>{{}, {}, {}}));
  EXPECT_TRUE(idsAt(b, "/rest/v1/shared_setups?select=id").empty());
  EXPECT_EQ(downloadStatus(b, key(shared, "live.png")), 403);
  EXPECT_EQ(downloadStatus(b, key(shared, "loose.png")), 403);
  const HttpReply strangerPull = rpc(b, "mentor_pull", {{"p_connection_id", toA}, {"p_last_pulled_at", nullptr}});
  EXPECT_NE(strangerPull.status, 200);
  EXPECT_EQ(errorCode(strangerPull), "42501");
  const Json strangerSync = pull(b);
  EXPECT_TRUE(strangerSync["setups"].empty() || strangerSync["setups"][0]["id"] == bsOwn);
  EXPECT_TRUE(strangerSync["setup_images"].empty());
  EXPECT_TRUE(strangerSync["shared_setups"].empty());
  // A second share is heard by the mentor only.
  push(a, "shared_setups", shareRow("01JSHARE2", toA, kept));
  mentorSocket.waitForChanges(2);
  QTest::qWait(300);
  EXPECT_TRUE(strangerSocket.changes().empty());
}

TEST_F(SetupShares, OnlyTheMenteeOfAnActiveConnectionSharesOnlyTheirOwnSetups) {
  struct Case {
    const char* name;
    const CloudSession* as;
    std::string connection, setupId;
  };
  const Case refused[] = {
      {"B names A's setup on B's own relationship", &b, toB, shared},
      {"B names A's setup on A's relationship", &b, toA, shared},
      {"A names B's setup on A's relationship", &a, toA, bsOwn},
      {"A names a setup nobody holds", &a, toA, "01JSETNONE"},
      {"A writes on B's relationship", &a, toB, shared},
      {"the mentor writes a share", &m, toA, shared},
  };
  int n = 0;
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = upsert(*c.as, "shared_setups", shareRow("01JREFUSED" + std::to_string(++n), c.connection, c.setupId));
    EXPECT_EQ(reply.status, 403) << reply.body.toStdString();
    EXPECT_EQ(errorCode(reply), "42501");
  }
  EXPECT_EQ(cloud().sql("select count(*) from public.shared_setups"), std::vector<std::string>{"0"});
  // B's own setup on B's own relationship is fine, and so is A's.
  push(b, "shared_setups", shareRow("01JSHAREB", toB, bsOwn));
  push(a, "shared_setups", shareRow("01JSHAREA", toA, shared));
  // An update may not point A's share at another's setup.
  const HttpReply moved = upsert(a, "shared_setups", shareRow("01JSHAREA", toA, bsOwn));
  EXPECT_EQ(moved.status, 403);
  EXPECT_EQ(cloud().sql("select setup_id from public.shared_setups where id = '01JSHAREA'"),
            std::vector<std::string>{shared});
}

TEST_F(SetupShares, AfterTheMenteeDisconnectsTheMentorReadsNoMore) {
  push(a, "shared_setups", shareRow("01JSHARE1", toA, shared));
  ASSERT_EQ(readsOfShared(m)[0], std::set<std::string>{shared});
  // Withdrawing the share ends it as well.
  HttpReply removed = cloud().call(restCall(a, "DELETE", "/rest/v1/shared_setups?id=eq.01JSHARE1", {}));
  ASSERT_LT(removed.status, 300) << removed.body.toStdString();
  EXPECT_TRUE(readsOfShared(m)[0].empty());
  push(a, "shared_setups", shareRow("01JSHARE2", toA, shared));
  ASSERT_EQ(readsOfShared(m)[0], std::set<std::string>{shared});

  setupShareAct(a, {{"action", "disconnect"}, {"relationshipId", toA}});
  EXPECT_TRUE(readsOfShared(m)[0].empty());
  EXPECT_TRUE(readsOfShared(m)[1].empty());
  EXPECT_EQ(downloadStatus(m, key(shared, "live.png")), 403);
  // The disconnected connection takes no new shares and keeps its rows.
  const HttpReply late = upsert(a, "shared_setups", shareRow("01JSHARE3", toA, kept));
  EXPECT_EQ(late.status, 403);
  EXPECT_EQ(readsOfShared(a)[2], std::set<std::string>{"01JSHARE2"});
}

}  // namespace
}  // namespace vp::test::sync
