/*
 * Checks what a cloud clean-up removes from a trader's account and what it keeps, for different
 * scopes, other devices and organised broker trades. SetUp stores the same journal before each
 * test, which then calls cleanupCloudData as the trader. What remains is read from the tables with
 * SQL through left, and the answer's own counts, warnings and object keys are compared with it.
 * One test runs no clean-up and follows a deleted trade's statistics row through pushes alone.
 */
#include "sync_test_support.h"

// In the helpers' own namespace rather than using it: a using-directive at file scope
// would reach every file compiled in the same unity batch.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

class SyncCleanup : public ::testing::Test {
 protected:
  // seed comes last because its rows carry the ids of both users.
  void SetUp() override {
    cloud().resetData();
    trader = cloud().makeUser();
    mentor = cloud().makeUser();
    seed();
  }

  std::string object(const std::string& path) const { return "users/" + trader.userId + "/" + path; }

  // The trader's journal in all three namespaces, a mentor who shares one sheet with them, and
  // a trade of the mentor's own.
  void seed() {
    // One sheet for each namespace, and each trade below sits on its own. A trade counts as the
    // broker's by its source, as the mentor's because its sheet is shared, and otherwise as the
    // personal journal. Rows that others refer to are pushed before those that name them.
    push(trader, "sheets",
         Json::array({rowOf("sheets", trader, "own-sheet"), rowOf("sheets", trader, "shared-sheet"),
                      rowOf("sheets", trader, "broker-sheet")}));
    push(trader, "trades",
         Json::array({rowOf("trades", trader, "own", {{"sheet_id", "own-sheet"}}),
                      rowOf("trades", trader, "shared", {{"sheet_id", "shared-sheet"}}),
                      rowOf("trades", trader, "broker", {{"sheet_id", "broker-sheet"}, {"source", "api_sync"}})}));
    // Statistics rows bear the keys of their trades, so left gives comparable lists for both
    // tables.
    push(trader, "trade_stats_data",
         Json::array({rowOf("trade_stats_data", trader, "own"), rowOf("trade_stats_data", trader, "shared"),
                      rowOf("trade_stats_data", trader, "broker")}));
    push(trader, "trade_fills",
         Json::array({rowOf("trade_fills", trader, "fill-own", {{"trade_id", "own"}}),
                      rowOf("trade_fills", trader, "fill-broker", {{"trade_id", "broker"}})}));
    push(trader, "trade_images",
         Json::array({rowOf("trade_images", trader, "img-own",
                            {{"trade_id", "own"}, {"storage_path", object("trades/own.png")}}),
                      rowOf("trade_images", trader, "img-broker",
                            {{"trade_id", "broker"}, {"storage_path", object("trades/broker.png")}}),
                      // A row may name any key; only the caller's own objects are ever offered for removal.
                      rowOf("trade_images", trader, "img-foreign",
                            {{"trade_id", "own"}, {"storage_path", "users/" + mentor.userId + "/trades/x.png"}})}));
    push(trader, "table_templates", rowOf("table_templates", trader, "tpl"));
    push(trader, "template_columns", rowOf("template_columns", trader, "col", {{"template_id", "tpl"}}));
    push(trader, "setups", rowOf("setups", trader, "setup"));
    push(trader, "setup_images",
         rowOf("setup_images", trader, "setup-img", {{"setup_id", "setup"}, {"storage_path", object("setups/s.png")}}));
    push(trader, "research_groups", rowOf("research_groups", trader, "group"));
    push(trader, "research_studies", rowOf("research_studies", trader, "study"));
    push(trader, "research_entries",
         rowOf("research_entries", trader, "entry",
               {{"study_id", "study"}, {"screenshot_storage_path", object("research/e.png")}}));
    push(trader, "broker_connections", rowOf("broker_connections", trader, "conn"));
    push(trader, "trade_privacy", rowOf("trade_privacy", trader, "shared"));
    push(trader, "trade_comments", rowOf("trade_comments", trader, "comment", {{"trade_id", "shared"}}));
    // The relationship belongs to the mentor and names the trader as student. The share pushed
    // next refers to it by "rel".
    putRelationship(rowOf("mentor_relationships", mentor, "rel", {{"student_id", trader.userId}}));
    push(trader, "shared_trade_sheets",
         rowOf("shared_trade_sheets", trader, "share", {{"connection_id", "rel"}, {"sheet_id", "shared-sheet"}}));
    // A control row: no clean-up by the trader may touch it. Since left filters by the trader, the
    // tests count it with a query of their own.
    push(mentor, "trades", rowOf("trades", mentor, "mentors-own"));
  }

  // The keys of the trader's rows left in a table, in order.
  std::string left(const std::string& table) {
    // The column that names the trader differs between tables. Share tables have none and are read
    // whole, so a share stored for other users would show up here too.
    const std::string owner = table == "trade_comments"         ? "author_id"
                              : table == "mentor_relationships" ? "student_id"
                              : table == "invite_codes"         ? "mentor_id"
                                                                : "user_id";
    const std::string where = isShareTable(table) ? "" : " WHERE " + owner + " = '" + trader.userId + "'";
    std::string keys;
    // Sorted and joined with commas, the keys compare as one string such as "broker,shared"; a
    // table with nothing left gives "".
    for (const auto& key : cloud().sql("SELECT " + keyOf(table) + " FROM public." + table + where + " ORDER BY 1")) {
      keys += (keys.empty() ? "" : ",") + key;
    }
    return keys;
  }

  CloudSession trader;
  CloudSession mentor;
};

TEST_F(SyncCleanup, KeepingBrokerAndMentorRemovesOnlyTheOwnJournal) {
  const Json answer = cleanupCloudData(trader, R"({"scope": {"keep": ["broker", "mentor"]}})");
  ASSERT_FALSE(answer.contains("error")) << answer.dump();

  EXPECT_EQ(left("trades"), "broker,shared");
  EXPECT_EQ(left("trade_stats_data"), "broker,shared");
  EXPECT_EQ(left("trade_fills"), "fill-broker");
  EXPECT_EQ(left("trade_images"), "img-broker");
  // A sheet stays as long as a kept trade sits on it: the broker sheet is not marked in any way,
  // but its trade is.
  EXPECT_EQ(left("sheets"), "broker-sheet,shared-sheet");
  for (const char* gone : {"table_templates", "template_columns", "setups", "setup_images", "research_groups",
                           "research_studies", "research_entries"}) {
    EXPECT_EQ(left(gone), "") << gone;
  }
  for (const char* kept :
       {"broker_connections", "trade_privacy", "trade_comments", "mentor_relationships", "shared_trade_sheets"}) {
    EXPECT_NE(left(kept), "") << kept;
  }
  EXPECT_EQ(countOf("SELECT count(*) FROM public.trades WHERE id = 'mentors-own'"), 1);

  EXPECT_EQ(answer["deletedCounts"]["trades"], 1);
  // img-own and img-foreign both hang on the removed trade "own", so both rows go, although only
  // the first one's object is offered for removal below.
  EXPECT_EQ(answer["deletedCounts"]["trade_images"], 2);
  EXPECT_EQ(answer["dryRun"], false);
  EXPECT_EQ(answer["preserved"]["keepNamespaces"], Json::array({"broker", "mentor"}));
  EXPECT_EQ(answer["preserved"]["keptTrades"], 2);
  EXPECT_EQ(answer["preserved"]["persistentRelationshipsKept"], 1);
  // Compared as a set, so the order of the keys does not matter. The foreign key is absent because
  // it lies under the mentor's prefix, and the broker image's key because its row was kept.
  std::set<std::string> keys(answer["objectKeysToRemove"].begin(), answer["objectKeysToRemove"].end());
  EXPECT_EQ(keys, (std::set<std::string>{object("trades/own.png"), object("setups/s.png"), object("research/e.png")}));
  EXPECT_EQ(answer["r2ObjectsDeleted"], 3);
}

// With no keep list at all, broker and shared trades go as well. Only the relationship and its
// share remain.
TEST_F(SyncCleanup, WithoutABodyEverythingGoesButTheRelationships) {
  const Json answer = cleanupCloudData(trader, std::nullopt);
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  for (const auto& table : syncTables()) {
    const bool kept = table == "mentor_relationships" || table == "shared_trade_sheets";
    EXPECT_EQ(left(table).empty(), !kept) << table << ": " << left(table);
  }
  EXPECT_EQ(countOf("SELECT count(*) FROM public.trades WHERE id = 'mentors-own'"), 1);
  // The own and broker trade images, the setup image and the research screenshot. The key under
  // the mentor's prefix is again left out.
  EXPECT_EQ(answer["objectKeysToRemove"].size(), 4u);
  EXPECT_EQ(answer["preserved"]["keepNamespaces"], Json::array());
}

TEST_F(SyncCleanup, AScopeThatSaysNothingClearIsRefusedAndRemovesNothing) {
  // A missing body means remove everything, so a body that is present but unclear must not fall
  // back to that. One unknown name beside a valid one spoils the whole list, and dryRun does not
  // make up for a missing or empty scope.
  static const char* const bodies[] = {
      "[]",
      R"("broker")",
      R"({"scope": []})",
      R"({"scope": {"keep": "broker"}})",
      R"({"scope": {"keep": [1]}})",
      R"({"scope": {"keep": ["broker", "cloud"]}})",
      R"({"scope": {}})",
      R"({"scope": {"keep": [], "dryRun": true}})",
      R"({"dryRun": true})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const Json answer = cleanupCloudData(trader, body);
    // ASSERT ends the test at the first body that is accepted, since the later ones rely on the
    // seeded rows still being there.
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(left("trades"), "broker,own,shared");
    EXPECT_EQ(left("table_templates"), "tpl");
  }
}

// Another device of the account that pushes the personal journal keeps it in the cloud, for
// 30 days after it was last heard of; each account sees and counts only its own devices.
TEST_F(SyncCleanup, TheJournalStaysWhileAnotherDeviceStillPushesIt) {
  // Reports a device and the namespaces it pushes; "general" stands for the personal journal.
  auto seen = [](const CloudSession& as, const std::string& device, const Json& namespaces) {
    return rpc(as, "sync_device_seen", {{"p_device_id", device}, {"p_push_namespaces", namespaces}});
  };
  ASSERT_EQ(seen(trader, "desk", Json::array({"general", "broker", "mentor"})).status, 200);
  ASSERT_EQ(seen(mentor, "mentors", Json::array({"general"})).status, 200);
  const HttpReply laptop = seen(trader, "laptop", Json::array({"broker"}));
  ASSERT_EQ(laptop.status, 200) << laptop.body.toStdString();
  // Only "desk" counts: the laptop is the one asking, and "mentors" belongs to another account.
  EXPECT_EQ(laptop.json()["otherFullCloudDevices"], 1);
  EXPECT_EQ(countOf("SELECT count(*) FROM public.sync_devices"), 3);
  // An unknown namespace and an empty device id are both refused.
  EXPECT_NE(seen(trader, "laptop", Json::array({"cloud"})).status, 200);
  EXPECT_NE(seen(trader, "", Json::array()).status, 200);
  UserConnection asMentor(mentor);
  // Read as the mentor, the table shows one of the three rows counted above.
  EXPECT_EQ(asMentor.once("SELECT count(*) FROM public.sync_devices").text(0, 0), "1");

  // The scope does not ask to keep "general", but the desk still pushes it. The clean-up adds it
  // to the kept namespaces itself and says so in a warning.
  Json answer = cleanupCloudData(trader, R"({"scope": {"keep": ["broker", "mentor"]}})");
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(left("trades"), "broker,own,shared");
  EXPECT_EQ(left("table_templates"), "tpl");
  EXPECT_EQ(answer["warnings"],
            Json::array({"Your personal journal stays in the cloud: 1 other device still uses Full Cloud."}));
  EXPECT_EQ(answer["preserved"]["keepNamespaces"], Json::array({"broker", "mentor", "general"}));

  // Moves the desk one day past the 30-day limit. The laptop was heard of just now but pushes only
  // broker data, so nothing holds the journal any longer and the same request removes it.
  cloud().sql("UPDATE public.sync_devices SET last_seen_at = now() - interval '31 days' WHERE device_id = 'desk'");
  answer = cleanupCloudData(trader, R"({"scope": {"keep": ["broker", "mentor"]}})");
  EXPECT_EQ(answer["warnings"], Json::array());
  EXPECT_EQ(left("trades"), "broker,shared");
}

// A deleted trade keeps no statistics row in the cloud, and none is stored for it later.
TEST_F(SyncCleanup, ADeletedTradesStatisticsRowGoesAndStaysGone) {
  // The trade is only marked as deleted and its row stays; the statistics row is what disappears.
  push(trader, "trades",
       rowOf("trades", trader, "own", {{"sheet_id", "own-sheet"}, {"deleted_at", "2026-02-01T00:00:00.000Z"}}));
  EXPECT_EQ(left("trade_stats_data"), "broker,shared");
  push(trader, "trade_stats_data", rowOf("trade_stats_data", trader, "own"));
  EXPECT_EQ(left("trade_stats_data"), "broker,shared");
  // Brought back, it takes its row again.
  push(trader, "trades", rowOf("trades", trader, "own", {{"sheet_id", "own-sheet"}, {"deleted_at", nullptr}}));
  // This has to follow the push that clears deleted_at, because a statistics row sent while the
  // trade is deleted is not stored.
  push(trader, "trade_stats_data", rowOf("trade_stats_data", trader, "own"));
  EXPECT_EQ(left("trade_stats_data"), "broker,own,shared");
}

// A trade the user merged or split from broker trades keeps their connection and stays with
// the broker data, as the app files it.
TEST_F(SyncCleanup, AnOrganisedBrokerTradeStaysWithTheBrokerData) {
  // Overwrites the seeded broker trade, so its source no longer says api_sync and the connection
  // id is what ties it to the broker. No connection "bc1" is stored, which shows that the id on
  // the trade is enough. Its sheet stays with it.
  push(trader, "trades",
       rowOf("trades", trader, "broker",
             {{"sheet_id", "broker-sheet"}, {"source", "user_organized"}, {"broker_connection_id", "bc1"}}));
  const Json answer = cleanupCloudData(trader, R"({"scope": {"keep": ["broker", "mentor"]}})");
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(left("trades"), "broker,shared");
  EXPECT_EQ(left("sheets"), "broker-sheet,shared-sheet");
}

}  // namespace
}  // namespace vp::test::sync
