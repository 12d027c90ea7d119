// Row deletion, sheet clear and the column commands, with their undo and redo.
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "data/database/daos/template_dao.h"
#include "domain/utils/time_utils.h"
#include "state/providers/trades_table_undo.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using state::EditKind;
using state::UndoRedoNotifier;
using state::undoRedoProvider;

class UndoRowsTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    addColumn("tick", "TICKER", "text", 0);
    addColumn("pnl", "PNL_NET", "number", 1);
    addColumn("note", "", "text", 2);
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, created_at, updated_at) "
               "VALUES ('bc', ?, 'oanda', 'O', 'ref', 0, 0)",
               std::string(kUser));
    addTrade("t1", Json{{"tick", "ES"}, {"pnl", "50"}, {"note", "one"}}, 30, "s1", "csv_import", "demo");
    addTrade("t2", Json{{"tick", "NQ"}, {"pnl", "-20"}, {"note", "two"}}, 20);
    addTrade("t3", Json{{"tick", "CL"}, {"pnl", "5"}}, 10);
    conn().run("UPDATE trades SET external_id = 'ext-1', fingerprint = 'fp-1', broker_connection_id = 'bc', "
               "verified_hash = 'vh', verified_at = 5, entry_timezone = 'America/New_York' WHERE id = 't1'");
    addFill("f1", "t1");
    addFill("f2", "t1");
    addFill("f-old", "t1", /*deletedAt=*/3);  // deleted before, must stay deleted
    addFill("f3", "t2");
    addImage("i1", "t1");
    addImage("i-old", "t1", /*deletedAt=*/3);
    // A comment blocked the old hard delete and re-insert.
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
               "VALUES ('cm', 't1', 'mentor', 'nice', 0, 0)");
  }

  void addFill(const std::string& id, const std::string& tradeId, std::optional<int64_t> deletedAt = {}) {
    conn().run("INSERT INTO trade_fills (id, trade_id, user_id, sheet_id, fill_time, side, price, quantity, "
               "created_at, updated_at, deleted_at) VALUES (?, ?, ?, 's1', 0, 'buy', 1.0, 1.0, 0, 0, ?)",
               id, tradeId, std::string(kUser), deletedAt);
  }
  void addImage(const std::string& id, const std::string& tradeId, std::optional<int64_t> deletedAt = {}) {
    conn().run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, file_name, created_at, deleted_at) "
               "VALUES (?, ?, ?, 'p', 'f.png', 0, ?)",
               id, tradeId, std::string(kUser), deletedAt);
  }

  UndoRedoNotifier& undo() { return c().notifier(undoRedoProvider); }
  db::Trade trade(const std::string& id) { return db->tradesDao().getTradeById(id).value(); }
  std::string liveIds(const std::string& table, const std::string& tradeId) {
    return conn()
        .queryText("SELECT group_concat(id) FROM (SELECT id FROM " + table + " WHERE trade_id = ? AND "
                   "deleted_at IS NULL ORDER BY id)",
                   tradeId)
        .value_or("");
  }
  bool isLive(const std::string& id) { return !trade(id).rare->deletedAt; }
  bool hasStats(const std::string& id) {
    return count("SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = '" + id + "'") == 1;
  }
  int64_t queued(const std::string& table, const std::string& id, const std::string& op) {
    return count("SELECT COUNT(*) FROM sync_queue WHERE target_table = '" + table + "' AND record_id = '" + id +
                 "' AND operation = '" + op + "'");
  }
  std::string cell(const std::string& id, const std::string& column) {
    Json d = trade(id).data.toJson();
    return d.contains(column) ? toCompactJson(d[column]) : "<none>";
  }
};

TEST_F(UndoRowsTest, UndoOfARowDeleteBringsTheTradeBackWhole) {
  ASSERT_TRUE(hasStats("t1"));
  const db::Trade before = trade("t1");
  state::deleteRowWithUndo(*db, undo(), before);
  EXPECT_FALSE(isLive("t1"));
  EXPECT_EQ(liveIds("trade_fills", "t1"), "");
  EXPECT_EQ(queued("trades", "t1", "delete"), 1);
  ASSERT_EQ(undo().state().undoStack.back()->resolvedKind(), EditKind::rowDelete);

  undo().undo();
  db::Trade back = trade("t1");
  EXPECT_FALSE(back.rare->deletedAt);
  EXPECT_EQ(back.createdAt, before.createdAt);
  EXPECT_GE(back.updatedAt, before.updatedAt);
  EXPECT_EQ(back.source, "csv_import");
  EXPECT_EQ(back.context, "demo");
  EXPECT_EQ(back.externalId, before.externalId);
  EXPECT_EQ(back.fingerprint, before.fingerprint);
  EXPECT_EQ(back.rare->brokerConnectionId, std::optional<std::string>("bc"));
  EXPECT_EQ(back.rare->verifiedHash, before.rare->verifiedHash);
  EXPECT_EQ(back.rare->entryTimezone, before.rare->entryTimezone);
  EXPECT_EQ(back.data, before.data);
  EXPECT_EQ(liveIds("trade_fills", "t1"), "f1,f2");
  EXPECT_EQ(liveIds("trade_images", "t1"), "i1");
  EXPECT_TRUE(hasStats("t1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_comments WHERE trade_id = 't1'"), 1);
  EXPECT_EQ(queued("trades", "t1", "update"), 1);
  EXPECT_EQ(queued("trade_fills", "f1", "upsert"), 1);
  EXPECT_EQ(queued("trade_fills", "f2", "upsert"), 1);
  EXPECT_EQ(queued("trade_fills", "f-old", "upsert"), 0);

  undo().redo();
  EXPECT_FALSE(isLive("t1"));
  EXPECT_FALSE(hasStats("t1"));
  EXPECT_EQ(liveIds("trade_images", "t1"), "");
  // A fill added while the trade was back goes and returns with it too.
  undo().undo();
  addFill("f4", "t1");
  undo().redo();
  undo().undo();
  EXPECT_EQ(liveIds("trade_fills", "t1"), "f1,f2,f4");
}

TEST_F(UndoRowsTest, ARowDeleteRecordedWithoutChildIdsBringsBackTheChildrenOfThatDelete) {
  // The command as a caller builds it by hand: the snapshot only.
  struct FixedClock {
    FixedClock() { setClockForTesting([] { return int64_t(1700000000000); }); }
    ~FixedClock() { setClockForTesting({}); }
  } clock;
  state::EditCommand command;
  command.tradeId = "t1";
  command.isRowDelete = true;
  command.rowSnapshot = Json{{"userId", kUser}, {"sheetId", "s1"}, {"data", trade("t1").data.toJson()}};
  undo().pushEdit(command);
  db->tradesDao().softDeleteTrade("t1");
  undo().undo();
  EXPECT_TRUE(isLive("t1"));
  EXPECT_EQ(liveIds("trade_fills", "t1"), "f1,f2");
  EXPECT_EQ(liveIds("trade_images", "t1"), "i1");
}

TEST_F(UndoRowsTest, ARowThatIsGoneAltogetherIsInsertedFromItsSnapshot) {
  state::deleteRowWithUndo(*db, undo(), trade("t3"));
  conn().run("DELETE FROM trades WHERE id = 't3'");
  undo().undo();
  db::Trade back = trade("t3");
  EXPECT_FALSE(back.rare->deletedAt);
  EXPECT_EQ(back.sheetId, std::optional<std::string>("s1"));
  EXPECT_EQ(back.userId, kUser);
  EXPECT_EQ(cell("t3", "tick"), "\"CL\"");
  EXPECT_TRUE(hasStats("t3"));
  EXPECT_EQ(queued("trades", "t3", "create"), 1);
}

TEST_F(UndoRowsTest, SheetClearUndoesAndRedoesAsOneOperation) {
  int emissions = 0;
  auto watch = db->tradesDao().watchTradesForSheet("s1", [&](const std::vector<db::Trade>&) { ++emissions; });
  emissions = 0;
  undo().clearSheetWithUndo("s1");
  EXPECT_EQ(emissions, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 0);
  EXPECT_EQ(undo().state().undoStack.size(), 1u);
  undo().undo();
  EXPECT_EQ(emissions, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 3);
  EXPECT_EQ(trade("t1").source, "csv_import");
  EXPECT_EQ(liveIds("trade_fills", "t1"), "f1,f2");
  EXPECT_EQ(liveIds("trade_fills", "t2"), "f3");
  EXPECT_EQ(liveIds("trade_images", "t1"), "i1");
  EXPECT_TRUE(hasStats("t1") && hasStats("t2") && hasStats("t3"));
  undo().redo();
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE deleted_at IS NULL"), 0);
}

TEST_F(UndoRowsTest, AFailingClearChangesNothingAndRecordsNothing) {
  // The third trade deleted fails: the first two must come back by themselves.
  conn().run("CREATE TRIGGER refuse BEFORE UPDATE OF deleted_at ON trades WHEN NEW.id = 't3' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const int64_t queuedBefore = count("SELECT COUNT(*) FROM sync_queue");
  EXPECT_ANY_THROW(undo().clearSheetWithUndo("s1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE deleted_at IS NULL"), 3);
  EXPECT_FALSE(undo().state().canUndo());

  conn().run("CREATE TRIGGER refuse_cells BEFORE UPDATE OF data ON trades WHEN NEW.id = 't3' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(undo().clearColumnWithUndo("tick", "s1"));
  EXPECT_EQ(cell("t1", "tick"), "\"ES\"");
  EXPECT_FALSE(undo().state().canUndo());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), queuedBefore);
}

// ---- column commands ----------------------------------------------------------------

std::vector<std::string> columnOrder(db::AppDatabase& db) {
  std::vector<std::string> ids;
  for (const auto& c : db.templateDao().getColumnsForTemplate("tpl")) ids.push_back(c.id);
  return ids;
}

TEST_F(UndoRowsTest, ColumnAddAndReorderUndoAndRedo) {
  addColumn("added", "SETUP", "text", 3);
  undo().recordColumnAdd("added");
  undo().undo();
  EXPECT_EQ(columnOrder(*db), (std::vector<std::string>{"tick", "pnl", "note"}));
  undo().redo();
  EXPECT_EQ(columnOrder(*db), (std::vector<std::string>{"tick", "pnl", "note", "added"}));

  const std::vector<std::string> oldOrder = columnOrder(*db);
  const std::vector<std::string> newOrder = {"added", "note", "pnl", "tick"};
  undo().reorderColumnsWithUndo(newOrder, oldOrder);
  EXPECT_EQ(columnOrder(*db), newOrder);
  undo().undo();
  EXPECT_EQ(columnOrder(*db), oldOrder);
  undo().redo();
  EXPECT_EQ(columnOrder(*db), newOrder);
}

TEST_F(UndoRowsTest, ColumnDeleteRestoresExactlyTheTakenValuesDeletedTradesIncluded) {
  undo().deleteColumnWithUndo("note", "s1", {"note", "note-copy"});
  EXPECT_EQ(columnOrder(*db), (std::vector<std::string>{"tick", "pnl"}));
  EXPECT_EQ(cell("t1", "note"), "<none>");
  EXPECT_EQ(cell("t2", "note"), "<none>");
  const auto& command = *undo().state().undoStack.back();
  EXPECT_EQ(toCompactJson(command.payload["stripped"]), R"({"t1":{"note":"one"},"t2":{"note":"two"}})");
  EXPECT_EQ(queued("trades", "t3", "update"), 0);  // nothing taken out of it

  db->tradesDao().softDeleteTrade("t2");
  undo().undo();
  EXPECT_EQ(columnOrder(*db), (std::vector<std::string>{"tick", "pnl", "note"}));
  EXPECT_EQ(cell("t1", "note"), "\"one\"");
  EXPECT_EQ(cell("t2", "note"), "\"two\"");
  EXPECT_EQ(cell("t3", "note"), "<none>");
  undo().redo();
  EXPECT_EQ(columnOrder(*db), (std::vector<std::string>{"tick", "pnl"}));
  EXPECT_EQ(cell("t1", "note"), "<none>");
}

TEST_F(UndoRowsTest, ColumnClearUndoesAndRedoes) {
  undo().clearColumnWithUndo("pnl", "s1");
  EXPECT_EQ(cell("t1", "pnl"), "<none>");
  const std::string pnlSql = "SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = 't1' AND pnl_net = 50";
  EXPECT_EQ(count(pnlSql), 0);  // statistics follow the cells
  undo().undo();
  EXPECT_EQ(cell("t1", "pnl"), "\"50\"");
  EXPECT_EQ(cell("t3", "pnl"), "\"5\"");
  EXPECT_EQ(count(pnlSql), 1);
  undo().redo();
  EXPECT_EQ(cell("t2", "pnl"), "<none>");
  // An empty clear is still recorded.
  undo().clearColumnWithUndo("pnl", "s1");
  EXPECT_EQ(undo().state().undoStack.size(), 2u);
}

TEST_F(UndoRowsTest, CommandsWhoseColumnOrTradesAreGoneAreSkippedQuietly) {
  undo().clearColumnWithUndo("note", "s1");
  conn().run("DELETE FROM template_columns WHERE id = 'note'");
  EXPECT_NO_THROW(undo().undo());
  EXPECT_EQ(cell("t1", "note"), "<none>");  // no values put back for a column that is gone

  undo().clearColumnWithUndo("tick", "s1");
  for (const char* t : {"t1", "t2", "t3"}) {
    conn().run("DELETE FROM trade_fills WHERE trade_id = ?", std::string(t));
    conn().run("DELETE FROM trade_images WHERE trade_id = ?", std::string(t));
    conn().run("DELETE FROM trade_comments WHERE trade_id = ?", std::string(t));
    conn().run("DELETE FROM trade_stats_data WHERE trade_id = ?", std::string(t));
    conn().run("DELETE FROM trades WHERE id = ?", std::string(t));
  }
  EXPECT_NO_THROW(undo().undo());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// ---- large operations on a worker ----------------------------------------------------

class UndoOffThreadTest : public UndoRowsTest {
 protected:
  void SetUp() override {
    UndoRowsTest::SetUp();
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "vp_state_tests";
      static char* argv[] = {name, nullptr};
      _app = std::make_unique<QCoreApplication>(argc, argv);
    }
    undo().setMaxTradesInPlaceForTesting(0);  // the three trades count as large
    undo().setFailureSink([this](const std::string& e) { failures.push_back(e); });
  }
  void TearDown() override {
    UndoRowsTest::TearDown();
    _app.reset();
  }
  void waitUntilIdle() {
    QElapsedTimer clock;
    clock.start();
    while (undo().state().busy && clock.elapsed() < 20000) QCoreApplication::processEvents();
  }
  std::vector<std::string> failures;
  std::unique_ptr<QCoreApplication> _app;
};

TEST_F(UndoOffThreadTest, AClearReturnsAtOnceAndAnUndoGivenMeanwhileRunsAfterIt) {
  undo().clearColumnWithUndo("pnl", "s1");
  EXPECT_TRUE(undo().state().busy);
  EXPECT_FALSE(undo().state().canUndo());  // recorded once written
  undo().undo();                           // waits for the clear
  waitUntilIdle();
  EXPECT_EQ(cell("t1", "pnl"), "\"50\"");
  EXPECT_EQ(cell("t2", "pnl"), "\"-20\"");
  EXPECT_FALSE(undo().state().canUndo());
  EXPECT_TRUE(undo().state().canRedo());

  undo().deleteColumnWithUndo("note", "s1", {"note"});
  waitUntilIdle();
  EXPECT_EQ(cell("t1", "note"), "<none>");
  EXPECT_TRUE(db->templateDao().getColumnRaw("note")->deletedAt.has_value());
  undo().undo();
  waitUntilIdle();
  EXPECT_EQ(cell("t1", "note"), "\"one\"");
  EXPECT_TRUE(failures.empty());
}

TEST_F(UndoOffThreadTest, AFailureOnTheWorkerReachesTheSinkAndRecordsNothing) {
  conn().run("CREATE TRIGGER refuse_cells BEFORE UPDATE OF data ON trades WHEN NEW.id = 't3' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const int64_t queuedBefore = count("SELECT COUNT(*) FROM sync_queue");
  EXPECT_NO_THROW(undo().clearColumnWithUndo("tick", "s1"));
  waitUntilIdle();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("refused"), std::string::npos);
  EXPECT_EQ(cell("t1", "tick"), "\"ES\"");
  EXPECT_FALSE(undo().state().canUndo());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), queuedBefore);
}

}  // namespace
}  // namespace vp::state_tests
