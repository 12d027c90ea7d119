/*
 * Checks how a template is given the column types it lacks: a missing type is created from the
 * registry or its deleted column revived, placed at the end, queued for sync, and the outputs it
 * feeds are filled in for the current sheet. The tests seed columns and trades, call the add with
 * the columns as they stand, then read back rows, cells and the outbox. The return value counts
 * the columns added or restored, not the types asked for.
 */
#include "services/columns/add_required_columns.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../auto_compute/auto_compute_db_fixture.h"
#include "data/database/daos/template_dao.h"
#include "domain/psyche/trade_context_defaults.h"

namespace vp::auto_compute_tests {
namespace {

using Types = std::vector<std::string>;

class AddRequiredColumnsTest : public AutoComputeDbTest {
 protected:
  std::vector<db::TemplateColumn> liveColumns() { return db->templateDao().getColumnsForTemplate("tpl"); }

  // The columns are read anew on each call, because addRequiredColumns is handed the list it works
  // from; an old list would hide what an earlier add in the same test changed.
  int add(const Types& types, std::optional<std::string> sheetId = "s1", double activeRisk = 0) {
    return addRequiredColumns(*db, "tpl", kUser, liveColumns(), types, sheetId, {}, activeRisk);
  }

  // Gives the first match, or nullopt when the template has no column of the type, so callers that
  // use value() fail at once.
  std::optional<db::TemplateColumn> columnOfType(const std::string& type) {
    for (const auto& c : liveColumns())
      if (c.semanticType == type) return c;
    return std::nullopt;
  }
};

TEST_F(AddRequiredColumnsTest, AddsEachMissingTypeOnceAtTheEndWithACreateEntry) {
  addColumns({{"tick", "TICKER"}, {"dir", "DIRECTION"}});
  addColumn("note", "", 7);  // free column: its sort order still counts

  // Of the four names one column results: STOP_TICKS is missing and is added once despite the
  // repeat, TICKER is there already, and NOT_A_TYPE is skipped without an error.
  EXPECT_EQ(add({"STOP_TICKS", "TICKER", "STOP_TICKS", "NOT_A_TYPE"}), 1);
  auto cols = liveColumns();
  ASSERT_EQ(cols.size(), 4u);
  const auto& added = cols.back();
  EXPECT_EQ(added.semanticType, "STOP_TICKS");
  EXPECT_EQ(added.displayName, "Stop Ticks");
  EXPECT_EQ(added.dataType, "number");
  // One past the highest order, 7, and not the column count, which would give 3 and put the new
  // column before "note".
  EXPECT_EQ(added.sortOrder, 8);
  EXPECT_TRUE(added.isVisible);
  EXPECT_FALSE(added.isRequired);
  EXPECT_EQ(added.width, 120);
  EXPECT_EQ(added.dropdownOptions, std::nullopt);
  EXPECT_EQ(added.dropdownOptionColors, std::nullopt);
  EXPECT_EQ(added.createdAt, kNow);
  EXPECT_EQ(added.updatedAt, kNow);
  EXPECT_EQ(added.id.size(), 26u);  // a ULID

  auto entries = outbox();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].targetTable, "template_columns");
  EXPECT_EQ(entries[0].recordId, added.id);
  EXPECT_EQ(entries[0].operation, "create");
  EXPECT_EQ(entries[0].userId, kUser);
  EXPECT_EQ(entries[0].namespace_, "general");
  EXPECT_EQ(entries[0].createdAt, kNow);  // Unix seconds, like every time in the database
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE payload = '{}'"), 1);
}

TEST_F(AddRequiredColumnsTest, NothingToAdd) {
  struct Case {
    const char* name;
    Types types;
  };
  addColumn("tick", "TICKER", 0);
  addColumn("stop", "STOP_TICKS", 1, false, /*visible=*/false);  // hidden counts as present
  const Case cases[] = {
      {"empty list", {}},
      {"already present", {"TICKER"}},
      {"hidden column", {"STOP_TICKS"}},
      {"unknown types", {"NOPE", "ticker"}},
  };
  // Types match by exact case, so "ticker" is unknown although TICKER exists.
  for (const auto& c : cases) EXPECT_EQ(add(c.types), 0) << c.name;
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 2);
  // A hidden column satisfies the requirement but is not shown again; only a deleted one is made
  // visible when it comes back.
  EXPECT_EQ(count("SELECT is_visible FROM template_columns WHERE id = 'stop'"), 0);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(AddRequiredColumnsTest, RegistryOptionsAndTradeContextDefaults) {
  // The template starts empty, so the three columns take orders 0, 1 and 2 as they were asked for.
  EXPECT_EQ(add({"TRADE_CONTEXT", "DIRECTION", "SETUP"}), 3);
  auto context = columnOfType("TRADE_CONTEXT").value();
  ASSERT_TRUE(context.dropdownOptions);
  ASSERT_EQ(context.dropdownOptions->size(), 18u);
  EXPECT_EQ(context.dropdownOptionColors, tradeContextDefaultsJson(kTradeContextDefaultColors));
  EXPECT_EQ(context.dropdownOptionCategories, tradeContextDefaultsJson(kTradeContextDefaultCategories));
  // The registry's options are the keys of the default maps.
  size_t i = 0;
  // Walking both sequences side by side checks the order of the options as well as their names.
  for (const auto& [option, color] : kTradeContextDefaultColors)
    EXPECT_EQ((*context.dropdownOptions)[i++], std::string(option));

  auto direction = columnOfType("DIRECTION").value();
  EXPECT_EQ(direction.dropdownOptions, (Json{"Long", "Short"}));
  // Colours are not given to every dropdown: TRADE_CONTEXT gets them from its defaults, while
  // DIRECTION has options and no colours.
  EXPECT_EQ(direction.dropdownOptionColors, std::nullopt);
  EXPECT_TRUE(direction.isRequired);
  auto setup = columnOfType("SETUP").value();
  EXPECT_EQ(setup.dropdownOptions, std::nullopt);
  EXPECT_EQ(setup.dataType, "dropdown");
  EXPECT_EQ(context.sortOrder, 0);
  EXPECT_EQ(direction.sortOrder, 1);
  EXPECT_EQ(setup.sortOrder, 2);
  EXPECT_EQ(outbox().size(), 3u);
}

// The restored column brings its cells back with it, so the outputs it feeds fill in.
TEST_F(AddRequiredColumnsTest, ADeletedColumnComesBackWithItsIdAndFeedsTheRiskLoad) {
  addColumns({{"tick", "TICKER"}, {"load", "RISK_LOAD"}});
  // Deleted and hidden, so the test shows that restoring clears both states.
  addColumn("stop", "STOP_TICKS", 1, /*deleted=*/true, /*visible=*/false);
  addColumn("other", "", 4);
  addTrade("fut", Json{{"tick", "ESZ4"}, {"stop", "10"}}, 2);
  addTrade("nostop", Json{{"tick", "ESZ4"}}, 1);

  EXPECT_EQ(add({"STOP_TICKS"}, "s1", 300), 1);
  auto stop = db->templateDao().getColumnRaw("stop").value();
  EXPECT_EQ(stop.deletedAt, std::nullopt);
  EXPECT_TRUE(stop.isVisible);
  // A restored column goes to the end like a new one: the highest live order is 4, so it gets 5
  // and not its old 1.
  EXPECT_EQ(stop.sortOrder, 5);
  EXPECT_EQ(stop.updatedAt, kNow);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'STOP_TICKS'"), 1);

  // A tick of the ES future is worth $12.50, so a 10 tick stop risks $125 a contract. Against an
  // active risk of 300, two contracts use 250, or 83%, and three cost 375, which is $75 over.
  EXPECT_EQ(cells("fut")["load"], "83% (2) / +$75 (3)");
  EXPECT_FALSE(cells("nostop").contains("load"));
  // The restored column is queued (the cloud still holds it deleted), then the rewritten trade.
  auto entries = outbox();
  // Two entries and not three: "nostop" has no stop to compute from, so it is neither rewritten
  // nor queued.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].targetTable, "template_columns");
  EXPECT_EQ(entries[0].recordId, "stop");
  EXPECT_EQ(entries[0].operation, "upsert");
  EXPECT_EQ(entries[1].targetTable, "trades");
  EXPECT_EQ(entries[1].recordId, "fut");
}

TEST_F(AddRequiredColumnsTest, AddingHoldingTimeFillsItForTheCurrentSheet) {
  addColumns({{"t0", "ENTRY_DATETIME"}, {"t1", "EXIT_DATETIME"}});
  addTrade("ok", Json{{"t0", "2025-01-15T10:00:00Z"}, {"t1", "2025-01-15T12:05:00Z"}}, 3);
  addTrade("backwards", Json{{"t0", "2025-01-15T12:00:00Z"}, {"t1", "2025-01-15T10:00:00Z"}}, 2);
  addTrade("open", Json{{"t0", "2025-01-15T12:00:00Z"}}, 1);

  EXPECT_EQ(add({"HOLDING_TIME"}, std::nullopt), 1);  // no current sheet: nothing filled
  const std::string holdId = columnOfType("HOLDING_TIME").value().id;
  EXPECT_FALSE(cells("ok").contains(holdId));

  // Deletes the column directly in the table, so the next add takes the restore path, this time
  // with a sheet to fill.
  conn().run("UPDATE template_columns SET deleted_at = 9 WHERE id = ?", holdId);
  EXPECT_EQ(add({"HOLDING_TIME"}), 1);
  EXPECT_EQ(columnOfType("HOLDING_TIME").value().id, holdId);
  EXPECT_EQ(cells("ok")[holdId], "2h 5m");
  // A computed cell is also marked under "_auto" by its column's id, next to the value itself.
  EXPECT_EQ(cells("ok")["_auto"][holdId], true);
  // An exit before the entry leaves the cell out instead of storing a negative time.
  EXPECT_FALSE(cells("backwards").contains(holdId));
  EXPECT_FALSE(cells("open").contains(holdId));
}

TEST(AddedColumnsMessage, SingularAndPlural) {
  EXPECT_EQ(addedColumnsMessage(1), "Added 1 column to this sheet");
  EXPECT_EQ(addedColumnsMessage(3), "Added 3 columns to this sheet");
}

}  // namespace
}  // namespace vp::auto_compute_tests
