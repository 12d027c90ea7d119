/*
 * Checks that a trade, its fills and their outbox entries are stored as one unit, while the
 * statistics row may fail without costing the trade. Failures are provoked with SQL triggers, and
 * the tables are then counted to see what survived. The same inserts are tried alone, inside an
 * outer transaction and through a TradeInsertRun, which holds back statistics and outbox rows
 * until flush. Forced duplicates must end up with the same rows as ordinary trades.
 */
#include "services/import/inserter/paired_trade_inserter.h"

#include <atomic>

#include "data/database/daos/sync_queue_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/trade_fills.h"
#include "domain/utils/log.h"
#include "domain/utils/ulid.h"
#include "import_db_fixture.h"

namespace vp::import_tests {
namespace {

class PairedTradeInserterTest : public ImportDbTest {
 protected:
  // The base class opens the database first, because adding columns needs it. The listener counts
  // how often the outbox signals new work.
  void SetUp() override {
    ImportDbTest::SetUp();
    addColumn("c_ticker", "TICKER", 0);
    addColumn("c_pnl", "PNL_NET", 1);
    signalId = db::SyncQueueDao::onEnqueue().listen([this] { ++wakeUps; });
  }
  void TearDown() override {
    // The listener captures this fixture, so it is removed before the fixture goes away; a later
    // enqueue would otherwise call into a dead object.
    db::SyncQueueDao::onEnqueue().unlisten(signalId);
    ImportDbTest::TearDown();
  }

  // Sets the fields these tests need for a valid trade. The keys in data are the column ids added
  // in SetUp, and the sheet is s1 unless a test replaces it.
  db::TradesCompanion trade(const std::string& id) {
    db::TradesCompanion t;
    t.id = id;
    t.userId = std::string("u1");
    t.sheetId = db::Value<std::optional<std::string>>(std::in_place, "s1");
    t.data = Json{{"c_ticker", "ES"}, {"c_pnl", "125"}};
    t.createdAt = kNow;
    t.updatedAt = kNow;
    t.source = std::string("csv_import");
    t.fingerprint = db::Value<std::optional<std::string>>(std::in_place, "abcd");
    return t;
  }
  // Two buys of one unit share the execution id 123 and are closed by one sell of two without an
  // id. Times are in milliseconds, the first with an extra half second to show the conversion to
  // seconds.
  static std::vector<ImportedFill> threeFills() {
    return {{"123", 1'700'000'000'500, "Buy", 100, 1, 0.5},
            {"123", 1'700'000'060'000, "Buy", 101, 1, 0.5},
            {std::nullopt, 1'700'000'120'000, "Sell", 102, 2, 1}};
  }
  // Makes matching inserts into one table fail. The condition is SQL and may refer to NEW; the
  // default "1" matches every row. The trigger is named after the table, so a table can have one
  // at a time and it must be dropped before another is set.
  void failWhen(const std::string& table, const std::string& condition = "1") {
    conn().execute("CREATE TRIGGER fail_" + table + " BEFORE INSERT ON " + table + " WHEN " +
                   condition + " BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
  }
  void expectNothingWritten() {
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), 0);
  }

  int signalId = 0;
  std::atomic<int> wakeUps{0};
};

// Follows one successful insert through the tables it touches: one trade, three fills, four outbox
// entries and one statistics row.
TEST_F(PairedTradeInserterTest, WritesTradeFillsAndOutboxTogether) {
  const auto result = insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t1"), "u1");
  EXPECT_EQ(result.tradeId, "t1");

  // Read in insertion order, which lets the fills be compared by index with threeFills() and with
  // the outbox below.
  const auto fills = db::tradeFillsTable().select(conn(), "ORDER BY rowid");
  ASSERT_EQ(fills.size(), 3u);
  for (const auto& f : fills) {
    EXPECT_EQ(f.tradeId, "t1");
    EXPECT_EQ(f.userId, "u1");
    EXPECT_EQ(f.sheetId, "s1");
    EXPECT_EQ(f.source, "csv_import");
    EXPECT_EQ(f.createdAt, kNow);
    EXPECT_EQ(f.updatedAt, kNow);
    // A ULID has 26 characters in its text form.
    EXPECT_EQ(f.id.size(), 26u);
  }
  // One execution split over fills keeps unique stored ids: "<id>#<the fill's ULID>".
  EXPECT_EQ(fills[0].externalId, "123#" + fills[0].id);
  EXPECT_EQ(fills[1].externalId, "123#" + fills[1].id);
  EXPECT_NE(fills[0].externalId, fills[1].externalId);
  // Without an execution id nothing is made up: the stored value stays null instead of becoming
  // "#" and a ULID.
  EXPECT_EQ(fills[2].externalId, std::nullopt);
  // The half second of 1'700'000'000'500 is cut off, not rounded up.
  EXPECT_EQ(fills[0].fillTime, 1'700'000'000);
  EXPECT_EQ(fills[2].side, "Sell");
  EXPECT_EQ(fills[2].quantity, 2);
  EXPECT_EQ(fills[2].commission, 1);

  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 4u);
  // The trade's entry comes before those of its fills, which refer to it.
  EXPECT_EQ(entries[0].targetTable, "trades");
  EXPECT_EQ(entries[0].recordId, "t1");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i + 1].targetTable, "trade_fills");
    EXPECT_EQ(entries[i + 1].recordId, fills[i].id);
  }
  for (const auto& e : entries) {
    EXPECT_EQ(e.operation, "create");
    // The entry names the row by table and id and carries an empty payload.
    EXPECT_EQ(e.payload, "{}");
    EXPECT_EQ(e.userId, "u1");
    EXPECT_EQ(e.createdAt, kNow);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = 't1'"), 1);
  // One signal for four entries: listeners are woken per insert, not per queued row.
  EXPECT_EQ(wakeUps, 1);
}

// A missing list of fills and an empty one must behave alike.
TEST_F(PairedTradeInserterTest, WithoutFillsOnlyTheTradeIsQueued) {
  insertTradeAndFills(*db, std::nullopt, std::string("s1"), trade("t1"), "u1");
  insertTradeAndFills(*db, std::vector<ImportedFill>{}, std::string("s1"), trade("t2"), "u1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 0);
  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].recordId, "t1");
  EXPECT_EQ(entries[1].recordId, "t2");
}

TEST_F(PairedTradeInserterTest, FailuresInsideLeaveNothingHalfWritten) {
  struct Case {
    const char* name;
    const char* table;
    const char* condition;
  };
  // The cases fail at different depths. The sell is the last fill, so by then the trade and two
  // fills have been written and must be rolled back.
  const Case cases[] = {
      {"a fill insert fails", "trade_fills", "NEW.side = 'Sell'"},
      // The outbox entries are part of the same transaction: a stored trade always syncs.
      {"a fill's outbox entry fails", "sync_queue", "NEW.target_table = 'trade_fills'"},
      {"the trade's outbox entry fails", "sync_queue", "NEW.target_table = 'trades'"},
  };
  for (const auto& c : cases) {
    failWhen(c.table, c.condition);
    EXPECT_THROW(insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t1"), "u1"),
                 std::exception)
        << c.name;
    expectNothingWritten();
    // A listener must not be woken for entries that were rolled back.
    EXPECT_EQ(wakeUps, 0) << c.name;
    // Removed so that the next case, and the successful insert at the end, meet only the failures
    // they set up themselves.
    conn().execute(std::string("DROP TRIGGER fail_") + c.table);
  }
  // The same trade goes in once nothing is in the way.
  insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t1"), "u1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 4);
}

TEST_F(PairedTradeInserterTest, ConstraintErrorKeepsTheStoredTrade) {
  insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t1"), "u1");
  // The id t1 is taken, so the second insert must fail without replacing or deleting the stored
  // trade and its fills.
  EXPECT_THROW(insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t1"), "u1"),
               std::exception);
  db::TradesCompanion noSheet = trade("t2");
  noSheet.sheetId = db::Value<std::optional<std::string>>(std::in_place, "missing");
  EXPECT_THROW(insertTradeAndFills(*db, threeFills(), std::string("missing"), noSheet, "u1"),
               std::exception);
  // A companion without its fields is refused with invalid_argument, a different error from the
  // database failures above.
  EXPECT_THROW(insertTradeAndFills(*db, threeFills(), std::string("s1"), db::TradesCompanion{}, "u1"),
               std::invalid_argument);
  // The counts are those of the first insert alone: one trade, three fills and one outbox entry
  // for each of the four.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 4);
}

// An import may wrap its whole run in one transaction: each trade is then a savepoint,
// and a failing one takes only its own rows with it.
TEST_F(PairedTradeInserterTest, InsideAnImportTransactionAFailedTradeLeavesTheOthers) {
  failWhen("trade_fills", "NEW.trade_id = 't2'");
  int failed = 0;
  db->transaction([&] {
    for (const char* id : {"t1", "t2", "t3"}) {
      // The exception is caught inside the outer transaction. If it left the lambda, t1 and t3
      // would be rolled back too.
      try {
        insertTradeAndFills(*db, threeFills(), std::string("s1"), trade(id), "u1");
      } catch (const std::exception&) {
        ++failed;
      }
    }
  });
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE id IN ('t1', 't3')"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE id = 't2'"), 0);
  // Two surviving trades with three fills each give 6 fills and, with the trades' own entries, 8
  // outbox rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 8);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE record_id = 't2'"), 0);
}

// An import run holds each trade's statistics row and outbox entries until its flush: they
// are then what inserts one at a time write, in the same order. A statistics row that fails
// is logged and leaves its trade; a failing entry throws, and its savepoint's rows are
// dropped with the savepoint.
TEST_F(PairedTradeInserterTest, ARunWritesItsHeldRowsAtItsFlush) {
  const char* ids[] = {"t1", "t2", "t3"};
  // Only t2 gets fills, so the expected outbox order mixes a trade with fills between trades
  // without them.
  for (const char* id : ids) insertTradeAndFills(*db, id[1] == '2' ? threeFills() : std::vector<ImportedFill>{},
                                                 std::string("s1"), trade(id), "u1");
  const auto singleOutbox = outbox();
  const auto singleStats = db::tradeStatsDataTable().select(conn(), "ORDER BY rowid");
  // The rows written one at a time are kept in memory as the model, then cleared so that the run
  // can use the same ids. Trades go last because the other tables refer to them.
  conn().execute("DELETE FROM sync_queue; DELETE FROM trade_stats_data; DELETE FROM trade_fills; DELETE FROM trades");

  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  db->transaction([&] {
    // One run object spans the three savepoints below, so what it still holds after one of them
    // carries over to the next.
    TradeInsertRun run(*db);
    db->transaction([&] {
      for (const char* id : ids)
        insertTradeAndFills(*db, id[1] == '2' ? threeFills() : std::vector<ImportedFill>{}, std::string("s1"),
                            trade(id), "u1", run);
      // The trades are already inserted at this point, but neither their outbox entries nor their
      // statistics may be visible before the flush.
      EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
      EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), 0);
      // Flushed inside the savepoint, so the held rows are kept or rolled back with the trades
      // they belong to.
      run.flush(*db);
    });

    // The failing statistics row sits in the middle, which shows that t6 after it is still
    // written.
    failWhen("trade_stats_data", "NEW.trade_id = 't5'");
    db->transaction([&] {
      for (const char* id : {"t4", "t5", "t6"}) insertTradeAndFills(*db, std::nullopt, std::string("s1"), trade(id), "u1", run);
      run.flush(*db);
    });

    failWhen("sync_queue", "NEW.record_id = 't8'");
    // The inserts succeed and the error comes from the flush. It leaves the savepoint, taking t7
    // and t8 along, and is caught here so that the outer transaction can go on.
    EXPECT_THROW(db->transaction([&] {
                   for (const char* id : {"t7", "t8"})
                     insertTradeAndFills(*db, std::nullopt, std::string("s1"), trade(id), "u1", run);
                   run.flush(*db);
                 }),
                 std::exception);
    // After a rollback the run must forget what it held for t7 and t8. The flush that follows then
    // has nothing to write; the trigger on t8 is still active and would make it throw again.
    run.discard();
    run.flush(*db);
  });
  setDebugLogSinkForTesting({});

  // Works on a copy and cuts it to the first n rows. The minimum keeps resize from padding a short
  // result with empty rows.
  auto sameBut = [](std::vector<db::TradeStatsDataData> rows, size_t n) {
    rows.resize(std::min(rows.size(), n));
    return rows;
  };
  const auto stats = db::tradeStatsDataTable().select(conn(), "ORDER BY rowid");
  // Three rows from the first savepoint, then t4 and t6.
  ASSERT_EQ(stats.size(), 5u);
  EXPECT_EQ(sameBut(stats, 3), singleStats);
  EXPECT_EQ(stats[3].tradeId, "t4");
  EXPECT_EQ(stats[4].tradeId, "t6");
  const auto entries = outbox();
  // The model has six entries, three for trades and three for t2's fills; t4, t5 and t6 add one
  // each. The failed statistics of t5 do not cost it its entry.
  ASSERT_EQ(entries.size(), singleOutbox.size() + 3);
  for (size_t i = 0; i < singleOutbox.size(); ++i) {
    EXPECT_EQ(entries[i].targetTable, singleOutbox[i].targetTable) << i;
    // Fill ids are newly generated ULIDs in each pass, so only their length can be compared. Trade
    // ids are given by the test and must match exactly.
    EXPECT_EQ(entries[i].recordId.size(), singleOutbox[i].recordId.size()) << i;
    if (entries[i].targetTable == "trades") { EXPECT_EQ(entries[i].recordId, singleOutbox[i].recordId) << i; }
  }
  EXPECT_EQ(entries.back().recordId, "t6");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 6);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE id IN ('t7', 't8')"), 0);
  // Only the swallowed statistics failure is logged; the outbox failure reached the caller as an
  // exception instead.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[Import] Statistics rebuild failed for trade t5: ", 0), 0u) << lines[0];
}

TEST_F(PairedTradeInserterTest, FailedStatisticsRebuildStillStoresTheTrade) {
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  // Without a condition the trigger blocks every statistics row, including the one for this trade.
  failWhen("trade_stats_data");
  const auto result = insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t1"), "u1");
  setDebugLogSinkForTesting({});
  EXPECT_EQ(result.tradeId, "t1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 3);
  // The outbox is complete despite the failure, so the trade and its fills will still be synced.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[Import] Statistics rebuild failed for trade t1: ", 0), 0u) << lines[0];

  // The next rebuild of the trade writes the row.
  conn().execute("DROP TRIGGER fail_trade_stats_data");
  db::syncTradeStats(*db, "t1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = 't1'"), 1);
}

// A candidate set aside by an import can be stored on request, and must keep the data, ids,
// fingerprint and fills it was found with. The trade id is created by the insert and returned.
TEST_F(PairedTradeInserterTest, ForcedDuplicateCarriesItsFills) {
  ImportDuplicateCandidate candidate;
  candidate.key = "tv_0";
  candidate.data = Json{{"c_ticker", "ES"}};
  candidate.externalId = "123|456";
  candidate.fingerprint = "ffff";
  candidate.fills = threeFills();
  const auto inserted = insertDuplicateCandidate(*db, candidate, "s1", "TradingView", "u1");
  ASSERT_TRUE(inserted);

  const auto stored = db::tradesTable().selectOne(conn(), "WHERE id = ?", inserted->tradeId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data, candidate.data);
  EXPECT_EQ(stored->externalId, "123|456");
  EXPECT_EQ(stored->fingerprint, "ffff");
  EXPECT_EQ(stored->source, "csv_import");
  EXPECT_EQ(stored->sourceLabel, "TradingView");
  // The import time is taken from the pinned clock, in seconds.
  EXPECT_EQ(stored->importedAt, kNow);
  EXPECT_EQ(stored->sheetId, "s1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE trade_id = '" + inserted->tradeId + "'"), 3);
  EXPECT_EQ(outbox().size(), 4u);

  // A candidate with a merged anchor is not inserted: the call returns null, and the count below
  // stays at one.
  candidate.mergedAnchorId = "anchor";
  EXPECT_EQ(insertDuplicateCandidate(*db, candidate, "s1", "TradingView", "u1"), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 1);
}

TEST_F(PairedTradeInserterTest, EntriesTakeTheirRowsPushNamespace) {
  // The share below names a connection that does not exist, which foreign key checks would reject.
  // It is switched off before any transaction starts, because SQLite ignores this setting inside
  // one.
  conn().execute("PRAGMA foreign_keys = OFF");  // the share's relationship is not needed here
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('shared', 'u1', 'tpl', 'Shared', 0, 0)");
  // The is_shared flag of 1 on this row is what separates the sheet from s1 here, and it moves its
  // entries from "general" to "mentor".
  conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
             "VALUES ('sh', 'c', 'shared', 1, 0)");
  auto tradeNamespace = [&](const std::string& tradeId) {
    return conn().queryText("SELECT namespace FROM sync_queue WHERE target_table = 'trades' AND record_id = ?",
                            tradeId);
  };
  db::TradesCompanion inShared = trade("t_shared");
  inShared.sheetId = db::Value<std::optional<std::string>>(std::in_place, "shared");
  insertTradeAndFills(*db, threeFills(), std::string("shared"), inShared, "u1");
  insertTradeAndFills(*db, threeFills(), std::string("s1"), trade("t_plain"), "u1");
  EXPECT_EQ(tradeNamespace("t_shared"), "mentor");
  EXPECT_EQ(tradeNamespace("t_plain"), "general");
  // Fills follow their trade, written at once or held for a run's flush.
  auto fillNamespaces = [&](const std::string& tradeId) {
    // A fill's outbox entry holds the fill's own id, so the trade is found by joining through
    // trade_fills.
    return count("SELECT COUNT(*) FROM sync_queue q JOIN trade_fills f ON f.id = q.record_id "
                 "WHERE q.target_table = 'trade_fills' AND q.namespace = 'mentor' AND f.trade_id = '" + tradeId + "'");
  };
  EXPECT_EQ(fillNamespaces("t_shared"), 3);
  EXPECT_EQ(fillNamespaces("t_plain"), 0);
  db->transaction([&] {
    TradeInsertRun run(*db);
    db::TradesCompanion held = trade("t_held");
    held.sheetId = db::Value<std::optional<std::string>>(std::in_place, "shared");
    insertTradeAndFills(*db, threeFills(), std::string("shared"), held, "u1", run);
    // The entries are queued here, after the inserts have returned, and must still get the
    // namespace of the trade's sheet.
    run.flush(*db);
  });
  EXPECT_EQ(fillNamespaces("t_held"), 3);

  // A forced duplicate goes the same way.
  ImportDuplicateCandidate candidate;
  // This candidate has no fills, fingerprint or external id, so the data and the sheet are enough
  // to store it.
  candidate.data = Json{{"c_ticker", "NQ"}};
  const auto forced = insertDuplicateCandidate(*db, candidate, "shared", "Tradovate Orders", "u1");
  ASSERT_TRUE(forced);
  EXPECT_EQ(tradeNamespace(forced->tradeId), "mentor");
}

}  // namespace
}  // namespace vp::import_tests
