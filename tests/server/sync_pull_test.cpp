#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

class SyncPull : public ::testing::Test {
 protected:
  void SetUp() override { cloud().resetData(); }
};

// Every table's fixture row, as the app pushes it: the owner writes all but the shares, which
// only the relationship's student writes, and the relationship, which the server makes.
void pushFixtureRows(const CloudSession& owner, const CloudSession& student) {
  pushShareTargets(student);
  for (const auto& table : syncTables()) {
    if (table == "mentor_relationships") {
      putRelationship(fixtureRow(table, owner.userId, student.userId));
      continue;
    }
    const CloudSession& writer = isShareTable(table) ? student : owner;
    const HttpReply reply = upsert(writer, table, fixtureRow(table, owner.userId, student.userId));
    ASSERT_EQ(reply.status, 201) << table << ": " << reply.body.toStdString();
  }
}

Json tradeRow(const CloudSession& as, const std::string& id, Json data = Json::object()) {
  Json row = fixtureRow("trades", as.userId, as.userId);
  row["id"] = id;
  row["data"] = std::move(data);
  return row;
}

TEST_F(SyncPull, EveryTablesRowComesBackWithTheValuesSent) {
  const CloudSession owner = cloud().makeUser();
  const CloudSession student = cloud().makeUser();
  pushFixtureRows(owner, student);

  const Json pulled = pull(owner);
  ASSERT_TRUE(pulled.contains("server_now"));
  for (const auto& table : syncTables()) {
    SCOPED_TRACE(table);
    const Json sent = fixtureRow(table, owner.userId, student.userId);
    ASSERT_TRUE(pulled.contains(table));
    ASSERT_EQ(pulled[table].size(), 1u) << pulled[table].dump();
    const Json& row = pulled[table][0];
    for (const auto& [key, value] : sent.items()) {
      ASSERT_TRUE(row.contains(key)) << key;
      EXPECT_TRUE(sameValue(value, row[key])) << key << ": sent " << value.dump() << ", pulled " << row[key].dump();
    }
  }
}

TEST_F(SyncPull, MentorNotesReachOnlyTheMentorAndOutliveTheStudentsPushBack) {
  const CloudSession mentor = cloud().makeUser();
  const CloudSession student = cloud().makeUser();
  pushFixtureRows(mentor, student);

  const Json seen = pull(student);
  EXPECT_TRUE(seen["trades"].empty()) << "the mentor's journal is not the student's";
  ASSERT_EQ(seen["mentor_relationships"].size(), 1u);
  Json relationship = seen["mentor_relationships"][0];
  EXPECT_TRUE(relationship["mentor_notes"].is_null());
  EXPECT_EQ(keysIn(seen, "shared_trade_sheets").size(), 1u);

  // The student's device pushes the row back as it stored it: notes empty, a flag changed.
  relationship.erase("server_changed_at");
  relationship["share_setup"] = true;
  ASSERT_EQ(upsert(student, "mentor_relationships", relationship).status, 201);

  const Json mine = pull(mentor)["mentor_relationships"][0];
  EXPECT_EQ(mine["mentor_notes"], "Watch the late entries");
  EXPECT_EQ(mine["share_setup"], true);
}

TEST_F(SyncPull, BadValuesAreRefusedPlainlyAndStoreNothing) {
  struct Case {
    const char* table;
    const char* key;
    Json value;
    const char* code;
  };
  const Case cases[] = {
      {"trades", "sort_order", 3.0, "22P02"},
      {"template_columns", "width", 3.0, "22P02"},
      {"trade_stats_data", "quantity", 3.0, "22P02"},
      {"csv_import_templates", "header_row_index", 3.0, "22P02"},
      {"invite_codes", "uses_count", 3.0, "22P02"},
      {"trades", "sort_order", Json::array({1}), "22P02"},
      {"trade_fills", "price", Json{{"a", 1}}, "22P02"},
      {"trades", "created_at", 5, "22007"},
      {"trades", "created_at", nullptr, "23502"},
      {"trades", "id", std::string(10 * 1024, 'x'), "23514"},
      {"trades", "no_such_column", 1, "PGRST204"},
  };
  const CloudSession owner = cloud().makeUser();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.key + " = " + c.value.dump().substr(0, 40));
    Json row = fixtureRow(c.table, owner.userId, owner.userId);
    row[c.key] = c.value;
    const HttpReply reply = upsert(owner, c.table, row);
    EXPECT_EQ(reply.status / 100, 4) << reply.body.toStdString();
    EXPECT_EQ(errorCode(reply), c.code) << reply.body.toStdString();
    EXPECT_TRUE(pull(owner)[c.table].empty());
  }
}

TEST_F(SyncPull, TenThousandRowsInOneBodyAllComeBack) {
  const CloudSession owner = cloud().makeUser();
  Json rows = Json::array();
  for (int i = 0; i < 10000; ++i) rows.push_back(tradeRow(owner, "01JTRDBULK" + std::to_string(i), {{"i", i}}));
  const HttpReply reply = upsert(owner, "trades", rows);
  ASSERT_EQ(reply.status, 201) << reply.body.toStdString().substr(0, 300);
  EXPECT_EQ(keysIn(pull(owner), "trades").size(), 10000u);
}

TEST_F(SyncPull, TheCursorGoesByTheServersMarksOnly) {
  const CloudSession owner = cloud().makeUser();
  Json row = tradeRow(owner, "01JTRDCURSOR00000000000001", {{"v", 1}});
  ASSERT_EQ(upsert(owner, "trades", row).status, 201);
  const Json first = pull(owner);
  ASSERT_EQ(keysIn(first, "trades").size(), 1u);
  const std::string cursor = first["server_now"];

  EXPECT_TRUE(pull(owner, cursor)["trades"].empty());
  // The same row again changes nothing and keeps its mark.
  ASSERT_EQ(upsert(owner, "trades", row).status, 201);
  EXPECT_TRUE(pull(owner, cursor)["trades"].empty());

  // The app's own times never hide a change nor bring an old one back: an edit stamped in
  // the far future is still a change after the cursor, and one stamped before the stored
  // edit is refused (the later edit wins) and brings nothing back.
  {
    const std::string before = pull(owner)["server_now"];
    row["updated_at"] = "2099-01-01T00:00:00.000Z";
    row["data"]["v"] = row["data"]["v"].get<int>() + 1;
    ASSERT_EQ(upsert(owner, "trades", row).status, 201);
    const Json changed = pull(owner, before);
    ASSERT_EQ(changed["trades"].size(), 1u);
    EXPECT_EQ(changed["trades"][0]["data"], row["data"]);
    EXPECT_TRUE(pull(owner, changed["server_now"])["trades"].empty());
  }
  {
    const std::string before = pull(owner)["server_now"];
    Json older = row;
    older["updated_at"] = "1970-01-01T00:00:00.000Z";
    older["data"]["v"] = row["data"]["v"].get<int>() + 1;
    EXPECT_EQ(upsert(owner, "trades", older).status, 400);
    EXPECT_TRUE(pull(owner, before)["trades"].empty());
  }

  // A cursor from the future cannot be trusted: everything comes.
  EXPECT_EQ(keysIn(pull(owner, "2999-01-01T00:00:00Z"), "trades").size(), 1u);
  const HttpReply broken = rpc(owner, "sync_pull", {{"p_last_pulled_at", "yesterday-ish"}});
  EXPECT_EQ(broken.status, 400) << broken.body.toStdString();
  EXPECT_EQ(errorCode(broken), "22007");
}

// A write transaction that stamped its row before a pull and commits during it is still seen:
// the pull's cursor never passes a change it did not read.
TEST_F(SyncPull, EveryCommittedChangeIsSeenByAPullerFollowingServerNow) {
  const CloudSession owner = cloud().makeUser();
  constexpr int kWriters = 4;
  constexpr int kRounds = 150;
  constexpr int kRowsPerWriter = 30;

  std::mutex committedMutex;
  std::map<std::string, int> committed;  // id -> last committed version
  std::atomic<int> running{kWriters};
  std::string writerError;
  std::vector<std::thread> writers;
  // Joined however the test ends, so that a failure is reported, not a crash.
  struct JoinAtEnd {
    std::vector<std::thread>& threads;
    ~JoinAtEnd() {
      for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } joinWriters{writers};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      try {
        UserConnection db(owner);
        for (int round = 0; round < kRounds; ++round) {
          const std::string id = "01JTRDW" + std::to_string(w) + "-" + std::to_string(round % kRowsPerWriter);
          // Client times that lie in both directions must not matter.
          const std::string updatedAt = round % 2 ? "1970-01-01T00:00:00Z" : "2099-01-01T00:00:00Z";
          db.once(
              "INSERT INTO public.trades (id, user_id, data, created_at, updated_at)"
              " VALUES ($1, $2, $3::jsonb, now(), $4::timestamptz)"
              " ON CONFLICT (id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at",
              {id, owner.userId, Json{{"v", round}}.dump(), updatedAt});
          std::lock_guard lock(committedMutex);
          committed[id] = round;
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(committedMutex);
        writerError = e.what();
      }
      --running;
    });
  }

  std::map<std::string, int> seen;
  std::string cursor = "1970-01-01T00:00:00Z";
  const auto take = [&](const Json& pulled) {
    for (const auto& row : pulled.at("trades")) seen[row["id"]] = row["data"]["v"].get<int>();
    cursor = pulled.at("server_now");
  };

  bool heldSeen = false;
  int pulls = 0;
  while (running > 0 || pulls < 2) {
    if (pulls == 1) {
      // A writer that stamped its row before this pull asked for its cursor, and commits
      // only once the pull is waiting.
      UserConnection held(owner);
      held.begin();
      held.exec(
          "INSERT INTO public.trades (id, user_id, data, created_at, updated_at)"
          " VALUES ('01JTRDHELD', $1, '{\"v\": 0}', now(), now())",
          {owner.userId});
      const auto replies = cloud().callTogether({rpcCall(owner, "sync_pull", {{"p_last_pulled_at", cursor}})}, [&] {
        cloud().waitUntil([&] {
          return countOf(
                     "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"
                     " AND mode = 'ExclusiveLock' AND NOT granted") > 0;
        });
        held.commit();
      });
      ASSERT_EQ(replies.at(0).status, 200) << replies.at(0).body.toStdString();
      const Json pulled = replies.at(0).json();
      heldSeen = keysIn(pulled, "trades").count("01JTRDHELD") > 0;
      take(pulled);
    } else {
      take(pull(owner, cursor));
    }
    ++pulls;
  }
  for (auto& writer : writers) writer.join();
  take(pull(owner, cursor));
  ASSERT_EQ(writerError, "");

  EXPECT_TRUE(heldSeen) << "the pull that waited for the open write must carry its row";
  EXPECT_EQ(seen.count("01JTRDHELD"), 1u);
  ASSERT_EQ(committed.size(), size_t(kWriters * kRowsPerWriter));
  for (const auto& [id, version] : committed) {
    ASSERT_EQ(seen.count(id), 1u) << id << " was never pulled";
    EXPECT_EQ(seen[id], version) << id << " was pulled at an older version";
  }
}

}  // namespace
}  // namespace vp::test::sync
