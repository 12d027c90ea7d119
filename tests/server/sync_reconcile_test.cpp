/*
 * Drives two server functions, local_wins_reconcile and sync_health_counts, with rows that the
 * tests push first. Reconcile takes the ids a device still holds and the server_now of its last
 * pull, and soft-deletes live trades that are missing from the list but old enough for that pull
 * to have shown them. The tests therefore depend on the order of push, pull and reconcile: the
 * pull fixes which rows count as seen. Results are read three ways: from the counts in the answer,
 * from the tables by SQL, and from a later pull as another device would make it.
 */
#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

class SyncReconcile : public ::testing::Test {
 protected:
  // Short ids such as t1 recur from test to test, so rows left by an earlier test would upset the
  // counts.
  void SetUp() override { cloud().resetData(); }
};

// Trades with their statistics rows.
void pushTrades(const CloudSession& as, const std::vector<std::string>& ids) {
  // Each trade and its statistics row are built from the same id, which is how the SQL checks can
  // find statistics by trade_id.
  Json trades = Json::array();
  Json stats = Json::array();
  for (const auto& id : ids) {
    trades.push_back(rowOf("trades", as, id));
    stats.push_back(rowOf("trade_stats_data", as, id));
  }
  push(as, "trades", trades);
  push(as, "trade_stats_data", stats);
}

// Throws instead of asserting because the fatal ASSERT macros work only in functions returning
// void. A refusal with any status but 200 thus ends the calling test.
Json reconcile(const CloudSession& as, Json args) {
  const HttpReply reply = rpc(as, "local_wins_reconcile", args);
  if (reply.status != 200) throw std::runtime_error("reconcile failed: " + reply.body.toStdString());
  return reply.json();
}

// Joins the ids in sorted order, so the result can be compared with a literal such as "t1,t4".
// With no live trade it is the empty string.
std::string liveTrades(const CloudSession& as) {
  std::string ids;
  for (const auto& id : cloud().sql("SELECT id FROM public.trades WHERE deleted_at IS NULL AND user_id = '" +
                                    as.userId + "' ORDER BY id")) {
    ids += (ids.empty() ? "" : ",") + id;
  }
  return ids;
}

TEST_F(SyncReconcile, MissingRowsTheDeviceHasSeenGoSoftlyAndNewerOnesStay) {
  const CloudSession owner = cloud().makeUser();
  pushTrades(owner, {"t1", "t2", "t3"});
  const Json pulled = pull(owner);
  // Must be taken before t4 is pushed. Taken afterwards, it would cover t4 too, and reconcile
  // would delete three trades instead of two.
  const std::string through = pulled["server_now"];
  pushTrades(owner, {"t4"});  // arrives from another device after this one pulled

  // Of the four stored trades the device lists t1. The unlisted t2 and t3 are covered by the pull
  // and go; t4 is unlisted too but newer, so it is counted under kept_unseen.
  const Json answer = reconcile(owner, {{"p_trade_ids", {"t1"}},
                                        {"p_stat_trade_ids", {"t1"}},
                                        {"p_template_ids", Json::array()},
                                        {"p_allow_empty", false},
                                        {"p_pulled_through", through}});
  EXPECT_EQ(answer["deleted"]["trades"], 2) << answer.dump();
  EXPECT_EQ(answer["kept_unseen"]["trades"], 1);
  // The statistics rows of t2 and t3 went with the deletion of their trades.
  EXPECT_EQ(answer["deleted"]["trade_stats_data"], 0);
  EXPECT_EQ(answer["deleted"]["table_templates"], 0);
  EXPECT_EQ(liveTrades(owner), "t1,t4");
  // There is no filter on deleted_at here: the statistics rows must be gone from the table, while
  // their trades stay as marked rows.
  EXPECT_EQ(countOf("SELECT count(*) FROM public.trade_stats_data WHERE trade_id IN ('t2', 't3')"), 0);
  EXPECT_EQ(countOf("SELECT count(*) FROM public.trade_stats_data WHERE trade_id IN ('t1', 't4')"), 2);

  // Other devices learn of the deletions through their next pull.
  const Json later = pull(owner, through);
  // This pull also brings t4, which changed after the same cursor, so deletions are told apart by
  // a deleted_at that is set.
  std::set<std::string> deleted;
  for (const auto& row : later["trades"]) {
    if (!row["deleted_at"].is_null()) deleted.insert(row["id"]);
  }
  EXPECT_EQ(deleted, (std::set<std::string>{"t2", "t3"}));
}

TEST_F(SyncReconcile, NothingGoesWithoutAListASeenTimeOrWhileAMentorWatches) {
  // In the cases that list t1, t2 is the trade at risk. The last case is the counterpart to the
  // refusals: with a list, a pulled-through time and no mentor, t2 does go.
  struct Case {
    const char* name;
    bool emptyList;
    bool allowEmpty;
    bool withPulledThrough;
    bool asActiveMentee;
    const char* liveAfter;
  };
  static const Case cases[] = {
      {"an empty list", true, false, true, false, "t1,t2"},
      {"an empty list allowed", true, true, true, false, ""},
      {"no pulled-through time", false, false, false, false, "t1,t2"},
      {"the student of an active mentor", false, false, true, true, "t1,t2"},
      {"a complete list", false, false, true, false, "t1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, but every case stores t1 and t2 again under a new user.
    cloud().resetData();
    const CloudSession owner = cloud().makeUser();
    if (c.asActiveMentee) {
      const CloudSession mentor = cloud().makeUser();
      putRelationship(rowOf("mentor_relationships", mentor, "rel-" + owner.userId, {{"student_id", owner.userId}}));
    }
    pushTrades(owner, {"t1", "t2"});
    Json args = {{"p_trade_ids", c.emptyList ? Json::array() : Json::array({"t1"})}, {"p_allow_empty", c.allowEmpty}};
    // Pulled after both trades were pushed, so t2 counts as seen, and its survival must come from
    // the condition under test.
    if (c.withPulledThrough) args["p_pulled_through"] = pull(owner)["server_now"];
    const Json answer = reconcile(owner, args);
    EXPECT_EQ(liveTrades(owner), c.liveAfter) << answer.dump();
  }
}

TEST_F(SyncReconcile, AHundredThousandIdsAreAcceptedAndMatchedExactly) {
  const CloudSession owner = cloud().makeUser();
  pushTrades(owner, {"t1", "t2"});
  Json ids = Json::array();
  // None of these ids is stored, and the one that matters comes last. If the list were cut short,
  // t2 would be deleted as well and the count would be 2.
  for (int i = 0; i < 100000; ++i) ids.push_back("01JLISTED" + std::to_string(i));
  ids.push_back("t2");
  const Json answer = reconcile(owner, {{"p_trade_ids", ids}, {"p_pulled_through", pull(owner)["server_now"]}});
  EXPECT_EQ(answer["deleted"]["trades"], 1);
  EXPECT_EQ(liveTrades(owner), "t2");
}

TEST_F(SyncReconcile, HealthCountsFollowTheDevicesDefinitions) {
  const CloudSession owner = cloud().makeUser();
  const CloudSession mentor = cloud().makeUser();
  const std::string deletedAt = "2025-03-01T00:00:00.000Z";
  push(owner, "sheets",
       Json::array(
           {rowOf("sheets", owner, "live-sheet"), rowOf("sheets", owner, "gone-sheet", {{"deleted_at", deletedAt}})}));
  // The two trades on live-sheet that are not deleted, manual and broker, are the ones to count.
  // Each of the others fails on one point: a deleted sheet, its own deletion, or no sheet.
  push(owner, "trades",
       Json::array({rowOf("trades", owner, "manual", {{"sheet_id", "live-sheet"}}),
                    rowOf("trades", owner, "broker", {{"sheet_id", "live-sheet"}, {"source", "api_sync"}}),
                    rowOf("trades", owner, "on-gone-sheet", {{"sheet_id", "gone-sheet"}}),
                    rowOf("trades", owner, "deleted", {{"sheet_id", "live-sheet"}, {"deleted_at", deletedAt}}),
                    rowOf("trades", owner, "no-sheet", {{"sheet_id", nullptr}})}));
  push(owner, "trade_stats_data",
       Json::array({rowOf("trade_stats_data", owner, "manual"), rowOf("trade_stats_data", owner, "deleted")}));
  push(owner, "table_templates",
       Json::array({rowOf("table_templates", owner, "tpl"),
                    rowOf("table_templates", owner, "tpl-auto", {{"is_auto_generated", true}}),
                    rowOf("table_templates", owner, "tpl-gone", {{"deleted_at", deletedAt}})}));
  push(owner, "setups",
       Json::array(
           {rowOf("setups", owner, "setup"), rowOf("setups", owner, "setup-gone", {{"deleted_at", deletedAt}})}));
  push(owner, "trade_images",
       Json::array({rowOf("trade_images", owner, "img"),
                    rowOf("trade_images", owner, "img-gone", {{"deleted_at", deletedAt}})}));
  push(owner, "setup_images", rowOf("setup_images", owner, "setup-img"));
  push(owner, "research_studies",
       Json::array({rowOf("research_studies", owner, "study"),
                    rowOf("research_studies", owner, "study-gone", {{"deleted_at", deletedAt}})}));
  // Here the owner is the student, the side that writes shares; the share names this relationship
  // by its id in connection_id.
  putRelationship(rowOf("mentor_relationships", mentor, "rel", {{"student_id", owner.userId}}));
  push(owner, "shared_trade_sheets",
       rowOf("shared_trade_sheets", owner, "share", {{"connection_id", "rel"}, {"sheet_id", "live-sheet"}}));

  const HttpReply reply = rpc(owner, "sync_health_counts", Json::object());
  ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
  // Images add up both kinds: img and setup-img make 2, without img-gone. Statistics come to 1
  // because the row of the deleted trade does not count. Both counted trades lie on the shared
  // sheet, hence 2 shared, and one has the source api_sync, hence 1 from the broker.
  const Json expected = {{"trades", 2},
                         {"templates", 1},
                         {"setups", 1},
                         {"images", 2},
                         {"stats", 1},
                         {"studies", 1},
                         {"trades_shared_with_mentor", 2},
                         {"trades_from_broker", 1}};
  // Compares the whole object, so a missing or additional key fails the test as a wrong number
  // does.
  EXPECT_EQ(reply.json(), expected);
}

}  // namespace
}  // namespace vp::test::sync
