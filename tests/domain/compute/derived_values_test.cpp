/*
 * Checks the calculations that derive a trade's figures from its stored cells: gross and net
 * result, fees, net R, holding time, contract counts and use of planned risk. Functions that work
 * on a whole trade take the cells keyed by column id and a list that ties ids to types, so they
 * find values by type. When an input they need is missing or unreadable they give none rather than
 * zero, and the tests keep the two apart. The last test goes through resolveCellValueFallback,
 * which picks the calculation from a column's type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/compute/cell_value_fallback.h"
#include "domain/compute/holding_time_compute.h"
#include "domain/compute/net_r_compute.h"
#include "domain/compute/pnl_compute.h"
#include "domain/compute/risk_load_compute.h"
#include "domain/compute/risk_utilization_compute.h"
#include "domain/utils/number_text.h"

namespace vp {
namespace {

// Columns whose ids are the lower-cased semantic types ("ENTRY_PRICE" -> "entry_price").
ColumnRefs derivedValuesColumnsOf(std::initializer_list<const char*> types) {
  ColumnRefs out;
  for (const char* t : types) {
    std::string id(t);
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.push_back({id, t});
  }
  return out;
}

// A cell is only found when its key is the lower-cased form of one of these types.
const ColumnRefs kTradeColumns = derivedValuesColumnsOf({"TICKER", "ASSET_CLASS", "DIRECTION", "ENTRY_PRICE", "EXIT_PRICE",
                                            "QUANTITY", "MULTIPLIER", "COMMISSIONS", "SWAP", "FEE"});

struct GrossCase {
  const char* name;
  Json cells;
  // None means that there is no gross at all, which differs from the 0 that equal prices give.
  std::optional<double> expected;
};

TEST(PnlCompute, Gross) {
  // The first result, 5.000000000000004, is the plain double product of (1.1 - 1.0) and 50, so
  // nothing is rounded on the way. The quantity keeps its sign: -2 bought over a rise of 2 gives
  // -4. In the last case the product is too large for a double, and the infinity is reported as
  // none.
  const GrossCase cases[] = {
      {"multiplier 50, long", {{"entry_price", 1.0}, {"exit_price", 1.1}, {"quantity", 1}, {"multiplier", 50}, {"direction", "Long"}},
       5.000000000000004},
      {"BUY is long", {{"entry_price", "10"}, {"exit_price", "12"}, {"quantity", "3"}, {"direction", "BUY"}}, 6},
      {"Sell is short", {{"entry_price", 10}, {"exit_price", 12}, {"quantity", 3}, {"direction", "Sell"}}, -6},
      {"Short is short", {{"entry_price", 10}, {"exit_price", 12}, {"quantity", 3}, {"direction", "Short"}}, -6},
      {"s is short", {{"entry_price", 10}, {"exit_price", 12}, {"quantity", 3}, {"direction", "s"}}, -6},
      {"no direction", {{"entry_price", 10}, {"exit_price", 12}, {"quantity", 3}}, std::nullopt},
      {"blank direction", {{"entry_price", 10}, {"exit_price", 12}, {"quantity", 3}, {"direction", "  "}}, std::nullopt},
      {"multiplier 0 looks up ES", {{"ticker", "ESZ4"}, {"multiplier", 0}, {"entry_price", 5000}, {"exit_price", 5001}, {"quantity", 1}, {"direction", "Long"}}, 50},
      {"empty multiplier looks up ES", {{"ticker", "ESZ4"}, {"multiplier", ""}, {"entry_price", 5000}, {"exit_price", 5001}, {"quantity", 1}, {"direction", "Long"}}, 50},
      {"unknown ticker uses 1", {{"ticker", "AAPL"}, {"entry_price", 100}, {"exit_price", 101}, {"quantity", 1}, {"direction", "Long"}}, 1},
      {"options class uses 100", {{"ticker", "AAPL"}, {"asset_class", "Options"}, {"entry_price", 1}, {"exit_price", 2}, {"quantity", 1}, {"direction", "Long"}}, 100},
      {"no ticker uses 1", {{"entry_price", 1}, {"exit_price", 2}, {"quantity", 1}, {"direction", "Long"}}, 1},
      {"decimal comma and blanks", {{"entry_price", " 2,5 "}, {"exit_price", "2.5 "}, {"quantity", 1}, {"direction", "Long"}}, 0},
      {"thousands separator unreadable", {{"entry_price", "1,234.5"}, {"exit_price", 1300}, {"quantity", 1}, {"direction", "Long"}}, std::nullopt},
      {"n/a unreadable", {{"entry_price", "n/a"}, {"exit_price", 1300}, {"quantity", 1}, {"direction", "Long"}}, std::nullopt},
      {"nan text unreadable", {{"entry_price", "nan"}, {"exit_price", 1300}, {"quantity", 1}, {"direction", "Long"}}, std::nullopt},
      {"negative quantity as stored", {{"entry_price", 10}, {"exit_price", 12}, {"quantity", -2}, {"direction", "long"}}, -4},
      {"overflow gives none", {{"entry_price", -1e300}, {"exit_price", 1e300}, {"quantity", 1e300}, {"direction", "long"}}, std::nullopt},
  };
  // The comparison has no tolerance, so even a change in the order of the multiplications could
  // make a case fail.
  for (const auto& c : cases) EXPECT_EQ(computePnlGross(c.cells, kTradeColumns), c.expected) << c.name;
}

// A stock whose ticker equals a futures root must not get the contract multiplier.
TEST(PnlCompute, StockTickerThatIsAFuturesRootKeepsMultiplierOne) {
  // The price moves by 1 and the quantity is 1, so the gross equals the multiplier that was used.
  // CL gets 1000 only when the class names futures, here in three spellings.
  const std::pair<const char*, double> cases[] = {
      {"Stocks", 1}, {"ETF", 1}, {"Forex", 1}, {"Crypto Spot", 1}, {"Futures", 1000}, {"futures", 1000}, {"Future", 1000},
  };
  for (const auto& [assetClass, multiplier] : cases) {
    Json cells{{"ticker", "CL"}, {"asset_class", assetClass}, {"entry_price", 10}, {"exit_price", 11},
               {"quantity", 1}, {"direction", "Long"}};
    EXPECT_EQ(computePnlGross(cells, kTradeColumns), multiplier) << assetClass;
  }
  Json noClass{{"ticker", "ZS"}, {"entry_price", 10}, {"exit_price", 11}, {"quantity", 1}, {"direction", "Long"}};
  EXPECT_EQ(computePnlGross(noClass, kTradeColumns), 50);  // no asset class: the lookup stands
  // A multiplier stored in the trade, if not 0, wins over both the asset class and the ticker: 1 *
  // 7 = 7.
  Json explicitMultiplier{{"ticker", "CL"}, {"asset_class", "Stocks"}, {"multiplier", 7}, {"entry_price", 10},
                          {"exit_price", 11}, {"quantity", 1}, {"direction", "Long"}};
  EXPECT_EQ(computePnlGross(explicitMultiplier, kTradeColumns), 7);
}

TEST(PnlCompute, TotalFeeAndNet) {
  // Two sets are needed because a TOTAL_FEE column changes how the net is found. Without it the
  // fee columns are added up by absolute value, less the excluded types.
  const ColumnRefs noTotal = derivedValuesColumnsOf({"PNL_GROSS", "COMMISSIONS", "SWAP", "FEE", "FUNDING_FEE", "COMMISSION", "FEES"});
  const ColumnRefs withTotal = derivedValuesColumnsOf({"PNL_GROSS", "COMMISSIONS", "SWAP", "TOTAL_FEE"});
  Json cells{{"pnl_gross", 100}, {"commissions", -4}, {"swap", 1}};
  // With SWAP excluded only the commission counts, 100 - 4 = 96. The next line counts both and
  // takes off 4 + 1.
  EXPECT_EQ(computePnlNet(cells, noTotal, {"SWAP"}), 96);
  EXPECT_EQ(computePnlNet(cells, noTotal, {}), 95);
  EXPECT_EQ(computePnlNet(Json{{"pnl_gross", 100}, {"commission", 2}, {"fees", "3"}}, noTotal, {}), 95);
  // Missing fees count as zero, but a missing gross gives no net, as the next line shows.
  EXPECT_EQ(computePnlNet(Json{{"pnl_gross", 100}}, noTotal, {}), 100);
  EXPECT_EQ(computePnlNet(Json{{"commissions", 4}}, noTotal, {}), std::nullopt);

  Json withFee{{"pnl_gross", 100}, {"total_fee", -6}, {"commissions", 50}};
  // A filled total fee stands alone: 100 - 6 = 94, and the 50 in commissions is ignored. Excluding
  // types makes no difference then, not even TOTAL_FEE itself.
  EXPECT_EQ(computePnlNet(withFee, withTotal, {}), 94);
  EXPECT_EQ(computePnlNet(withFee, withTotal, {"TOTAL_FEE", "COMMISSIONS"}), 94);
  // The total fee column exists but its cell is empty, so the fee columns are added up after all.
  // The exclusion does not apply in this case: 3 + 2 = 5 comes off although SWAP is excluded.
  EXPECT_EQ(computePnlNet(Json{{"pnl_gross", 100}, {"commissions", 3}, {"swap", -2}}, withTotal, {"SWAP"}), 95);
  EXPECT_EQ(computePnlNet(Json{{"pnl_gross", 100}}, withTotal, {}), 100);

  // Adds absolute values, 4 + 1 + 0.5, with "0,5" read as a decimal comma.
  EXPECT_EQ(computeTotalFee(Json{{"commissions", -4}, {"swap", 1}, {"fee", "0,5"}}, noTotal), 5.5);
  EXPECT_EQ(computeTotalFee(Json{{"commission", 4}}, noTotal), std::nullopt);  // not one of the four
  EXPECT_EQ(computeTotalFee(Json::object(), noTotal), std::nullopt);
}

// The rules are tried in turn: net over the risk in dollars, net over the stop distance times size
// and multiplier, and last the planned R scaled by net over gross. A divisor of 0 moves on to the
// next rule. For the planned R, 90 / 100 * 2 gives 1.8; for the stop distance, 100 / (1 * 50)
// gives 2.
TEST(NetRCompute, FallsThroughItsThreeRules) {
  const ColumnRefs cols = derivedValuesColumnsOf({"PNL_NET", "PNL_GROSS", "RISK_DOLLARS", "RISK_RESULT", "ENTRY_PRICE",
                                     "STOP_LOSS_PRICE", "QUANTITY", "MULTIPLIER"});
  // Once this set has a position size column, that column alone gives the size. If its cell is
  // empty the result is none even though a quantity is there; with 25 in it, 100 / (1 * 25) gives
  // 4.
  const ColumnRefs withPositionSize = derivedValuesColumnsOf({"PNL_NET", "ENTRY_PRICE", "STOP_LOSS_PRICE", "QUANTITY",
                                                 "ENTRY_POSITION_SIZE"});
  struct Case {
    const char* name;
    const ColumnRefs* columns;
    Json cells;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"net / risk", &cols, {{"pnl_net", -25}, {"risk_dollars", 50}}, -0.5},
      {"risk 0 uses stop distance", &cols, {{"pnl_net", 100}, {"risk_dollars", 0}, {"entry_price", 10}, {"stop_loss_price", 9}, {"quantity", 50}}, 2},
      {"stop distance with multiplier", &cols, {{"pnl_net", 100}, {"entry_price", 10}, {"stop_loss_price", 9}, {"quantity", 1}, {"multiplier", 50}}, 2},
      {"zero distance then planned R", &cols, {{"pnl_net", 90}, {"pnl_gross", 100}, {"entry_price", 10}, {"stop_loss_price", 10}, {"quantity", 1}, {"risk_result", 2}}, 1.8},
      {"planned R needs gross not 0", &cols, {{"pnl_net", 90}, {"pnl_gross", 0}, {"risk_result", 2}}, std::nullopt},
      {"nothing to divide by", &cols, {{"pnl_net", 90}}, std::nullopt},
      {"no net", &cols, {{"risk_dollars", 50}}, std::nullopt},
      {"empty position size does not fall back", &withPositionSize, {{"pnl_net", 100}, {"entry_price", 10}, {"stop_loss_price", 9}, {"quantity", 50}}, std::nullopt},
      {"position size wins over quantity", &withPositionSize, {{"pnl_net", 100}, {"entry_price", 10}, {"stop_loss_price", 9}, {"quantity", 50}, {"entry_position_size", 25}}, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(computeNetR(c.cells, *c.columns, {}), c.expected) << c.name;
}

TEST(HoldingTimeCompute, UsesTheLastDateColumnsAndNeedsExitAfterEntry) {
  // The first column of each type will hold garbage, so a result can only come from the last one.
  const ColumnRefs cols{{"e1", "ENTRY_DATETIME"}, {"x1", "EXIT_DATETIME"}, {"e2", "ENTRY_DATETIME"}, {"x2", "EXIT_DATETIME"}};
  using std::chrono::microseconds;
  Json cells{{"e1", "garbage"}, {"x1", "garbage"}, {"e2", "2025-01-15T10:00:00Z"}, {"x2", "2025-01-15T12:05:00.5Z"}};
  // Two hours, five minutes and half a second are 7500.5 seconds; the fraction has to survive.
  EXPECT_EQ(computeHoldingDuration(cells, cols), microseconds(7500500000LL));
  cells["x2"] = "2025-01-15T11:00:00+01:00";  // equal instants
  EXPECT_EQ(computeHoldingDuration(cells, cols), std::nullopt);
  cells["x2"] = "2025-01-15T09:00:00Z";
  EXPECT_EQ(computeHoldingDuration(cells, cols), std::nullopt);
  // A bare number is not taken as a point in time.
  cells["x2"] = 12345;
  EXPECT_EQ(computeHoldingDuration(cells, cols), std::nullopt);
  EXPECT_EQ(computeHoldingDuration(cells, ColumnRefs{{"e2", "ENTRY_DATETIME"}}), std::nullopt);
}

TEST(RiskLoadCompute, ContractsAndCellTexts) {
  // Ten ticks cost 125 dollars per contract, and 300 / 125 = 2.4. So 2 contracts stay within the
  // risk and 3 exceed it. The cell shows 250 / 300 as 83% and the excess 375 - 300 as +$75.
  auto es = computeRiskLoad("ES", 300, 10);
  ASSERT_TRUE(es);
  EXPECT_EQ(es->safeContracts, 2);
  EXPECT_EQ(es->aggressiveContracts, 3);
  EXPECT_EQ(formatRiskLoadCell(*es), "83% (2) / +$75 (3)");
  EXPECT_EQ(formatUtilizationCell(*es), "$250 / $375");

  // Not even one contract fits into 100 dollars, so the lower count is 0 and the higher one is 1,
  // which is 25 over. The ticker with its contract month finds the same contract data as ES.
  auto small = computeRiskLoad("ESZ4", 100, 10);
  ASSERT_TRUE(small);
  EXPECT_EQ(formatRiskLoadCell(*small), "0% (0) / +$25 (1)");
  EXPECT_EQ(formatUtilizationCell(*small), "$0 / $125");

  auto corn = computeRiskLoad("ZC", 300, 10);  // 125 dollars per contract
  ASSERT_TRUE(corn);
  EXPECT_EQ(formatRiskLoadCell(*corn), "83% (2) / +$75 (3)");

  // A ticker without contract data gives none, as does a risk or stop that is zero, negative or
  // not a number.
  EXPECT_EQ(computeRiskLoad("AAPL", 300, 10), std::nullopt);
  EXPECT_EQ(computeRiskLoad("ES", 0, 10), std::nullopt);
  EXPECT_EQ(computeRiskLoad("ES", 300, 0), std::nullopt);
  EXPECT_EQ(computeRiskLoad("ES", 300, -1), std::nullopt);
  EXPECT_EQ(computeRiskLoad("ES", std::nan(""), 10), std::nullopt);
  EXPECT_EQ(computeRiskLoad("ES", 1e300, 1e-300), std::nullopt);  // count beyond whole numbers
}

TEST(RiskLoadCompute, ForATrade) {
  const ColumnRefs cols = derivedValuesColumnsOf({"TICKER", "ASSET_CLASS", "STOP_TICKS"});
  // The stop is stored as text and still has to be read as a number.
  Json cells{{"ticker", "ESZ4"}, {"stop_ticks", "10"}};
  EXPECT_TRUE(computeRiskLoadFor(cells, cols, 300));
  EXPECT_EQ(computeRiskLoadFor(cells, cols, 0), std::nullopt);
  cells["asset_class"] = "Stocks";  // a stock called ES is not a futures contract
  EXPECT_EQ(computeRiskLoadFor(cells, cols, 300), std::nullopt);
  cells["asset_class"] = "Futures";
  EXPECT_TRUE(computeRiskLoadFor(cells, cols, 300));
  // Without a stop there is no cost per contract to divide the risk by.
  cells.erase("stop_ticks");
  EXPECT_EQ(computeRiskLoadFor(cells, cols, 300), std::nullopt);
}

TEST(RiskUtilizationCompute, PercentOfPlannedRisk) {
  const ColumnRefs cols = derivedValuesColumnsOf({"RISK_DOLLARS", "PLANNED_RISK_DOLLARS"});
  EXPECT_EQ(computeRiskUtilizationString(Json{{"risk_dollars", 40}, {"planned_risk_dollars", 50}}, cols), "80%");
  // 33.3 percent is shown as a whole number.
  EXPECT_EQ(computeRiskUtilizationString(Json{{"risk_dollars", 1}, {"planned_risk_dollars", 3}}, cols), "33%");
  // A planned risk of 0 cannot be divided by, so the result is none.
  EXPECT_EQ(computeRiskUtilizationString(Json{{"risk_dollars", 40}, {"planned_risk_dollars", 0}}, cols), std::nullopt);
  EXPECT_EQ(computeRiskUtilizationString(Json{{"risk_dollars", 40}}, cols), std::nullopt);
}

TEST(CellValueFallback, PicksTheComputationByType) {
  const ColumnRefs cols = derivedValuesColumnsOf({"TICKER", "STOP_TICKS", "DIRECTION", "ENTRY_PRICE", "EXIT_PRICE", "QUANTITY",
                                     "SWAP", "ENTRY_DATETIME", "EXIT_DATETIME", "UTILIZATION", "RISK_LOAD"});
  Json cells{{"ticker", "ES"}, {"stop_ticks", 10}, {"direction", "Long"}, {"entry_price", 100}, {"exit_price", 101},
             {"quantity", 1}, {"swap", 5}, {"entry_datetime", "2025-01-01T10:00:00Z"},
             {"exit_datetime", "2025-01-01T10:01:00Z"}};
  // The column asked for has the id "x", which no cell uses, so a value can only come from a
  // calculation.
  auto value = [&](const char* type, std::optional<double> risk = std::nullopt, std::set<std::string> excluded = {}) {
    return resolveCellValueFallback(ColumnRef{"x", type}, cells, cols, risk, excluded);
  };
  EXPECT_EQ(value("PNL_GROSS"), FallbackValue(50.0));
  // No gross is stored in these cells, so it is worked out from the prices first: one point of ES
  // makes 50, less the swap of 5.
  EXPECT_EQ(value("PNL_NET"), FallbackValue(45.0));
  EXPECT_EQ(value("PNL_NET", std::nullopt, {"SWAP"}), FallbackValue(50.0));
  EXPECT_EQ(value("TOTAL_FEE"), FallbackValue(5.0));
  // This comes back as a duration and the money figures as numbers, while the two futures outputs
  // below are finished texts. A caller has to handle each kind.
  EXPECT_EQ(value("HOLDING_TIME"), FallbackValue(std::chrono::microseconds(60000000)));
  EXPECT_EQ(value("UTILIZATION"), std::nullopt);  // no active risk given
  EXPECT_EQ(value("UTILIZATION", 300.0), FallbackValue(std::string("$250 / $375")));
  EXPECT_EQ(value("RISK_LOAD", 300.0), FallbackValue(std::string("83% (2) / +$75 (3)")));
  // An active risk of 0 is treated like none given.
  EXPECT_EQ(value("RISK_LOAD", 0.0), std::nullopt);
  EXPECT_EQ(value("NET_RISK_RESULT"), std::nullopt);
  // An input type has no calculation, so the result is none even though the cells hold a ticker.
  EXPECT_EQ(value("TICKER"), std::nullopt);
  EXPECT_EQ(value(""), std::nullopt);
}

}  // namespace
}  // namespace vp
