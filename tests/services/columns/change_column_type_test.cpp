// "Change Column Type": options from every live trade of every sheet on the template, the
// values converted in the same transaction as the column, each converted trade queued.
#include "services/columns/change_column_type.h"

#include <gtest/gtest.h>

#include "../auto_compute/auto_compute_db_fixture.h"
#include "data/database/daos/template_dao.h"
#include "domain/columns/column_type_change.h"

namespace vp::auto_compute_tests {
namespace {

// Starts with one untyped text column named side on the shared template. Each test adds its own
// trades, because the derived options depend on the values present.
class ChangeColumnType : public AutoComputeDbTest {
 protected:
  void SetUp() override {
    AutoComputeDbTest::SetUp();
    addColumn("side", "", 0);
  }
  // Sets the starting type directly in SQL, without converting a single trade. Leaving out the
  // options stores NULL, which differs from a stored empty list.
  void setType(const std::string& type, std::optional<Json> options = std::nullopt) {
    conn().run("UPDATE template_columns SET data_type = ?, dropdown_options = ? WHERE id = 'side'", type,
               options ? std::optional<std::string>(options->dump()) : std::optional<std::string>());
  }
  db::TemplateColumn column() { return db->templateDao().getColumnRaw("side").value(); }
  // Returns a null Json for an absent key, so a missing cell does not compare equal to an empty
  // text.
  Json cell(const std::string& trade) {
    Json c = cells(trade);
    return c.contains("side") ? c["side"] : Json();
  }
};

TEST_F(ChangeColumnType, TextToDropdownAndMultiSelectDeriveSortedOptionsWithBuiltInColours) {
  for (const std::string type : {"dropdown", "multiselect"}) {
    SCOPED_TRACE(type);
    // Both passes use the ids t1 to t3, so the trades of the first pass must go before the second
    // inserts them again.
    conn().run("DELETE FROM trades");
    conn().run("DELETE FROM sync_queue");
    // The first pass turned the column into a dropdown with options. Going back to text makes the
    // second pass derive its options from the trades again.
    setType("text");
    addTrade("t1", Json{{"side", "Long"}});
    addTrade("t2", Json{{"side", "Short"}});
    addTrade("t3", Json{{"side", "long "}});
    auto r = changeColumnType(*db, "side", type, kUser);
    // The option for "long " is trimmed but keeps its case, so it stays apart from "Long". Sorting
    // by character code puts capitals first: Long, Short, long.
    EXPECT_EQ(r.options, (std::vector<std::string>{"Long", "Short", "long"}));
    auto col = column();
    EXPECT_EQ(col.dataType, type);
    EXPECT_EQ(col.dropdownOptions, Json({"Long", "Short", "long"}));
    // Colours are looked up without regard to case, so "Long" and "long" get the same one.
    EXPECT_EQ(col.dropdownOptionColors, (Json{{"Long", "93c47d"}, {"Short", "e06666"}, {"long", "93c47d"}}));
    if (type == "dropdown") {
      // A dropdown cell stays plain text, so nothing is rewritten and even the trailing blank
      // survives.
      EXPECT_EQ(cell("t3"), "long ");
      EXPECT_EQ(r.convertedTrades, 0);
    } else {
      EXPECT_EQ(cell("t1"), R"(["Long"])");
      // Wrapping the value into a list does trim it: "long " becomes the single item "long".
      EXPECT_EQ(cell("t3"), R"(["long"])");
      EXPECT_EQ(r.convertedTrades, 3);
      // Three converted trades give three entries, so the column change adds none here.
      ASSERT_EQ(outbox().size(), 3u);
      EXPECT_EQ(outbox()[0].operation, "update");
      EXPECT_EQ(outbox()[0].namespace_, "general");
    }
  }
}

TEST_F(ChangeColumnType, ACommaGivesTwoOptionsButOneItem) {
  // Options come from splitting the text at the comma, while the cell is wrapped whole: "a, b"
  // yields the options a and b but a list with one item.
  addTrade("t1", Json{{"side", "a, b"}});
  auto r = changeColumnType(*db, "side", "multiselect", kUser);
  EXPECT_EQ(r.options, (std::vector<std::string>{"a", "b"}));
  // Neither a nor b has a built-in colour, and then the colours stay unset instead of becoming an
  // empty object.
  EXPECT_FALSE(column().dropdownOptionColors.has_value());
  EXPECT_EQ(cell("t1"), R"(["a, b"])");
}

TEST_F(ChangeColumnType, OptionColumnsKeepTheirOptionsAndConvertEachValue) {
  setType("dropdown", Json{"A", "B"});
  addTrade("t1", Json{{"side", "A"}});
  // An empty text loses its key on conversion and does not become an empty list.
  addTrade("t2", Json{{"side", ""}});
  auto r = changeColumnType(*db, "side", "multiselect", kUser);
  EXPECT_EQ(r.options, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(cell("t1"), R"(["A"])");
  EXPECT_FALSE(cells("t2").contains("side"));

  // Added only after the column has become a multi-select, so it is already in that type's stored
  // form.
  addTrade("t3", Json{{"side", "[]"}});
  // Works on what the first call left behind: t1 goes from A to ["A"] and back to A.
  r = changeColumnType(*db, "side", "dropdown", kUser);
  EXPECT_EQ(column().dataType, "dropdown");
  EXPECT_EQ(cell("t1"), "A");
  EXPECT_FALSE(cells("t3").contains("side"));  // an empty selection goes
}

TEST_F(ChangeColumnType, EveryTradeOfEverySheetOnTheTemplateIsConverted) {
  // A second sheet on the same template. The call names only the column, so the trades of s2 have
  // to be found through the template.
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Other', 0, 0)",
             std::string(kUser));
  addTrade("mine", Json{{"side", "Long"}});
  addTrade("theirs", Json{{"side", "Short"}}, 1, "s2");
  auto r = changeColumnType(*db, "side", "multiselect", kUser);
  EXPECT_EQ(r.options, (std::vector<std::string>{"Long", "Short"}));
  EXPECT_EQ(cell("theirs"), R"(["Short"])");
}

TEST_F(ChangeColumnType, AColumnWithoutValuesGetsNoOptionsAndAMissingColumnNothing) {
  auto r = changeColumnType(*db, "side", "dropdown", kUser);
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(r.options.empty());
  // With no values to derive from, an empty list is stored, not NULL.
  EXPECT_EQ(column().dropdownOptions, Json::array());
  // An unknown column id is reported through the result and does not throw.
  EXPECT_FALSE(changeColumnType(*db, "nope", "dropdown", kUser).found);
}

TEST_F(ChangeColumnType, AFailingConversionLeavesTheColumnAndTradesAsTheyWere) {
  addTrade("t1", Json{{"side", "Long"}});
  // A trigger makes every trade update fail inside the transaction.
  conn().execute("CREATE TRIGGER fail_update BEFORE UPDATE ON trades BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  // The error reaches the caller, and the checks below show that neither the column nor the trade
  // kept a partial change.
  EXPECT_THROW(changeColumnType(*db, "side", "multiselect", kUser), std::exception);
  EXPECT_EQ(column().dataType, "text");
  EXPECT_EQ(cell("t1"), "Long");
  EXPECT_TRUE(outbox().empty());
}

TEST(ColumnTypeValues, BuiltInColoursCompareTrimmedAndLowerCased) {
  // " Manual TP " covers the trimming and "WIN" the lower-casing. An option without a built-in
  // colour gives no value, shown here as an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"WIN", "93c47d"}, {" Manual TP ", "b6d7a8"}, {"trailing stop", "76a5af"}, {"BE", "ffd966"},
      {"partial loss", "f6b26b"}, {"draw", ""}};
  for (auto [option, color] : cases) EXPECT_EQ(builtInOptionColor(option).value_or(""), color) << option;
}

}  // namespace
}  // namespace vp::auto_compute_tests
