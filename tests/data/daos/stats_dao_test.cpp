#include "data/database/daos/stats_dao.h"

#include <functional>
#include <map>
#include <thread>

#include "daos_fixture.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"

namespace vp::db {
namespace {

class StatsRebuildTest : public testing::DaoFixture {
 protected:
  void SetUp() override {
    DaoFixture::SetUp();
    setLocalZoneForTesting(findZone("Etc/GMT+5").zone);
    addColumn("c_entry", "ENTRY_DATETIME", 0);
    addColumn("c_ticker", "TICKER", 1);
    addColumn("c_setup", "SETUP", 2);
    addColumn("c_risk", "RISK_DOLLARS", 3);
    addColumn("c_ticks", "STOP_TICKS", 4);
    addColumn("c_pnl", "PNL_NET", 5);
    addColumn("c_asset", "ASSET", 6);
    addColumn("c_notes", "", 7);
  }
  void TearDown() override {
    setLocalZoneForTesting(nullptr);
    setDebugLogSinkForTesting({});
    DaoFixture::TearDown();
  }
  std::optional<TradeStatsDataData> row(const std::string& tradeId) {
    return db->statsDao().getStatsByTradeIdRaw(tradeId);
  }
};

TEST_F(StatsRebuildTest, WritesTheRowFromTheCells) {
  addTrade("t1", {{"c_entry", "2024-03-11T02:00:00.750Z"}, {"c_ticker", "ESZ4"}, {"c_risk", 0},
                  {"c_ticks", 8}, {"c_pnl", "1,5"}, {"c_notes", "free text"}});
  syncTradeStats(*db, "t1");
  auto r = row("t1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->userId, "u1");
  EXPECT_EQ(r->sheetId, "s1");
  EXPECT_EQ(r->entryTime, 1710122400);  // milliseconds dropped
  EXPECT_EQ(r->entryAt, 1710122400);
  EXPECT_EQ(r->entryDate, 1710133200);  // 11 March, local midnight (05:00 UTC)
  EXPECT_EQ(r->riskDollars, 100.0);
  EXPECT_EQ(r->pnlNet, 1.5);
  EXPECT_EQ(r->asset, std::nullopt);
  EXPECT_FALSE(r->usePlannedRisk);

  // Every rebuild replaces the whole row.
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'", std::string(R"({"c_ticker":"NQ"})"));
  syncTradeStats(*db, "t1");
  r = row("t1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ticker, "NQ");
  EXPECT_EQ(r->entryTime, std::nullopt);
  EXPECT_EQ(r->pnlNet, std::nullopt);
}

// From the cells a caller wrote, the row is the one a rebuild reading the trade writes,
// whether the trade had a row already or not.
TEST_F(StatsRebuildTest, RowFromTheWrittenCellsIsTheReadBackRow) {
  const Json first = {{"c_entry", "2024-03-11T02:00:00.750Z"}, {"c_ticker", "ESZ4"}, {"c_risk", 0},
                      {"c_ticks", 8}, {"c_pnl", "1,5"}};
  const Json second = {{"c_ticker", "NQ"}, {"c_pnl", "-2"}};
  addTrade("read", first);
  addTrade("given", first);
  addTrade("existing", Json{{"c_ticker", "CL"}});
  syncTradeStats(*db, "read");
  syncTradeStats(*db, "existing");
  conn().transaction([&] {
    TradeStatsRebuilder run(conn());
    run.holdWritten("given", "u1", std::string("s1"), first);
    run.holdWritten("existing", "u1", std::string("s1"), second);
    run.holdWritten("nothing", "u1", std::string("s1"), Json::array());  // not an object: no row
    run.flushWritten();
  });
  auto sameBut = [](TradeStatsDataData r) {
    r.tradeId = "";
    return r;
  };
  ASSERT_TRUE(row("read") && row("given") && row("existing"));
  EXPECT_EQ(sameBut(*row("given")), sameBut(*row("read")));
  EXPECT_EQ(row("existing")->ticker, "NQ");
  EXPECT_EQ(row("existing")->pnlNet, -2.0);
  EXPECT_FALSE(row("nothing"));
}

// The bulk pass leaves every row as a rebuild per trade leaves it, from the same start:
// new rows, rows that change, rows that stay, a row that goes, cells it cannot read, cells
// only the general parser takes, a trade named twice and one that is not there.
TEST_F(StatsRebuildTest, TheBulkPassLeavesTheRowsARebuildPerTradeLeaves) {
  addSheet("usd", ", default_currency", ", 'USD'");
  addTrade("new", {{"c_entry", "2024-03-11T02:00:00.750Z"}, {"c_ticker", "ESZ4"}, {"c_risk", 0},
                   {"c_ticks", 8}, {"c_pnl", "1,5"}, {"c_notes", "free"}});
  addTrade("nulled", {{"c_ticker", nullptr}, {"c_pnl", -1.25}});
  addTrade("stale", {{"c_ticker", "CL"}, {"c_pnl", "2"}});
  addTrade("same", {{"c_ticker", "GC"}, {"c_pnl", "4"}});
  addTrade("gone", {{"c_setup", "ORB"}});
  addTrade("currency", Json::object(), "usd");
  addTrade("listed", {{"c_ticker", Json::array({"ES", 1})}, {"c_pnl", true}, {"c_asset", Json::object()}});
  // An escaped surrogate pair: left to the general parser.
  conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES "
             "('escaped', 'u1', 's1', ?, 0, 0)",
             std::string(R"({"c_ticker":"\ud83d\ude00 ES","c_pnl":"5"})"));
  conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES "
             "('array', 'u1', 's1', '[1]', 0, 0), "
             "('two', 'u1', 's1', '{\"c_pnl\":3,\"c_ticker\":\"ES\",\"c_ticker\":\"NQ\"}', 0, 0)");
  addTrade("broken", {{"c_ticker", "SI"}});
  // The start: rows for some trades, one of them stale, one without a statistic left.
  for (const char* id : {"stale", "same", "gone", "broken", "array"}) syncTradeStats(*db, id);
  conn().run("UPDATE trade_stats_data SET ticker = 'old' WHERE trade_id IN ('stale', 'broken')");
  conn().run("UPDATE trades SET data = '{\"c_setup\":\"ORB\"}' WHERE id = 'gone'");
  conn().run("UPDATE trades SET data = '{\"c_ticker\":' WHERE id = 'broken'");
  conn().run("UPDATE trades SET data = '{\"c_ticker\":\"ZN\",\"c_pnl\":\"7\"}' WHERE id = 'stale'");

  const std::vector<std::string> ids = {"new", "two", "nulled", "stale", "same", "gone", "currency", "listed",
                                        "escaped", "broken", "array", "missing", "new"};
  struct Undo {};
  auto rowsAfter = [&](const std::function<void()>& pass) {
    std::map<std::string, TradeStatsDataData> rows;
    try {
      conn().transaction([&] {
        pass();
        for (auto& r : db->statsDao().getStatsForUser("u1")) rows.emplace(r.tradeId, r);
        throw Undo{};
      });
    } catch (const Undo&) {
    }
    return rows;
  };
  const auto perTrade = rowsAfter([&] {
    TradeStatsRebuilder run(conn());
    for (const auto& id : ids) run.rebuild(id);
  });
  const auto bulk = rowsAfter([&] { TradeStatsRebuilder(conn()).rebuildAll(ids); });
  EXPECT_EQ(bulk, perTrade);
  EXPECT_EQ(perTrade.size(), 9u);  // all but "gone", "array" and "missing"
  EXPECT_EQ(perTrade.at("two").ticker, "NQ");
  EXPECT_EQ(perTrade.at("nulled").ticker, std::nullopt);
  EXPECT_EQ(perTrade.at("stale").ticker, "ZN");
  EXPECT_EQ(perTrade.at("broken").ticker, "old");  // unreadable cells leave the row alone
  EXPECT_EQ(perTrade.at("escaped").ticker, "\xF0\x9F\x98\x80 ES");
  EXPECT_EQ(perTrade.at("currency").asset, "USD");

  // Outside a transaction the pass makes its own, and on a journal without rows it inserts
  // them all.
  conn().run("DELETE FROM trade_stats_data");
  TradeStatsRebuilder(conn()).rebuildAll(ids);
  std::map<std::string, TradeStatsDataData> fresh;
  for (auto& r : db->statsDao().getStatsForUser("u1")) fresh.emplace(r.tradeId, r);
  EXPECT_EQ(fresh.size(), 8u);  // "broken" had only the row it kept
  for (const auto& [id, r] : fresh) EXPECT_EQ(r, perTrade.at(id)) << id;
}

TEST_F(StatsRebuildTest, ARebuildThatFindsTheSameValuesLeavesTheRowUnwritten) {
  conn().execute(
      "CREATE TABLE stats_updates (trade_id TEXT);"
      "CREATE TRIGGER count_stats_updates AFTER UPDATE ON trade_stats_data "
      "BEGIN INSERT INTO stats_updates VALUES (NEW.trade_id); END");
  auto updates = [&] { return *conn().queryInt("SELECT COUNT(*) FROM stats_updates"); };
  addTrade("t1", {{"c_ticker", "ES"}, {"c_pnl", "12.5"}, {"c_notes", "first"}});
  addTrade("t2", {{"c_ticker", "NQ"}, {"c_pnl", "-3"}});
  TradeStatsRebuilder run(conn());
  run.rebuild("t1");
  run.rebuild("t2");
  // A cell no statistic reads, and a second pass: nothing to write.
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'",
             std::string(R"({"c_ticker":"ES","c_pnl":"12.5","c_notes":"second"})"));
  run.rebuild("t1");
  run.rebuild("t2");
  syncTradeStats(*db, "t1");
  EXPECT_EQ(updates(), 0);
  // A value that changes is written, and only for that trade.
  conn().run("UPDATE trades SET data = ? WHERE id = 't2'", std::string(R"({"c_ticker":"NQ","c_pnl":"4"})"));
  run.rebuild("t1");
  run.rebuild("t2");
  EXPECT_EQ(updates(), 1);
  EXPECT_EQ(conn().queryText("SELECT trade_id FROM stats_updates"), "t2");
  EXPECT_EQ(row("t2")->pnlNet, 4.0);
  EXPECT_EQ(row("t1")->pnlNet, 12.5);
}

TEST_F(StatsRebuildTest, EmptyTradeLosesItsRowUnlessTheSheetNamesACurrency) {
  addTrade("t1", {{"c_ticker", "ES"}});
  syncTradeStats(*db, "t1");
  ASSERT_TRUE(row("t1"));
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'", std::string(R"({"c_setup":"ORB"})"));
  syncTradeStats(*db, "t1");
  EXPECT_FALSE(row("t1"));  // only a setup: no statistic, the earlier row is gone

  addSheet("usd", ", default_currency, use_planned_risk", ", 'USD', 1");
  addTrade("t2", Json::object(), "usd");
  syncTradeStats(*db, "t2");
  auto r = row("t2");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->asset, "USD");
  EXPECT_TRUE(r->usePlannedRisk);
  EXPECT_EQ(r->ticker, std::nullopt);
}

TEST_F(StatsRebuildTest, CurrencyFromTheBrokerConnection) {
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, "
             "credential_ref, created_at, updated_at, is_deleted) "
             "VALUES ('bn', 'u1', 'binance', 'B', 'bn', 0, 0, 1)");
  addSheet("fut", ", broker_connection_id, instrument_type, default_currency",
           ", 'bn', 'futures', 'EUR'");
  addTrade("t1", Json::object(), "fut");
  syncTradeStats(*db, "t1");
  ASSERT_TRUE(row("t1"));
  EXPECT_EQ(row("t1")->asset, "USDT");  // a removed connection is still read
}

TEST_F(StatsRebuildTest, MissingTradeOrSheetChangesNothing) {
  addTrade("t1", {{"c_ticker", "ES"}});
  syncTradeStats(*db, "t1");
  auto before = row("t1");
  conn().run("UPDATE trades SET data = '{}', sheet_id = NULL WHERE id = 't1'");
  syncTradeStats(*db, "t1");  // no sheet: the row stays as it was
  EXPECT_EQ(row("t1"), before);
  syncTradeStats(*db, "unknown");
  EXPECT_EQ(db->statsDao().getStatsForUser("u1").size(), 1u);
}

TEST_F(StatsRebuildTest, DeletedTradesAreRebuiltAndDeletedColumnsIgnored) {
  addTrade("t1", {{"c_ticker", "ES"}, {"c_pnl", 1}});
  conn().run("UPDATE trades SET deleted_at = 5 WHERE id = 't1'");
  syncTradeStats(*db, "t1");
  auto r = row("t1");
  ASSERT_TRUE(r);  // the rebuild does not look at deleted_at
  EXPECT_EQ(r->ticker, "ES");
  EXPECT_TRUE(db->statsDao().getActiveStatsForUser("u1").empty());

  conn().run("UPDATE template_columns SET deleted_at = 1 WHERE id = 'c_ticker'");
  syncTradeStats(*db, "t1");
  EXPECT_EQ(row("t1")->ticker, std::nullopt);
  auto json = tradeStatsDataTable().toJson(*row("t1"));
  EXPECT_TRUE(json["entryDate"].is_null());
  EXPECT_EQ(json["pnlNet"], 1.0);
}

TEST_F(StatsRebuildTest, UnreadableCellsAreSkippedAndLogged) {
  addTrade("t1", {{"c_ticker", "ES"}});
  syncTradeStats(*db, "t1");
  conn().run("UPDATE trades SET data = '[1, 2]' WHERE id = 't1'");
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& l) { lines.push_back(l); });
  syncTradeStats(*db, "t1");
  EXPECT_TRUE(row("t1"));
  EXPECT_EQ(conn().queryText("SELECT data FROM trades WHERE id = 't1'"), "[1, 2]");  // not rewritten
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("t1"), std::string::npos) << lines[0];
}

TEST_F(StatsRebuildTest, FailedRebuildLeavesThePreviousRow) {
  addTrade("t1", {{"c_ticker", "ES"}, {"c_pnl", 10}});
  syncTradeStats(*db, "t1");
  auto before = row("t1");
  ASSERT_TRUE(before);
  conn().execute("CREATE TEMP TRIGGER stats_fail BEFORE UPDATE ON trade_stats_data "
                 "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'", std::string(R"({"c_ticker":"NQ"})"));
  EXPECT_THROW(syncTradeStats(*db, "t1"), SqlError);
  EXPECT_EQ(row("t1"), before);

  // Nested in a caller's transaction the rebuild is a savepoint: its failure is the
  // caller's to handle, and the caller's own writes survive.
  conn().transaction([&] {
    conn().run("UPDATE trades SET context = 'backtest' WHERE id = 't1'");
    EXPECT_THROW(syncTradeStats(*db, "t1"), SqlError);
  });
  EXPECT_EQ(row("t1"), before);
  EXPECT_EQ(conn().queryText("SELECT context FROM trades WHERE id = 't1'"), "backtest");

  conn().execute("DROP TRIGGER stats_fail");
  EXPECT_THROW(conn().transaction([&] {
                 syncTradeStats(*db, "t1");
                 throw std::runtime_error("caller fails after the rebuild");
               }),
               std::runtime_error);
  EXPECT_EQ(row("t1"), before);
}

// A sheet's rows hold each repeated text once: the rows of a long journal repeat a few
// tickers and setups thousands of times.
TEST_F(StatsRebuildTest, RowsReadTogetherShareTheirRepeatedTexts) {
  for (const char* id : {"a", "b", "c"}) {
    addTrade(id, {{"c_entry", "2024-03-01T12:00Z"}, {"c_ticker", "ES"}, {"c_setup", "ORB"}});
    syncTradeStats(*db, id);
  }
  const auto rows = db->statsDao().getActiveStatsForSheet("s1");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.ticker, "ES");
    EXPECT_EQ(r.setup, "ORB");
    EXPECT_TRUE(r.ticker.sameBlock(rows[0].ticker));
    EXPECT_TRUE(r.setup.sameBlock(rows[0].setup));
    EXPECT_TRUE(r.sheetId.sameBlock(rows[0].sheetId));
  }
}

// A domain record made from a row holds the row's id, not a copy, and reads, orders and
// compares as the row's id does (ids of real journals are 26-character ULIDs).
TEST_F(StatsRebuildTest, RecordsMadeFromRowsHoldTheRowsIds) {
  const std::vector<std::string> ids = {"01HZX3K5V7Q9R2T4W6Y8A0C2E4", "01HZX3K5V7Q9R2T4W6Y8A0C2E5", "b"};
  for (const auto& id : ids) {
    addTrade(id, {{"c_entry", "2024-03-01T12:00Z"}, {"c_ticker", "ES"}});
    syncTradeStats(*db, id);
  }
  const auto rows = db->statsDao().getActiveStatsForSheet("s1");
  ASSERT_EQ(rows.size(), ids.size());
  // Made on another thread, as the screens make them: the texts this thread read lately
  // are not at hand there, so a record that copied the text would hold a block of its own.
  std::vector<TradeStats> records;
  std::thread([&] {
    for (const auto& r : rows) records.push_back(TradeStatsMapper::toDomain(r));
  }).join();
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(records[i].tradeId.sameBlock(rows[i].tradeId)) << rows[i].tradeId.str();
    EXPECT_EQ(records[i].tradeId, rows[i].tradeId);
    EXPECT_EQ(records[i].tradeId.str(), ids[i]);  // same date: by trade id
    if (i > 0) {
      EXPECT_LT(records[i - 1].tradeId, records[i].tradeId);
    }
  }
  EXPECT_EQ(db->statsDao().getStatsByTradeIdRaw(ids[1])->tradeId, rows[1].tradeId);
}

TEST_F(StatsRebuildTest, ReadsJoinLiveTradesAndUseTheTradesSheet) {
  addSheet("s2");
  addTrade("a", {{"c_entry", "2024-03-01T12:00Z"}, {"c_setup", "ORB"}});
  addTrade("b", {{"c_entry", "2024-03-03T12:00Z"}, {"c_setup", "ORB "}});
  addTrade("c", {{"c_ticker", "ES"}, {"c_setup", "ORB"}});
  addTrade("d", {{"c_ticker", "ES"}}, "s1", "backtest");
  for (const char* id : {"a", "b", "c", "d"}) syncTradeStats(*db, id);
  auto& stats = db->statsDao();

  conn().run("UPDATE trades SET deleted_at = 1 WHERE id = 'd'");
  conn().run("UPDATE trades SET sheet_id = 's2' WHERE id = 'c'");  // moved, not rebuilt
  EXPECT_EQ(stats.getStatsForUser("u1").size(), 4u);
  EXPECT_EQ(stats.getActiveStatsForUser("u1").size(), 3u);
  EXPECT_EQ(stats.countStatsForUser("u1"), 3);
  EXPECT_TRUE(stats.getStatsByTradeIdRaw("d"));
  ASSERT_EQ(stats.getActiveStatsForSheet("s2").size(), 1u);
  EXPECT_EQ(stats.getActiveStatsForSheet("s2")[0].tradeId, "c");

  std::vector<std::vector<std::string>> emitted;
  auto ids = [&](const StatsDao::Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.tradeId);
    emitted.push_back(out);
  };
  conn().run("UPDATE trades SET sheet_id = 's1' WHERE id = 'c'");
  auto watch = stats.watchStatsForSheet("s1", ids);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0], (std::vector<std::string>{"b", "a", "c"}));  // no date last
  conn().run("UPDATE trades SET deleted_at = 1 WHERE id = 'a'");
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[1], (std::vector<std::string>{"b", "c"}));
  watch->stop();

  emitted.clear();
  auto backtest = stats.watchStatsForSheetByContext("s1", "backtest", ids);
  auto setup = stats.watchStatsForSetup("u1", "ORB", ids);
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_TRUE(emitted[0].empty());  // the only backtest trade is deleted
  EXPECT_EQ(emitted[1], std::vector<std::string>{"c"});  // exact text: "ORB " is another setup
  backtest->stop();
  // A commit that leaves the setup's rows as they were is not handed on; one that changes
  // them is.
  conn().run("UPDATE trade_stats_data SET ticker = 'NQ' WHERE trade_id = 'b'");
  EXPECT_EQ(emitted.size(), 2u);
  conn().run("UPDATE trades SET deleted_at = 1 WHERE id = 'c'");
  ASSERT_EQ(emitted.size(), 3u);
  EXPECT_TRUE(emitted[2].empty());
  // Commits the setup's last rows do not show still reach it: a restored trade (its
  // statistics row unchanged), a row moved in and one moved out, a deleted row.
  conn().run("UPDATE trades SET deleted_at = NULL WHERE id = 'c'");
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(emitted[3], std::vector<std::string>{"c"});
  conn().run("UPDATE trade_stats_data SET setup = 'ORB' WHERE trade_id = 'b'");
  ASSERT_EQ(emitted.size(), 5u);
  EXPECT_EQ(emitted[4], (std::vector<std::string>{"b", "c"}));
  conn().run("UPDATE trade_stats_data SET setup = 'ORB ' WHERE trade_id = 'b'");
  ASSERT_EQ(emitted.size(), 6u);
  EXPECT_EQ(emitted[5], std::vector<std::string>{"c"});
  conn().run("UPDATE trades SET source_label = 'x' WHERE id = 'd'");  // a trade of no setup
  EXPECT_EQ(emitted.size(), 6u);
  EXPECT_EQ(stats.deleteStatsForTrade("c"), 1);
  ASSERT_EQ(emitted.size(), 7u);
  EXPECT_TRUE(emitted[6].empty());
  setup->stop();

  EXPECT_EQ(stats.deleteStatsForTrade("c"), 0);
  EXPECT_EQ(stats.deleteStatsForTrade("nope"), 0);
}

// The worker's read lets go of the connection between batches: its rows come in the order
// of the in-place read (equal dates included) and belong to the sequence it reports, even
// while another thread commits between the batches.
TEST_F(StatsRebuildTest, BatchedSheetReadKeepsTheOrderAndOneCommittedVersion) {
  constexpr int kTrades = 3000;
  const char* days[] = {"2024-03-01T12:00Z", "2024-03-02T09:00Z", "2024-03-02T15:00Z", ""};
  conn().transaction([&] {
    for (int i = 0; i < kTrades; ++i) {
      Json cells = {{"c_ticker", "T" + std::to_string(i)}};
      if (*days[i % 4]) cells["c_entry"] = days[i % 4];
      addTrade("t" + std::to_string(i), cells);
    }
  });
  conn().transaction([&] {
    TradeStatsRebuilder run(conn());
    for (int i = 0; i < kTrades; ++i) run.rebuild("t" + std::to_string(i));
  });
  auto& stats = db->statsDao();
  auto ids = [](const StatsDao::Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.tradeId);
    return out;
  };
  const auto inPlace = ids(stats.getStatsForSheetNewestFirst("s1"));
  ASSERT_EQ(inPlace.size(), size_t{kTrades});
  uint64_t sequence = 0;
  EXPECT_EQ(ids(stats.getStatsForSheetNewestFirst("s1", sequence)), inPlace);
  EXPECT_EQ(sequence, conn().changeSequence());

  // Each commit deletes the next trade of the in-place order.
  constexpr int kDeletes = 200;
  std::map<uint64_t, int> deletedAt{{conn().changeSequence(), 0}};
  std::thread writer([&] {
    for (int k = 0; k < kDeletes; ++k) {
      std::lock_guard lock(conn().mutex());
      conn().run("UPDATE trades SET deleted_at = 1 WHERE id = ?", inPlace[k]);
      deletedAt[conn().changeSequence()] = k + 1;
    }
  });
  std::vector<std::vector<std::string>> reads;
  std::vector<uint64_t> sequences;
  for (int r = 0; r < 5; ++r) {
    reads.push_back(ids(stats.getStatsForSheetNewestFirst("s1", sequence)));
    sequences.push_back(sequence);
  }
  writer.join();
  for (size_t r = 0; r < reads.size(); ++r) {
    std::lock_guard lock(conn().mutex());
    ASSERT_TRUE(deletedAt.count(sequences[r]));
    const int k = deletedAt[sequences[r]];
    EXPECT_EQ(reads[r], std::vector<std::string>(inPlace.begin() + k, inPlace.end())) << "read " << r;
  }
}

}  // namespace
}  // namespace vp::db
