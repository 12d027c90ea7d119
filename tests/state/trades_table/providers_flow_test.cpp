/*
 * Drives the trades table providers through a real container and database: each test seeds
 * columns, sheets and trades, changes a selection or a row, then reads what the dependent
 * providers hold. Several tests also count listener calls, because one user action must reach the
 * grid as one new list and not as a burst of partial ones. Others check the order, narrowing and
 * counting rules on small data sets. Expected rows are listed newest first, by the creation number
 * given to addTrade.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

std::vector<std::string> providersFlowIds(const state::TradeList& trades) {
  std::vector<std::string> out;
  for (const auto& t : trades) out.push_back(t->id);
  return out;
}

std::vector<std::string> columnIds(const ColumnList& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns) out.push_back(c.id);
  return out;
}

using TradesFlow = TradesTableTest;

// The default sheet s1 uses template "tpl". Selecting s2 has to pull its template, that template's
// columns and its rows along, without a mix of old and new reaching a listener of the rows.
TEST_F(TradesFlow, SelectingASheetMovesTemplateColumnsAndRows) {
  addColumn("tick", "TICKER", "text", 0);
  addTemplate("tpl2");
  addColumn("dir", "DIRECTION", "dropdown", 0, "tpl2");
  addColumn("hidden", "NOTES", "text", 1, "tpl2", /*visible=*/false);
  addSheet("s2", "tpl2");
  addTrade("a", Json{{"tick", "ES"}}, 1);
  addTrade("b", Json{{"dir", "Long"}}, 2, "s2");

  int rows = 0, sheets = 0, templates = 0, columns = 0;
  // The subscriptions are held in locals so that the listeners last through the switch; the
  // counters start at zero and count only changes.
  Subscription sub = c().listen(displayTradesProvider, [&](const auto&) { ++rows; });
  Subscription subSheet = c().listen(currentSheetProvider, [&](const auto&) { ++sheets; });
  Subscription subTemplate = c().listen(currentTemplateProvider, [&](const auto&) { ++templates; });
  Subscription subColumns = c().listen(templateColumnsProvider, [&](const auto&) { ++columns; });
  EXPECT_EQ(providersFlowIds(c().read(displayTradesProvider)), std::vector<std::string>{"a"});
  EXPECT_EQ((*c().read(currentTemplateProvider).value)->id, "tpl");

  c().notifier(selectedSheetIdProvider).set(std::string("s2"));
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(templates, 1);
  // Only a lower bound is checked for the columns, so more than one emission is allowed here. The
  // sheet, the template and the rows must each change exactly once.
  EXPECT_GE(columns, 1);
  EXPECT_EQ((*c().read(currentSheetProvider).value)->id, "s2");
  EXPECT_EQ((*c().read(currentTemplateProvider).value)->id, "tpl2");
  // templateColumnsProvider leaves out the invisible column, while allColumnsProvider keeps it.
  EXPECT_EQ(columnIds(StreamNotifier<ColumnList>::liveValue(c().read(templateColumnsProvider))),
            std::vector<std::string>{"dir"});
  EXPECT_EQ(columnIds(StreamNotifier<ColumnList>::liveValue(c().read(allColumnsProvider))),
            (std::vector<std::string>{"dir", "hidden"}));
  EXPECT_EQ(providersFlowIds(c().read(displayTradesProvider)), std::vector<std::string>{"b"});
  // The sheet, the template and the columns all changed, yet the rows were emitted a single time.
  EXPECT_EQ(rows, 1);
}

TEST_F(TradesFlow, ATradeWriteReEmitsTheRowsOnceAndKeepsUnchangedTrades) {
  addColumn("tick", "TICKER", "text", 0);
  addSheet("s2", "tpl");
  // Creation numbers 1, 2 and 3 give the order t2, t1, t0, so t1 sits in the middle with an
  // unchanged neighbour on each side.
  for (int i = 0; i < 3; ++i) addTrade("t" + std::to_string(i), Json{{"tick", "ES"}}, i + 1);
  addTrade("other", Json{{"tick", "CL"}}, 1, "s2");

  int emissions = 0;
  state::TradeList last;
  Subscription sub = c().listen(displayTradesProvider, [&](const state::TradeList& l) {
    ++emissions;
    last = l;
  });
  // This copy keeps the old trade objects alive, so the pointer comparisons below can't be fooled
  // by a new object placed at a freed address.
  const state::TradeList before = c().read(displayTradesProvider);
  ASSERT_EQ(providersFlowIds(before), (std::vector<std::string>{"t2", "t1", "t0"}));

  updateCells("t1", Json{{"tick", "NQ"}}, 100);
  EXPECT_EQ(emissions, 1);
  ASSERT_EQ(providersFlowIds(last), providersFlowIds(before));
  EXPECT_EQ(last[0], before[0]);  // same objects: not parsed again
  EXPECT_EQ(last[2], before[2]);
  // The written trade is a new object; the one held in the earlier list keeps its old cells.
  EXPECT_NE(last[1], before[1]);
  EXPECT_EQ(last[1]->data["tick"], "NQ");

  updateCells("other", Json{{"tick", "GC"}}, 100);  // another sheet's trade
  EXPECT_EQ(emissions, 1);
}

TEST_F(TradesFlow, ACellCommitReEmitsTheRowsOnce) {
  addColumn("tick", "TICKER", "text", 0);
  addTrade("a", Json{{"tick", "ES"}}, 1);
  addTrade("b", Json{{"tick", "NQ"}}, 2);
  int emissions = 0;
  Subscription sub = c().listen(displayTradesProvider, [&](const state::TradeList&) { ++emissions; });
  // Index 1 is "a", because "b" has the higher creation number and comes first.
  const TradePtr a = c().read(displayTradesProvider)[1];
  commitCellEdit("tick", *db, Json("CL"), *a, c().notifier(undoRedoProvider));
  // However many writes the commit makes, listeners must see a single new list.
  EXPECT_EQ(emissions, 1);
  EXPECT_EQ(c().read(displayTradesProvider)[1]->data["tick"], "CL");
}

// An empty set means no narrowing on that dimension, and the dimensions combine with a logical
// and. In the last case "live" leaves pad and fx, the import source then leaves fx, and its asset
// class is among the two chosen.
TEST_F(TradesFlow, SelectionsNarrowTheRawTradesInQueryOrder) {
  addColumn("ac", "ASSET_CLASS", "dropdown", 0);
  addTrade("fx", Json{{"ac", "Forex"}}, 1, "s1", "csv_import", "live");
  addTrade("fut", Json{{"ac", "Futures"}}, 2, "s1", "manual", "backtest");
  // The leading blank is deliberate: the asset selection compares the stored text as it is, so
  // "Forex" doesn't match " Forex".
  addTrade("pad", Json{{"ac", " Forex"}}, 3, "s1", "manual", "live");
  addTrade("none", Json::object(), 4, "s1", "api_sync", "demo");

  struct Case {
    const char* name;
    ContextSet contexts;
    SourceSet sources;
    TextSet assets;
    std::vector<std::string> expected;
  } cases[] = {
      {"no selection", {}, {}, {}, {"none", "pad", "fut", "fx"}},
      {"live context", {db::TradeContext::live}, {}, {}, {"pad", "fx"}},
      {"two sources", {}, {db::TradeSource::manual, db::TradeSource::apiSync}, {}, {"none", "pad", "fut"}},
      {"asset class is untrimmed, missing drops", {}, {}, {"Forex"}, {"fx"}},
      {"all three", {db::TradeContext::live}, {db::TradeSource::csvImport}, {"Forex", "Futures"}, {"fx"}},
  };
  for (const auto& k : cases) {
    // Every case sets all three selections, so nothing carries over from the case before.
    c().notifier(selectedContextProvider).set(k.contexts);
    c().notifier(selectedSourceProvider).set(k.sources);
    c().notifier(selectedAssetClassProvider).set(k.assets);
    EXPECT_EQ(providersFlowIds(StreamNotifier<state::TradeList>::liveValue(c().read(rawTradesProvider))), k.expected) << k.name;
  }
}

// No column with the ASSET_CLASS role is added here, so there is no cell to compare and the
// selection must not empty the table.
TEST_F(TradesFlow, WithoutAnAssetClassColumnTheAssetSelectionKeepsAll) {
  addTrade("a", Json::object(), 1);
  c().notifier(selectedAssetClassProvider).set({"Forex"});
  EXPECT_EQ(providersFlowIds(StreamNotifier<state::TradeList>::liveValue(c().read(rawTradesProvider))), std::vector<std::string>{"a"});
}

TEST_F(TradesFlow, MenuCountsIgnoreSelectionsAndMergeChildren) {
  addColumn("ac", "ASSET_CLASS", "dropdown", 0);
  // Each source is listed with a zero even when there are no trades.
  EXPECT_EQ(StreamNotifier<SourceCounts>::liveValue(c().read(tradeSourceCountsProvider)),
            (SourceCounts{{db::TradeSource::manual, 0},
                          {db::TradeSource::csvImport, 0},
                          {db::TradeSource::apiSync, 0},
                          {db::TradeSource::userOrganized, 0}}));
  // Counting trims the text, unlike the selection: " Forex " and "Forex" fall together as 2, and
  // the empty text of "c" gets no entry.
  addTrade("a", Json{{"ac", " Forex "}}, 1, "s1", "manual", "live");
  addTrade("b", Json{{"ac", "Forex"}}, 2, "s1", "api_sync", "backtest");
  addTrade("c", Json{{"ac", ""}}, 3, "s1", "api_sync", "live");
  addTrade("child", Json{{"ac", "Crypto"}}, 4, "s1", "manual", "paper");
  // A merged child is a soft-deleted row whose linked_trade_ids names the trade it was merged
  // into.
  conn().run("UPDATE trades SET deleted_at = 9, linked_trade_ids = '{\"mergedInto\":\"a\"}' WHERE id = 'child'");
  c().notifier(showMergedChildrenProvider).set(true);
  c().notifier(selectedSourceProvider).set({db::TradeSource::manual});

  // The child passes the manual selection and is shown, while "b" and "c" drop out as api_sync
  // trades.
  EXPECT_EQ(providersFlowIds(StreamNotifier<state::TradeList>::liveValue(c().read(rawTradesProvider))),
            (std::vector<std::string>{"child", "a"}));
  EXPECT_EQ(StreamNotifier<AssetClassCounts>::liveValue(c().read(tradeAssetClassCountsProvider)),
            (AssetClassCounts{{"Forex", 2}}));
  // Manual stays at 1 although two manual trades are shown, because the child isn't counted. Both
  // api_sync trades count although the selection hides them.
  EXPECT_EQ(StreamNotifier<SourceCounts>::liveValue(c().read(tradeSourceCountsProvider)),
            (SourceCounts{{db::TradeSource::manual, 1},
                          {db::TradeSource::csvImport, 0},
                          {db::TradeSource::apiSync, 2},
                          {db::TradeSource::userOrganized, 0}}));
  // Live is "a" and "c", backtest is "b", and paper stays 0 because its one trade is the child.
  EXPECT_EQ(StreamNotifier<ContextCounts>::liveValue(c().read(tradeContextCountsProvider)),
            (ContextCounts{{db::TradeContext::live, 2},
                           {db::TradeContext::backtest, 1},
                           {db::TradeContext::demo, 0},
                           {db::TradeContext::paper, 0}}));
}

// " es " and "es" become one value, the blank text is left out, and the number 5 is listed as the
// text "5". Digits sort before capitals and capitals before small letters, so "NQ" later lands
// between "ES" and "es".
TEST_F(TradesFlow, UniqueValuesAreTrimmedDistinctAndInCodeUnitOrder) {
  addColumn("tick", "TICKER", "text", 0);
  addTrade("a", Json{{"tick", " es "}}, 1);
  addTrade("b", Json{{"tick", "ES"}}, 2);
  addTrade("c", Json{{"tick", "es"}}, 3);
  addTrade("d", Json{{"tick", "  "}}, 4);
  addTrade("e", Json{{"tick", 5}}, 5);
  Subscription sub = c().listen(uniqueColumnValuesProvider("tick"), [](const auto&) {});
  EXPECT_EQ(c().read(uniqueColumnValuesProvider("tick")), (std::vector<std::string>{"5", "ES", "es"}));
  addTrade("f", Json{{"tick", "NQ"}}, 6);
  EXPECT_EQ(c().read(uniqueColumnValuesProvider("tick")), (std::vector<std::string>{"5", "ES", "NQ", "es"}));
}

TEST_F(TradesFlow, SavedFiltersAreTheCurrentUsersLiveOnes) {
  // The listener is attached before the inserts, so the list read at the end has to reflect writes
  // made afterwards.
  Subscription sub = c().listen(savedFiltersProvider, [](const auto&) {});
  auto add = [&](const char* id, const std::string& user, std::optional<int64_t> deletedAt, int64_t created) {
    conn().run("INSERT INTO saved_filters (id, user_id, name, filter_data, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, ?, '{}', ?, 0, ?)",
               std::string(id), user, std::string(id), created, deletedAt);
  };
  // "late" is inserted before "early", so the expected order can only come from created_at and not
  // from the order of insertion.
  add("late", kUser, std::nullopt, 20);
  add("early", kUser, std::nullopt, 10);
  add("gone", kUser, int64_t{5}, 1);
  add("theirs", "someone", std::nullopt, 1);
  std::vector<std::string> names;
  for (const auto& f : StreamNotifier<SavedFilterList>::liveValue(c().read(savedFiltersProvider))) names.push_back(f.id);
  EXPECT_EQ(names, (std::vector<std::string>{"early", "late"}));
}

}  // namespace
}  // namespace vp::state_tests
