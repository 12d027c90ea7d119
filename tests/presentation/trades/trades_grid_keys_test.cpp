// The grid's key table.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>

#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using state::CellAddress;

class TradesGridKeysTest : public TradesGridTest {
 protected:
  void SetUp() override {
    TradesGridTest::SetUp();
    addTextColumns(3);
    addTrade("t1", Json{{"c0", "a1"}, {"c1", "b1"}}, 3);
    addTrade("t2", Json{{"c0", "a2"}}, 2);
    addTrade("t3", Json{{"c0", "a3"}, {"c2", "z3"}}, 1);
  }
  size_t undoDepth() { return c().read(state::undoRedoProvider).undoStack.size(); }
};

struct KeyCase {
  const char* name;
  std::optional<std::string> selectedBefore;
  std::optional<CellAddress> focusedBefore;
  int key;
  Qt::KeyboardModifiers mods;
  std::optional<std::string> selectedAfter;
  std::optional<CellAddress> focusedAfter;
};

TEST_F(TradesGridKeysTest, NavigationTable) {
  show();
  using S = std::optional<std::string>;
  using F = std::optional<CellAddress>;
  const S none;
  const F noCell;
  const KeyCase cases[] = {
      {"up on first row", S("t1"), noCell, Qt::Key_Up, {}, S("t1"), noCell},
      {"down on last row", S("t3"), noCell, Qt::Key_Down, {}, S("t3"), noCell},
      {"down", S("t1"), noCell, Qt::Key_Down, {}, S("t2"), noCell},
      {"up", S("t2"), noCell, Qt::Key_Up, {}, S("t1"), noCell},
      {"ctrl+down acts as down", S("t1"), noCell, Qt::Key_Down, Qt::ControlModifier, S("t2"), noCell},
      {"enter focuses first column", S("t2"), noCell, Qt::Key_Return, {}, none, F({"t2", "c0"})},
      {"right focuses first column", S("t2"), noCell, Qt::Key_Right, {}, none, F({"t2", "c0"})},
      // Tab and Shift+Tab leave the grid (to the controls around it) and change nothing in it.
      {"tab leaves a selected row", S("t2"), noCell, Qt::Key_Tab, {}, S("t2"), noCell},
      {"shift+tab leaves a selected row", S("t2"), noCell, Qt::Key_Backtab, Qt::ShiftModifier, S("t2"), noCell},
      {"left focuses last column", S("t2"), noCell, Qt::Key_Left, {}, none, F({"t2", "c2"})},
      {"escape clears selection", S("t2"), noCell, Qt::Key_Escape, {}, none, noCell},
      {"vanished selection", S("gone"), noCell, Qt::Key_Down, {}, S("gone"), noCell},
      {"cell up", none, F({"t2", "c1"}), Qt::Key_Up, {}, none, F({"t1", "c1"})},
      {"cell up on first row", none, F({"t1", "c1"}), Qt::Key_Up, {}, none, F({"t1", "c1"})},
      {"cell down on last row", none, F({"t3", "c1"}), Qt::Key_Down, {}, none, F({"t3", "c1"})},
      {"cell left on first column", none, F({"t2", "c0"}), Qt::Key_Left, {}, none, F({"t2", "c0"})},
      {"cell right on last column", none, F({"t2", "c2"}), Qt::Key_Right, {}, none, F({"t2", "c2"})},
      {"cell right", none, F({"t2", "c0"}), Qt::Key_Right, {}, none, F({"t2", "c1"})},
      {"tab leaves a focused cell", none, F({"t1", "c2"}), Qt::Key_Tab, {}, none, F({"t1", "c2"})},
      {"tab on last cell", none, F({"t3", "c2"}), Qt::Key_Tab, {}, none, F({"t3", "c2"})},
      {"shift+tab leaves a focused cell", none, F({"t2", "c0"}), Qt::Key_Backtab, Qt::ShiftModifier, none, F({"t2", "c0"})},
      {"shift+tab on first cell", none, F({"t1", "c0"}), Qt::Key_Backtab, Qt::ShiftModifier, none, F({"t1", "c0"})},
      {"escape clears focus", none, F({"t2", "c1"}), Qt::Key_Escape, {}, none, noCell},
      {"cell rules win over a selection", S("t1"), F({"t2", "c1"}), Qt::Key_Down, {}, S("t1"), F({"t3", "c1"})},
      {"vanished focused column", none, F({"t2", "gone"}), Qt::Key_Right, {}, none, F({"t2", "gone"})},
      {"idle arrows land on the first cell in view", none, noCell, Qt::Key_Down, {}, none, F({"t1", "c0"})},
      {"idle F2 lands on the first cell in view", none, noCell, Qt::Key_F2, {}, none, F({"t1", "c0"})},
      {"other keys do nothing", S("t2"), noCell, Qt::Key_A, {}, S("t2"), noCell},
  };
  for (const auto& k : cases) {
    c().notifier(state::editingCellProvider).set(std::nullopt);
    select(k.selectedBefore);
    focusCell(k.focusedBefore);
    key(k.key, k.mods);
    EXPECT_EQ(selected(), k.selectedAfter) << k.name;
    EXPECT_EQ(focused(), k.focusedAfter) << k.name;
    EXPECT_FALSE(c().read(state::editingCellProvider).has_value()) << k.name;
  }
}

TEST_F(TradesGridKeysTest, EnterAndF2EditTheFocusedCell) {
  show();
  for (int k : {Qt::Key_Return, Qt::Key_F2}) {
    c().notifier(state::editingCellProvider).set(std::nullopt);
    focusCell(CellAddress{"t2", "c1"});
    key(k);
    EXPECT_EQ(c().read(state::editingCellProvider), std::optional<CellAddress>({"t2", "c1"}));
  }
}

TEST_F(TradesGridKeysTest, DeleteOnASelectedRowIsUndoneWhole) {
  show();
  const auto before = *db->tradesDao().getTradeById("t2");
  select(std::string("t2"));
  key(Qt::Key_Delete);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE record_id = 't2' AND operation = 'delete'"), 1);

  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shownIds().size(), 3u);
  const auto after = db->tradesDao().getTradeById("t2");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->userId, before.userId);
  EXPECT_EQ(after->sheetId, before.sheetId);
  EXPECT_EQ(after->data, before.data);
  EXPECT_FALSE(after->rare->deletedAt);

  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // redo deletes again
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"t1", "t3"}));
  key(Qt::Key_Z, Qt::MetaModifier);  // Meta counts as Ctrl
  EXPECT_EQ(shownIds().size(), 3u);
}

TEST_F(TradesGridKeysTest, ClearingCells) {
  show();
  focusCell(CellAddress{"t2", "c1"});  // empty
  key(Qt::Key_Delete);
  EXPECT_EQ(undoDepth(), 0u);

  focusCell(CellAddress{"t1", "c1"});
  key(Qt::Key_Backspace);
  EXPECT_EQ(undoDepth(), 1u);
  EXPECT_FALSE(db->tradesDao().getTradeById("t1")->data.contains("c1"));
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(db->tradesDao().getTradeById("t1")->data["c1"], "b1");
  EXPECT_EQ(focused(), std::optional<CellAddress>({"t1", "c1"}));
}

TEST_F(TradesGridKeysTest, DeletingATradeDeletedElsewhereChangesNothing) {
  show();
  select(std::string("t2"));
  db->tradesDao().softDeleteTrade("t2");
  test::settle();
  key(Qt::Key_Delete);
  EXPECT_EQ(undoDepth(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE record_id = 't2'"), 0);
}

TEST_F(TradesGridKeysTest, EscapeInMergeModeOnlyLeavesMergeMode) {
  show();
  select(std::string("t2"));
  c().notifier(state::mergeAnchorIdProvider).set(std::string("t1"));
  c().notifier(state::mergeSelectedChildrenIdsProvider).set({"t2"});
  key(Qt::Key_Escape);
  EXPECT_EQ(c().read(state::mergeAnchorIdProvider), std::nullopt);
  EXPECT_TRUE(c().read(state::mergeSelectedChildrenIdsProvider).empty());
  EXPECT_EQ(selected(), std::optional<std::string>("t2"));
  key(Qt::Key_Escape);
  EXPECT_EQ(selected(), std::nullopt);
}

// Tab and Shift+Tab are the keyboard's way out of the grid, in every state, as in any
// desktop table; what is selected or focused stays.
TEST_F(TradesGridKeysTest, TabAndShiftTabLeaveTheGridInEveryState) {
  window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  auto* before = new QLineEdit(window.get());
  screen = std::make_unique<TradesScreen>(c(), window.get());
  layout->addWidget(before);
  layout->addWidget(screen.get());
  auto* after = new QLineEdit(window.get());
  layout->addWidget(after);
  window->resize(1000, 600);
  window->show();
  window->activateWindow();
  test::settle();
  table()->focusScope()->setFocus();
  test::settle();
  using S = std::optional<std::string>;
  using F = std::optional<CellAddress>;
  const std::pair<S, F> states[] = {{S(), F()}, {S("t1"), F()}, {S(), F({"t3", "c2"})}, {S(), F({"t1", "c0"})}};
  for (const auto& [sel, cell] : states) {
    for (auto mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
      select(sel);
      focusCell(cell);
      table()->focusScope()->setFocus(Qt::MouseFocusReason);
      test::settle();
      QTest::keyClick(QApplication::focusWidget(), mods ? Qt::Key_Backtab : Qt::Key_Tab, mods);
      test::settle();
      EXPECT_NE(QApplication::focusWidget(), table()->focusScope());
      EXPECT_EQ(selected(), sel);
      EXPECT_EQ(focused(), cell);
    }
  }
}

TEST_F(TradesGridKeysTest, KeysDoNothingWhileAnEditorIsOpen) {
  show();
  focusCell(CellAddress{"t2", "c0"});
  c().notifier(state::editingCellProvider).set(CellAddress{"t2", "c0"});
  for (int k : {Qt::Key_Down, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Delete}) {
    key(k);
    EXPECT_EQ(focused(), std::optional<CellAddress>({"t2", "c0"}));
  }
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(db->tradesDao().getTradeById("t2")->data["c0"], "a2");
  EXPECT_EQ(undoDepth(), 0u);
}

TEST_F(TradesGridKeysTest, MergedChildRowsArePassedOverAndNeverChanged) {
  conn().run("UPDATE trades SET linked_trade_ids = '{\"mergedInto\":\"t1\"}', deleted_at = 5 WHERE id = 't2'");
  c().notifier(state::showMergedChildrenProvider).set(true);
  show();
  ASSERT_EQ(shownIds(), (std::vector<std::string>{"t1", "t2", "t3"}));
  select(std::string("t1"));
  key(Qt::Key_Down);
  EXPECT_EQ(selected(), std::optional<std::string>("t3"));
  focusCell(CellAddress{"t3", "c0"});
  key(Qt::Key_Up);
  EXPECT_EQ(focused(), std::optional<CellAddress>({"t1", "c0"}));
  focusCell(CellAddress{"t1", "c0"});
  key(Qt::Key_Down);
  EXPECT_EQ(focused(), std::optional<CellAddress>({"t3", "c0"}));
  // Set on a child by other means, keys still change nothing of it.
  focusCell(CellAddress{"t2", "c0"});
  key(Qt::Key_Delete);
  key(Qt::Key_Return);
  EXPECT_EQ(undoDepth(), 0u);
  EXPECT_FALSE(c().read(state::editingCellProvider).has_value());
  focusCell(std::nullopt);
  select(std::string("t2"));
  key(Qt::Key_Delete);
  EXPECT_EQ(undoDepth(), 0u);
}

// A grid of many rows and more columns than the view shows.
class TradesGridLongKeysTest : public TradesGridTest {
 protected:
  static constexpr int kRows = 400;
  static constexpr int kColumns = 12;
  void SetUp() override {
    TradesGridTest::SetUp();
    addTextColumns(kColumns, 150);
    conn().transaction([&] {
      for (int i = 0; i < kRows; ++i) addTrade(id(i), Json{{"c0", "row " + std::to_string(i)}}, kRows - i);
    });
  }
  static std::string id(int row) { return "r" + std::to_string(row); }
  static std::string col(int column) { return "c" + std::to_string(column); }
  // The focused cell lies whole inside the body's view (left of its vertical scrollbar).
  void expectFocusedInView(const char* what) {
    const auto cell = focused();
    ASSERT_TRUE(cell) << what;
    const int row = std::stoi(cell->tradeId.substr(1));
    const int column = std::stoi(cell->columnId.substr(1));
    const QRect box = body()->cellRect(row, column);
    const int viewRight = body()->width() - 10;
    EXPECT_GE(box.top(), 0) << what;
    EXPECT_LE(box.bottom(), body()->height() - 1) << what;
    EXPECT_EQ(box.width(), 150) << what << ": the cell is cut";
    EXPECT_LE(box.right(), viewRight) << what;
  }
  void expectSelectedInView(const char* what) {
    const auto row = selected();
    ASSERT_TRUE(row) << what;
    const QRect box = body()->rowRect(std::stoi(row->substr(1)));
    EXPECT_GE(box.top(), 0) << what;
    EXPECT_LE(box.bottom(), body()->height() - 1) << what;
  }
};

TEST_F(TradesGridLongKeysTest, PagesEndsAndArrowsMoveTheFocusAndKeepItInView) {
  show();
  const int page = body()->rowsPerPage();
  ASSERT_GT(page, 5);
  ASSERT_LT(page, kRows / 4);
  using F = std::optional<CellAddress>;
  focusCell(CellAddress{id(0), col(0)});
  // Arrow down past the last whole row scrolls one row at a time.
  for (int i = 0; i < page + 3; ++i) key(Qt::Key_Down);
  EXPECT_EQ(focused(), F({id(page + 3), col(0)}));
  expectFocusedInView("arrow down");
  EXPECT_GT(body()->verticalOffset(), 0);

  struct Step {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int row, column;  // where the focus lands
  };
  const Step steps[] = {
      {"page down", Qt::Key_PageDown, {}, 2 * page + 3, 0},
      {"page up", Qt::Key_PageUp, {}, page + 3, 0},
      {"end: last column", Qt::Key_End, {}, page + 3, kColumns - 1},
      {"arrow left from the far right", Qt::Key_Left, {}, page + 3, kColumns - 2},
      {"home: first column", Qt::Key_Home, {}, page + 3, 0},
      {"ctrl+end: last row, last column", Qt::Key_End, Qt::ControlModifier, kRows - 1, kColumns - 1},
      {"page down on the last row", Qt::Key_PageDown, {}, kRows - 1, kColumns - 1},
      {"arrow up", Qt::Key_Up, {}, kRows - 2, kColumns - 1},
      {"ctrl+home: first row, first column", Qt::Key_Home, Qt::ControlModifier, 0, 0},
      {"page up on the first row", Qt::Key_PageUp, {}, 0, 0},
      {"arrow right", Qt::Key_Right, {}, 0, 1},
  };
  for (const auto& s : steps) {
    key(s.key, s.mods);
    EXPECT_EQ(focused(), F({id(s.row), col(s.column)})) << s.name;
    expectFocusedInView(s.name);
  }
  // Arrow right walks the focus across the hidden columns with the view following it.
  for (int c = 1; c < kColumns - 1; ++c) {
    key(Qt::Key_Right);
    expectFocusedInView("arrow right");
  }
  EXPECT_GT(table()->horizontalGroup()->offset(), 0);
  key(Qt::Key_PageDown);
  key(Qt::Key_PageDown);
  EXPECT_TRUE(body()->grab().save(test::screensDir() + "/trades_grid_keyboard_scrolled.png"));
}

TEST_F(TradesGridLongKeysTest, PagesAndEndsMoveASelectedRow) {
  show();
  const int page = body()->rowsPerPage();
  select(id(0));
  struct Step {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    int row;
  };
  const Step steps[] = {
      {"page down", Qt::Key_PageDown, {}, page},
      {"page down again", Qt::Key_PageDown, {}, 2 * page},
      {"page up", Qt::Key_PageUp, {}, page},
      {"end", Qt::Key_End, {}, kRows - 1},
      {"arrow up", Qt::Key_Up, {}, kRows - 2},
      {"home", Qt::Key_Home, {}, 0},
      {"ctrl+end", Qt::Key_End, Qt::ControlModifier, kRows - 1},
      {"ctrl+home", Qt::Key_Home, Qt::ControlModifier, 0},
  };
  for (const auto& s : steps) {
    key(s.key, s.mods);
    EXPECT_EQ(selected(), std::optional<std::string>(id(s.row))) << s.name;
    EXPECT_EQ(focused(), std::nullopt) << s.name;
    expectSelectedInView(s.name);
  }
  // Enter on a row far down focuses its first cell where it is.
  key(Qt::Key_End);
  key(Qt::Key_Return);
  EXPECT_EQ(focused(), std::optional<CellAddress>({id(kRows - 1), col(0)}));
  expectFocusedInView("enter");
}

TEST_F(TradesGridLongKeysTest, PageKeysPassOverMergedChildrenAndAreConsumed) {
  // Rows page and page + 1 are merged children: a page down from the top lands after them.
  show();
  const int page = body()->rowsPerPage();
  for (int r : {page, page + 1})
    conn().run("UPDATE trades SET linked_trade_ids = '{\"mergedInto\":\"r0\"}', deleted_at = 5 WHERE id = ?", id(r));
  c().notifier(state::showMergedChildrenProvider).set(true);
  test::settle();
  ASSERT_EQ(shownIds().size(), size_t(kRows));
  focusCell(CellAddress{id(0), col(3)});
  key(Qt::Key_PageDown);
  EXPECT_EQ(focused(), std::optional<CellAddress>({id(page + 2), col(3)}));
  key(Qt::Key_PageUp);
  EXPECT_EQ(focused(), std::optional<CellAddress>({id(2), col(3)}));
  // The page, home and end keys never reach the widgets around the grid.
  for (int k : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    EXPECT_TRUE(table()->handleKey(&press)) << k;
  }
}

}  // namespace
}  // namespace vp::ui_tests
