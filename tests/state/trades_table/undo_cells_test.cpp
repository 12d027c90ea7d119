// Cell commits through commitCellEdit and their undo and redo.
#include <optional>
#include <string>

#include "state/providers/trades_table_undo.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using state::UndoRedoNotifier;
using state::undoRedoProvider;

// Seeds one trade whose gross result is marked under "_auto" as computed: (110 - 100) * 2 = 20.0.
// Numbers are stored as text, so the tests compare quoted strings.
class UndoCellsTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    addColumn("en", "ENTRY_PRICE", "number", 0);
    addColumn("ex", "EXIT_PRICE", "number", 1);
    addColumn("q", "QUANTITY", "number", 2);
    addColumn("dir", "DIRECTION", "text", 3);
    addColumn("gross", "PNL_GROSS", "number", 4);
    addColumn("note", "", "text", 5);
    addTrade("t1",
             Json{{"en", "100"}, {"ex", "110"}, {"q", "2"}, {"dir", "Long"}, {"gross", "20.0"},
                  {"note", "hello"}, {"_auto", {{"gross", true}}}},
             10);
  }

  UndoRedoNotifier& undo() { return c().notifier(undoRedoProvider); }
  // Reads the row anew on each call and throws if the trade is gone, so these helpers can't be
  // used after a test has deleted it.
  db::Trade trade(const std::string& id = "t1") { return db->tradesDao().getTradeById(id).value(); }
  Json cells(const std::string& id = "t1") { return trade(id).data.toJson(); }
  std::string cellText(const std::string& column, const std::string& id = "t1") {
    Json d = cells(id);
    return d.contains(column) ? toCompactJson(d[column]) : "<none>";
  }
  // withAuto passes an empty set of fee exclusions and a risk of 300.0, which turns on
  // recomputing. The trade is read again for each commit, so the caller's copy matches the stored
  // row.
  void commit(const std::string& column, std::optional<Json> value, bool withAuto = false) {
    if (withAuto) {
      state::commitCellEdit(column, *db, std::move(value), trade(), undo(), std::set<std::string>{}, 300.0);
    } else {
      state::commitCellEdit(column, *db, std::move(value), trade(), undo());
    }
  }
  int64_t outboxUpdates(const std::string& id = "t1") {
    return count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'update' "
                 "AND record_id = '" + id + "'");
  }
};

TEST_F(UndoCellsTest, OnlyTheLastHundredCommitsUndo) {
  // 101 commits against a history of 100: the step from "hello" to "v1" falls out, so undoing
  // everything stops at "v1".
  for (int i = 1; i <= 101; ++i) commit("note", Json("v" + std::to_string(i)));
  EXPECT_EQ(undo().state().undoStack.size(), 100u);
  int undone = 0;
  while (undo().state().canUndo()) {
    undo().undo();
    ++undone;
  }
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(cellText("note"), "\"v1\"");  // the first commit is past the history
  EXPECT_EQ(undo().state().redoStack.size(), 100u);
  // Redo takes the entry undone last, which is the step from "v1" to "v2".
  undo().redo();
  EXPECT_EQ(cellText("note"), "\"v2\"");
}

TEST_F(UndoCellsTest, AnEqualValueWritesAndRecordsNothing) {
  // The cells are replaced by SQL to get a number, a boolean and a list, without leaving an outbox
  // entry that would spoil the zero count below.
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'",
             std::string(R"({"note":"hello","n":5,"b":true,"list":["a"]})"));
  const int64_t updatedAt = trade().updatedAt;
  struct Case {
    const char* name;
    const char* column;
    std::optional<Json> value;
  };
  // Comparison is by value: 5 equals 5.0, and both no value and JSON null equal a cell that isn't
  // there.
  const Case cases[] = {
      {"same text", "note", Json("hello")},
      {"integer equals float", "n", Json(5.0)},
      {"same boolean", "b", Json(true)},
      {"none on an absent cell", "absent", std::nullopt},
      {"null on an absent cell", "absent", Json()},
  };
  for (const Case& tc : cases) {
    commit(tc.column, tc.value);
    EXPECT_FALSE(undo().state().canUndo()) << tc.name;
    EXPECT_EQ(trade().updatedAt, updatedAt) << tc.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
  // A list always counts as a change.
  commit("list", Json::array({"a"}));
  EXPECT_TRUE(undo().state().canUndo());
  EXPECT_EQ(outboxUpdates(), 1);
}

TEST_F(UndoCellsTest, EmptyTextRemovesTheCellUndoRestoresRedoStoresTheEmptyText) {
  // Committing an empty text removes the key from the cells. Redo writes the recorded new value
  // instead, so the key comes back holding an empty text.
  commit("note", Json(""));
  EXPECT_EQ(cellText("note"), "<none>");
  undo().undo();
  EXPECT_EQ(cellText("note"), "\"hello\"");
  undo().redo();
  EXPECT_EQ(cellText("note"), "\"\"");
  // The commit, the undo and the redo each queue one update.
  EXPECT_EQ(outboxUpdates(), 3);
}

TEST_F(UndoCellsTest, ANewEditClearsRedo) {
  commit("note", Json("a"));
  commit("note", Json("b"));
  undo().undo();
  EXPECT_TRUE(undo().state().canRedo());
  commit("note", Json("c"));
  EXPECT_FALSE(undo().state().canRedo());
  // The undone "b" is gone from the history, which now holds "a" and "c".
  EXPECT_EQ(undo().state().undoStack.size(), 2u);
  undo().redo();  // nothing to redo
  EXPECT_EQ(cellText("note"), "\"c\"");
}

TEST_F(UndoCellsTest, TheCommitAppliesToTheStoredRowNotTheCallersCopy) {
  // This copy goes out of date on purpose; the commits below are given it while the row has
  // already moved on.
  db::Trade stale = trade();
  // Another writer changes a different cell after the caller read the trade.
  Json fresh = stale.data.toJson();
  fresh["dir"] = "Short";
  fresh["note"] = "elsewhere";
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'", toCompactJson(fresh));
  state::commitCellEdit("q", *db, Json("3"), stale, undo());
  // Only the edited cell is written, so the other writer's "Short" survives although the caller's
  // copy says "Long".
  EXPECT_EQ(cellText("dir"), "\"Short\"");
  EXPECT_EQ(cellText("q"), "\"3\"");
  // The old value is the stored one, and an edit back to the stored value is no change.
  state::commitCellEdit("note", *db, Json("elsewhere"), stale, undo());
  // Only the edit of "q" was recorded. "elsewhere" differs from the caller's "hello" but equals
  // the stored text, so it counted as no change.
  EXPECT_EQ(undo().state().undoStack.size(), 1u);
  undo().undo();
  EXPECT_EQ(cellText("q"), "\"2\"");
  EXPECT_EQ(cellText("dir"), "\"Short\"");
}

// An editor opened on the trade before a pull wrote a newer value into its cell, and left
// as it was (focus moved away), must not put the value it was opened with back.
TEST_F(UndoCellsTest, AnEditorLeftAsItWasOpenedWritesNothingOverANewerValue) {
  db::Trade opened = trade();
  Json fresh = opened.data.toJson();
  fresh["q"] = "7";
  conn().run("UPDATE trades SET data = ? WHERE id = 't1'", toCompactJson(fresh));
  const int64_t queued = outboxUpdates();
  // "2" is what the caller's copy holds, so it counts as untouched although the stored value is
  // "7".
  state::commitCellEdit("q", *db, Json("2"), opened, undo());
  EXPECT_EQ(cellText("q"), "\"7\"");
  EXPECT_TRUE(undo().state().undoStack.empty());
  EXPECT_EQ(outboxUpdates(), queued);
  // What the trader typed still wins over the newer value.
  state::commitCellEdit("q", *db, Json("5"), opened, undo());
  EXPECT_EQ(cellText("q"), "\"5\"");
  undo().undo();
  // Undo returns to the value the commit replaced in the row, not to the "2" the editor was opened
  // with.
  EXPECT_EQ(cellText("q"), "\"7\"");
}

TEST_F(UndoCellsTest, UndoAndRedoRecomputeAutoOutputsWhenTheCommitDid) {
  commit("ex", Json("120"), /*withAuto=*/true);
  // (120 - 100) * 2 = 40.0; undoing the exit price brings back 20.0 and redoing it 40.0 again.
  EXPECT_EQ(cellText("gross"), "\"40.0\"");
  undo().undo();
  EXPECT_EQ(cellText("ex"), "\"110\"");
  EXPECT_EQ(cellText("gross"), "\"20.0\"");
  undo().redo();
  EXPECT_EQ(cellText("gross"), "\"40.0\"");

  // Without the fee exclusions and risk nothing is recomputed, neither way.
  commit("q", Json("1"));
  EXPECT_EQ(cellText("gross"), "\"40.0\"");
  undo().undo();
  undo().redo();
  EXPECT_EQ(cellText("gross"), "\"40.0\"");
}

TEST_F(UndoCellsTest, ACommitAndItsUndoEachReachTheSheetsWatchOnce) {
  int emissions = 0;
  auto watch = db->tradesDao().watchTradesForSheet("s1", [&](const std::vector<db::Trade>&) { ++emissions; });
  // Drops whatever was delivered while the watch was being set up, so only the commit and the undo
  // are counted.
  emissions = 0;
  commit("ex", Json("120"), /*withAuto=*/true);
  // The exit price and the recomputed gross result both change, yet the watch fires once.
  EXPECT_EQ(emissions, 1);
  undo().undo();
  EXPECT_EQ(emissions, 2);
}

TEST_F(UndoCellsTest, EditingAnAutoCellTakesItsMarkUndoPutsItBack) {
  commit("gross", Json("99"), /*withAuto=*/true);
  // Gross was the only marked cell, so the whole "_auto" key goes with its mark.
  EXPECT_FALSE(cells().contains("_auto"));
  undo().undo();
  EXPECT_EQ(cellText("gross"), "\"20.0\"");
  EXPECT_EQ(toCompactJson(cells()["_auto"]), R"({"gross":true})");
  // So a later input edit refreshes it again.
  commit("ex", Json("130"), /*withAuto=*/true);
  // (130 - 100) * 2 = 60.0, which is only written because the undo restored the mark as well as
  // the value.
  EXPECT_EQ(cellText("gross"), "\"60.0\"");
}

TEST_F(UndoCellsTest, AnOutboxEntryUnderTheTradesOwnUser) {
  // The trade lies on s1 but belongs to another user, so the outbox entry has to take its user
  // from the trade.
  db::TradesCompanion other;
  other.id = std::string("t2");
  other.userId = std::string("someone-else");
  other.sheetId = std::optional<std::string>("s1");
  other.data = Json{{"note", "x"}};
  other.createdAt = 20;
  other.updatedAt = 20;
  db->tradesDao().insertTrade(other);
  state::commitCellEdit("note", *db, Json("y"), db->tradesDao().getTradeById("t2").value(), undo());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE record_id = 't2' AND user_id = 'someone-else' "
                  "AND operation = 'update' AND target_table = 'trades'"),
            1);
}

TEST_F(UndoCellsTest, AnUndoCalledDuringAnotherRunsAfterIt) {
  commit("note", Json("a"));
  commit("note", Json("b"));
  // A listener that undoes again while the first undo is still under way.
  bool nested = false;
  auto sub = c().listen(undoRedoProvider, [&](const state::UndoRedoState&) {
    if (nested) return;
    nested = true;
    undo().undo();
  });
  undo().undo();
  // The texts went "hello", "a", "b". The outer undo has to write "a" before the nested one writes
  // "hello"; in the reverse order "a" would be left in the cell.
  EXPECT_EQ(cellText("note"), "\"hello\"");
  EXPECT_FALSE(undo().state().canUndo());
  EXPECT_EQ(undo().state().redoStack.size(), 2u);
}

TEST_F(UndoCellsTest, AnUndoOfAGoneTradeIsSkippedAndADatabaseErrorKeepsTheMove) {
  commit("note", Json("a"));
  // Makes each update of a trade fail, so the undo throws at its write. Its entry has moved to the
  // redo stack by then and stays there, while the cell keeps "a".
  conn().run("CREATE TRIGGER refuse BEFORE UPDATE ON trades BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_ANY_THROW(undo().undo());
  EXPECT_TRUE(undo().state().canRedo());
  EXPECT_FALSE(undo().state().canUndo());
  EXPECT_EQ(cellText("note"), "\"a\"");
  conn().run("DROP TRIGGER refuse");

  // With the trigger gone the redo succeeds and the entry is back on the undo stack, ready for a
  // second commit on top.
  undo().redo();
  commit("note", Json("b"));
  conn().run("DELETE FROM trade_stats_data WHERE trade_id = 't1'");
  conn().run("DELETE FROM trades WHERE id = 't1'");
  // Taken after the trade is removed, so an entry queued by the undo or the redo of the missing
  // trade would show as a difference.
  const int64_t queued = count("SELECT COUNT(*) FROM sync_queue");
  EXPECT_NO_THROW(undo().undo());
  EXPECT_NO_THROW(undo().redo());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), queued);
}

}  // namespace
}  // namespace vp::state_tests
