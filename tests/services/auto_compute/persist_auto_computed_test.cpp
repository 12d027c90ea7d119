#include "services/auto_compute/persist_auto_computed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database/connection.h"
#include "domain/utils/log.h"
#include "auto_compute_db_fixture.h"

namespace vp::auto_compute_tests {
namespace {

using Types = std::vector<std::string>;

// A futures template with every auto output; column ids are short names.
class PersistAutoComputedTest : public AutoComputeDbTest {
 protected:
  void SetUp() override {
    AutoComputeDbTest::SetUp();
    addColumns({{"tick", "TICKER"},       {"dir", "DIRECTION"},        {"in", "ENTRY_PRICE"},
                {"out", "EXIT_PRICE"},    {"qty", "QUANTITY"},         {"com", "COMMISSIONS"},
                {"risk", "RISK_DOLLARS"}, {"plan", "PLANNED_RISK_DOLLARS"}, {"stop", "STOP_TICKS"},
                {"t0", "ENTRY_DATETIME"}, {"t1", "EXIT_DATETIME"},     {"hold", "HOLDING_TIME"},
                {"gross", "PNL_GROSS"},   {"net", "PNL_NET"},          {"fee", "TOTAL_FEE"},
                {"r", "NET_RISK_RESULT"}, {"util", "UTILIZATION"},     {"load", "RISK_LOAD"},
                {"ru", "RISK_UTILIZATION"}});
  }

  static Json baseTrade() {
    return Json{{"tick", "ESZ4"}, {"dir", "Long"}, {"in", "5000"},   {"out", "5002"},
                {"qty", "1"},     {"com", "4"},    {"risk", "200"},  {"plan", "250"},
                {"stop", "10"},   {"t0", "2025-01-15T10:00:00Z"},    {"t1", "2025-01-15T12:05:00Z"}};
  }

  // Counts committed writes (transactions, or single statements outside one) that touched trades.
  int tradeCommits = 0;
  void countTradeCommits() {
    conn().addChangeListener([this](const std::set<std::string>& tables) {
      if (tables.count("trades")) ++tradeCommits;
    });
  }

  void failOnThirdTradeUpdate() {
    conn().execute(
        "CREATE TABLE update_count (n INTEGER NOT NULL); INSERT INTO update_count VALUES (0);"
        "CREATE TRIGGER fail_third AFTER UPDATE ON trades BEGIN "
        "UPDATE update_count SET n = n + 1; "
        "SELECT RAISE(ABORT, 'forced failure') WHERE (SELECT n FROM update_count) >= 3; END");
  }
};

TEST_F(PersistAutoComputedTest, BackfillRewritesOnlyChangedTradesInOneTransactionAndWakesThePusherOnce) {
  for (int i = 0; i < 50; ++i) addTrade("t" + std::to_string(i), baseTrade(), i);
  backfillAfterImport(*db, "s1");
  ASSERT_EQ(cells("t7")["net"], "96.0");
  conn().execute("DELETE FROM sync_queue");
  wakeUps = 0;

  // Three prices change behind the backfill's back (written as a plain store update).
  for (const char* id : {"t10", "t20", "t30"}) {
    Json c = cells(id);
    c["out"] = "5004";
    db::TradesCompanion t;
    t.id = std::string(id);
    t.data = c;
    db->tradesDao().updateTrade(t);
  }
  setClockForTesting([] { return (kNow + 60) * 1000; });
  countTradeCommits();

  EXPECT_EQ(persistAutoComputedColumns({"NET_RISK_RESULT", "PNL_NET", "PNL_GROSS", "TOTAL_FEE", "HOLDING_TIME"}, *db,
                                       {}, "s1", 0),
            3);
  EXPECT_EQ(tradeCommits, 1);
  for (const char* id : {"t10", "t20", "t30"}) {
    EXPECT_EQ(cells(id)["gross"], "200.0") << id;
    EXPECT_EQ(cells(id)["net"], "196.0") << id;
    EXPECT_EQ(cells(id)["r"], "0.98") << id;
    EXPECT_EQ(updatedAt(id), kNow + 60) << id;
  }
  EXPECT_EQ(updatedAt("t11"), kNow);
  // The statistics row follows the rewritten cells.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = 't20'"), 1);

  auto entries = outbox();
  ASSERT_EQ(entries.size(), 3u);
  const char* order[] = {"t30", "t20", "t10"};  // the sheet's order, newest first
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].targetTable, "trades");
    EXPECT_EQ(entries[i].recordId, order[i]);
    EXPECT_EQ(entries[i].operation, "upsert");
    EXPECT_EQ(entries[i].userId, kUser);
    EXPECT_EQ(entries[i].namespace_, "general");
  }
  EXPECT_EQ(wakeUps, 1);  // the first two entries were silent

  // A second pass finds nothing to do and writes nothing.
  EXPECT_EQ(persistAutoComputedColumns({"PNL_NET", "PNL_GROSS"}, *db, {}, "s1", 0), 0);
  EXPECT_EQ(tradeCommits, 1);
  EXPECT_EQ(outbox().size(), 3u);
}

TEST_F(PersistAutoComputedTest, AFailureHalfWayRollsBackEveryUpdateAndQueuesNothing) {
  for (int i = 0; i < 5; ++i) addTrade("t" + std::to_string(i), baseTrade(), i);
  failOnThirdTradeUpdate();

  EXPECT_THROW(persistAutoComputedColumns({"PNL_GROSS"}, *db, {}, "s1", 0), db::SqlError);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE json_extract(data, '$.gross') IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT n FROM update_count"), 0);
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(wakeUps, 0);

  // The import road swallows it and says so.
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  EXPECT_NO_THROW(backfillAfterImport(*db, "s1"));
  setDebugLogSinkForTesting({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[backfillAfterImport] sheet=s1 failed: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("forced failure"), std::string::npos) << lines[0];
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE json_extract(data, '$.gross') IS NOT NULL"), 0);
}

TEST_F(PersistAutoComputedTest, NestedInACallersTransactionItCommitsOrRollsBackOnlyItsOwnPart) {
  for (int i = 0; i < 4; ++i) addTrade("t" + std::to_string(i), baseTrade(), i);
  int written = 0;
  db->transaction([&] {
    conn().run("UPDATE sheets SET name = 'Renamed' WHERE id = 's1'");
    written = persistAutoComputedColumns({"PNL_GROSS"}, *db, {}, "s1", 0);
  });
  EXPECT_EQ(written, 4);
  EXPECT_EQ(cells("t2")["gross"], "100.0");
  EXPECT_EQ(outbox().size(), 4u);

  // A failing pass inside a caller's transaction undoes its own writes only.
  conn().execute("DELETE FROM sync_queue");
  failOnThirdTradeUpdate();
  db->transaction([&] {
    conn().run("UPDATE sheets SET name = 'Again' WHERE id = 's1'");
    EXPECT_THROW(persistAutoComputedColumns({"PNL_NET"}, *db, {}, "s1", 0), db::SqlError);
  });
  EXPECT_EQ(conn().queryText("SELECT name FROM sheets WHERE id = 's1'"), "Again");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE json_extract(data, '$.net') IS NOT NULL"), 0);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(PersistAutoComputedTest, TypedValuesWinWholeNumbersBecomeTextAndImportsLeaveTheRiskOutputs) {
  Json typed = baseTrade();
  typed["gross"] = "300";  // typed by the user: kept, and read by net P&L
  addTrade("typed", typed, 1);
  Json number = baseTrade();
  number["out"] = "5005";
  number["gross"] = 250;  // a number marked auto whose computation gives 250
  number["_auto"] = {{"gross", true}};
  addTrade("number", number, 2);
  // A hidden output column is filled all the same. (The schema admits one column per
  // type and template, so the last-of-a-type rule is a pure-side matter.)
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'net'");

  backfillAfterImport(*db, "s1");

  Json t = cells("typed");
  EXPECT_EQ(t["gross"], "300");
  EXPECT_FALSE(t["_auto"].contains("gross"));
  EXPECT_EQ(t["net"], "296.0");

  Json n = cells("number");
  EXPECT_TRUE(n["gross"].is_string());
  EXPECT_EQ(n["gross"], "250.0");
  EXPECT_EQ(n["hold"], "2h 5m");
  EXPECT_EQ(n["fee"], "4.0");
  EXPECT_EQ(n["net"], "246.0");
  EXPECT_EQ(n["r"], "1.23");

  // An import never fills the risk outputs, even with every input present ...
  for (const char* id : {"util", "load", "ru"}) {
    EXPECT_FALSE(t.contains(id)) << id;
    EXPECT_FALSE(n.contains(id)) << id;
  }
  // ... adding those columns later does, the first two only with an active risk.
  EXPECT_EQ(persistAutoComputedColumns({"UTILIZATION", "RISK_LOAD", "RISK_UTILIZATION"}, *db, {}, "s1", 0), 2);
  EXPECT_FALSE(cells("number").contains("util"));
  EXPECT_EQ(cells("number")["ru"], "80%");
  EXPECT_EQ(persistAutoComputedColumns({"UTILIZATION", "RISK_LOAD", "RISK_UTILIZATION"}, *db, {}, "s1", 300), 2);
  EXPECT_EQ(cells("number")["util"], "$250 / $375");
  EXPECT_EQ(cells("number")["load"], "83% (2) / +$75 (3)");
}

TEST_F(PersistAutoComputedTest, ExcludedFeeTypesReachNetPnlWithoutATotalFeeColumn) {
  conn().run("UPDATE template_columns SET deleted_at = 5 WHERE id = 'fee'");
  addTrade("t", baseTrade());
  EXPECT_EQ(persistAutoComputedColumns({"PNL_NET"}, *db, {"COMMISSIONS"}, "s1", 0), 1);
  EXPECT_EQ(cells("t")["net"], "100.0");
}

TEST_F(PersistAutoComputedTest, NothingToDoWritesNothing) {
  struct Case {
    const char* name;
    Types outputs;
    const char* sheetId;
  };
  addTrade("t", baseTrade());
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('empty', 'u1', 'tpl', 'No trades', 0, 0)");
  conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
             "VALUES ('bare', 'u1', 'B', 0, 0)");
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('bare', 'u1', 'bare', 'No output columns', 0, 0)");
  addTrade("b", baseTrade(), 1, "bare");
  const Case cases[] = {
      {"no outputs", {}, "s1"},
      {"no auto outputs", {"TICKER", "SETUP"}, "s1"},
      {"missing sheet", {"PNL_GROSS"}, "nope"},
      {"sheet without trades", {"PNL_GROSS"}, "empty"},
      {"template without output columns", {"PNL_GROSS", "PNL_NET"}, "bare"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(persistAutoComputedColumns(c.outputs, *db, {}, c.sheetId, 300), 0) << c.name;
  }
  EXPECT_EQ(cells("t"), baseTrade());
  EXPECT_TRUE(outbox().empty());
}

// The import's pass on the row itself gives what the pass on a copy gives: the same cells,
// in the same order, marks included.
TEST_F(PersistAutoComputedTest, AnImportsBackfillOnTheRowItselfMatchesTheOneOnACopy) {
  ImportBackfill backfill(*db, "s1");
  Json userNet = baseTrade();
  userNet["net"] = "1";  // typed by the user: kept
  Json staleAuto = baseTrade();
  staleAuto["gross"] = "7";
  staleAuto["_auto"] = Json{{"gross", true}, {"other", true}};
  const Json upToDate = backfill.apply(baseTrade()).value();
  Json shortSide = baseTrade();
  shortSide["dir"] = "Short";
  shortSide["out"] = "-4999.5";
  Json noPrices = Json{{"tick", "ESZ4"}, {"t0", "2025-01-15T10:00:00Z"}, {"t1", "soon"}};
  const Json rows[] = {baseTrade(), userNet, staleAuto, upToDate, shortSide, noPrices, Json::object(), Json("text")};
  for (const Json& row : rows) {
    SCOPED_TRACE(row.dump());
    const std::optional<Json> copied = backfill.apply(row);
    Json inPlace = row;
    EXPECT_EQ(backfill.applyTo(inPlace), copied.has_value());
    const Json expected = copied ? *copied : row;
    EXPECT_EQ(inPlace.dump(), expected.dump());
  }
  // Nothing to do for a row already filled in.
  Json again = upToDate;
  EXPECT_FALSE(backfill.applyTo(again));
}

}  // namespace
}  // namespace vp::auto_compute_tests
