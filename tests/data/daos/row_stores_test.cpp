// Trade rows, prop settings and chat history: defaults, required columns, unreadable rows.
#include <functional>
#include <set>

#include "daos_fixture.h"
#include "data/database/daos/chat_history_dao.h"
#include "data/database/daos/prop_settings_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/trade_rows.h"
#include "data/database/tables/chat_history.h"
#include "data/database/tables/trade_stats_data.h"
#include "domain/utils/log.h"
#include "support/stored_order_cases.h"

namespace vp::db {
namespace {

using RowStoresTest = testing::DaoFixture;

// A trade with just a few columns set, under user u1 and sheet s1. Columns left unset take the
// table's defaults, and the tests overwrite what they need before inserting.
TradesCompanion trade(const std::string& id) {
  TradesCompanion c;
  c.id = id;
  c.userId = std::string("u1");
  c.sheetId.emplace("s1");
  c.data = Json{{"c1", "ES"}};
  c.createdAt = 1700000000;
  c.updatedAt = 1700000000;
  return c;
}

TEST_F(RowStoresTest, TradeInsertDefaultsAndRequiredColumns) {
  tradesTable().insert(conn(), trade("t1"));
  auto row = tradesTable().selectOne(conn(), "WHERE id = 't1'");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->context, "live");
  EXPECT_EQ(row->source, "manual");
  EXPECT_FALSE(row->isEdited);
  EXPECT_EQ(row->verificationVersion, 1);
  EXPECT_EQ(tradeSourceFromString(row->source), TradeSource::manual);
  EXPECT_EQ(tradeSourceFromString("csv_import"), TradeSource::csvImport);
  // The match is case-sensitive, and text that is not recognised reads as manual instead of
  // failing.
  EXPECT_EQ(tradeSourceFromString("CSV_IMPORT"), TradeSource::manual);

  auto missing = trade("t2");
  missing.createdAt.reset();
  try {
    tradesTable().insert(conn(), missing);
    // FAIL returns from the test and, by default, does not throw, so the handler below cannot hide
    // it.
    FAIL() << "insert without created_at was accepted";
  } catch (const InvalidDataError& e) {
    // The message names the field as createdAt, not by its column name created_at.
    EXPECT_NE(std::string(e.what()).find("createdAt"), std::string::npos) << e.what();
  }
  // The table itself limits the flag, so a value of 2 is refused even in plain SQL that bypasses
  // the row classes.
  EXPECT_THROW(conn().run("UPDATE trades SET is_edited = 2 WHERE id = 't1'"), SqlError);

  TradeStatsDataCompanion stats;
  stats.tradeId = std::string("t1");
  stats.userId = std::string("u1");
  tradeStatsDataTable().insert(conn(), stats);
  EXPECT_FALSE(tradeStatsDataTable().selectOne(conn(), "WHERE trade_id = 't1'")->usePlannedRisk);
  conn().run("UPDATE trade_stats_data SET entry_at = 1704153600");  // 2024-01-02 00:00 UTC
  auto json = tradeStatsDataTable().toJson(*tradeStatsDataTable().selectOne(conn(), ""));
  // Times are stored in seconds and leave as milliseconds: 1704153600 becomes 1704153600000. A
  // time without a value stays in the JSON as null.
  EXPECT_EQ(json["entryAt"], int64_t{1704153600000});
  EXPECT_TRUE(json["entryDate"].is_null());
  for (const char* column : {"one_to_one", "followed_plan", "use_planned_risk"})
    EXPECT_THROW(conn().execute(std::string("UPDATE trade_stats_data SET ") + column + " = 3"), SqlError)
        << column;
}

TEST_F(RowStoresTest, ListReadsSkipATradeWhoseCellsAreNotAMap) {
  tradesTable().insert(conn(), trade("good1"));
  tradesTable().insert(conn(), trade("bad"));
  tradesTable().insert(conn(), trade("good2"));
  // Valid JSON of the wrong kind, a list where a map is needed. Plain SQL puts it there behind the
  // back of the typed insert.
  conn().run("UPDATE trades SET data = '[\"ES\"]' WHERE id = 'bad'");
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& l) { lines.push_back(l); });
  auto rows = selectTradesSkippingUnreadable(conn(), "WHERE sheet_id = ? ORDER BY id", std::string("s1"));
  // Taken off before the assertions, because a failing one returns early and would leave the sink
  // pointing at a vector that no longer exists.
  setDebugLogSinkForTesting({});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "good1");
  EXPECT_EQ(rows[1].id, "good2");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Skipped trade bad"), std::string::npos) << lines[0];
  // Skipping only leaves the row out of the result; its stored text is neither repaired nor
  // removed.
  EXPECT_EQ(conn().queryText("SELECT data FROM trades WHERE id = 'bad'"), "[\"ES\"]");
}

// A sheet of many batches: many equal creation times, soft-deleted rows, another sheet's
// rows and unreadable rows (some at the edges of a batch) interleaved. The list matches
// SQL's own order with ties the later stored first, and each trade reads as a single-row read does.
TEST_F(RowStoresTest, LargeListReadsKeepTheOrderOfSqlAcrossBatches) {
  addSheet("s2");
  // The first and last rows are included, and 127 to 129 lie around a multiple of 128, as 640
  // does. 181 leaves a remainder of 3 when divided by 89, so it is also soft-deleted: the
  // newest-first read logs six of these rows, the read by id all seven.
  const std::set<int> unreadable = {0, 127, 128, 129, 181, 640, 1999};
  conn().transaction([&] {
    for (int i = 0; i < 2000; ++i) {
      auto t = trade("t" + std::to_string(i));
      // Only thirteen different times for 2,000 rows, so each is shared by about 154 of them: t0
      // and t13 are equal, and t13, stored later, must come first.
      t.createdAt = int64_t{1700000000} + (i * 7) % 13;
      // The note is 0 to 49 characters long, so the cells differ in size from row to row.
      t.data = Json{{"c1", "ES"}, {"n", i}, {"note", std::string(i % 50, 'x')}};
      if (i % 97 == 5) t.sheetId.emplace("s2");
      if (i % 89 == 3) t.deletedAt.emplace(1);
      tradesTable().insert(conn(), t);
    }
    for (int i : unreadable) conn().run("UPDATE trades SET data = '[1]' WHERE id = ?", "t" + std::to_string(i));
  });
  // Asks SQLite directly for the expected order. The connection's mutex is held until the last
  // step, since the statement runs on the shared connection.
  auto ids = [&](const std::string& sql) {
    std::vector<std::string> out;
    std::lock_guard lock(conn().mutex());
    Statement st = conn().prepare(sql);
    while (st.step()) out.push_back(st.columnText(0));
    return out;
  };
  // Repeats in SQL the rule by which the reads skip a row: '[1]' has the type array and drops out.
  const std::string readable = "json_type(data) = 'object' AND ";

  size_t logged = 0;
  setDebugLogSinkForTesting([&](const std::string&) { ++logged; });
  const std::vector<Trade> newest = db->tradesDao().getTradesForSheet("s1");
  // This condition does not mention deleted_at, so soft-deleted trades are returned here, unlike
  // in the list above. Ordering by id is by text, which puts t10 before t2.
  const std::vector<Trade> byId =
      selectTradesSkippingUnreadable(conn(), "WHERE sheet_id = ? ORDER BY id", std::string("s1"));
  setDebugLogSinkForTesting({});

  std::vector<std::string> got;
  for (const Trade& t : newest) got.push_back(t.id);
  EXPECT_EQ(got, ids("SELECT id FROM trades WHERE " + readable +
                     "sheet_id = 's1' AND deleted_at IS NULL ORDER BY created_at DESC, rowid DESC"));
  got.clear();
  for (const Trade& t : byId) got.push_back(t.id);
  EXPECT_EQ(got, ids("SELECT id FROM trades WHERE " + readable + "sheet_id = 's1' ORDER BY id"));
  // Each unreadable row a read selects is named once (t181 is soft-deleted).
  EXPECT_EQ(logged, 6u + 7u);
  // Whole trades are compared, so a row whose fields were mixed up with another's fails even when
  // the order of ids is right.
  for (const Trade& t : newest) ASSERT_EQ(t, db->tradesDao().getTradeById(t.id)) << t.id;
}

// Rows stored oldest first, newest first, or oldest first but for one equal pair: each
// list is SQL's newest-first order with equal times the later stored first. A sheet of a few
// hundred rows is read on one thread; one of 2,000 is read into its places on workers,
// also with an unreadable row among them.
TEST_F(RowStoresTest, NewestFirstListsOfRowsStoredInOrder) {
  struct Size {
    int rows;
    int unreadable;  // -1: none
  };
  for (const Size size : {Size{300, -1}, Size{2000, -1}, Size{2000, 1000}}) {
    for (const auto& [name, createdAt] : test::storedOrderCases()) {
      // The ids start again at t0 for each case, so the rows of the previous one have to go first.
      conn().execute("DELETE FROM trades");
      conn().transaction([&] {
        for (int i = 0; i < size.rows; ++i) {
          auto t = trade("t" + std::to_string(i));
          t.createdAt = createdAt(i);
          t.data = Json{{"n", i}};
          tradesTable().insert(conn(), t);
        }
        if (size.unreadable >= 0)
          conn().run("UPDATE trades SET data = '[1]' WHERE id = ?", "t" + std::to_string(size.unreadable));
      });
      std::vector<std::string> expected, got;
      {
        // The inner scope ends the statement and releases the lock before the list is read through
        // the dao.
        std::lock_guard lock(conn().mutex());
        Statement st =
            conn().prepare("SELECT id FROM trades WHERE json_type(data) = 'object' ORDER BY created_at DESC, rowid DESC");
        while (st.step()) expected.push_back(st.columnText(0));
      }
      setDebugLogSinkForTesting([](const std::string&) {});
      const std::vector<Trade> rows = db->tradesDao().getTradesForSheet("s1");
      setDebugLogSinkForTesting({});
      for (const Trade& t : rows) got.push_back(t.id);
      EXPECT_EQ(got, expected) << name << ", " << size.rows << " rows, unreadable " << size.unreadable;
      for (const Trade& t : rows) {
        // The number in the id is the one stored in n, t1000 holding 1000, so cells or times put
        // into another row's place are noticed.
        ASSERT_EQ(t.data, Json({{"n", std::stoi(t.id.substr(1))}})) << t.id;
        ASSERT_EQ(t.createdAt, createdAt(std::stoi(t.id.substr(1)))) << t.id;
      }
    }
  }
}

TEST_F(RowStoresTest, PropSettingsDefaultsInstrumentsAndMerge) {
  PropSettingsDao dao(*db);
  PropSettingsCompanion c;
  c.id = std::string("p1");
  c.userId = std::string("local");
  c.templateId = std::string("tpl");
  c.createdAt = 1;
  c.updatedAt = 1;
  dao.upsertPropSetting(c);
  auto row = dao.getPropSetting("p1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->profitTarget, 9000.0);
  EXPECT_EQ(row->maxDrawdown, 4400.0);
  EXPECT_EQ(row->dailyLossLimit, 2800.0);
  EXPECT_EQ(row->safetyMargin, 0.3);
  EXPECT_EQ(row->riskPerTrade, 300.0);
  // No value and an empty list are different states: nothing was set here, while the empty array
  // stored below reads back as an empty list.
  EXPECT_EQ(row->instruments, std::nullopt);
  EXPECT_EQ(row->deletedAt, std::nullopt);

  c.instruments.emplace(Json::array());
  c.profitTarget = 5000.0;
  dao.upsertPropSetting(c);
  dao.upsertPropSetting(c);  // merging the same cloud row twice leaves one row
  row = dao.getPropSetting("p1");
  EXPECT_EQ(PropSettingsDao::instrumentsOf(*row), std::vector<std::string>{});
  EXPECT_EQ(row->profitTarget, 5000.0);
  EXPECT_EQ(propSettingsTable().count(conn()), 1);

  // A map and then plain text that is not JSON. Reading a single setting throws in both cases,
  // whereas the list reads of trades skip and log.
  conn().run("UPDATE prop_settings SET instruments = '{\"ES\":1}' WHERE id = 'p1'");
  EXPECT_THROW(dao.getPropSetting("p1"), InvalidDataError);
  conn().run("UPDATE prop_settings SET instruments = 'ES, NQ' WHERE id = 'p1'");
  EXPECT_THROW(dao.getPropSetting("p1"), InvalidDataError);
  EXPECT_EQ(dao.getPropSetting("unknown"), std::nullopt);

  c.id = std::string("p2");
  c.templateId = std::string("no-such-template");
  // The template id must exist. The refused p2 leaves no row, so just one is handed over below.
  EXPECT_THROW(dao.upsertPropSetting(c), SqlError);

  EXPECT_EQ(dao.reassignLocalRows("user-9"), 1);
  EXPECT_EQ(conn().queryText("SELECT user_id FROM prop_settings WHERE id = 'p1'"), "user-9");
}

TEST_F(RowStoresTest, ChatHistoryHandsPlaceholderRowsToTheSignedInUser) {
  // Rows a and b belong to the two placeholder users, while c has a real owner and must stay with
  // u2 throughout.
  conn().execute("INSERT INTO chat_history (id, user_id, role, content, created_at) VALUES "
                 "('a', 'local', 'user', 'hi', 0), ('b', 'dev-local-user', 'user', 'x', 0), "
                 "('c', 'u2', 'user', 'y', 0)");
  ChatHistoryDao dao(*db);
  EXPECT_EQ(dao.reassignLocalRows("dev-local-user"), 1);  // the placeholder keeps its own rows
  // The order of the two calls matters: after the first, a and b both belong to dev-local-user, so
  // this one moves two rows.
  EXPECT_EQ(dao.reassignLocalRows("u1"), 2);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM chat_history WHERE user_id = 'u1'"), 2);
}

}  // namespace
}  // namespace vp::db
