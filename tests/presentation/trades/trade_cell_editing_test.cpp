// Clicking and editing trade cells in the grid: the click rules, the editors they open,
// commits with move-down, undo of a cleared cell, and a failing write.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/duration_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using state::CellAddress;
using Cell = std::optional<CellAddress>;

// Drives the grid with real mouse and key events, then checks three places: the editing provider,
// the editor widget the body holds, and the trade row in the database. An edit can look finished
// in one and not in another, so most tests here compare at least two of them.
class TradeCellEditingTest : public TradesGridTest {
 protected:
  // The id doubles as the key of the column's value in a trade's JSON, so a test that adds column
  // "n" stores its value under "n". The fixed width keeps cells large enough to click and to show
  // in the screenshots.
  void column(const std::string& id, const std::string& semantic, const std::string& dataType, int order) {
    addColumn(id, semantic, dataType, order);
    conn().run("UPDATE template_columns SET width = 120 WHERE id = ?", id);
  }
  // Clicks the cell of a shown trade and column.
  void click(const std::string& tradeId, const std::string& columnId) {
    // -1 stands for "not found". A failed ASSERT below only returns from this helper, so the
    // calling test carries on without a click having been sent.
    int row = -1, col = -1;
    const auto& trades = body()->trades();
    for (size_t i = 0; i < trades.size(); ++i)
      if (trades[i]->id == tradeId) row = static_cast<int>(i);
    const auto& cols = body()->columns().columns;
    for (size_t i = 0; i < cols.size(); ++i)
      if (cols[i].id == columnId) col = static_cast<int>(i);
    ASSERT_GE(row, 0);
    ASSERT_GE(col, 0);
    // The cell is looked up in what the body currently shows, and its rectangle is used as the
    // body's own coordinates. A trade or column added after show() must therefore have reached the
    // body before this runs.
    QTest::mouseClick(body(), Qt::LeftButton, {}, body()->cellRect(row, col).center());
    test::settle();
    test::settle();
  }
  Cell editing() { return c().read(state::editingCellProvider); }
  template <class T>
  T* editorAs() {
    // Null when no editor is open and also when the open one is of another kind, so a single check
    // against nullptr covers both.
    return qobject_cast<T*>(body()->editor());
  }
  bool labelShown(const QString& text) {
    // Hidden labels are skipped because a dismissed dialog's widgets may still be in the tree;
    // finding the text alone would not prove that the user can see it.
    for (auto* l : window->findChildren<QLabel*>())
      if (l->isVisible() && l->text() == text) return true;
    return false;
  }
  QStringList snackTexts() {
    QStringList texts;
    for (auto* bar : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) texts << bar->text();
    return texts;
  }
  // Reads through the DAO rather than from the grid, so it shows what was really saved. The result
  // is dereferenced without a check: the trade must exist.
  Json stored(const std::string& id) { return db->tradesDao().getTradeById(id)->data.toJson(); }
  void type(QLineEdit* field, const QString& text, int finalKey = Qt::Key_Return) {
    // Selecting everything makes the typed text replace the old value. For empty text there are no
    // characters to send, so one Backspace deletes the selection instead. The final key can close
    // the editor, so callers fetch the editor again afterwards rather than reuse the field.
    field->selectAll();
    if (text.isEmpty())
      QTest::keyClick(field, Qt::Key_Backspace);
    else
      QTest::keyClicks(field, text);
    QTest::keyClick(field, static_cast<Qt::Key>(finalKey));
    test::settle();
    test::settle();
  }
};

TEST_F(TradeCellEditingTest, AClickFocusesAndOpensTheTextEditor) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "a"}}, 2);
  show();
  // Selecting the trade first gives the click something to clear: focusing a cell must end the row
  // selection, which the nullopt below checks.
  select(std::string("t1"));
  click("t1", "c1");
  EXPECT_EQ(focused(), Cell({"t1", "c1"}));
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(editing(), Cell({"t1", "c1"}));
  ASSERT_NE(editorAs<TextCellEditor>(), nullptr);
  EXPECT_TRUE(editorAs<TextCellEditor>()->field()->hasFocus());
  // The editor sits inside the cell's 2 px border.
  EXPECT_EQ(body()->editor()->geometry(), body()->cellRect(0, 1).adjusted(2, 2, -2, -2));
}

// Only the ticker is given, so the utilization cell is empty. A click then explains the column
// instead of editing it, while Enter on the focused cell goes straight to the editor, without the
// dialog in between.
TEST_F(TradeCellEditingTest, AnEmptyUtilizationCellOfAStockShowsTheInfoDialogThenEnterEdits) {
  column("tk", "TICKER", "text", 0);
  column("ut", "UTILIZATION", "text", 1);
  addTrade("t1", Json{{"tk", "AAPL"}}, 2);
  show();
  click("t1", "ut");
  EXPECT_EQ(focused(), Cell({"t1", "ut"}));
  EXPECT_EQ(editing(), std::nullopt);
  EXPECT_TRUE(labelShown(QStringLiteral("Auto-calculated column")));
  // The dialog holds the keyboard: Return takes its "Got it", and the grid has the keys again.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  test::settle();
  EXPECT_FALSE(labelShown(QStringLiteral("Auto-calculated column")));
  // Checked before the next Return is sent, since that key can only open the editor if the grid
  // got the keyboard back from the dialog.
  EXPECT_EQ(QApplication::focusWidget(), table()->focusScope());
  key(Qt::Key_Return);
  test::settle();
  EXPECT_EQ(editing(), Cell({"t1", "ut"}));
  EXPECT_NE(editorAs<TextCellEditor>(), nullptr);
}

// Whether the cell can be edited depends on the formula's result, not on the column type. For t1,
// 10:00 to 11:00 gives a value, so both click and Enter leave it closed; for t2 there is no exit,
// no result, and the duration can be entered by hand.
TEST_F(TradeCellEditingTest, AComputedHoldingTimeOpensNoEditor) {
  column("a", "ENTRY_DATETIME", "datetime", 0);
  column("b", "EXIT_DATETIME", "datetime", 1);
  column("ht", "HOLDING_TIME", "computed", 2);
  conn().run(R"(UPDATE template_columns SET formula = '{"type":"time_diff","inputs":{"start":"a","end":"b"},"unit":"minutes"}' WHERE id = 'ht')");
  addTrade("t1", Json{{"a", "2024-05-01T10:00:00Z"}, {"b", "2024-05-01T11:00:00Z"}}, 2);
  show();
  click("t1", "ht");
  EXPECT_EQ(focused(), Cell({"t1", "ht"}));
  EXPECT_EQ(editing(), std::nullopt);
  key(Qt::Key_Return);
  test::settle();
  EXPECT_EQ(editing(), std::nullopt);
  EXPECT_EQ(body()->editor(), nullptr);
  EXPECT_EQ(focused(), Cell({"t1", "ht"}));

  // Without an exit the formula gives nothing: the duration editor opens.
  addTrade("t2", Json{{"a", "2024-05-01T10:00:00Z"}}, 1);
  // The grid must have taken up t2 before click() searches the body's trades for its row.
  test::settle();
  click("t2", "ht");
  EXPECT_EQ(editing(), Cell({"t2", "ht"}));
  EXPECT_NE(editorAs<DurationCellEditor>(), nullptr);
}

TEST_F(TradeCellEditingTest, DropdownOptionsOfAssetAndSetupColumns) {
  column("as", "ASSET", "text", 0);
  column("st", "SETUP", "dropdown", 1);
  conn().run(R"(UPDATE template_columns SET dropdown_options = '["Fade","Own"]' WHERE id = 'st')");
  conn().run(R"(UPDATE template_columns SET dropdown_options = '["XAU","USD"]' WHERE id = 'as')");
  for (const char* id : {"Breakout", "Fade"})
    conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, 0, 0, 0)",
               std::string(id), std::string(kUser), std::string(id), std::string(id));
  addTrade("t1", Json::object(), 2);
  show();
  click("t1", "as");
  auto* asset = editorAs<DropdownCellEditor>();
  ASSERT_NE(asset, nullptr);
  const auto& options = asset->filtered();
  // The column stores two options but the editor offers 17. The stored "USD" is already among the
  // 16 built-in ones and is not listed twice, so only "XAU" is added, at the end: index 0 is USD,
  // 15 is USDC, 16 is XAU.
  ASSERT_EQ(options.size(), 17u);
  EXPECT_EQ(options.front(), "USD");
  EXPECT_EQ(options[15], "USDC");
  EXPECT_EQ(options.back(), "XAU");
  key(Qt::Key_Escape);
  QTest::keyClick(asset->queryField(), Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(editing(), std::nullopt);

  click("t1", "st");
  auto* setupEditor = editorAs<DropdownCellEditor>();
  ASSERT_NE(setupEditor, nullptr);
  // The merge order is the reverse of the asset column's: the column's own options come first in
  // their stored order, then the setups not yet listed. "Fade" is in both sources and appears
  // once, so only "Breakout" is appended.
  EXPECT_EQ(setupEditor->filtered(), (std::vector<std::string>{"Fade", "Own", "Breakout"}));
}

TEST_F(TradeCellEditingTest, EnterCommitsAndMovesDownThenEndsOnTheLastRow) {
  addTextColumns(1);
  // The larger last argument puts a trade higher in the grid, so t1 (3) is above t2 (2) and moving
  // down goes from t1 to t2.
  addTrade("t1", Json{{"c0", "a"}}, 3);
  addTrade("t2", Json{{"c0", "b"}}, 2);
  show();
  click("t1", "c0");
  type(editorAs<TextCellEditor>()->field(), "x");
  EXPECT_EQ(stored("t1")["c0"], "x");
  EXPECT_EQ(editing(), Cell({"t2", "c0"}));
  EXPECT_EQ(focused(), Cell({"t2", "c0"}));
  auto* next = editorAs<TextCellEditor>();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->field()->text(), "b");
  type(next->field(), "y");
  EXPECT_EQ(stored("t2")["c0"], "y");
  // There is no row below t2, so the commit closes the editor, keeps the focus on the same cell
  // and hands the keyboard back to the grid.
  EXPECT_EQ(editing(), std::nullopt);
  EXPECT_EQ(focused(), Cell({"t2", "c0"}));
  EXPECT_EQ(body()->editor(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), table()->focusScope());
}

// Enter opens the editor on the row below with that row's value. A pull that writes a newer
// value into that cell meanwhile must win: the editor, left untouched when the focus goes
// elsewhere, writes nothing (a number shown as "2.5" is still the "2.50" held).
TEST_F(TradeCellEditingTest, AnEditorLeftUntouchedNeverPutsItsValueBackOverANewerOne) {
  column("n", "", "number", 0);
  column("note", "", "text", 1);
  addTrade("t1", Json{{"n", "1"}, {"note", "a"}}, 3);
  addTrade("t2", Json{{"n", "2.50"}, {"note", "b"}}, 2);
  show();
  // A focus target outside the grid, owned by the window. Moving the focus here makes the editor
  // end without Enter, Tab or Escape.
  auto* elsewhere = new QLineEdit(window.get());
  elsewhere->move(0, 560);
  elsewhere->show();
  // Both column types run the same steps on the same trades. The number column is the harder case
  // because its shown text differs from the stored text even when nobody has typed; the note's "b"
  // looks the same in both.
  for (const std::string col : {"n", "note"}) {
    SCOPED_TRACE(col);
    click("t1", col);
    type(editorAs<TextCellEditor>()->field(), "7");
    ASSERT_EQ(editing(), Cell({"t2", col}));
    ASSERT_NE(editorAs<TextCellEditor>(), nullptr);
    // Starting from the stored JSON changes only this one key. Writing through SQL leaves the open
    // editor with the value it was opened with.
    Json newer = stored("t2");
    newer[col] = "9";
    conn().run("UPDATE trades SET data = ? WHERE id = 't2'", toCompactJson(newer));
    elsewhere->setFocus(Qt::MouseFocusReason);
    test::settle();
    test::settle();
    EXPECT_EQ(stored("t2")[col], "9");
    // The value committed with Enter has to survive too: only the untouched editor on t2 must stay
    // silent.
    EXPECT_EQ(stored("t1")[col], "7");
  }
}

TEST_F(TradeCellEditingTest, ClearingATextCellRemovesTheKeyAndUndoBringsItBack) {
  addTextColumns(1);
  addTrade("t1", Json{{"c0", "keep me"}}, 2);
  show();
  click("t1", "c0");
  type(editorAs<TextCellEditor>()->field(), "");
  // An emptied cell is stored as a missing key, not as an empty string.
  EXPECT_FALSE(stored("t1").contains("c0"));
  // With a single row, Enter has closed the editor, so Ctrl+Z undoes the saved edit rather than
  // the typing in a text field.
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(stored("t1")["c0"], "keep me");
}

TEST_F(TradeCellEditingTest, AnEmptyNetPnlOpensWithTheNetAndStoresItAsTheUsersValue) {
  column("g", "PNL_GROSS", "number", 0);
  column("fee", "FEE", "number", 1);
  column("n", "PNL_NET", "number", 2);
  // No "n" is stored, so the editor has to be filled from the other columns: 100 gross less 2.5
  // fee gives 97.5. The "_auto" entries mark n and g as calculated values.
  addTrade("t1", Json{{"g", "100"}, {"fee", "2.5"}, {"_auto", {{"n", true}, {"g", true}}}}, 2);
  show();
  click("t1", "n");
  auto* editor = editorAs<TextCellEditor>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->field()->text(), "97.5");
  window->grab(QRect(0, 0, 600, 140)).save(test::screensDir() + QStringLiteral("/trade_cell_editor_open.png"));
  // Enter without typing still counts as accepting the proposed value. It is stored as the text
  // "97.5", and n loses its "_auto" mark while the mark of g, which was not edited, stays.
  QTest::keyClick(editor->field(), Qt::Key_Return);
  test::settle();
  const Json data = stored("t1");
  EXPECT_EQ(data["n"], "97.5");
  EXPECT_FALSE(data["_auto"].contains("n"));
  EXPECT_TRUE(data["_auto"].contains("g"));
}

TEST_F(TradeCellEditingTest, AFailingCommitShowsEditFailedAndKeepsTheUsersInput) {
  addTextColumns(1);
  addTrade("t1", Json{{"c0", "a"}}, 2);
  addTrade("t2", Json{{"c0", "z"}}, 1);
  show();
  click("t1", "c0");
  // Makes each update of a trade row fail from here on. The text given to RAISE becomes SQLite's
  // error message, which is how the test can recognise it in the snack bar. The trigger has to be
  // in place before the commit key is pressed.
  conn().run("CREATE TRIGGER refuse BEFORE UPDATE ON trades BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  type(editorAs<TextCellEditor>()->field(), "b");
  const QStringList snacks = snackTexts();
  ASSERT_FALSE(snacks.isEmpty());
  EXPECT_TRUE(snacks.front().startsWith("Edit failed: ")) << snacks.front().toStdString();
  EXPECT_TRUE(snacks.front().contains("disk is full")) << snacks.front().toStdString();
  EXPECT_EQ(stored("t1")["c0"], "a");
  // Enter did not move on: the cell is still being edited, with what was typed.
  EXPECT_EQ(editing(), Cell({"t1", "c0"}));
  auto* editor = editorAs<TextCellEditor>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->field()->text(), "b");
  window->grab(QRect(0, 0, 600, 200)).save(test::screensDir() + QStringLiteral("/trade_cell_edit_failed.png"));
  // Once saving works again, Enter saves it.
  conn().run("DROP TRIGGER refuse");
  // Nothing is retyped: the "b" kept in the field is what gets saved. The commit now also
  // completes its move down, so t2 ends up being edited.
  QTest::keyClick(editor->field(), Qt::Key_Return);
  test::settle();
  test::settle();
  EXPECT_EQ(stored("t1")["c0"], "b");
  EXPECT_EQ(editing(), Cell({"t2", "c0"}));
}

// Two different reasons keep a click from editing: a swap does not apply to a Futures trade, even
// with a value of 3 stored, and "lk" is flagged as broker locked on a trade added as "api_sync".
TEST_F(TradeCellEditingTest, InapplicableAndLockedCellsOnlyTakeTheFocus) {
  column("ac", "ASSET_CLASS", "text", 0);
  column("sw", "SWAP", "number", 1);
  column("lk", "", "text", 2);
  conn().run("UPDATE template_columns SET is_broker_locked = 1 WHERE id = 'lk'");
  addTrade("t1", Json{{"ac", "Futures"}, {"sw", "3"}, {"lk", "x"}}, 2, "s1", "api_sync");
  show();
  // Hovers a cell of the first row and returns the resulting cursor. The pointing hand announces a
  // cell that a click would edit, the arrow one that only takes the focus.
  auto cursorOver = [&](int col) {
    QTest::mouseMove(body(), body()->cellRect(0, col).center());
    test::settle();
    return body()->cursor().shape();
  };
  EXPECT_EQ(cursorOver(1), Qt::ArrowCursor);
  EXPECT_EQ(cursorOver(2), Qt::ArrowCursor);
  EXPECT_EQ(cursorOver(0), Qt::PointingHandCursor);
  // The order matters: "lk" is clicked last, so it holds the focus when Enter is pressed after the
  // loop.
  for (const char* id : {"sw", "lk"}) {
    click("t1", id);
    EXPECT_EQ(focused(), Cell({"t1", id}));
    EXPECT_EQ(editing(), std::nullopt) << id;
  }
  // Enter opens the locked cell's editor all the same.
  key(Qt::Key_Return);
  test::settle();
  EXPECT_EQ(editing(), Cell({"t1", "lk"}));
  EXPECT_NE(editorAs<TextCellEditor>(), nullptr);
}

TEST_F(TradeCellEditingTest, AMultiselectStoresItsListAsTextAndNothingWhenEmpty) {
  column("tags", "", "multiselect", 0);
  conn().run(R"(UPDATE template_columns SET dropdown_options = '["A","B"]' WHERE id = 'tags')");
  // The list is held as a string containing JSON, not as a JSON array, and the editor must write
  // it back in the same form.
  addTrade("t1", Json{{"tags", R"(["A"])"}}, 2);
  show();
  // Opens the editor anew and sends the keys one by one, settling after each so that the highlight
  // and the ticks are up to date for the next. The closing Tab commits. The lambda must return
  // void, as ASSERT_NE uses a plain return.
  auto choose = [&](std::initializer_list<int> keys) {
    click("t1", "tags");
    auto* editor = editorAs<MultiselectCellEditor>();
    ASSERT_NE(editor, nullptr);
    for (int k : keys) {
      QTest::keyClick(editor->queryField(), static_cast<Qt::Key>(k));
      test::settle();
    }
    test::settle();
  };
  choose({Qt::Key_Down, Qt::Key_Return, Qt::Key_Tab});  // B added
  EXPECT_EQ(stored("t1")["tags"], R"(["A","B"])");
  // The highlight starts on A again: Return removes A, Down goes to B, Return removes B. The empty
  // list drops the key instead of storing "[]".
  choose({Qt::Key_Return, Qt::Key_Down, Qt::Key_Return, Qt::Key_Tab});  // both removed
  EXPECT_FALSE(stored("t1").contains("tags")) << stored("t1").dump();
}

TEST_F(TradeCellEditingTest, ATradeThatLeavesTheListEndsItsEditing) {
  addTextColumns(1);
  addTrade("t1", Json{{"c0", "a"}}, 2);
  // t2 stays in the list, so the test also shows that editing ends rather than passing to the
  // remaining trade.
  addTrade("t2", Json{{"c0", "b"}}, 1);
  show();
  click("t1", "c0");
  ASSERT_NE(body()->editor(), nullptr);
  c().notifier(state::hiddenTradeIdsProvider).set({"t1"});
  test::settle();
  test::settle();
  EXPECT_EQ(editing(), std::nullopt);
  EXPECT_EQ(body()->editor(), nullptr);
}

}  // namespace
}  // namespace vp::ui_tests

namespace vp::ui_tests {
namespace {

// The screenshots are saved for viewing and not compared with anything; up to the tooltip checks
// at the end, the test only requires that all these cells can be laid out and painted.
TEST_F(TradeCellEditingTest, RowsOfEveryKindArePainted) {
  // Each entry is id, semantic and data type. An empty semantic gives a plain column that is drawn
  // by its data type alone.
  const char* columns[][3] = {
      {"tk", "TICKER", "text"},          {"ac", "ASSET_CLASS", "dropdown"}, {"dir", "DIRECTION", "dropdown"},
      {"ep", "ENTRY_PRICE", "number"},   {"xp", "EXIT_PRICE", "number"},    {"sl", "STOP_LOSS_PRICE", "number"},
      {"q", "QUANTITY", "number"},       {"g", "PNL_GROSS", "number"},      {"fee", "FEE", "number"},
      {"tf", "TOTAL_FEE", "number"},     {"n", "PNL_NET", "number"},        {"rd", "RISK_DOLLARS", "number"},
      {"pr", "PLANNED_RISK_DOLLARS", "number"}, {"r", "NET_RISK_RESULT", "number"},
      {"ru", "RISK_UTILIZATION", "text"}, {"st", "STOP_TICKS", "number"},   {"ut", "UTILIZATION", "text"},
      {"rl", "RISK_LOAD", "text"},       {"sw", "SWAP", "number"},          {"setup", "SETUP", "dropdown"},
      {"cond", "", "conditions"},        {"tags", "", "multiselect"},       {"ok", "", "boolean"},
      {"day", "", "date"},               {"clock", "", "time"},             {"a", "ENTRY_DATETIME", "datetime"},
      {"b", "EXIT_DATETIME", "datetime"}, {"ht", "HOLDING_TIME", "computed"}, {"notes", "", "longtext"},
  };
  int order = 0;
  for (const auto& col : columns) column(col[0], col[1], col[2], order++);
  conn().run(R"(UPDATE template_columns SET dropdown_options = '["Long","Short"]',
                dropdown_option_colors = '{"Long":"#4D9C76","Short":"#F06666"}' WHERE id = 'dir')");
  conn().run(R"(UPDATE template_columns SET dropdown_options = '["A+","B"]' WHERE id = 'tags')");
  // Must follow the loop, because column() sets 120 for each column and would overwrite the wider
  // value.
  conn().run(R"(UPDATE template_columns SET width = 150 WHERE id IN ('ut', 'rl', 'a', 'b', 'notes', 'cond', 'tags'))");
  // The setup's identifier matches the "setup" value of t1. Of t1's conditions, Trend, Volume and
  // News each fall into a different group, while Gut is in none of them.
  conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, conditions_json, created_at, updated_at) "
             "VALUES ('s', ?, 'ORB', 'ORB', 0, ?, 0, 0)",
             std::string(kUser), std::string(R"({"must_have":["Trend"],"good":["Volume"],"avoid":["News"]})"));
  addTrade("t1",
           Json{{"tk", "ES"}, {"ac", "Futures"}, {"dir", "Long"}, {"ep", "5000.25"}, {"xp", "5004.5"},
                {"sl", "4998"}, {"q", "2"}, {"fee", "4.2"}, {"rd", "250"}, {"pr", "300"}, {"st", "8"}, {"sw", "1"},
                {"setup", "ORB"}, {"cond", R"(["Trend","Volume","News","Gut"])"}, {"tags", R"(["A+","B"])"},
                {"ok", true}, {"day", "2024-05-03T00:00:00.000Z"}, {"clock", "2024-05-03T09:05:07.000Z"},
                {"a", "2024-05-03T13:30:00Z"}, {"b", "2024-05-03T14:45:10Z"},
                {"notes", "Waited for the retest of the opening range high before entering"}},
           4);
  // Covers values that are awkward to format: a date that cannot be parsed, a boolean given as
  // text, a bare "13:07" time, a zero risk and a result that is tiny and negative. t3 adds a zero
  // net and notes made of blanks, and t4 has no values.
  addTrade("t2",
           Json{{"tk", "AAPL"}, {"ac", "Stocks"}, {"dir", "Short"}, {"ep", "190"}, {"xp", "191.5"}, {"q", "100"},
                {"n", "-151"}, {"rd", "0"}, {"r", "-0.001"}, {"ok", "false"}, {"day", "not a date"},
                {"clock", "13:07"}, {"ut", "$100 / $200"}},
           3);
  addTrade("t3", Json{{"tk", "EURUSD"}, {"ac", "Forex"}, {"n", "0"}, {"sw", "-0.8"}, {"ok", "yes"}, {"notes", "   "}}, 2);
  addTrade("t4", Json::object(), 1);
  show(1900, 220);
  focusCell(CellAddress{"t2", "n"});
  test::settle();
  body()->grab().save(test::screensDir() + QStringLiteral("/trade_cells_every_kind.png"));
  // The 29 columns are 22 x 120 + 7 x 150 = 3690 px wide, far more than the 1900 px window, so
  // further grabs at other offsets are needed to reach the remaining ones.
  table()->horizontalGroup()->setOffset(1100);
  test::settle();
  body()->grab().save(test::screensDir() + QStringLiteral("/trade_cells_every_kind_middle.png"));
  table()->horizontalGroup()->setOffset(1900);
  test::settle();
  body()->grab().save(test::screensDir() + QStringLiteral("/trade_cells_every_kind_right.png"));
  // A close-up of the chips, icons, dates and notes.
  const QPixmap close = body()->grab(QRect(700, 0, 900, 100));
  close.scaled(close.size() * 2).save(test::screensDir() + QStringLiteral("/trade_cells_every_kind_zoom.png"));
  table()->horizontalGroup()->setOffset(0);
  test::settle();

  // The date's full form is its tooltip.
  int day = -1;
  for (size_t i = 0; i < body()->columns().columns.size(); ++i)
    if (body()->columns().columns[i].id == "day") day = static_cast<int>(i);
  ASSERT_GE(day, 0);
  // Scrolls to 200 px before the date column so that its cell is in view; the cell rectangles are
  // asked for only after the grid has settled at this offset.
  table()->horizontalGroup()->setOffset(body()->columns().left[day] - 200);
  test::settle();
  // Row 0 is t1 with 2024-05-03, shown month first. Row 1 is t2, whose "not a date" has no full
  // form and so gives an empty tooltip.
  EXPECT_EQ(body()->tooltipAt(body()->cellRect(0, day).center()), "05.03.2024");
  EXPECT_EQ(body()->tooltipAt(body()->cellRect(1, day).center()), "");
}

}  // namespace
}  // namespace vp::ui_tests
