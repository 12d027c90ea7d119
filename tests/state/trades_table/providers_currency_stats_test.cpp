/*
 * Checks how currency selection, hidden trades, column filters and source selection narrow the
 * displayed trades and the statistics behind the summary, and when the detailed breakdown has
 * answers to give. Each test fills the sheet with a few trades, sets the selection notifiers and
 * reads the derived providers. Several cases share one container, so each case sets again the
 * state it depends on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state/providers/default_currency_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/trades_table/providers_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Sorted because the tests compare which trades are present, not their display order.
std::vector<std::string> providersCurrencyStatsIds(const state::TradeList& trades) {
  std::vector<std::string> out;
  for (const auto& t : trades) out.push_back(t->id);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> statIds(const std::vector<db::TradeStatsDataData>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.tradeId);
  std::sort(out.begin(), out.end());
  return out;
}

class TradesTableStats : public TradesTableTest {
 protected:
  void SetUp() override {
    TradesTableTest::SetUp();
    // The currency codes are taken from the cells of this column, through its ASSET type.
    addColumn("cur", "ASSET", "text", 0);
    addColumn("pnl", "PNL_NET", "number", 1);
    addColumn("tick", "TICKER", "text", 2);
  }
  // One trade per code, ids "t0", "t1", ...
  void replaceTrades(const std::vector<std::string>& currencies) {
    conn().run("DELETE FROM trade_stats_data");
    conn().run("DELETE FROM trades");
    // Tickers alternate with the index: {"USD", "EUR"} gives t0 in USD on ES and t1 in EUR on NQ.
    for (size_t i = 0; i < currencies.size(); ++i)
      addTrade("t" + std::to_string(i), Json{{"cur", currencies[i]}, {"pnl", "10"}, {"tick", i % 2 ? "NQ" : "ES"}},
               int64_t(i + 1));
  }
};

TEST_F(TradesTableStats, CurrencyCases) {
  // No trade in the cases uses CHF, so seeing it proves that the default was used.
  prefs->setString(kDefaultCurrencyKey, "CHF");
  using Codes = std::vector<std::string>;
  struct Case {
    const char* name;
    Codes tradeCurrencies;
    Codes selected;
    Codes available;
    Codes effective;
    std::optional<std::string> shown;
    bool mixed;
    Codes displayed;
  };
  const std::optional<std::string> none;
  // The effective codes are the selected ones that are available, without repeats and in selection
  // order. Selecting USD, GBP, EUR where EUR, JPY, USD exist gives USD, EUR: GBP drops out, two
  // codes remain, so the view is mixed with no symbol, and t2 in JPY is not displayed. If nothing
  // selected is available, the selection has no effect.
  const Case cases[] = {
      {"all USD", {"USD", "USD"}, {}, {"USD"}, {}, "USD", false, {"t0", "t1"}},
      {"USD and EUR, nothing selected", {"USD", "EUR"}, {}, {"EUR", "USD"}, {}, none, true, {"t0", "t1"}},
      {"EUR selected", {"USD", "EUR"}, {"EUR"}, {"EUR", "USD"}, {"EUR"}, "EUR", false, {"t1"}},
      {"no statistics rows: the default currency", {}, {}, {}, {}, "CHF", false, {}},
      {"GBP selected but absent", {"USD", "EUR"}, {"GBP"}, {"EUR", "USD"}, {}, none, true, {"t0", "t1"}},
      {"selection order is kept", {"USD", "EUR", "JPY"}, {"USD", "GBP", "EUR"}, {"EUR", "JPY", "USD"},
       {"USD", "EUR"}, none, true, {"t0", "t1"}},
      {"repeated codes count once", {"USD", "EUR"}, {"EUR", "EUR"}, {"EUR", "USD"}, {"EUR"}, "EUR", false, {"t1"}},
  };
  // Keeps the displayed list listened to across the cases, so it has to follow new trades and
  // selections without an invalidate.
  Subscription sub = c().listen(displayTradesProvider, [](const auto&) {});
  for (const auto& k : cases) {
    replaceTrades(k.tradeCurrencies);
    c().notifier(selectedCurrencyProvider).set(k.selected);
    EXPECT_EQ(c().read(availableCurrenciesProvider), k.available) << k.name;
    EXPECT_EQ(c().read(effectiveCurrencyProvider), k.effective) << k.name;
    // Empty when nothing effective is selected, even if all trades are in USD; the symbol below
    // still shows USD then.
    EXPECT_EQ(c().read(singleEffectiveCurrencyProvider),
              k.effective.size() == 1 ? std::optional<std::string>(k.effective[0]) : none)
        << k.name;
    EXPECT_EQ(c().read(activeCurrencySymbolProvider), k.shown) << k.name;
    EXPECT_EQ(c().read(isMixedCurrencyProvider), k.mixed) << k.name;
    EXPECT_EQ(providersCurrencyStatsIds(c().read(displayTradesProvider)), k.displayed) << k.name;
  }
}

TEST_F(TradesTableStats, HiddenTradesLeaveTheSummaryWithoutAnyFilter) {
  replaceTrades({"USD", "USD", "USD"});
  EXPECT_EQ(c().read(summaryMetricsProvider).tradesCount, 3);
  // No filter, source or currency is set, so the drop from 3 to 2 comes from hiding alone.
  c().notifier(hiddenTradeIdsProvider).set({"t1"});
  EXPECT_EQ(statIds(c().read(filteredTradeStatsProvider)), (std::vector<std::string>{"t0", "t2"}));
  EXPECT_EQ(c().read(summaryMetricsProvider).tradesCount, 2);
}

TEST_F(TradesTableStats, FiltersAndSelectionsCountOnlyTheDisplayedTrades) {
  replaceTrades({"USD", "USD", "EUR", "USD"});  // tickers ES, NQ, ES, NQ
  // Filter text ignores case: "es" finds the ES trades t0 and t2. Adding the USD selection leaves
  // t0, as t2 is in EUR. The trades made here do not count as csvImport, so that source leaves
  // none.
  struct Case {
    const char* name;
    FilterMap filters;
    SourceSet sources;
    std::vector<std::string> selectedCurrencies;
    std::vector<std::string> expected;
  } cases[] = {
      {"column filter", {{"tick", "es"}}, {}, {}, {"t0", "t2"}},
      {"filter on a column not shown acts nowhere", {{"gone", "x"}}, {}, {}, {"t0", "t1", "t2", "t3"}},
      {"source selection", {}, {db::TradeSource::csvImport}, {}, {}},
      {"filter and currency", {{"tick", "ES"}}, {}, {"USD"}, {"t0"}},
  };
  for (const auto& k : cases) {
    // The three selections are set in each case, empty ones included, which clears what the case
    // before left.
    c().notifier(filterStateProvider).set(k.filters);
    c().notifier(selectedSourceProvider).set(k.sources);
    c().notifier(selectedCurrencyProvider).set(k.selectedCurrencies);
    EXPECT_EQ(statIds(c().read(filteredTradeStatsProvider)), k.expected) << k.name;
    EXPECT_EQ(c().read(summaryMetricsProvider).tradesCount, int64_t(k.expected.size())) << k.name;
  }
}

TEST_F(TradesTableStats, BreakdownGetsAnswersOnlyForColumnsTheTemplateHas) {
  replaceTrades({"USD", "USD"});
  // Without a column of the matching type the answer is absent rather than zero, so "not asked"
  // differs from "never right".
  auto plain = c().read(detailedBreakdownProvider);
  EXPECT_FALSE(plain.wrRightLevel.has_value());
  EXPECT_FALSE(plain.wrRightBias.has_value());
  EXPECT_FALSE(plain.wrRightSetup.has_value());

  addColumn("lvl", "RIGHT_LEVEL", "boolean", 3);
  // One answer is a boolean and the other a text. The test checks that a rate exists, not its
  // value.
  updateCells("t0", Json{{"cur", "USD"}, {"pnl", "10"}, {"lvl", true}}, 50);
  updateCells("t1", Json{{"cur", "USD"}, {"pnl", "-5"}, {"lvl", "no"}}, 50);
  // Has the template read again after the new column, before the breakdown is recomputed.
  c().invalidate(currentTemplateProvider);
  auto withLevel = c().read(detailedBreakdownProvider);
  EXPECT_TRUE(withLevel.wrRightLevel.has_value());
  // A level column brings no bias answer; each depends on its own column.
  EXPECT_FALSE(withLevel.wrRightBias.has_value());
}

}  // namespace
}  // namespace vp::state_tests
