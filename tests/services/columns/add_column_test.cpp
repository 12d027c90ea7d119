/*
 * Runs the column-adding functions against the fixture's database and reads the stored rows back,
 * so placement, restoring and backfill are judged by what was written. The database tests seed
 * template "tpl", add a registry field or a custom spec, then compare sort orders, cells and queue
 * rows. Triggers that abort a write play the failing step, which shows whether the steps before it
 * are undone too. The last two tests store no rows: they check how option texts and saved
 * definitions turn into the values a custom column takes.
 */
#include "services/columns/add_column.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../auto_compute/auto_compute_db_fixture.h"
#include "data/database/daos/field_registry_dao.h"
#include "data/database/daos/template_dao.h"

namespace vp::auto_compute_tests {
namespace {

using Texts = std::vector<std::string>;
using Orders = std::map<std::string, int64_t>;

class AddColumnTest : public AutoComputeDbTest {
 protected:
  // An unknown type throws from value(), so a misspelt type ends the test instead of handing on an
  // empty field.
  db::FieldRegistryData registry(const std::string& type) {
    return db->fieldRegistryDao().getBySemanticType(type).value();
  }
  Orders sortOrders() {
    Orders orders;
    for (const auto& c : db->templateDao().getColumnsForTemplate("tpl")) orders[c.id] = c.sortOrder;
    return orders;
  }
  db::TemplateColumn column(const std::string& id) { return db->templateDao().getColumnRaw(id).value(); }
  // Sheet "s1" is the backfill scope, so adding a type that feeds a computed column also rewrites
  // that sheet's trades. A null place means after the last column.
  AddedColumn add(const std::string& type, std::optional<int64_t> at = std::nullopt) {
    return addRegistryFieldColumn(*db, "tpl", registry(type), at, BackfillScope{"s1", {}, 0});
  }
  // Call this after seeding, since the trigger stops the fixture's own column inserts as well.
  // RAISE(ABORT) undoes just the failing statement, so sort orders shifted by an earlier statement
  // return only if the code rolls its transaction back.
  void failInserts() {
    conn().execute(
        "CREATE TRIGGER fail_insert BEFORE INSERT ON template_columns BEGIN "
        "SELECT RAISE(ABORT, 'forced failure'); END");
  }
};

TEST_F(AddColumnTest, ANewColumnTakesTheRequestedPlaceOrGoesAfterTheLast) {
  struct Case {
    const char* name;
    std::vector<int64_t> existing;
    std::optional<int64_t> at;
    int64_t expected;
    std::vector<int64_t> after;  // the existing columns' sort orders afterwards
  } cases[] = {
      {"insert at 3", {0, 1, 2, 3, 4, 5}, 3, 3, {0, 1, 2, 4, 5, 6}},
      {"end after a gap", {0, 1, 7}, std::nullopt, 8, {0, 1, 7}},
      {"empty template", {}, std::nullopt, 0, {}},
  };
  // Inserting at 3 keeps 0, 1, 2 and moves 3, 4, 5 to 4, 5, 6. Without a place the new order is
  // the highest plus one, not the number of columns: 0, 1, 7 gives 8, and the gap stays.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    conn().execute("DELETE FROM template_columns");
    // The index in the id ties column "c<i>" to after[i] in the check below.
    for (size_t i = 0; i < tc.existing.size(); ++i) addColumn("c" + std::to_string(i), "", tc.existing[i]);
    const AddedColumn added = add("SETUP", tc.at);
    EXPECT_FALSE(added.restored);
    EXPECT_EQ(added.backfilled, 0);
    const auto orders = sortOrders();
    EXPECT_EQ(orders.at(added.id), tc.expected);
    for (size_t i = 0; i < tc.existing.size(); ++i) EXPECT_EQ(orders.at("c" + std::to_string(i)), tc.after[i]);
  }
}

TEST_F(AddColumnTest, ANewRegistryColumnCarriesTheRegistryDefaultsAndQueuesNoColumn) {
  const AddedColumn added = add("DIRECTION");
  const auto c = column(added.id);
  EXPECT_EQ(c.templateId, "tpl");
  EXPECT_EQ(c.displayName, "Direction");
  EXPECT_EQ(c.semanticType, "DIRECTION");
  EXPECT_EQ(c.dataType, "dropdown");
  EXPECT_TRUE(c.isVisible);
  EXPECT_TRUE(c.isRequired);
  EXPECT_EQ(c.width, 120);
  EXPECT_EQ(c.dropdownOptions, Json::parse(R"(["Long","Short"])"));
  EXPECT_EQ(c.dropdownOptionColors, std::nullopt);
  EXPECT_EQ(c.createdAt, kNow);
  EXPECT_EQ(c.updatedAt, kNow);
  EXPECT_EQ(c.id.size(), 26u);
  // The add leaves the queue without an entry for the column, unlike addRequiredColumns, which
  // queues a "create" itself.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 0);

  // A preset options text that is not a JSON list gives no options.
  for (const char* text : {"not json", R"({"a":1})", "\"Long\""}) {
    // The field is a copy, so the broken options text reaches the add without changing the stored
    // registry.
    auto field = registry("SESSION");
    field.defaultDropdownOptions = text;
    // Clears the SESSION column of the pass before, so the row read back was built from this
    // pass's text.
    conn().execute("DELETE FROM template_columns");
    const auto id = addRegistryFieldColumn(*db, "tpl", field, std::nullopt, {}).id;
    EXPECT_EQ(column(id).dropdownOptions, std::nullopt) << text;
  }
}

TEST_F(AddColumnTest, ADeletedColumnOfTheTypeComesBackAsItWasAtTheNewPlace) {
  addColumns({{"a", ""}, {"b", ""}, {"c", ""}});
  // The deleted row differs from the registry's defaults in name, width and options, and is hidden
  // with sort order 9, so the checks can tell a restored row from a newly built one.
  conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
             "is_visible, width, dropdown_options, created_at, updated_at, deleted_at) "
             "VALUES ('old', 'tpl', 'My Side', 'DIRECTION', 'dropdown', 9, 0, 88, '[\"Buy\",\"Sell\"]', 1, 1, 5)");
  // Place 1 moves b from 1 to 2 and c from 2 to 3; the row's old sort order 9 is not used again.
  const AddedColumn added = add("DIRECTION", 1);
  EXPECT_EQ(added.id, "old");
  EXPECT_TRUE(added.restored);
  const auto c = column("old");
  EXPECT_EQ(c.displayName, "My Side");
  EXPECT_EQ(c.width, 88);
  EXPECT_EQ(c.dropdownOptions, Json::parse(R"(["Buy","Sell"])"));
  EXPECT_EQ(c.sortOrder, 1);
  // Visibility is the exception to coming back as it was: the row was stored hidden, and adding it
  // shows it.
  EXPECT_TRUE(c.isVisible);
  EXPECT_EQ(c.deletedAt, std::nullopt);
  EXPECT_EQ(c.updatedAt, kNow);
  EXPECT_EQ(sortOrders(), (Orders{{"a", 0}, {"old", 1}, {"b", 2}, {"c", 3}}));
  // The count includes deleted rows, so 1 proves that the old row was revived and no second one
  // was put beside it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'DIRECTION'"), 1);
}

TEST_F(AddColumnTest, AFailedInsertLeavesTheSortOrdersAsTheyWere) {
  addColumns({{"a", ""}, {"b", ""}, {"c", ""}});
  const Orders before = sortOrders();
  failInserts();
  // Place 0 would shift all three columns and place 1 would shift b and c, so a shift that
  // outlived the failed insert would show in the comparison with the earlier orders.
  EXPECT_THROW(add("SETUP", 0), db::SqlError);
  EXPECT_THROW(addCustomColumn(*db, "tpl", CustomColumnSpec{"Mine", "text"}, 1), db::SqlError);
  EXPECT_EQ(sortOrders(), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 3);
}

TEST_F(AddColumnTest, BackfillFillsWhatTheNewColumnFeedsAndCountsTheTrades) {
  addColumns({{"t0", "ENTRY_DATETIME"}, {"t1", "EXIT_DATETIME"}});
  for (int i = 0; i < 12; ++i)
    addTrade("h" + std::to_string(i), Json{{"t0", "2025-01-15T10:00:00Z"}, {"t1", "2025-01-15T12:05:00Z"}}, i);
  addTrade("open", Json{{"t0", "2025-01-15T10:00:00Z"}}, 50);  // nothing to compute
  const AddedColumn hold = add("HOLDING_TIME");
  // The twelve closed trades count; "open" has no exit time, so it gets no cell and no queue
  // entry. From 10:00 to 12:05 gives "2h 5m".
  EXPECT_EQ(hold.backfilled, 12);
  EXPECT_EQ(cells("h3")[hold.id], "2h 5m");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades'"), 12);

  // A type that feeds nothing, or no sheet, fills nothing.
  EXPECT_EQ(add("SETUP").backfilled, 0);
  EXPECT_EQ(backfillOutputsFor("SETUP"), Texts{});
  // These lists are compared in order. A type can be among its own outputs: a new PNL_NET column
  // must itself be filled before the net R that is worked out from it, while TICKER only feeds
  // others.
  EXPECT_EQ(backfillOutputsFor("TICKER"), (Texts{"PNL_GROSS", "PNL_NET", "NET_RISK_RESULT", "UTILIZATION", "RISK_LOAD"}));
  EXPECT_EQ(backfillOutputsFor("PNL_NET"), (Texts{"PNL_NET", "NET_RISK_RESULT"}));
  EXPECT_EQ(backfillOutputsFor("ENTRY_DATETIME"), Texts{"HOLDING_TIME"});
}

TEST_F(AddColumnTest, AddingNetPnlRecomputesNetRAndOneTradeCountsOnce) {
  addColumns({{"gross", "PNL_GROSS"}, {"com", "COMMISSIONS"}, {"risk", "RISK_DOLLARS"}, {"r", "NET_RISK_RESULT"}});
  addTrade("t", Json{{"gross", "100"}, {"com", "4"}, {"risk", "50"}});
  addTrade("empty", Json::object(), 2);
  const AddedColumn net = add("PNL_NET");
  // The trade has two cells written, net P&L and net R, yet counts once. The trade without values
  // has nothing to compute and is not counted.
  EXPECT_EQ(net.backfilled, 1);
  // 100 gross less 4 commissions is 96, and 96 over a risk of 50 is 1.92. The net R column was
  // there before the add, so its cell shows that dependants are recomputed along with the new
  // column.
  EXPECT_EQ(cells("t")[net.id], "96.0");
  EXPECT_EQ(cells("t")["r"], "1.92");
}

TEST_F(AddColumnTest, AFailedBackfillTakesTheColumnBackOut) {
  addColumns({{"t0", "ENTRY_DATETIME"}, {"t1", "EXIT_DATETIME"}});
  addTrade("h", Json{{"t0", "2025-01-15T10:00:00Z"}, {"t1", "2025-01-15T12:05:00Z"}});
  // Here the column insert succeeds and the later write to the trade fails, so the add must undo
  // work that had already gone through.
  conn().execute(
      "CREATE TRIGGER fail_update BEFORE UPDATE ON trades BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
  EXPECT_THROW(add("HOLDING_TIME", 0), db::SqlError);
  // Place 0 had moved t0 to 1 and t1 to 2; both are back and the new column is gone, so insert,
  // shift and backfill stand or fall together.
  EXPECT_EQ(sortOrders(), (Orders{{"t0", 0}, {"t1", 1}}));
}

TEST_F(AddColumnTest, CustomColumnsTakeTheSpecAndALinkedTypeTheTemplateHoldsIsRefused) {
  addColumns({{"dir", "DIRECTION"}, {"b", ""}});
  CustomColumnSpec spec{"Grade", "dropdown", std::nullopt, Texts{"A", "B"}, std::map<std::string, std::string>{{"A", "#4D9C76"}},
                        std::string("A")};
  const auto id = addCustomColumn(*db, "tpl", spec, 1);
  const auto c = column(id);
  EXPECT_EQ(c.displayName, "Grade");
  EXPECT_EQ(c.semanticType, std::nullopt);
  EXPECT_EQ(c.dataType, "dropdown");
  EXPECT_EQ(c.sortOrder, 1);
  EXPECT_FALSE(c.isRequired);
  EXPECT_TRUE(c.isVisible);
  EXPECT_EQ(c.width, 120);
  EXPECT_EQ(c.dropdownOptions, Json::parse(R"(["A","B"])"));
  EXPECT_EQ(c.dropdownOptionColors, Json::parse(R"({"A":"#4D9C76"})"));
  EXPECT_EQ(c.defaultValue, "A");
  EXPECT_EQ(c.dropdownOptionCategories, std::nullopt);

  // The template holds DIRECTION live, and MISTAKE_TAGS deleted: both links are refused.
  addColumn("gone", "MISTAKE_TAGS", 5, /*deleted=*/true);
  // Taken after "Grade" and the deleted column were added, so the comparison in the loop sees only
  // what the refused adds did.
  const Orders before = sortOrders();
  const std::pair<const char*, const char*> refusals[] = {
      {"DIRECTION", "this template already has a DIRECTION column"},
      {"MISTAKE_TAGS", "this template has a deleted MISTAKE_TAGS column; add that field from the list to bring it back"},
  };
  for (const auto& [type, message] : refusals) {
    CustomColumnSpec linked{"Side", "dropdown", std::string(type)};
    try {
      // Place 0 would move the existing columns, so unchanged orders show that a refusal leaves no
      // shift behind.
      addCustomColumn(*db, "tpl", linked, 0);
      // Without this line an add that did not throw would pass unnoticed.
      ADD_FAILURE() << type << " was added";
    } catch (const ColumnTypeTakenError& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(sortOrders(), before) << type;
  }
  // dir, b, Grade and the deleted "gone" make four, so neither refused add left a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 4);
}

TEST_F(AddColumnTest, OptionsTextsSplitTrimmedWithoutEmptiesOrRepeats) {
  const std::pair<const char*, Texts> cases[] = {
      {" a , ,b, ", {"a", "b"}},
      {"", {}},
      {" , ,", {}},
      {"Long, Short", {"Long", "Short"}},
      {"a, a ,b,a", {"a", "b"}},
      {"x", {"x"}},
  };
  // Parts are trimmed before they are compared, so "a" and " a " are the same option, and the
  // first occurrence sets the order: "a, a ,b,a" gives a, b.
  for (const auto& [text, expected] : cases) EXPECT_EQ(splitOptionsText(text), expected) << '"' << text << '"';
}

TEST_F(AddColumnTest, SavedDefinitionsDecodeOptionsAndColoursLeniently) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::optional<std::string> options, colours;
    std::optional<Texts> expectedOptions;
    std::optional<Map> expectedColours;
  } cases[] = {
      {"well formed", R"(["A","B"])", R"({"A":"#F06666"})", Texts{"A", "B"}, Map{{"A", "#F06666"}}},
      {"colours as a list", R"(["A"])", R"(["#F06666"])", Texts{"A"}, std::nullopt},
      {"malformed", "[A, B", "{oops", std::nullopt, std::nullopt},
      {"not a list", R"({"A":1})", "\"#F06666\"", std::nullopt, std::nullopt},
      {"values as texts", R"([1, "B", 2.5, "B"])", R"({"1": 7})", Texts{"1", "B", "2.5"}, Map{{"1", "7"}}},
      {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  // Options and colours decode separately: colours given as a list are dropped while the options
  // beside them stay. Numbers become texts and repeats go, so [1, "B", 2.5, "B"] gives "1", "B",
  // "2.5".
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    db::UserCustomColumn d;
    d.displayName = "Grade";
    d.dataType = "dropdown";
    d.semanticType = std::string("");
    d.dropdownOptions = tc.options;
    d.dropdownOptionColors = tc.colours;
    d.defaultValue = std::string("B");
    const auto spec = customColumnSpecFrom(d);
    EXPECT_EQ(spec.displayName, "Grade");
    EXPECT_EQ(spec.semanticType, std::nullopt);
    EXPECT_EQ(spec.dropdownOptions, tc.expectedOptions);
    EXPECT_EQ(spec.dropdownOptionColors, tc.expectedColours);
    // The default is carried over without a check against the options: it stays "B" even where
    // they are just "A" or could not be read.
    EXPECT_EQ(spec.defaultValue, "B");
  }
}

}  // namespace
}  // namespace vp::auto_compute_tests
