// Pushes that meet a killed server or a restarting database, and devices writing the same rows
// at once: a client that resends what was not acknowledged ends with every row stored once, at
// the version it sent last.
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::CloudServerProcess;
using vp::test::HttpCall;
using vp::test::HttpReply;

class SyncFault : public ::testing::Test {
 protected:
  void SetUp() override { cloud().resetData(); }
};

constexpr int kRows = 1000;
constexpr int kRowsPerCall = 20;
constexpr int kCallsPerRound = 10;
constexpr int kFaultRound = 2;  // of five rounds of 200 rows

std::string faultRowId(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "01JFAULT%05d", i);
  return id;
}

Json versionedRows(const CloudSession& as, const std::vector<int>& rows, const std::map<int, int>& versions) {
  Json body = Json::array();
  for (const int i : rows) body.push_back(rowOf("trades", as, faultRowId(i), {{"data", {{"v", versions.at(i)}}}}));
  return body;
}

// What strikes while a round of the push is out, and what brings the service back.
struct Fault {
  const char* name;
  std::function<void(CloudServerProcess&)> strike;
  std::function<void(CloudServerProcess&)> recover;
};

// The push of kRows rows in calls of kRowsPerCall. In the fault round one call is held inside
// PostgreSQL by an open insert of one of its ids (so it is surely mid-write) while the others
// commit; then the fault strikes. The client stops at the first failed round, resends every
// row not acknowledged and the acknowledged rows of that round, each at a new version.
void pushThrough(const Fault& fault) {
  SCOPED_TRACE(fault.name);
  const CloudSession owner = cloud().makeUser();
  CloudServerProcess server;
  server.start();

  std::map<int, int> version;  // row -> version last sent
  std::set<int> acknowledged;
  const auto sendCalls = [&](const std::vector<std::vector<int>>& calls, const std::function<void()>& whileOut) {
    std::vector<HttpCall> http;
    for (const auto& rows : calls) {
      http.push_back(upsertCall(owner, "trades", versionedRows(owner, rows, version)));
      http.back().baseUrl = server.baseUrl();
    }
    const std::vector<HttpReply> replies = cloud().callTogether(http, whileOut);
    int failed = 0;
    for (size_t c = 0; c < calls.size(); ++c) {
      if (replies[c].status == 201) {
        acknowledged.insert(calls[c].begin(), calls[c].end());
      } else {
        ++failed;
        EXPECT_TRUE(replies[c].status == 0 || replies[c].status == 503) << replies[c].body.toStdString();
      }
    }
    return failed;
  };

  const int heldRow = kFaultRound * kRowsPerCall * kCallsPerRound + 3;
  for (int round = 0;; ++round) {
    ASSERT_LE(round, kFaultRound);
    std::vector<std::vector<int>> calls(kCallsPerRound);
    for (int c = 0; c < kCallsPerRound; ++c) {
      for (int r = 0; r < kRowsPerCall; ++r) {
        const int row = (round * kCallsPerRound + c) * kRowsPerCall + r;
        version[row] = 1;
        calls[c].push_back(row);
      }
    }
    if (round < kFaultRound) {
      ASSERT_EQ(sendCalls(calls, {}), 0);
      continue;
    }
    HeldTransaction blocker("INSERT INTO public.trades (id, user_id, data, created_at, updated_at)"
                            " VALUES ($1, $2, '{}', now(), now())",
                            {faultRowId(heldRow), owner.userId});
    const int64_t before = static_cast<int64_t>(acknowledged.size());
    const int failed = sendCalls(calls, [&] {
      blocker.waitForWaiter([&] {
        return countOf("SELECT count(*) FROM public.trades") == before + kRowsPerCall * (kCallsPerRound - 1);
      });
      fault.strike(server);
      blocker.release();
    });
    EXPECT_GE(failed, 1) << "the held call must not be acknowledged";
    break;
  }
  EXPECT_EQ(acknowledged.count(heldRow), 0u);
  fault.recover(server);

  // Everything unacknowledged, and the round before the fault as well.
  std::vector<int> resend;
  const int resendFrom = (kFaultRound - 1) * kCallsPerRound * kRowsPerCall;
  for (int row = 0; row < kRows; ++row) {
    if (!acknowledged.count(row) || row >= resendFrom) {
      version[row] = 2;
      resend.push_back(row);
    }
  }
  std::vector<std::vector<int>> calls;
  for (size_t at = 0; at < resend.size(); at += kRowsPerCall) {
    calls.emplace_back(resend.begin() + at, resend.begin() + std::min(resend.size(), at + kRowsPerCall));
  }
  for (size_t at = 0; at < calls.size(); at += kCallsPerRound) {
    const std::vector<std::vector<int>> round(calls.begin() + at,
                                              calls.begin() + std::min(calls.size(), at + kCallsPerRound));
    ASSERT_EQ(sendCalls(round, {}), 0);
  }

  EXPECT_EQ(countOf("SELECT count(*) FROM public.trades"), kRows);
  EXPECT_EQ(countOf("SELECT count(DISTINCT id) FROM public.trades WHERE user_id = '" + owner.userId + "'"), kRows);
  std::map<std::string, int> stored;
  for (const std::string& line : cloud().sql("SELECT id || ' ' || (data->>'v') FROM public.trades")) {
    stored[line.substr(0, line.find(' '))] = std::stoi(line.substr(line.find(' ') + 1));
  }
  for (int row = 0; row < kRows; ++row) {
    ASSERT_EQ(stored.count(faultRowId(row)), 1u) << faultRowId(row) << " is lost";
    EXPECT_EQ(stored[faultRowId(row)], version[row]) << faultRowId(row);
  }
}

TEST_F(SyncFault, APushResentAfterAFaultEndsWithEveryRowOnceAtItsLastVersion) {
  const Fault faults[] = {
      {"the server is killed",
       [](CloudServerProcess& server) { server.kill(); },
       [](CloudServerProcess& server) { server.start(); }},
      {"PostgreSQL restarts (fast)",
       [](CloudServerProcess&) { cloud().restartPostgres(); },
       [](CloudServerProcess&) {}},
  };
  for (const Fault& fault : faults) {
    cloud().resetData();
    pushThrough(fault);
  }
}

// Eight devices of two users upsert shuffled, overlapping sets of their user's rows at once.
// Every write is acknowledged (no deadlock, no refusal), and each row holds the acknowledged
// write with the latest change mark.
TEST_F(SyncFault, EightDevicesOnOverlappingRowsEndAtTheLastAcknowledgedWrite) {
  constexpr int kDevicesPerUser = 4;
  constexpr int kRowsPerUser = 24;
  constexpr int kRounds = 30;
  const CloudSession users[] = {cloud().makeUser(), cloud().makeUser()};
  std::mt19937 random(96);

  struct Write {
    std::string mark;
    Json data;
  };
  std::map<std::string, std::vector<Write>> writes;  // id -> acknowledged writes
  for (int round = 0; round < kRounds; ++round) {
    std::vector<HttpCall> calls;
    for (int device = 0; device < 2 * kDevicesPerUser; ++device) {
      const CloudSession& user = users[device % 2];
      std::vector<int> rows(kRowsPerUser);
      for (int i = 0; i < kRowsPerUser; ++i) rows[i] = i;
      std::shuffle(rows.begin(), rows.end(), random);
      rows.resize(kRowsPerUser / 2);
      Json body = Json::array();
      for (const int i : rows) {
        body.push_back(rowOf("trades", user, "01JOVER" + std::to_string(device % 2) + "-" + std::to_string(i),
                             {{"data", {{"device", device}, {"round", round}}}}));
      }
      calls.push_back(upsertCall(user, "trades", body));
      calls.back().headers.back().second += ",return=representation";
    }
    const std::vector<HttpReply> replies = cloud().callTogether(calls);
    for (const HttpReply& reply : replies) {
      ASSERT_EQ(reply.status, 201) << "round " << round << ": " << reply.body.toStdString();
      for (const auto& row : reply.json()) {
        writes[row["id"]].push_back({row["server_changed_at"], row["data"]});
      }
    }
  }

  for (const CloudSession& user : users) {
    const HttpReply stored = cloud().call(restCall(user, "GET", "/rest/v1/trades?select=id,data,server_changed_at", {}));
    ASSERT_EQ(stored.status, 200);
    ASSERT_EQ(stored.json().size(), size_t(kRowsPerUser));
    for (const auto& row : stored.json()) {
      const auto& acked = writes.at(row["id"]);
      // Marks are written in one form, so their text sorts as their instants.
      const auto last = std::max_element(acked.begin(), acked.end(),
                                         [](const Write& a, const Write& b) { return a.mark < b.mark; });
      EXPECT_EQ(row["server_changed_at"], last->mark) << row["id"];
      EXPECT_EQ(row["data"], last->data) << row["id"];
    }
  }
}

}  // namespace
}  // namespace vp::test::sync
