/*
 * Drives the value mapping dialog through its widgets and then reads the trades and the sync queue
 * back from the database. The fixture seeds one dropdown column and five trades, and a test that
 * needs other cells adds them on top. A test opens the dialog, picks a replacement for some of the
 * unmatched values and applies it. open() has to finish waiting for the load before the dialog's
 * values are read, and tapApply() lets the event loop settle before the stored cells are checked.
 * Besides plain rewriting, the tests cover list cells, a system template's column, a failing
 * database and a list of thousands of values.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include <string>

#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "presentation/screens/import/value_mapping_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "sheet_dialogs_fixture.h"

namespace vp::state_tests {
namespace {

class ValueMappingDialogTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, because the column and the trades below are added to what it
    // prepares.
    SheetDialogsTest::SetUp();
    addColumn("dir", "", "dropdown", 0);
    setOptions("dir");
    // The five cells cover different cases: "long" differs from the option only in case and is not
    // reported, "Buy" stands in two trades, "Sell" in one, and the number 7 is not reported for a
    // dropdown.
    addTrade("t1", Json{{"dir", "long"}}, 1);
    addTrade("t2", Json{{"dir", "Buy"}}, 2);
    addTrade("t3", Json{{"dir", "Sell"}}, 3);
    addTrade("t4", Json{{"dir", "Buy"}}, 4);
    addTrade("t5", Json{{"dir", 7}}, 5);
    // t2 already counts as edited and has an original value of its own, so a remap that stored
    // "Buy" as the original would show.
    conn().execute("UPDATE trades SET is_edited = 1, original_data = '{\"dir\":\"B\"}' WHERE id = 't2'");
    // Emptied last, so that updates() counts what the dialog queues and not what the seeding
    // queued.
    conn().execute("DELETE FROM sync_queue");
  }
  void setOptions(const std::string& id) {
    conn().run("UPDATE template_columns SET display_name = 'Direction', dropdown_options = '[\"Long\",\"Short\"]' "
               "WHERE id = ?", id);
  }
  // The row is read again at each call, so options written by setOptions() just before are in the
  // column handed to the dialog.
  db::TemplateColumn column(const std::string& id = "dir") { return db->templateDao().getColumnRaw(id).value(); }
  // Returns null when no dialog appeared, so callers assert on the result before using it. The
  // first settle lets the dialog show itself, then the wait gives loading up to five seconds.
  ValueMappingDialog* open(const std::string& id = "dir") {
    showValueMappingDialog(column(id), &window, c());
    test::settle();
    auto* d = window.findChild<ValueMappingDialog*>();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    if (d) { EXPECT_TRUE(QTest::qWaitFor([d] { return !d->loading(); }, 5000)); }
    test::settle();
    return d;
  }
  // A missing button ends this helper only; the calling test carries on with its own checks.
  void tapApply(ValueMappingDialog* d) {
    ASSERT_NE(d->applyButton(), nullptr);
    QTest::mouseClick(d->applyButton(), Qt::LeftButton);
    test::settle();
  }
  // Compact JSON keeps the type visible: the text Long comes back in quotes, the number 7 without
  // them.
  std::string cell(const std::string& tradeId, const std::string& columnId = "dir") {
    return toCompactJson(db->tradesDao().getTradeById(tradeId)->data[columnId]);
  }
  int64_t updates(const std::string& tradeId) {
    return count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'update' AND "
                 "record_id = '" + tradeId + "'");
  }
};

TEST_F(ValueMappingDialogTest, MappingBuyToLongRewritesExactlyThoseCellsAndCountsTheSameTrades) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // The values are distinct and sorted, and field(i) belongs to the value at index i, so field(0)
  // is Buy and field(1) is Sell.
  EXPECT_EQ(d->unmatchedValues(), (std::vector<std::string>{"Buy", "Sell"}));
  EXPECT_EQ(d->messageLabel()->text(), "2 values don't match any option:");
  EXPECT_EQ(listLabels(d->field(0)), (QStringList{"\u2014 Keep as-is \u2014", "Long", "Short"}));
  ASSERT_NE(d->applyButton(), nullptr);
  EXPECT_FALSE(d->applyButton()->isEnabled());
  EXPECT_FALSE(d->previewLabel()->isVisible());

  choose(d->field(0), "Long");
  EXPECT_TRUE(d->applyButton()->isEnabled());
  EXPECT_TRUE(d->previewLabel()->isVisible());
  // The two numbers count different things: one distinct value, Buy, is mapped, and it occurs in
  // two trades, t2 and t4.
  EXPECT_EQ(d->previewLabel()->text(), "1 values will be remapped across 2 trades");
  grab("value_mapping_dialog");
  // Picking the keep entry by hand is the same as not choosing, so the count stays at 1.
  choose(d->field(1), "\u2014 Keep as-is \u2014");
  EXPECT_EQ(d->mappedValueCount(), 1);

  const int64_t before = db->tradesDao().getTradeById("t2")->updatedAt;
  tapApply(d);
  EXPECT_EQ(window.findChild<ValueMappingDialog*>(), nullptr);
  EXPECT_TRUE(snackTexts().contains("Remapped 1 values across 2 trades")) << snackTexts().join("|").toStdString();
  EXPECT_EQ(cell("t2"), R"("Long")");
  EXPECT_EQ(cell("t4"), R"("Long")");
  // "long" is not tidied into "Long": a cell changes only when its value was mapped.
  EXPECT_EQ(cell("t1"), R"("long")");
  EXPECT_EQ(cell("t3"), R"("Sell")");
  EXPECT_EQ(cell("t5"), "7");
  auto t2 = db->tradesDao().getTradeById("t2");
  EXPECT_TRUE(t2->isEdited);
  EXPECT_EQ(toCompactJson(t2->rare->originalData.value()), R"({"dir":"B"})");
  // Equal is allowed, since both times can fall on the same clock tick.
  EXPECT_GE(t2->updatedAt, before);
  // Each rewritten trade is queued once, and the untouched ones are not queued.
  for (const char* id : {"t2", "t4"}) EXPECT_EQ(updates(id), 1) << id;
  for (const char* id : {"t1", "t3", "t5"}) EXPECT_EQ(updates(id), 0) << id;
}

TEST_F(ValueMappingDialogTest, MultiSelectCellsBecomeListsWithOrderAndDuplicatesKept) {
  addColumn("tags", "", "multiselect", 1);
  conn().run("UPDATE template_columns SET display_name = 'Tags', dropdown_options = '[\"X\",\"B\"]' WHERE id = 'tags'");
  addTrade("m1", Json{{"tags", "A, B"}}, 6);
  addTrade("m2", Json{{"tags", Json{"A", "X"}}}, 7);
  addTrade("m3", Json{{"tags", Json{1, true}}}, 8);
  auto* d = open("tags");
  ASSERT_NE(d, nullptr);
  // B and X are options and drop out. The number 1 and the boolean true are listed as text here,
  // which puts A at index 1.
  EXPECT_EQ(d->unmatchedValues(), (std::vector<std::string>{"1", "A", "true"}));
  choose(d->field(1), "X");
  EXPECT_EQ(d->previewLabel()->text(), "1 values will be remapped across 2 trades");
  tapApply(d);
  // The text "A, B" is split, A becomes X, and the cell is stored as a list. In m2 the list A, X
  // turns into X, X, and the repeat is not merged.
  EXPECT_EQ(cell("m1", "tags"), R"(["X","B"])");
  EXPECT_EQ(cell("m2", "tags"), R"(["X","X"])");
  // Values left unmapped keep their JSON types; 1 and true do not become strings.
  EXPECT_EQ(cell("m3", "tags"), "[1,true]");
}

TEST_F(ValueMappingDialogTest, NothingUnmatchedShowsTheMessageAndNoApply) {
  // Deleted trades are not searched, which leaves "long" and 7, neither of them reported.
  conn().execute("UPDATE trades SET deleted_at = 1 WHERE id IN ('t2', 't3', 't4')");
  auto* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->messageLabel()->text(), "All cell values already match dropdown options.");
  EXPECT_EQ(d->applyButton(), nullptr);
  EXPECT_EQ(d->findChildren<PrimaryButton*>().size(), 0);
  grab("value_mapping_dialog_all_match");
}

TEST_F(ValueMappingDialogTest, ASystemTemplatesColumnIsRewrittenInTheUsersCopy) {
  addTemplate("sys", "Base", /*isSystem=*/true);
  addColumn("sys_dir", "", "dropdown", 0, "sys");
  setOptions("sys_dir");
  addSheet("s2", "On system", "sys", 9);
  conn().execute("UPDATE sheets SET is_default = 0; UPDATE sheets SET is_default = 1 WHERE id = 's2'");
  addTrade("sys1", Json{{"sys_dir", "Buy"}}, 10, "s2");
  auto* d = open("sys_dir");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->unmatchedValues(), (std::vector<std::string>{"Buy"}));
  choose(d->field(0), "Long");
  tapApply(d);
  EXPECT_EQ(window.findChild<ValueMappingDialog*>(), nullptr);
  const auto sheet = db->sheetsDao().getSheet("s2");
  ASSERT_TRUE(sheet.has_value());
  // The lookup below needs the id of the copy, so going on makes sense only once the sheet has
  // left the system template.
  ASSERT_NE(sheet->templateId, "sys");
  const auto mapped = db->templateDao().findMappedColumnId("sys_dir", sheet->templateId);
  ASSERT_TRUE(mapped.has_value());
  // The cell is read under the copied column's id, not under sys_dir.
  EXPECT_EQ(cell("sys1", *mapped), R"("Long")");
}

TEST_F(ValueMappingDialogTest, ADatabaseErrorUndoesEverythingAndTheDialogStays) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  choose(d->field(0), "Long");
  choose(d->field(1), "Short");
  // The trigger counts updates of trades: the first passes with n at 1, the second reaches 2 and
  // aborts. ABORT takes back only the failing statement, so an earlier statement's change would
  // stay unless the whole remap ran in one transaction.
  conn().execute("CREATE TABLE update_count (n INTEGER NOT NULL); INSERT INTO update_count VALUES (0);"
                 "CREATE TRIGGER fail_second AFTER UPDATE ON trades BEGIN "
                 "UPDATE update_count SET n = n + 1; "
                 "SELECT RAISE(ABORT, 'forced failure') WHERE (SELECT n FROM update_count) >= 2; END");
  tapApply(d);
  // The same object is still there, so the dialog was not closed and opened again.
  EXPECT_EQ(window.findChild<ValueMappingDialog*>(), d);
  for (const char* id : {"t2", "t3", "t4"}) EXPECT_EQ(updates(id), 0) << id;
  EXPECT_EQ(cell("t2"), R"("Buy")");
  EXPECT_EQ(cell("t3"), R"("Sell")");
  // The failure is said in red, and the choices stay for another try.
  EXPECT_TRUE(snackTexts().filter("Failed to remap values: ").join("|").contains("forced failure")) << snackTexts().join("|").toStdString();
  EXPECT_EQ(d->mapping().at("Buy"), std::optional<std::string>("Long"));
}

TEST_F(ValueMappingDialogTest, TenThousandValuesScrollInsideTheDialog) {
  // The recursive query counts i from 0 to 9999. Each trade's id equals its cell value, such as
  // v42, which lets the end of the test look a trade up by its value.
  conn().execute("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, context) "
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                 "SELECT 'v' || i, 'u1', 's1', '{\"dir\":\"v' || i || '\"}', 100 + i, 100 + i, 'manual', 'live' "
                 "FROM n");
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // Ten thousand generated values plus Buy and Sell from the fixture.
  EXPECT_EQ(d->unmatchedValues().size(), 10002u);
  EXPECT_LE(d->height(), window.height());
  // Only the rows in view are built; any row is reached by scrolling it into view.
  EXPECT_LT(d->builtRowCount(), 30);
  // The widgets are counted too, so rows that left the view but were kept alive would be noticed.
  EXPECT_LT(int(d->findChildren<FormDropdownField*>().size()), 40);
  grab("value_mapping_dialog_many");
  const int last = int(d->unmatchedValues().size()) - 1;
  const std::string lastValue = d->unmatchedValues().back();
  choose(d->field(last), "Short");
  EXPECT_EQ(d->mapping().at(lastValue), std::optional<std::string>("Short"));
  EXPECT_EQ(d->previewLabel()->text(), "1 values will be remapped across 1 trades");
  EXPECT_LT(d->builtRowCount(), 30);
  grab("value_mapping_dialog_many_scrolled");
  // Back at the top, each row shows its own value's choice, not a recycled row's.
  choose(d->field(0), "Long");
  EXPECT_EQ(d->field(0)->shownText(), "Long");
  EXPECT_EQ(d->field(1)->shownText(), "\u2014 Keep as-is \u2014");
  EXPECT_EQ(d->field(last)->shownText(), "Short");
  EXPECT_EQ(d->mappedValueCount(), 2);
  tapApply(d);
  EXPECT_EQ(cell("t2"), R"("Long")");
  EXPECT_EQ(cell(lastValue), R"("Short")");
}

}  // namespace
}  // namespace vp::state_tests
