// The header's and column menu's writes: sort, widths, visibility, rename, reorder with
// undo, freezing, and the grid state carried onto a template copy.
#include <string>
#include <vector>

#include "data/database/daos/template_dao.h"
#include "data/preferences/preferences_store.h"
#include "providers_fixture.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_column_actions.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_prefs.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"

namespace vp::state_tests {
namespace {

using namespace state;

// Each test starts on four visible text columns, a to d, with sort orders 0 to 3, in the sheet's
// ordinary, editable template. Tests that need the copying path call useSystemTemplate first.
// Results are mostly read back from the database, so a write that only reached a provider would
// fail the check.
class ColumnActions : public TradesTableTest {
 protected:
  void SetUp() override {
    TradesTableTest::SetUp();
    addColumn("a", "", "text", 0);
    addColumn("b", "", "text", 1);
    addColumn("c", "", "text", 2);
    addColumn("d", "", "text", 3);
  }
  // The callback captures this fixture, so it must not outlive the test. Collecting the texts lets
  // a test check for silence as well as for a message.
  ColumnSnackBar snack() {
    return [this](const std::string& text) { snackBars.push_back(text); };
  }
  // Reads the stored order, hidden columns included, which is what lets the reorder tests see
  // where a hidden column ended up.
  std::vector<std::string> order(const std::string& templateId = "tpl") {
    std::vector<std::string> ids;
    for (const auto& column : db->templateDao().getColumnsForTemplate(templateId)) ids.push_back(column.id);
    return ids;
  }
  // Returns a snapshot, so call it again after each write. An id with no row makes value() throw
  // and fails the test.
  db::TemplateColumn column(const std::string& id) { return db->templateDao().getColumnRaw(id).value(); }
  // Moves the sheet onto a system template "sys" whose columns are sys_a, sys_b.
  void useSystemTemplate() {
    addTemplate("sys", /*isSystem=*/true, "Base");
    addColumn("sys_a", "TICKER", "text", 0, "sys");
    addColumn("sys_b", "", "text", 1, "sys");
    // This update goes straight to the table, so it runs before a test first reads the template
    // providers. The reorder test repeats it later and has to invalidate them.
    conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  }
  // Finds the copy's column that was made from the given system column, looking in whichever
  // template is current at the time of the call. Use it only once the sheet is on the copy;
  // without a mapping it returns an empty string.
  std::string copyOf(const std::string& id) {
    auto tpl = (*c().read(currentTemplateProvider).value)->id;
    return db->templateDao().findMappedColumnId(id, tpl).value_or("");
  }
  std::vector<std::string> snackBars;
};

TEST_F(ColumnActions, OneArrowCyclesAscendingDescendingNoneAndAnotherStartsAscending) {
  // The state expected after the first, second and third click on the same arrow.
  const std::optional<SortState> states[] = {SortState{"a", true}, SortState{"a", false}, std::nullopt};
  for (const auto& expected : states) {
    toggleColumnSort(c(), "s1", "a");
    EXPECT_EQ(c().read(sortStateProvider("s1")).value.value(), expected);
    // Clearing the sort must remove both keys, not store an empty id or leave a stale direction
    // behind.
    EXPECT_EQ(prefs->containsKey("sort_column_id_s1"), expected.has_value());
    EXPECT_EQ(prefs->containsKey("sort_ascending_s1"), expected.has_value());
  }
  // Two clicks leave a descending, so the click on b proves that a new column does not inherit the
  // direction.
  toggleColumnSort(c(), "s1", "a");
  toggleColumnSort(c(), "s1", "a");
  toggleColumnSort(c(), "s1", "b");
  EXPECT_EQ(c().read(sortStateProvider("s1")).value.value(), (SortState{"b", true}));
  EXPECT_EQ(prefs->getBool("sort_ascending_s1"), true);
  toggleColumnSort(c(), "", "a");  // no sheet: nothing
  EXPECT_FALSE(prefs->containsKey("sort_column_id_"));
}

TEST_F(ColumnActions, WidthsAreClampedRoundedAndTheLiveWidthDropped) {
  EXPECT_EQ(clampColumnWidth(10), 60);
  EXPECT_EQ(clampColumnWidth(900), 500);
  // Storing a's width drops just a's live entry; b may still be in the middle of a drag and keeps
  // its own. The stored width is a whole number, so 123.6 becomes 124.
  c().notifier(columnWidthOverrideProvider).set({{"a", 123.6}, {"b", 90}});
  EXPECT_TRUE(storeColumnWidth(c(), "a", 123.6, snack()));
  EXPECT_EQ(column("a").width, 124);
  EXPECT_EQ(c().read(columnWidthOverrideProvider), (ColumnWidthMap{{"b", 90}}));
  EXPECT_TRUE(snackBars.empty());
}

// A system template is read-only, so the first write moves the sheet to a copy whose columns have
// new ids. Whatever was keyed by the old ids (sort, filters, focused cell, trade cells) has to
// follow, or the user would lose it by resizing a column.
TEST_F(ColumnActions, TheFirstResizeOnASystemTemplateCopiesItAndKeepsSortFiltersAndCells) {
  useSystemTemplate();
  addSheet("s2", "sys");
  addTrade("t1", Json{{"sys_a", "ES"}}, 1);
  Subscription sub = c().listen(displayTradesProvider, [](const auto&) {});
  c().notifier(sortStateProvider("s1")).setSort(SortState{"sys_a", false});
  c().notifier(filterStateProvider).set({{"sys_a", "ES"}, {kLastNTradesKey, "5"}});
  c().notifier(focusedCellProvider).set(CellAddress{"t1", "sys_a"});
  c().notifier(columnWidthOverrideProvider).set({{"sys_b", 200.4}});

  EXPECT_TRUE(storeColumnWidth(c(), "sys_b", 200.4, snack()));
  const std::string a = copyOf("sys_a"), b = copyOf("sys_b");
  // Stops here if no copy was made, since the checks below would otherwise compare against an
  // empty id.
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, "sys_a");
  EXPECT_EQ((*c().read(currentTemplateProvider).value)->name, "Base (Custom)");
  EXPECT_EQ(snackBars, std::vector<std::string>{"Created custom copy of template"});
  EXPECT_EQ(column(b).width, 200);
  EXPECT_EQ(column("sys_b").width, 120);  // the system template is never edited
  EXPECT_EQ(c().read(sortStateProvider("s1")).value.value(), (SortState{a, false}));
  // Copied, so the other sheet still on the system template keeps its filter.
  EXPECT_EQ(c().read(filterStateProvider), (FilterMap{{"sys_a", "ES"}, {a, "ES"}, {kLastNTradesKey, "5"}}));
  EXPECT_EQ(c().read(focusedCellProvider), (CellAddress{"t1", a}));
  // The live width was keyed by sys_b while the stored one belongs to the copy's column; the old
  // key must still be cleared.
  EXPECT_TRUE(c().read(columnWidthOverrideProvider).empty());
  ASSERT_EQ(c().read(displayTradesProvider).size(), 1u);
  EXPECT_EQ(c().read(displayTradesProvider)[0]->data[a], "ES");
}

// Copying needs a sheet to move onto the copy. With none, the three writers refuse instead of
// falling back to editing the system template.
TEST_F(ColumnActions, WithoutASheetTheSystemTemplateIsNotWritten) {
  useSystemTemplate();
  conn().run("DELETE FROM sheets");
  conn().run("UPDATE table_templates SET is_default = 1 WHERE id = 'sys'");
  EXPECT_FALSE(storeColumnWidth(c(), "sys_a", 100, snack()));
  EXPECT_FALSE(setColumnVisibility(c(), "sys_a", false, snack()));
  EXPECT_EQ(renameColumn(c(), column("sys_a"), "X", snack()), RenameOutcome::notFound);
  EXPECT_EQ(column("sys_a").width, 120);
  EXPECT_TRUE(column("sys_a").isVisible);
  // The two rows are tpl and sys, so no stray copy was left behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 2);
}

TEST_F(ColumnActions, VisibilityOnASystemTemplateHidesTheCopysColumn) {
  useSystemTemplate();
  EXPECT_TRUE(setColumnVisibility(c(), "sys_b", false, snack()));
  EXPECT_FALSE(column(copyOf("sys_b")).isVisible);
  EXPECT_TRUE(column("sys_b").isVisible);
  EXPECT_EQ(snackBars.size(), 1u);
}

// The cases run in order on the same column: " Ticker " trims to the stored name, blank text is
// ignored, and "ticker" differs in case alone yet counts as a new name.
TEST_F(ColumnActions, RenameTrimsAndComparesExactly) {
  conn().run("UPDATE template_columns SET display_name = 'Ticker' WHERE id = 'a'");
  const std::pair<const char*, RenameOutcome> cases[] = {
      {" Ticker ", RenameOutcome::unchanged}, {"   ", RenameOutcome::unchanged}, {"ticker", RenameOutcome::renamed}};
  for (auto [name, outcome] : cases) {
    const int64_t before = column("a").updatedAt;
    EXPECT_EQ(renameColumn(c(), column("a"), name, snack()), outcome) << name;
    // An untouched updatedAt shows that nothing was written, not merely that the same name was
    // written again.
    if (outcome == RenameOutcome::unchanged) { EXPECT_EQ(column("a").updatedAt, before) << name; }
  }
  EXPECT_EQ(column("a").displayName, "ticker");
  // Another column's name is accepted.
  EXPECT_EQ(renameColumn(c(), column("b"), "ticker", snack()), RenameOutcome::renamed);
}

TEST_F(ColumnActions, ShownOrderMergesEveryOtherColumnAfterItsPredecessor) {
  using Ids = std::vector<std::string>;
  EXPECT_EQ(moveBefore({"A", "B", "C", "D"}, "D", "B"), (Ids{"A", "D", "B", "C"}));
  EXPECT_EQ(moveBefore({"A", "B", "C"}, "C", "A"), (Ids{"C", "A", "B"}));
  // The target is a column, not an index. Taking A out shifts C from index 2 to 1, and A goes in
  // there, giving B, A, C.
  EXPECT_EQ(moveBefore({"A", "B", "C"}, "A", "C"), (Ids{"B", "A", "C"}));
  struct Case {
    Ids full, shown, expected;
  };
  const Case cases[] = {
      {{"A", "B", "h", "C", "D"}, {"A", "D", "B", "C"}, {"A", "D", "B", "h", "C"}},
      {{"x", "A", "B", "h1", "h2", "C"}, {"C", "A", "B"}, {"x", "C", "A", "B", "h1", "h2"}},
      {{"A", "B", "h"}, {"B", "A"}, {"B", "h", "A"}},
  };
  // In the second case x has no predecessor and stays first, h1 follows B and h2 follows h1, so C,
  // A, B becomes x, C, A, B, h1, h2.
  for (const auto& k : cases) EXPECT_EQ(mergeShownOrder(k.full, k.shown), k.expected);
}

TEST_F(ColumnActions, ReorderKeepsAHiddenColumnInPlaceAndUndoRestoresTheFullOrder) {
  // h takes c's sort order 2, so c and d are moved to 3 and 4 below to keep the order free of
  // ties.
  addColumn("h", "", "text", 2);  // between b and c by sort order, hidden
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'h'");
  conn().run("UPDATE template_columns SET sort_order = 3 WHERE id = 'c'");
  conn().run("UPDATE template_columns SET sort_order = 4 WHERE id = 'd'");
  const std::vector<std::string> before{"a", "b", "h", "c", "d"};
  ASSERT_EQ(order(), before);
  // The caller passes just the shown columns. Dropping d on b gives a, d, b, c, and h is then
  // merged back in behind b, its predecessor.
  EXPECT_TRUE(reorderShownColumns(c(), {"a", "b", "c", "d"}, "d", "b"));
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "d", "b", "h", "c"}));
  c().notifier(undoRedoProvider).undo();
  EXPECT_EQ(order(), before);
  // A drop on the column right after the dragged one changes nothing.
  EXPECT_FALSE(reorderShownColumns(c(), {"a", "b", "c", "d"}, "a", "b"));
  // An unknown target is refused as well.
  EXPECT_FALSE(reorderShownColumns(c(), {"a", "b", "c", "d"}, "a", "zz"));
}

TEST_F(ColumnActions, ReorderOnASystemTemplateReordersTheCopySilently) {
  useSystemTemplate();
  const auto copy = ensureMutableTemplate(c());  // the same copy the reorder reuses
  // Read while the copy is still current, because copyOf searches the current template.
  const std::string a = copyOf("sys_a"), b = copyOf("sys_b");
  // The selected id, the sheet's row and the two cached providers can each keep the copy current,
  // so all are reset to put the sheet back on sys while the copy exists.
  c().notifier(selectedTemplateIdProvider).set(std::nullopt);
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  c().invalidate(currentSheetProvider);
  c().invalidate(currentTemplateProvider);
  EXPECT_TRUE(reorderShownColumns(c(), {"sys_a", "sys_b"}, "sys_b", "sys_a"));
  EXPECT_TRUE(snackBars.empty());
  EXPECT_EQ(order(copy.templateId), (std::vector<std::string>{b, a}));
  EXPECT_EQ(order("sys"), (std::vector<std::string>{"sys_a", "sys_b"}));
}

// Freezing at index i gives a count of i + 1 and unfreezing gives i, whatever the count was
// before: unfreezing index 1 from 2 leaves 1.
TEST_F(ColumnActions, FreezeAndUnfreezeSetTheCountFromTheIndex) {
  struct Case {
    int start, index;
    bool freeze;
    int expected;
  };
  const Case cases[] = {{0, 0, true, 1}, {0, 1, true, 2}, {2, 0, false, 0}, {2, 1, false, 1}, {1, 1, true, 2}};
  for (const auto& k : cases) {
    c().notifier(frozenColumnProvider("s1")).setCount(k.start);
    k.freeze ? freezeColumnAt(c(), "s1", k.index) : unfreezeColumnAt(c(), "s1", k.index);
    EXPECT_EQ(c().read(frozenColumnProvider("s1")), k.expected) << k.start << " " << k.index;
  }
  freezeColumnAt(c(), "", 0);
  EXPECT_EQ(c().read(frozenColumnProvider("")), FrozenColumnNotifier::kDefaultCount);
}

// An empty string still counts as holding the key, so t1 and t2 make 2. t3 lacks the key and the
// soft-deleted trade is skipped.
TEST_F(ColumnActions, CountsTradesHoldingTheKeyWhateverItsValue) {
  addTrade("t1", Json{{"a", ""}}, 1);
  addTrade("t2", Json{{"a", "x"}, {"b", "y"}}, 2);
  addTrade("t3", Json{{"b", "y"}}, 3);
  addTrade("gone", Json{{"a", "x"}}, 4);
  conn().run("UPDATE trades SET deleted_at = 9 WHERE id = 'gone'");
  EXPECT_EQ(countTradesHoldingColumn(c(), "s1", "a"), 2);
  EXPECT_EQ(countTradesHoldingColumn(c(), "s1", "c"), 0);
  EXPECT_EQ(countTradesHoldingColumn(c(), "", "a"), 0);
}

}  // namespace
}  // namespace vp::state_tests
