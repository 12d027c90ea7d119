/*
 * Checks which column types apply for a broker or for a row's asset class, and which description a
 * type has. A missing broker, type or asset class rules nothing out.
 */
#include <gtest/gtest.h>

#include "domain/compute/column_descriptions.h"
#include "domain/compute/column_visibility_rules.h"

namespace vp {
namespace {

// SWAP, FUNDING_FEE and MULTIPLIER are tied to certain brokers, so a name in different case counts
// as no match and hides them. TICKER applies here without such a tie.
TEST(ColumnRules, ApplicableByBroker) {
  EXPECT_TRUE(isColumnApplicable("SWAP", "oanda"));
  EXPECT_FALSE(isColumnApplicable("SWAP", "ib_flex"));
  EXPECT_TRUE(isColumnApplicable("SWAP", std::nullopt));
  EXPECT_TRUE(isColumnApplicable(std::nullopt, "ib_flex"));
  EXPECT_TRUE(isColumnApplicable("TICKER", "ib_flex"));
  EXPECT_TRUE(isColumnApplicable("FUNDING_FEE", "coinbase"));
  EXPECT_FALSE(isColumnApplicable("FUNDING_FEE", "Coinbase"));  // compared exactly
  EXPECT_FALSE(isColumnApplicable("MULTIPLIER", "alpaca"));
  EXPECT_TRUE(isColumnApplicable("ASSET_CLASS", "alpaca"));
}

// Asset classes are compared exactly as well: "futures" in lower case or a doubled space is a
// mismatch, and the column does not apply. An empty class counts as not given.
TEST(ColumnRules, ApplicableByAssetClass) {
  EXPECT_FALSE(isColumnApplicableForRow("MULTIPLIER", "Stocks"));
  EXPECT_FALSE(isColumnApplicableForRow("MULTIPLIER", "futures"));
  EXPECT_TRUE(isColumnApplicableForRow("MULTIPLIER", "Futures"));
  EXPECT_TRUE(isColumnApplicableForRow("MULTIPLIER", ""));
  EXPECT_TRUE(isColumnApplicableForRow("MULTIPLIER", std::nullopt));
  EXPECT_FALSE(isColumnApplicableForRow("FUNDING_FEE", "Crypto  Futures"));
  EXPECT_TRUE(isColumnApplicableForRow("FUNDING_FEE", "Crypto Futures"));
  EXPECT_TRUE(isColumnApplicableForRow("TICKER", "Forex"));
}

TEST(ColumnRules, Descriptions) {
  EXPECT_EQ(columnDescription("TICKER"), "Symbol traded (AAPL, BTCUSDT, ES, etc.).");
  EXPECT_EQ(columnDescription("PLANNED_RISK_DOLLARS"),
            "Risk budget you committed to BEFORE entry. When the sheet toggle \"Use Planned Risk for R math\" is on, "
            "Net R = PnL \u00F7 this column.");
  EXPECT_EQ(columnDescription("SCREENSHOT"), "Chart screenshot(s) attached to the trade.");
  // A type without a description gives none, not an empty text, so a caller must check before
  // showing it.
  EXPECT_EQ(columnDescription("TAX"), std::nullopt);
  EXPECT_EQ(columnDescription(""), std::nullopt);
}

}  // namespace
}  // namespace vp
