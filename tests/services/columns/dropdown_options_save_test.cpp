/*
 * Checks in two stages how an edited list of dropdown options is saved. planDropdownSave works
 * without a database and turns the rows into options, colours, categories and a map of renames,
 * and renamedCell applies that map to a single cell. writeDropdownOptions then stores a plan in
 * the column and carries the renames into the trades, all in one transaction. The database tests
 * rely on a queue and a wake-up counter that are reset after seeding, so both reflect only the
 * save itself.
 */
#include "services/columns/dropdown_options_save.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../auto_compute/auto_compute_db_fixture.h"
#include "data/database/daos/template_dao.h"

namespace vp::auto_compute_tests {
namespace {

using Rows = std::vector<DropdownOptionRow>;
using Colors = std::map<std::string, std::string>;
using Renames = std::map<std::string, std::string>;

TEST(DropdownSavePlan, FlatRowsGiveOptionsColoursAndRenames) {
  // A row holds the text as it is now, then the text it had when the list was opened, which is
  // empty for an added row.
  struct Case {
    const char* name;
    Rows rows;
    Colors colors;
    // Whether the column had colours stored before. Only then does an empty colour map have
    // something to clear.
    bool hadColors;
    Json options;
    // Two levels: no outer value means there is nothing to write for the colours, while an outer
    // value holding nothing means the stored colours are cleared.
    db::Value<std::optional<Json>> storedColors;
    Renames renames;
  };
  // In the first case " Chased " was opened as "Late". The text is trimmed, Late maps to Chased,
  // and the colour kept under Late moves to Chased. The colour of "Gone" is dropped because no row
  // has that text.
  const Case cases[] = {
      {"rename moves the colour",
       {{"FOMO", "FOMO"}, {" Chased ", "Late"}},
       {{"Late", "#E06666"}, {"Gone", "#999999"}},
       true,
       Json{"FOMO", "Chased"},
       Json{{"Chased", "#E06666"}},
       {{"Late", "Chased"}}},
      {"emptied row dropped, renamed row kept, added row has no rename",
       {{"A", "A"}, {"", "B"}, {"D", "C"}, {"E", ""}},
       {},
       false,
       Json{"A", "D", "E"},
       std::nullopt,
       {{"C", "D"}}},
      {"two rows of one text give it twice",
       {{"X", "X"}, {"X", ""}},
       {},
       false,
       Json{"X", "X"},
       std::nullopt,
       {}},
      {"later row with the same opening text wins",
       {{"P", "O"}, {"Q", "O"}},
       {},
       false,
       Json{"P", "Q"},
       std::nullopt,
       {{"O", "Q"}}},
      {"the last colour removed clears the stored colours",
       {{"A", "A"}},
       {},
       true,
       Json{"A"},
       std::optional<Json>(),
       {}},
      {"an empty list", {}, {}, false, Json::array(), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // The third argument is the categorised switch. While it is off the plan carries no categories
    // at all, which is checked for each case.
    DropdownSavePlan plan = planDropdownSave(c.rows, c.colors, false, c.hadColors);
    EXPECT_EQ(plan.options, c.options) << c.name;
    EXPECT_EQ(plan.colors, c.storedColors) << c.name;
    EXPECT_EQ(plan.categories, std::nullopt) << c.name;
    EXPECT_EQ(plan.renames, c.renames) << c.name;
  }
}

TEST(DropdownSavePlan, CategorisedSavesPsychologicalFirstEachWithCategoryAndColour) {
  // The third value is the category. Rows are regrouped with psychological ones first, each group
  // keeping its own order: Revenge and Tilt, then Slippage and News. The blank row disappears.
  const Rows rows = {{"Slippage", "Slippage", "technical"},
                     {"Revenge", "Revenge entry", "psychological"},
                     {"", "", "psychological"},
                     {"News", "", "technical"},
                     {"Tilt", "", "psychological"}};
  // Colours are keyed by the opening text, so the one for "Revenge entry" ends up under "Revenge".
  // Tilt and Slippage have none here, yet the plan gives each a colour.
  const Colors colors = {{"Revenge entry", "#CC4125"}, {"News", "#4A86C8"}};
  DropdownSavePlan plan = planDropdownSave(rows, colors, true, true);
  EXPECT_EQ(plan.options, (Json{"Revenge", "Tilt", "Slippage", "News"}));
  // Comparing the compact text and not the Json value also fixes the order of the keys.
  EXPECT_EQ(toCompactJson(plan.categories.value().value()),
            R"({"Revenge":"psychological","Tilt":"psychological","Slippage":"technical","News":"technical"})");
  EXPECT_EQ(toCompactJson(plan.colors.value().value()),
            R"({"Revenge":"#CC4125","Tilt":"#F6B26B","Slippage":"#76A5AF","News":"#4A86C8"})");
  // Only a row whose text changed counts as a rename. Tilt and News were added, and Slippage kept
  // its text.
  EXPECT_EQ(plan.renames, (Renames{{"Revenge entry", "Revenge"}}));
}

TEST(DropdownSavePlan, RenamedCells) {
  const Renames renames = {{"C", "D"}, {"FOMO", "Chased"}};
  struct Case {
    const char* name;
    Json cell;
    bool multiselect;
    // No value means the cell needs no rewrite, so the trade is neither written nor queued.
    std::optional<Json> result;
  };
  // A plain cell must equal the old option exactly, including case. A multi-select cell may be a
  // list or the JSON text of one, and the result is JSON text either way. Duplicates survive:
  // ["C","C","A"] becomes ["D","D","A"].
  const Case cases[] = {
      {"text equal to an old option", "FOMO", false, Json("Chased")},
      {"text with other case", "fomo", false, std::nullopt},
      {"text of no old option", "B", false, std::nullopt},
      {"number", 3, false, std::nullopt},
      {"list", Json{"B", "C"}, true, Json(R"(["B","D"])")},
      {"JSON list text", R"(["C","C","A"])", true, Json(R"(["D","D","A"])")},
      {"comma text is no JSON list", "B, C", true, std::nullopt},
      {"JSON object text", R"({"C":1})", true, std::nullopt},
      {"empty text", "", true, std::nullopt},
      {"empty list", Json::array(), true, std::nullopt},
      {"absent", Json(), true, std::nullopt},
      {"list without old texts", Json{"A"}, true, std::nullopt},
      {"non-text items kept", Json{1, "C"}, true, Json(R"([1,"D"])")},
  };
  for (const auto& c : cases) EXPECT_EQ(renamedCell(c.cell, c.multiselect, renames), c.result) << c.name;
}

// Four trades on three sheets: t1 and t2 on s1 and t3 on s2 share the template tpl, while t4 sits
// on a sheet of another template. t1, t3 and t4 hold FOMO, so a rename shows exactly how far it
// reaches.
class DropdownOptionsWriteTest : public AutoComputeDbTest {
 protected:
  void SetUp() override {
    AutoComputeDbTest::SetUp();
    addColumn("mood", "EMOTION", 0);
    conn().run("UPDATE template_columns SET dropdown_options = '[\"FOMO\",\"Calm\"]', "
               "dropdown_option_colors = '{\"FOMO\":\"#E06666\"}' WHERE id = 'mood'");
    // A second live sheet on the template, and one on another template.
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s2', ?, 'tpl', 'S2', 0, 0)", std::string(kUser));
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('other', ?, 'O', 0, 0)", std::string(kUser));
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s3', ?, 'other', 'S3', 0, 0)", std::string(kUser));
    addTrade("t1", Json{{"mood", "FOMO"}});
    addTrade("t2", Json{{"mood", "Calm"}});
    addTrade("t3", Json{{"mood", "FOMO"}}, 1, "s2");
    addTrade("t4", Json{{"mood", "FOMO"}}, 1, "s3");
    // Seeding may queue entries and wake the sync, so both are reset last.
    conn().execute("DELETE FROM sync_queue");
    wakeUps = 0;
  }

  DropdownSaveTarget target(bool hasSheet = true) { return {"mood", "tpl", "dropdown", hasSheet, kUser}; }
  // Renames FOMO to Chased, taking its colour along, and leaves Calm alone.
  DropdownSavePlan renameFomo() {
    return planDropdownSave({{"Chased", "FOMO"}, {"Calm", "Calm"}}, {{"FOMO", "#E06666"}}, false, true);
  }
  db::TemplateColumn column() { return db->templateDao().getColumnRaw("mood").value(); }
};

TEST_F(DropdownOptionsWriteTest, RenameReachesEveryLiveSheetOfTheTemplateWithOneUpdateEach) {
  // Counts rewritten trades: t1 and t3. t2 holds another option and t4 belongs to another
  // template.
  EXPECT_EQ(writeDropdownOptions(*db, target(), renameFomo()), 2);
  EXPECT_EQ(column().dropdownOptions, (Json{"Chased", "Calm"}));
  EXPECT_EQ(toCompactJson(column().dropdownOptionColors.value()), R"({"Chased":"#E06666"})");
  EXPECT_EQ(column().updatedAt, kNow);
  EXPECT_EQ(cells("t1")["mood"], "Chased");
  EXPECT_EQ(cells("t3")["mood"], "Chased");
  EXPECT_EQ(cells("t2")["mood"], "Calm");
  EXPECT_EQ(cells("t4")["mood"], "FOMO");  // another template
  EXPECT_EQ(updatedAt("t1"), kNow);
  auto entries = outbox();
  ASSERT_EQ(entries.size(), 2u);  // the column write queues nothing
  for (const auto& e : entries) {
    EXPECT_EQ(e.targetTable, "trades");
    EXPECT_EQ(e.operation, "update");
    EXPECT_EQ(e.userId, kUser);
  }
  // The order of the two entries is not fixed, so t1 may be in either one.
  EXPECT_EQ(entries[0].recordId == "t1" || entries[1].recordId == "t1", true);
  // One wake-up covers the whole save, however many trades it rewrote.
  EXPECT_EQ(wakeUps, 1);
}

TEST_F(DropdownOptionsWriteTest, WithoutASheetOrRenamesOnlyTheColumnIsWritten) {
  // The plan still contains the rename, so it is the missing sheet alone that keeps the trades
  // untouched.
  EXPECT_EQ(writeDropdownOptions(*db, target(false), renameFomo()), 0);
  EXPECT_EQ(column().dropdownOptions, (Json{"Chased", "Calm"}));
  EXPECT_EQ(cells("t1")["mood"], "FOMO");

  // Removing an option touches no trade; the last colour going clears the colours.
  EXPECT_EQ(writeDropdownOptions(*db, target(), planDropdownSave({{"Calm", "Calm"}}, {}, false, true)), 0);
  EXPECT_EQ(column().dropdownOptions, (Json{"Calm"}));
  EXPECT_EQ(column().dropdownOptionColors, std::nullopt);
  // The trade keeps a text that is no longer among the options. Removing an option is not a
  // rename.
  EXPECT_EQ(cells("t1")["mood"], "FOMO");
  EXPECT_TRUE(outbox().empty());
}

TEST_F(DropdownOptionsWriteTest, AFailureHalfWayLeavesTheColumnAndEveryTradeAsBefore) {
  // A copy of the whole row, so the comparison after the failure covers each column field and not
  // just the options.
  const db::TemplateColumn before = column();
  // The counter lets the first trade update through and aborts the second. In SQLite ABORT undoes
  // only the failing statement, so the earlier writes vanish only if the surrounding transaction
  // is rolled back.
  conn().execute("CREATE TABLE update_count (n INTEGER NOT NULL); INSERT INTO update_count VALUES (0);"
                 "CREATE TRIGGER fail_second AFTER UPDATE ON trades BEGIN "
                 "UPDATE update_count SET n = n + 1; "
                 "SELECT RAISE(ABORT, 'forced failure') WHERE (SELECT n FROM update_count) >= 2; END");
  EXPECT_ANY_THROW(writeDropdownOptions(*db, target(), renameFomo()));
  // The options and the update time must both be back, not only the trades.
  EXPECT_EQ(column(), before);
  for (const char* id : {"t1", "t3", "t4"}) EXPECT_EQ(cells(id)["mood"], "FOMO") << id;
  EXPECT_TRUE(outbox().empty());
  // Nothing was queued in the end, so the sync must not be woken.
  EXPECT_EQ(wakeUps, 0);
}

TEST_F(DropdownOptionsWriteTest, AnEmptiedRowDropsItsOptionButLeavesItsTrades) {
  conn().run("UPDATE template_columns SET dropdown_options = '[\"A\",\"B\",\"C\"]' WHERE id = 'mood'");
  addTrade("b", Json{{"mood", "B"}});
  addTrade("c", Json{{"mood", "C"}});
  // The emptied row for B yields no rename, while C maps to D. Only trade c is rewritten, hence
  // the count of 1.
  EXPECT_EQ(writeDropdownOptions(*db, target(), planDropdownSave({{"A", "A"}, {"", "B"}, {"D", "C"}}, {}, false, true)),
            1);
  EXPECT_EQ(column().dropdownOptions, (Json{"A", "D"}));
  EXPECT_EQ(cells("b")["mood"], "B");
  EXPECT_EQ(cells("c")["mood"], "D");
}

TEST_F(DropdownOptionsWriteTest, MultiSelectCellsBecomeJsonTextAndOthersStay) {
  conn().run("UPDATE template_columns SET data_type = 'multiselect' WHERE id = 'mood'");
  // m1 holds a real list and m2 a comma text. The list is saved back as JSON text, but the comma
  // text is not read as a list and stays, although it mentions C.
  addTrade("m1", Json{{"mood", Json{"B", "C"}}});
  addTrade("m2", Json{{"mood", "B, C"}});
  DropdownSaveTarget t = target();
  // The target's data type decides how cells are read. With "dropdown" the list in m1 would not be
  // taken apart.
  t.dataType = "multiselect";
  EXPECT_EQ(writeDropdownOptions(*db, t, planDropdownSave({{"B", "B"}, {"D", "C"}}, {}, false, false)), 1);
  EXPECT_EQ(cells("m1")["mood"], R"(["B","D"])");
  EXPECT_EQ(cells("m2")["mood"], "B, C");
}

}  // namespace
}  // namespace vp::auto_compute_tests
