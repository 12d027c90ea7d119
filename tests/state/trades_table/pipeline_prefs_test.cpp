/*
 * Checks how per-sheet view settings travel between the preference store and their providers, and
 * how a saved filter replaces the filter and selection state. The tests put raw values under a
 * sheet's keys first and then read the provider, since that read does the loading. Later changes
 * go through the notifier and are checked in the provider and, for preferences, in the store as
 * well. Keys end in the sheet id, so the ids within one test stay independent of each other.
 */
#include <gtest/gtest.h>

#include "state/providers/saved_filter_loader.h"
#include "state/providers/trades_table_prefs.h"
#include "state/providers/trades_table_selection.h"
#include "state/providers/trades_table_sort.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using state::SortState;

using PipelineSortPrefs = StateDbTest;

// Holds no value; a const object shared by the comparisons and the fallback in loaded().
const std::optional<SortState> kUnsorted;

// The loaded sort; the store is in memory, so it never waits.
std::optional<SortState> loaded(state::ProviderContainer& c, const std::string& sheetId) {
  const auto& value = c.read(state::sortStateProvider(sheetId));
  EXPECT_FALSE(value.isLoading()) << sheetId;
  // Two optionals are nested here: the outer one tells whether a value was loaded, the inner one
  // whether the sheet is sorted. Both empty cases come out as unsorted.
  return value.value.value_or(kUnsorted);
}

TEST_F(PipelineSortPrefs, LoadsStoresAndClearsUnderTheSheetKeys) {
  prefs->setString("sort_column_id_s1", "pnl");
  prefs->setBool("sort_ascending_s1", false);
  prefs->setString("sort_column_id_s2", "ticker");  // no direction: ascending
  EXPECT_EQ(loaded(c(), "s1"), (SortState{"pnl", false}));
  EXPECT_EQ(loaded(c(), "s2"), (SortState{"ticker", true}));
  EXPECT_EQ(loaded(c(), "s3"), kUnsorted);

  auto& s3 = c().notifier(state::sortStateProvider("s3"));
  s3.setSort(SortState{"entry", false});
  EXPECT_EQ(prefs->getString("sort_column_id_s3"), "entry");
  EXPECT_EQ(prefs->getBool("sort_ascending_s3"), false);
  EXPECT_EQ(loaded(c(), "s3"), (SortState{"entry", false}));

  // Clearing removes both keys, so no direction is left behind for a column stored later.
  s3.setSort(std::nullopt);
  EXPECT_FALSE(prefs->containsKey("sort_column_id_s3"));
  EXPECT_FALSE(prefs->containsKey("sort_ascending_s3"));
  EXPECT_EQ(loaded(c(), "s3"), kUnsorted);
}

TEST_F(PipelineSortPrefs, WrongTypesAndTheEmptySheetId) {
  // A column id of the wrong type means no sort at all, while a direction of the wrong type only
  // falls back to ascending and keeps the column.
  prefs->setInt("sort_column_id_s1", 7);
  prefs->setString("sort_column_id_s2", "pnl");
  prefs->setString("sort_ascending_s2", "no");
  EXPECT_EQ(loaded(c(), "s1"), kUnsorted);
  EXPECT_EQ(loaded(c(), "s2"), (SortState{"pnl", true}));

  auto& none = c().notifier(state::sortStateProvider(""));
  // Without a sheet id the sort is neither kept in state nor stored, unlike the frozen count and
  // hidden metrics below, which do write under the bare prefix.
  none.setSort(SortState{"pnl", true});
  EXPECT_EQ(loaded(c(), ""), kUnsorted);
  EXPECT_FALSE(prefs->containsKey("sort_column_id_"));
}

using PipelineFrozenColumns = StateDbTest;

TEST_F(PipelineFrozenColumns, StartValuesOldFlagsAndClamping) {
  prefs->setBool("frozen_col_old", true);
  prefs->setBool("frozen_col_off", false);
  prefs->setInt("frozen_col_one", 1);
  prefs->setInt("frozen_col_big", 9);
  prefs->setString("frozen_col_text", "1");
  // This read must come before the store is checked, because loading is what turns the old flag
  // into a number: true becomes 1, false becomes 0.
  EXPECT_EQ(c().read(state::frozenColumnProvider("old")), 1);
  EXPECT_EQ(prefs->getInt("frozen_col_old"), 1);  // rewritten as an integer
  EXPECT_FALSE(prefs->getBool("frozen_col_old"));
  EXPECT_EQ(c().read(state::frozenColumnProvider("off")), 0);
  EXPECT_EQ(prefs->getInt("frozen_col_off"), 0);
  EXPECT_EQ(c().read(state::frozenColumnProvider("one")), 1);
  // 2 is both the upper limit and the start value: 9 is clamped to it, while the text "1" is not
  // parsed and counts as missing.
  EXPECT_EQ(c().read(state::frozenColumnProvider("big")), 2);
  EXPECT_EQ(c().read(state::frozenColumnProvider("text")), 2);
  EXPECT_EQ(c().read(state::frozenColumnProvider("s1")), 2);

  struct Case {
    int given;
    int stored;
  };
  auto& s1 = c().notifier(state::frozenColumnProvider("s1"));
  // The count is clamped to 0..2 before it is stored, so 5 is written as 2 and -1 as 0. The first
  // case also needs a write although the state is already 2.
  for (Case k : {Case{5, 2}, Case{-1, 0}, Case{1, 1}, Case{0, 0}}) {
    s1.setCount(k.given);
    EXPECT_EQ(s1.state(), k.stored) << k.given;
    EXPECT_EQ(prefs->getInt("frozen_col_s1"), k.stored) << k.given;
  }

  // Without a sheet the key has nothing after its prefix.
  c().notifier(state::frozenColumnProvider("")).setCount(1);
  EXPECT_EQ(prefs->getInt("frozen_col_"), 1);
}

using PipelineHiddenMetrics = StateDbTest;

TEST_F(PipelineHiddenMetrics, LoadsKnownNamesAndStoresOnlyWhenTheSetGrows) {
  prefs->setStringList("metrics_hidden_s1", {"sharpe", "noLongerAMetric", "totalR"});
  EXPECT_EQ(c().read(state::hiddenMetricsProvider("s1")), (std::set<MetricId>{MetricId::sharpe, MetricId::totalR}));

  auto& s1 = c().notifier(state::hiddenMetricsProvider("s1"));
  // sharpe is already hidden, so nothing may be written; a rewrite from the loaded set would leave
  // two names instead of three.
  s1.hideMany({MetricId::sharpe});
  // Nothing new: the stored list keeps the unknown name.
  EXPECT_EQ(prefs->getStringList("metrics_hidden_s1")->size(), 3u);
  // sqn is new, so the list is written anew from the set: the unknown name goes, and the order is
  // no longer the one first stored.
  s1.hideMany({MetricId::sqn, MetricId::totalR});
  EXPECT_EQ(s1.state(), (std::set<MetricId>{MetricId::sharpe, MetricId::totalR, MetricId::sqn}));
  EXPECT_EQ(prefs->getStringList("metrics_hidden_s1"), (std::vector<std::string>{"totalR", "sharpe", "sqn"}));

  // A plain text is not taken as a list of one name.
  prefs->setString("metrics_hidden_s2", "sharpe");
  EXPECT_TRUE(c().read(state::hiddenMetricsProvider("s2")).empty());
  c().notifier(state::hiddenMetricsProvider("")).hideMany({MetricId::pnlNet});
  EXPECT_EQ(prefs->getStringList("metrics_hidden_"), (std::vector<std::string>{"pnlNet"}));
  c().notifier(state::hiddenMetricsProvider("s3")).hideMany({});
  EXPECT_FALSE(prefs->containsKey("metrics_hidden_s3"));
}

using PipelineSavedFilter = StateDbTest;

db::SavedFilter saved(std::string id, Json data) {
  db::SavedFilter f;
  f.id = std::move(id);
  f.userId = StateDbTest::kUser;
  f.name = "F";
  f.filterData = std::move(data);
  return f;
}

TEST_F(PipelineSavedFilter, ReplacesFiltersAndSelections) {
  using db::TradeContext;
  using db::TradeSource;
  c().notifier(state::filterStateProvider).set({{"old", "x"}});
  // The saved data below has no asset classes, so this selection must survive the load, while the
  // old filter must not.
  c().notifier(state::selectedAssetClassProvider).set({"Futures"});
  state::loadSavedFilter(
      c(), saved("f1", Json{{"columns", {{"dir", "Long"}, {"__last_n_trades__", 5}, {"win", true}, {"gone", nullptr}}},
                           {"contexts", {"backtest", 3, "nowhere", "paper"}},
                           {"context", "live"},
                           {"sources", {"csv_import", "api_sync"}}}));
  // Numbers and booleans become text, and the null column is dropped. Of the contexts, 3 and
  // "nowhere" are skipped, and the single "context" is ignored because the list is present.
  EXPECT_EQ(c().read(state::filterStateProvider),
            (state::FilterMap{{"dir", "Long"}, {"__last_n_trades__", "5"}, {"win", "true"}}));
  EXPECT_EQ(c().read(state::selectedContextProvider), (state::ContextSet{TradeContext::backtest, TradeContext::paper}));
  EXPECT_EQ(c().read(state::selectedSourceProvider), (state::SourceSet{TradeSource::csvImport, TradeSource::apiSync}));
  EXPECT_EQ(c().read(state::activeSavedFilterIdProvider), std::optional<std::string>("f1"));
  EXPECT_EQ(c().read(state::selectedAssetClassProvider), (state::TextSet{"Futures"}));
}

TEST_F(PipelineSavedFilter, LegacySingleValuesUnknownTextsAndEmptyData) {
  using db::TradeContext;
  using db::TradeSource;
  // A null list counts as absent, so the single value is used instead.
  state::loadSavedFilter(c(), saved("f2", Json{{"context", "backtest"}, {"contexts", nullptr}, {"source", "manual"}}));
  EXPECT_EQ(c().read(state::selectedContextProvider), (state::ContextSet{TradeContext::backtest}));
  EXPECT_EQ(c().read(state::selectedSourceProvider), (state::SourceSet{TradeSource::manual}));
  EXPECT_TRUE(c().read(state::filterStateProvider).empty());

  // Texts must match exactly, and unmatched ones empty the selections that f2 left rather than
  // keep them.
  state::loadSavedFilter(c(), saved("f3", Json{{"context", "Backtest"}, {"source", "CSV Import"}}));
  EXPECT_TRUE(c().read(state::selectedContextProvider).empty());
  EXPECT_TRUE(c().read(state::selectedSourceProvider).empty());

  c().notifier(state::filterStateProvider).set({{"old", "x"}});
  // An empty object still clears the filters and becomes the active filter.
  state::loadSavedFilter(c(), saved("f4", Json::object()));
  EXPECT_TRUE(c().read(state::filterStateProvider).empty());
  EXPECT_EQ(c().read(state::activeSavedFilterIdProvider), std::optional<std::string>("f4"));

  // Malformed parts load as nothing rather than fail.
  state::loadSavedFilter(c(), saved("f5", Json{{"columns", Json::array({"a"})}, {"contexts", "live"}}));
  EXPECT_TRUE(c().read(state::filterStateProvider).empty());
  EXPECT_TRUE(c().read(state::selectedContextProvider).empty());
}

}  // namespace
}  // namespace vp::state_tests
