#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

// The owner holds a row in every table (the student wrote the shares); a stranger tries what
// the sync calls allow.
class SyncAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    owner = cloud().makeUser();
    student = cloud().makeUser();
    stranger = cloud().makeUser();
    pushShareTargets(student);
    for (const auto& table : syncTables()) {
      if (table == "mentor_relationships") {
        putRelationship(fixtureRow(table, owner.userId, student.userId));
        continue;
      }
      const HttpReply reply =
          upsert(isShareTable(table) ? student : owner, table, fixtureRow(table, owner.userId, student.userId));
      ASSERT_EQ(reply.status, 201) << table << ": " << reply.body.toStdString();
    }
    ownersRows = withoutServerNow(pull(owner));
  }

  static Json withoutServerNow(Json pulled) {
    pulled.erase("server_now");
    return pulled;
  }

  void expectOwnersRowsUnchanged() { EXPECT_EQ(withoutServerNow(pull(owner)), ownersRows); }

  CloudSession owner;
  CloudSession student;
  CloudSession stranger;
  Json ownersRows;
};

TEST_F(SyncAccess, AStrangersPullCountsReconcileAndCleanUpNeverTouchAnothersRows) {
  const Json pulled = pull(stranger);
  for (const auto& table : syncTables()) EXPECT_TRUE(pulled[table].empty()) << table;

  const HttpReply counts = rpc(stranger, "sync_health_counts", Json::object());
  ASSERT_EQ(counts.status, 200);
  const Json counted = counts.json();
  for (const auto& [key, value] : counted.items()) EXPECT_EQ(value, 0) << key;

  // Complete lists of nothing, allowed to be empty, having seen everything.
  Json args = {{"p_allow_empty", true}, {"p_pulled_through", "2999-01-01T00:00:00Z"}};
  for (const char* list : {"p_trade_ids", "p_template_ids", "p_sheet_ids", "p_setup_ids", "p_trade_image_ids",
                           "p_setup_image_ids", "p_study_ids", "p_stat_trade_ids"}) {
    args[list] = Json::array();
  }
  const HttpReply reconciled = rpc(stranger, "local_wins_reconcile", args);
  ASSERT_EQ(reconciled.status, 200) << reconciled.body.toStdString();
  const Json answer = reconciled.json();
  for (const auto& [table, count] : answer["deleted"].items()) EXPECT_EQ(count, 0) << table;

  const Json cleaned = cleanupCloudData(stranger, std::nullopt);
  ASSERT_FALSE(cleaned.contains("error")) << cleaned.dump();
  EXPECT_TRUE(cleaned["objectKeysToRemove"].empty());

  expectOwnersRowsUnchanged();
}

TEST_F(SyncAccess, UpsertsInAnothersNameOrOverAnothersRowAreRefused) {
  struct Case {
    const char* name;
    bool strangersOwnColumns;  // the owner columns name the stranger, else the owner
    bool newKey;               // a key nobody holds yet, else the owner's row's key
  };
  static const Case cases[] = {
      {"the owner's row as it is", false, false},
      {"the owner's key in the stranger's name", true, false},
      {"a new key in the owner's name", false, true},
  };
  for (const Case& c : cases) {
    for (const auto& table : syncTables()) {
      // A share names nobody; the stranger's own share is one of a relationship not theirs.
      if (c.strangersOwnColumns && isShareTable(table)) continue;
      // A template column carries no owner: a new one is simply the writer's.
      if (c.newKey && table == "template_columns") continue;
      SCOPED_TRACE(std::string(c.name) + ": " + table);
      Json row = fixtureRow(table, c.strangersOwnColumns ? stranger.userId : owner.userId, student.userId);
      if (c.newKey) row[keyOf(table)] = "01JNEWKEY0000000000000000";
      const HttpReply reply = upsert(stranger, table, row);
      EXPECT_EQ(reply.status, 403) << reply.body.toStdString();
      EXPECT_EQ(errorCode(reply), "42501");
    }
  }
  EXPECT_TRUE(withoutServerNow(pull(stranger)) == withoutServerNow(pull(cloud().makeUser())));
  expectOwnersRowsUnchanged();
}

}  // namespace
}  // namespace vp::test::sync

namespace vp::test::sync {
namespace {

using vp::test::CloudSession;

bool canRead(const CloudSession& as, const std::string& key) {
  UserConnection db(as);
  return db.once("SELECT storage.can_read_object($1)", {key}).text(0, 0) == "t";
}

TEST(SyncObjectAccess, ARowNamesAnObjectForItsReadersOnlyUnderItsOwnersPrefix) {
  cloud().resetData();
  const CloudSession owner = cloud().makeUser();
  const CloudSession reader = cloud().makeUser();
  const std::string ownersKey = "users/" + owner.userId + "/trades/t/a.png";
  push(owner, "trade_images", rowOf("trade_images", owner, "img", {{"storage_path", ownersKey}}));
  // The reader's own row naming the owner's key opens nothing.
  push(reader, "trade_images", rowOf("trade_images", reader, "img-r", {{"storage_path", ownersKey}}));
  EXPECT_TRUE(canRead(owner, ownersKey));
  EXPECT_FALSE(canRead(reader, ownersKey));

  // Once a policy lets the reader see the owner's row (as a mentor's will), its object follows.
  cloud().sql("CREATE POLICY test_reader ON public.trade_images FOR SELECT TO authenticated USING (id = 'img')");
  const bool widened = canRead(reader, ownersKey);
  cloud().sql("DROP POLICY test_reader ON public.trade_images");
  EXPECT_TRUE(widened);
  EXPECT_FALSE(canRead(reader, "users/" + owner.userId + "/trades/t/other.png"));
}

}  // namespace
}  // namespace vp::test::sync
