// The merge of pulled answers into a real database file: the answer's shape, failing rows
// and tables, and the table rules that protect local data.
#include "services/sync_pull_merge.h"

#include <gtest/gtest.h>

#include "../import/inserter/import_db_fixture.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "services/sync_helpers.h"
#include "services/cloud/cloud_types.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp::import_tests {
namespace {

constexpr const char* kServerNow = "2026-03-01T12:00:00.250+00:00";
constexpr int64_t kTen = 1'700'000'000;  // the fixture's now; "10:00" of the tombstone cases

Json sheetRow(const std::string& id, int64_t updatedAt, std::optional<int64_t> deletedAt = {},
              const std::string& name = "Pulled") {
  db::Sheet s;
  s.id = id;
  s.userId = "u1";
  s.templateId = "tpl";
  s.name = name;
  s.type = "journal";
  s.icon = "book";
  s.createdAt = 0;
  s.updatedAt = updatedAt;
  s.deletedAt = deletedAt;
  return serializeSheet(s);
}

Json tradeRow(const std::string& id, const std::string& source, int64_t updatedAt = 5,
              std::optional<std::string> connection = {}) {
  db::Trade t;
  t.id = id;
  t.userId = "u1";
  t.sheetId = "s1";
  t.data = Json{{"note", "cloud"}};
  t.createdAt = 0;
  t.updatedAt = updatedAt;
  t.context = "live";
  t.source = source;
  t.rare.toWrite().brokerConnectionId = connection;
  return serializeTrade(t, std::string("tpl"));
}

class PullMergeTest : public ImportDbTest {
 protected:
  void SetUp() override {
    ImportDbTest::SetUp();
    std::filesystem::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    // A pull's server time in an earlier case would shift this case's edit times.
    SyncServerClock::instance().resetForTesting();
    prefs = std::make_unique<PreferencesStore>(root / "prefs.json");
  }
  void TearDown() override {
    prefs.reset();
    ImportDbTest::TearDown();
  }
  bool merge(Json answer) { return mergePullAnswer(*db, "u1", answer.dump(), prefs.get()); }
  int mergeTable(const std::string& table, const Json& rows) {
    PullMerge m(*db, "u1");
    return db->transaction([&] { return m.mergeRows(table, &rows); });
  }
  std::string log() { return SyncLogger::read(); }
  std::optional<std::string> cursor() { return prefs->getString(SyncService::lastPulledAtKey("u1")); }
  void localTrade(const std::string& id, const std::string& source, int64_t updatedAt = 1) {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source) "
               "VALUES (?, 'u1', 's1', '{\"note\":\"local\"}', 0, ?, ?)",
               id, updatedAt, source);
  }
  std::string note(const std::string& tradeId) {
    return conn().queryText("SELECT json_extract(data, '$.note') FROM trades WHERE id = ?", tradeId).value_or("<none>");
  }
  std::unique_ptr<PreferencesStore> prefs;
};

TEST_F(PullMergeTest, AnswerShapesAndTheCursor) {
  struct Case {
    const char* name;
    Json answer;
    bool ok;
    const char* logged;
  };
  const Case cases[] = {
      {"not a map", Json::array({1}), false, "pull: sync_pull RPC FAILED — 0 merged, cursor held for retry: "},
      {"a table that is not a list counts no rows", Json{{"server_now", kServerNow}, {"sheets", 5}}, true,
       "pull: server sent trades=0, trade_fills=0, broker_connections=0, sheets=0, table_templates=0, "
       "trade_stats_data=0, setups=0"},
      {"a table this version does not know is passed over",
       Json{{"server_now", kServerNow}, {"future_table", Json::array({Json{{"id", "f1"}}})}}, true,
       "pull: OK — all tables merged"},
      {"every table merged", Json{{"server_now", kServerNow}, {"sheets", Json::array({sheetRow("s7", 3)})}}, true,
       "pull: OK — all tables merged, cursor → 2026-03-01T12:00:00.250Z"},
  };
  for (const auto& c : cases) {
    prefs->remove(SyncService::lastPulledAtKey("u1"));
    EXPECT_EQ(merge(c.answer), c.ok) << c.name;
    EXPECT_NE(log().find(c.logged), std::string::npos) << c.name << "\n" << log();
    EXPECT_EQ(cursor().has_value(), c.ok) << c.name;
  }
  EXPECT_EQ(cursor(), "2026-03-01T12:00:00.250Z");
  EXPECT_TRUE(prefs->getString(SyncService::lastSyncedAtKey("u1")));

  // Without a readable server time nothing is trusted: the pull reports an unexpected error.
  for (const Json& answer : {Json{{"sheets", Json::array()}}, Json{{"server_now", "yesterday"}}})
    EXPECT_THROW(merge(answer), std::runtime_error) << answer.dump();
}

TEST_F(PullMergeTest, OneBadSheetAmongAHundredHoldsTheCursor) {
  Json sheets = Json::array();
  for (int i = 0; i < 100; ++i) sheets.push_back(sheetRow("sh" + std::to_string(i), 3));
  sheets[42]["created_at"] = "not a time";
  EXPECT_FALSE(merge(Json{{"server_now", kServerNow}, {"sheets", sheets}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id LIKE 'sh%'"), 99);
  EXPECT_NE(log().find("Merge skip sheets/sh42: "), std::string::npos) << log();
  EXPECT_NE(log().find("pull: cursor held back for retry — failed=[] skipped=[sheets(1)]"), std::string::npos);
  EXPECT_FALSE(cursor());
  EXPECT_FALSE(prefs->getString(SyncService::lastSyncedAtKey("u1")));
}

TEST_F(PullMergeTest, ARowThatIsNotAMapFailsItsTableOnly) {
  Json templates = Json::array({Json{{"id", "tpl2"}, {"user_id", "u1"}, {"name", "Second"}, {"is_system", false},
                                     {"is_default", false}, {"is_auto_generated", false},
                                     {"created_at", "2026-01-01T00:00:00.000Z"},
                                     {"updated_at", "2026-01-01T00:00:00.000Z"}, {"deleted_at", nullptr}}});
  Json sheets = Json::array({sheetRow("s8", 3), 7});
  EXPECT_FALSE(merge(Json{{"server_now", kServerNow}, {"table_templates", templates}, {"sheets", sheets}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates WHERE id = 'tpl2'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id = 's8'"), 0);  // rolled back with its table
  EXPECT_NE(log().find("pull: merge FAILED for \"sheets\" — other tables continue."), std::string::npos) << log();
  EXPECT_NE(log().find("failed=[sheets] skipped=[]"), std::string::npos);
  EXPECT_FALSE(cursor());
}

// A table longer than one slice of the merge: a row that is not a map anywhere in it
// writes none of the table; a row that fails its rule is skipped and every other written,
// whichever slice it falls in; a pull answer cut short merges nothing.
TEST_F(PullMergeTest, LargeTablesMergeInSlicesAndBadRowsStayTheirOwn) {
  const size_t n = PullMerge::kMergeSlice * 2 + 7;
  Json sheets = Json::array();
  for (size_t i = 0; i < n; ++i) sheets.push_back(sheetRow("big" + std::to_string(i), 3));
  Json broken = sheets;
  broken[n - 1] = 7;
  EXPECT_FALSE(merge(Json{{"server_now", kServerNow}, {"sheets", broken}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id LIKE 'big%'"), 0);

  const std::string whole = Json{{"server_now", kServerNow}, {"sheets", sheets}}.dump();
  EXPECT_FALSE(mergePullAnswer(*db, "u1", whole.substr(0, whole.size() / 2), prefs.get()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id LIKE 'big%'"), 0);
  EXPECT_FALSE(cursor());

  sheets[PullMerge::kMergeSlice + 3]["created_at"] = "not a time";
  EXPECT_FALSE(merge(Json{{"server_now", kServerNow}, {"sheets", sheets}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id LIKE 'big%'"), int64_t(n - 1));
  EXPECT_NE(log().find("Merge skip sheets/big" + std::to_string(PullMerge::kMergeSlice + 3) + ": "),
            std::string::npos);
  EXPECT_NE(log().find("skipped=[sheets(1)]"), std::string::npos) << log();
  EXPECT_FALSE(cursor());

  // Written in slices, the pull is heard once, at its end, by a watch of the table.
  for (auto& row : sheets) row["name"] = "renamed";
  sheets[PullMerge::kMergeSlice + 3]["created_at"] = kServerNow;
  int heard = 0;
  const int listener = conn().addChangeListener([&](const std::set<std::string>& tables) { heard += int(tables.count("sheets")); });
  EXPECT_TRUE(merge(Json{{"server_now", kServerNow}, {"sheets", sheets}}));
  conn().removeChangeListener(listener);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE name = 'renamed'"), int64_t(n));
}

TEST_F(PullMergeTest, ALocalTombstoneWinsOverOlderCloudRows) {
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at, deleted_at) "
             "VALUES ('s9', 'u1', 'tpl', 'Local', 0, ?, ?)",
             kTen, kTen);
  EXPECT_EQ(mergeTable("sheets", Json::array({sheetRow("s9", kTen - 3600, {}, "Nine")})), 0);
  EXPECT_EQ(conn().queryText("SELECT name FROM sheets WHERE id = 's9'"), "Local");
  EXPECT_EQ(mergeTable("sheets", Json::array({sheetRow("s9", kTen + 3600, {}, "Eleven")})), 0);
  EXPECT_EQ(conn().queryText("SELECT name FROM sheets WHERE id = 's9'"), "Eleven");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id = 's9' AND deleted_at IS NULL"), 1);
}

TEST_F(PullMergeTest, ACloudDeletionTakesTheSheetsTradesLocallyOnly) {
  localTrade("t1", "manual");
  localTrade("t2", "manual");
  conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id) VALUES ('t1', 'u1', 's1')");
  conn().run("INSERT INTO trade_fills (id, trade_id, user_id, sheet_id, fill_time, side, price, quantity, created_at, "
             "updated_at) VALUES ('f1', 't2', 'u1', 's1', 0, 'buy', 1, 1, 0, 0)");
  EXPECT_EQ(mergeTable("sheets", Json::array({sheetRow("s1", kTen, kTen)})), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1' AND deleted_at IS NOT NULL"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT deleted_at FROM sheets WHERE id = 's1'"), kTen);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(PullMergeTest, TradeRules) {
  localTrade("org", "user_organized");
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, created_at, "
             "updated_at) VALUES ('bc1', 'u1', 'tradovate', 'T', 'ref', 0, 0)");
  const Json rows = Json::array({tradeRow("org", "api_sync"), tradeRow("known", "api_sync", 5, "bc1"),
                                 tradeRow("unknown", "api_sync", 5, "bc-gone")});
  EXPECT_EQ(mergeTable("trades", rows), 0);
  EXPECT_EQ(note("org"), "local");
  EXPECT_EQ(conn().queryText("SELECT source FROM trades WHERE id = 'org'"), "user_organized");
  EXPECT_EQ(conn().queryText("SELECT broker_connection_id FROM trades WHERE id = 'known'"), "bc1");
  EXPECT_EQ(note("unknown"), "cloud");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE id = 'unknown' AND broker_connection_id IS NULL"), 1);

  // A trade whose sheet is missing fails as a row, not as the table.
  Json orphan = tradeRow("orphan", "manual");
  orphan["sheet_id"] = "no-such-sheet";
  EXPECT_EQ(mergeTable("trades", Json::array({orphan})), 1);
  EXPECT_NE(log().find("Merge skip trades/orphan: "), std::string::npos);
}

// A queued local edit newer than (or as new as) the pulled row stays for the push.
TEST_F(PullMergeTest, AQueuedNewerLocalEditIsNotOverwritten) {
  struct Case {
    const char* name;
    int64_t localUpdated;
    bool queued;
    const char* expected;
  };
  const Case cases[] = {
      {"queued and later", 20, true, "local"},
      {"queued in the same second", 10, true, "local"},
      {"queued but older", 5, true, "cloud"},
      {"later but not queued", 20, false, "cloud"},
  };
  for (const auto& c : cases) {
    conn().run("DELETE FROM trades");
    conn().run("DELETE FROM sync_queue");
    localTrade("t1", "manual", c.localUpdated);
    if (c.queued) db->syncQueueDao().enqueue(db::makeOutboxEntry("trades", "t1", "upsert", "u1", 1), true);
    EXPECT_EQ(mergeTable("trades", Json::array({tradeRow("t1", "manual", 10)})), 0) << c.name;
    EXPECT_EQ(note("t1"), c.expected) << c.name;
  }
}

TEST_F(PullMergeTest, ANewActiveRelationshipClearsTheMentorsHiddenItems) {
  auto hidden = [&] { return count("SELECT COUNT(*) FROM mentor_hidden_items WHERE mentor_id = 'u1'"); };
  auto relationship = [](const std::string& id) {
    return Json{{"id", id},
                {"mentor_id", "u1"},
                {"student_id", "m1"},
                {"invite_code", "ABC"},
                {"status", "active"},
                {"hide_dollars", false},
                {"share_trades", true},
                {"share_setup", false},
                {"share_research", false},
                {"real_time_sync", true},
                {"created_at", "2026-01-01T00:00:00.000Z"},
                {"updated_at", "2026-01-01T00:00:00.000Z"},
                {"disconnected_at", nullptr},
                {"data_retention_mode", "persistent"}};
  };
  auto hide = [&](const std::string& id) {
    conn().run("INSERT INTO mentor_hidden_items (id, mentor_id, mentee_id, item_type, item_id, hidden_at) "
               "VALUES (?, 'u1', 'm1', 'trade', 'x', 0)",
               id);
  };
  hide("h1");
  EXPECT_EQ(mergeTable("mentor_relationships", Json::array({relationship("r1")})), 0);
  EXPECT_EQ(hidden(), 0);
  hide("h2");
  EXPECT_EQ(mergeTable("mentor_relationships", Json::array({relationship("r1")})), 0);  // known now
  EXPECT_EQ(hidden(), 1);
}

TEST_F(PullMergeTest, MentorNotesArriveOnlyOnTheMentorsOwnRelationships) {
  auto relationship = [](const std::string& id, const std::string& mentor, const std::string& mentee) {
    return Json{{"id", id}, {"mentor_id", mentor}, {"student_id", mentee}, {"invite_code", "ABC"},
                {"status", "active"}, {"created_at", "2026-01-01T00:00:00.000Z"},
                {"updated_at", "2026-01-01T00:00:00.000Z"}, {"mentor_notes", "private"}};
  };
  EXPECT_EQ(mergeTable("mentor_relationships",
                       Json::array({relationship("mine", "u1", "m1"), relationship("theirs", "m2", "u1")})),
            0);
  auto notes = [&](const std::string& id) {
    return conn().queryText("SELECT coalesce(mentor_notes, '<none>') FROM mentor_relationships WHERE id = ?", id);
  };
  EXPECT_EQ(notes("mine"), std::optional<std::string>("private"));
  EXPECT_EQ(notes("theirs"), std::optional<std::string>("<none>"));
}

TEST_F(PullMergeTest, BrokerTradesWithoutStatisticsGetThem) {
  addColumn("cTicker", "TICKER", 0);
  conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source) "
             "VALUES ('b1', 'u1', 's1', '{\"cTicker\":\"ES\"}', 0, 0, 'api_sync')");
  PullMerge::backfillMissingBrokerStats(*db);
  EXPECT_NE(log().find("pull: computed stats for 1 broker trade(s) that arrived without a trade_stats_data row"),
            std::string::npos)
      << log();
  EXPECT_EQ(conn().queryText("SELECT ticker FROM trade_stats_data WHERE trade_id = 'b1'"), "ES");
}

// A pulled row of many megabytes (a trade's cells of 60,000 keys) is not read: the trade stays
// as it was here, the skip is logged and counted for health, and the rest of the answer merges.
TEST_F(PullMergeTest, ARowOverTheSizeCapIsSkippedNotMerged) {
  localTrade("t1", "manual");
  Json huge = tradeRow("t1", "manual", 9);
  huge["data"] = "CELLS";
  Json answer = {{"server_now", kServerNow},
                 {"trades", Json::array({huge, tradeRow("t2", "manual")})},
                 {"sheets", Json::array({sheetRow("s1", 3)})}};
  // The cells as the server sends them, written out directly: a map of this size built key
  // by key is slow to make.
  std::string cells = "{";
  for (int i = 0; i < 60'000; ++i)
    cells += (i ? ",\"c" : "\"c") + std::to_string(i) + "\":\"" + std::string(100, 'a' + i % 26) + "\"";
  cells += "}";
  std::string text = answer.dump();
  text.replace(text.find("\"CELLS\""), 7, cells);
  ASSERT_GT(text.size(), size_t(6) << 20);
  EXPECT_FALSE(mergePullAnswer(*db, "u1", text, prefs.get()));
  EXPECT_EQ(note("t1"), "local");
  EXPECT_EQ(note("t2"), "cloud");
  EXPECT_NE(log().find("Merge skip trades/t1: the row is "), std::string::npos) << log();
  EXPECT_FALSE(cursor());
  const auto outcome = lastPullOutcome("u1");
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->cursorHeld);
  EXPECT_EQ(outcome->unreadableRows, 1);
}

// The answer's parse on several threads reads every text the one-go parse reads, and
// refuses every text it refuses (a threshold of 0 sends even a small text that way).
TEST(PullAnswerParse, ReadsAndRefusesWhatTheWholeParseDoes) {
  const char* texts[] = {
      R"({"server_now":"2026-03-01T12:00:00Z","trades":[{"id":"t1","data":{"note":"a \"quoted\" [word] {x}"}},)"
      R"({"id":"t2","data":{"n":[1,[2,{"k":null}]]}}],"sheets":[],"setups":[ ],"trade_fills":null})",
      R"( { "trades" : [ {"id":"ends in a backslash \\"} , {"id":"\\\"\\"} ] , "n" : -1.5e3 , "b" : true } )",
      R"({"k\u00e9y":["\u00e9", 1, "x"], "k\u00e9y":[2]})",  // a repeated key: the later one stands
      R"({})",
      R"({"trades":[{"id":"t1"},{"id":"t2"}],"server_now":"x"})",
  };
  for (const char* text : texts) {
    const auto parsed = parsePullAnswer(text, 0);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, Json::parse(text)) << text;
    EXPECT_EQ(parsePullAnswer(text), parsed) << text;
  }
  const std::string whole = texts[0];
  const char* refused[] = {
      "", "[1,2]", "\"text\"", "{", "{\"trades\":[{\"id\":1}", "{\"trades\":[{\"id\":1},]}", "{\"trades\":[1 2]}",
      "{\"a\":1}x", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "{\"trades\":[{\"id\":\"open}]}",
      "{\"trades\":[{\"id\":1,}]}", "{\"trades\":[tru]}", "{\"n\":01}", "{\"trades\":[{\"id\":1}]]}",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(parsePullAnswer(text, 0)) << text;
    EXPECT_FALSE(parsePullAnswer(text)) << text;
  }
  // Every cut of a real answer is refused, wherever it falls.
  for (size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_FALSE(parsePullAnswer(whole.substr(0, cut), 0)) << cut;
}

// An answer past the threshold, with rows enough for every thread, reads the same.
TEST(PullAnswerParse, ALargeAnswerReadsTheSame) {
  Json answer = {{"server_now", kServerNow}, {"trades", Json::array()}, {"trade_stats_data", Json::array()}};
  for (int i = 0; i < 3000; ++i) {
    answer["trades"].push_back({{"id", "t" + std::to_string(i)}, {"data", {{"note", std::string(2000, 'a' + i % 26)}}}});
    answer["trade_stats_data"].push_back({{"trade_id", "t" + std::to_string(i)}, {"pnl_net", i * 0.5}});
  }
  const std::string text = answer.dump();
  ASSERT_GT(text.size(), kParallelParseBytes);
  const auto parsed = parsePullAnswer(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, answer);
  EXPECT_FALSE(parsePullAnswer(text.substr(0, text.size() - 1)));
  // One broken row deep in the answer refuses the whole of it.
  std::string broken = text;
  broken.replace(broken.find("\"t2999\""), 7, "\"t2999");
  EXPECT_FALSE(parsePullAnswer(broken));
}

TEST(SyncServiceRules, WhatIsDroppedAndWhatIsRetried) {
  struct Case {
    int status;
    const char* code;
    const char* message;
    bool dropped;
  };
  const Case cases[] = {
      {400, "P0001", "raised", true},
      {409, "X", "row is stale", true},
      {409, "X", "an older version", true},
      {409, "X", "Stale, Older", false},  // case-sensitive
      {400, "PGRST102", "bad body", true},
      {404, "PGRST205", "no such table in the cache", false},
      {400, "22P02", "invalid input", true},
      {409, "23505", "duplicate", true},
      {403, "42501", "denied", true},
      {400, "08006", "connection", false},
      // A session to refresh, a time-out, throttling and a server outage keep the row.
      {401, "PGRST301", "JWT expired", false},
      {401, "PGRST303", "JWT invalid", false},
      {408, "", "timeout", false},
      {429, "", "slow down", false},
      {503, "PGRST000", "database down", false},
      {500, "42P01", "older stale", false},
      {0, "network_error", "refused", false},
  };
  for (const auto& c : cases) {
    backend::CloudError e{c.status, c.code, c.message, {}, {}};
    EXPECT_EQ(SyncService::_isNonRetryable(e), c.dropped) << c.status << " " << c.code << " " << c.message;
  }
  EXPECT_STREQ(SyncService::conflictColumn("trade_stats_data"), "trade_id");
  EXPECT_STREQ(SyncService::conflictColumn("trade_privacy"), "trade_id");
  EXPECT_STREQ(SyncService::conflictColumn("sheets"), "id");
  EXPECT_LT(SyncService::pushRank("shared_studies"), SyncService::pushRank("user_custom_columns"));
  EXPECT_EQ(SyncService::pushRank("broker_connections"), 999);
}

}  // namespace
}  // namespace vp::import_tests
