/*
 * Checks how cell values that match no option are found and replaced. unmatchedCellValues lists
 * the texts that need a mapping, mappedCell applies a mapping to one cell, and applyValueMapping
 * does so for the trades of one sheet inside a transaction. Finding ignores case but replacing
 * does not, so a cell that differs from an option only in case is neither listed nor changed. The
 * database tests look at the cells, edit marks, statistics, queue entries and wake-ups that a
 * rewrite leaves behind.
 */
#include "services/columns/value_mapping_rewrite.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../auto_compute/auto_compute_db_fixture.h"

namespace vp::auto_compute_tests {
namespace {

using Mapping = std::map<std::string, std::string>;

// Fills only the data. A null Json is stored under the key and plays the part of an absent value.
db::Trade tradeWith(Json cell) {
  db::Trade t;
  t.data = Json{{"dir", std::move(cell)}};
  return t;
}

TEST(ValueMappingRewrite, UnmatchedValuesIgnoreCaseAndSortByCharacterCode) {
  struct Case {
    const char* name;
    std::vector<Json> cells;
    bool multiselect;
    std::vector<std::string> unmatched;
  };
  // With the options Long and Short, the text "A, B" splits into A and B, the list adds B and c,
  // and the JSON text adds b because Long is an option. The result is A, B, b, c: duplicates
  // merge, case variants stay apart and capitals sort first. A plus sign separates values too, so
  // "O'Neil + Short" leaves only O'Neil.
  const Case cases[] = {
      {"case-only difference is a match", {"long", "Sell", "Buy", "Buy"}, false, {"Buy", "Sell"}},
      {"numbers, lists and empty texts give nothing", {3, Json{"Buy"}, "", Json(), true}, false, {}},
      {"multi-select text and list", {"A, B", Json{"B", "c"}, R"(["Long","b"])"}, true, {"A", "B", "b", "c"}},
      {"list of numbers and booleans read as texts", {Json{1, true}}, true, {"1", "true"}},
      {"apostrophe inside a value stays", {"O'Neil + Short"}, true, {"O'Neil"}},
  };
  for (const auto& c : cases) {
    std::vector<db::Trade> trades;
    for (const auto& cell : c.cells) trades.push_back(tradeWith(cell));
    EXPECT_EQ(unmatchedCellValues(trades, "dir", c.multiselect, {"Long", "Short"}), c.unmatched) << c.name;
  }
}

TEST(ValueMappingRewrite, MappedCellsCompareExactly) {
  // X is both a target and a possible existing value, which lets a case end up with X twice.
  const Mapping mapping = {{"Buy", "Long"}, {"A", "X"}};
  struct Case {
    const char* name;
    Json cell;
    bool multiselect;
    // No value means the cell is left exactly as stored.
    std::optional<Json> result;
  };
  // A multi-select text is split before mapping: in "A, B" the A becomes X, B has no mapping and
  // stays, and the result is a real list. Turning numbers into texts happens only beside a mapped
  // item, so [1, "A"] gives ["1", "X"], while a list with nothing to map is not normalised at all.
  const Case cases[] = {
      {"exact text", "Buy", false, Json("Long")},
      {"other case is left", "buy", false, std::nullopt},
      {"number is left", 5, false, std::nullopt},
      {"list in a plain column is left", Json{"Buy"}, false, std::nullopt},
      {"text cell becomes a list", "A, B", true, Json{"X", "B"}},
      {"duplicates kept", Json{"A", "X"}, true, Json{"X", "X"}},
      {"order kept", Json{"B", "A", "A"}, true, Json{"B", "X", "X"}},
      {"list without mapped values", Json{"B"}, true, std::nullopt},
      {"numbers become texts beside a mapped value", Json{1, "A"}, true, Json{"1", "X"}},
      {"empty text", "", true, std::nullopt},
      {"absent", Json(), true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mappedCell(c.cell, c.multiselect, mapping), c.result) << c.name;
}

// Sheet s1 holds t1 with Buy, t2 with Sell and t3 with lower-case buy. t4 also holds Buy but sits
// on s2, so a mapping that ignores the sheet or the case would show up in the count.
class ValueMappingApplyTest : public AutoComputeDbTest {
 protected:
  void SetUp() override {
    AutoComputeDbTest::SetUp();
    addColumn("dir", "DIRECTION", 0);
    addTrade("t1", Json{{"dir", "Buy"}, {"note", "keep"}});
    addTrade("t2", Json{{"dir", "Sell"}});
    addTrade("t3", Json{{"dir", "buy"}});
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s2', ?, 'tpl', 'S2', 0, 0)", std::string(kUser));
    addTrade("t4", Json{{"dir", "Buy"}}, 1, "s2");
    // Marks t1 as edited with its original value kept, so a test can tell whether the rewrite
    // disturbs either.
    conn().run("UPDATE trades SET is_edited = 1, original_data = '{\"dir\":\"Buy\"}' WHERE id = 't1'");
    conn().execute("DELETE FROM sync_queue");
    wakeUps = 0;
  }
  // The false says that the column is not a multi-select, so cells are compared as whole texts.
  ValueMappingTarget target(const std::string& sheet = "s1") { return {sheet, "dir", false, kUser}; }
};

TEST_F(ValueMappingApplyTest, RewritesOnlyExactCellsOfTheSheetKeepingEditMarks) {
  // Only t1 matches: t3 differs in case and t4 belongs to the other sheet.
  EXPECT_EQ(applyValueMapping(*db, target(), {{"Buy", "Long"}}), 1);
  EXPECT_EQ(cells("t1"), (Json{{"dir", "Long"}, {"note", "keep"}}));
  EXPECT_EQ(cells("t2")["dir"], "Sell");
  EXPECT_EQ(cells("t3")["dir"], "buy");
  EXPECT_EQ(cells("t4")["dir"], "Buy");  // another sheet
  EXPECT_EQ(updatedAt("t1"), kNow);
  // An unmatched trade keeps its seeded time, which shows that it was not written back unchanged.
  EXPECT_EQ(updatedAt("t2"), 1);
  EXPECT_EQ(count("SELECT is_edited FROM trades WHERE id = 't1'"), 1);
  EXPECT_EQ(conn().queryText("SELECT original_data FROM trades WHERE id = 't1'").value_or(""), R"({"dir":"Buy"})");
  // The direction is also held in a statistics table, and the rewrite has to keep that copy in
  // step with the cell.
  EXPECT_EQ(conn().queryText("SELECT direction FROM trade_stats_data WHERE trade_id = 't1'").value_or(""), "Long");
  auto entries = outbox();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recordId, "t1");
  EXPECT_EQ(entries[0].targetTable, "trades");
  EXPECT_EQ(entries[0].operation, "update");
  EXPECT_EQ(entries[0].namespace_, "general");
  EXPECT_EQ(wakeUps, 1);
}

TEST_F(ValueMappingApplyTest, AMentorSharedSheetQueuesUnderMentor) {
  conn().execute("PRAGMA foreign_keys = OFF");  // the share's relationship is not needed here
  // This share row is the only difference from the test above, where the entry went out under
  // "general".
  conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
             "VALUES ('sh', 'c', 's1', 1, 0)");
  EXPECT_EQ(applyValueMapping(*db, target(), {{"Buy", "Long"}, {"Sell", "Short"}}), 2);
  auto entries = outbox();
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e.namespace_, "mentor") << e.recordId;
}

TEST_F(ValueMappingApplyTest, ReadsTradesInsideTheTransactionSoALaterChangeIsKept) {
  // A change landing after the dialog read its copy (a pull, say) is what gets rewritten.
  conn().run("UPDATE trades SET data = '{\"dir\":\"Buy\",\"pulled\":1}' WHERE id = 't2'");
  // t2 held Sell during setup and is counted now, so the match is made on the stored data at the
  // time of the call.
  EXPECT_EQ(applyValueMapping(*db, target(), {{"Buy", "Long"}}), 2);
  // The extra key survives because only the mapped cell is replaced within the trade's current
  // data.
  EXPECT_EQ(cells("t2"), (Json{{"dir", "Long"}, {"pulled", 1}}));
}

TEST_F(ValueMappingApplyTest, AFailureUndoesEveryRewriteAndOutboxEntry) {
  // Lets one trade update pass and aborts the next. The mapping below matches both t1 and t2, so a
  // rewrite has already happened when the failure comes and must be rolled back with it.
  conn().execute("CREATE TABLE update_count (n INTEGER NOT NULL); INSERT INTO update_count VALUES (0);"
                 "CREATE TRIGGER fail_second AFTER UPDATE ON trades BEGIN "
                 "UPDATE update_count SET n = n + 1; "
                 "SELECT RAISE(ABORT, 'forced failure') WHERE (SELECT n FROM update_count) >= 2; END");
  EXPECT_ANY_THROW(applyValueMapping(*db, target(), {{"Buy", "Long"}, {"Sell", "Short"}}));
  EXPECT_EQ(cells("t1")["dir"], "Buy");
  EXPECT_EQ(cells("t2")["dir"], "Sell");
  EXPECT_TRUE(outbox().empty());
  // The wake-up belongs to a finished save, so a rolled-back one leaves the counter at zero.
  EXPECT_EQ(wakeUps, 0);
}

}  // namespace
}  // namespace vp::auto_compute_tests
