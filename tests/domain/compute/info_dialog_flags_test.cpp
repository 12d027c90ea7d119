// What the net R and auto-calculation info dialogs tick for a trade.
#include <gtest/gtest.h>

#include <string>

#include "domain/compute/net_r_compute.h"
#include "domain/compute/risk_load_compute.h"

namespace vp {
namespace {

// Each column's id is its type in lower case, so a case can store its PNL_NET cell under
// "pnl_net".
ColumnRefs infoDialogFlagsColumnsOf(std::initializer_list<const char*> types) {
  ColumnRefs out;
  for (const char* t : types) {
    std::string id(t);
    // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
    // the cast first.
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.push_back({id, t});
  }
  return out;
}

// The flags report what a trade has, separately from whether a net R comes out. The column flags
// follow the column list alone: with no cells stored, they are still true for the full list.
TEST(NetRContext, FlagsTable) {
  const ColumnRefs full = infoDialogFlagsColumnsOf({"PNL_NET", "RISK_DOLLARS", "ENTRY_PRICE", "STOP_LOSS_PRICE", "QUANTITY"});
  const ColumnRefs bare = infoDialogFlagsColumnsOf({"ENTRY_PRICE"});
  static const struct {
    const char* name;
    const ColumnRefs* columns;
    Json cells;
    std::optional<double> value;
    bool pnlColumn, pnl, riskColumn, nonZeroRisk, stopInputs;
  } cases[] = {
      {"nothing stored", &full, Json::object(), std::nullopt, true, false, true, false, false},
      {"net and risk", &full, {{"pnl_net", "50"}, {"risk_dollars", "25"}}, 2.0, true, true, true, true, false},
      {"zero risk, no stop", &full, {{"pnl_net", "50"}, {"risk_dollars", "0"}}, std::nullopt, true, true, true, false,
       false},
      {"zero risk, stop inputs",
       &full,
       {{"pnl_net", "200"}, {"risk_dollars", "0"}, {"entry_price", "100"}, {"stop_loss_price", "98"}, {"quantity", "10"}},
       10.0, true, true, true, false, true},
      {"zero stop distance",
       &full,
       {{"pnl_net", "200"}, {"entry_price", "100"}, {"stop_loss_price", "100"}, {"quantity", "10"}},
       std::nullopt, true, true, true, false, true},
      {"no columns", &bare, {{"entry_price", "1"}}, std::nullopt, false, false, false, false, false},
  };
  // Net R is the net result over the risk: 50 / 25 = 2. With a stored risk of 0 the stop supplies
  // it: (100 - 98) * 10 = 20, and 200 / 20 = 10. Entry equal to stop leaves a risk of 0, so there
  // is no value although hasStopInputs stays true.
  for (const auto& k : cases) {
    const NetRContext ctx = resolveNetRContext(k.cells, *k.columns, {});
    EXPECT_EQ(ctx.value, k.value) << k.name;
    EXPECT_EQ(ctx.hasPnlNetColumn, k.pnlColumn) << k.name;
    EXPECT_EQ(ctx.hasPnlNet, k.pnl) << k.name;
    EXPECT_EQ(ctx.hasRiskColumn, k.riskColumn) << k.name;
    EXPECT_EQ(ctx.hasNonZeroRisk, k.nonZeroRisk) << k.name;
    EXPECT_EQ(ctx.hasStopInputs, k.stopInputs) << k.name;
  }
}

// A result needs a futures ticker, a readable stop and a non-zero prop risk together; three of the
// rows each take one of these away.
TEST(AutoComputeContext, FlagsTable) {
  const ColumnRefs cols = infoDialogFlagsColumnsOf({"TICKER", "STOP_TICKS"});
  static const struct {
    const char* name;
    const ColumnRefs* columns;
    Json cells;
    double risk;
    bool result, ticker, stop, futures, stopValue, propRisk;
  } cases[] = {
      {"stock", &cols, {{"ticker", "AAPL"}, {"stop_ticks", "10"}}, 300, false, true, true, false, true, true},
      {"futures, all inputs", &cols, {{"ticker", "ES"}, {"stop_ticks", "10"}}, 300, true, true, true, true, true, true},
      {"futures, comma stop", &cols, {{"ticker", "ES"}, {"stop_ticks", "7,5"}}, 300, true, true, true, true, true, true},
      {"blank stop", &cols, {{"ticker", "ES"}, {"stop_ticks", "  "}}, 300, false, true, true, true, false, true},
      {"no prop risk", &cols, {{"ticker", "ES"}, {"stop_ticks", "10"}}, 0, false, true, true, true, true, false},
  };
  const ColumnRefs none;
  for (const auto& k : cases) {
    const AutoComputeContext ctx = resolveAutoComputeContext(k.cells, *k.columns, k.risk);
    // Just the presence of a result is checked here, not its numbers.
    EXPECT_EQ(ctx.result.has_value(), k.result) << k.name;
    EXPECT_EQ(ctx.hasTickerColumn, k.ticker) << k.name;
    EXPECT_EQ(ctx.hasStopTicksColumn, k.stop) << k.name;
    EXPECT_EQ(ctx.isUsFutures, k.futures) << k.name;
    // A cell of blanks counts as no stop, while hasStopTicksColumn still holds for it.
    EXPECT_EQ(ctx.hasStopTicks, k.stopValue) << k.name;
    EXPECT_EQ(ctx.hasPropRisk, k.propRisk) << k.name;
  }
  // The prop risk comes in as an argument and not from a cell, so its flag holds even with no
  // cells and no columns.
  const AutoComputeContext bare = resolveAutoComputeContext(Json::object(), none, 300);
  EXPECT_FALSE(bare.hasTickerColumn || bare.hasStopTicksColumn || bare.isUsFutures || bare.hasStopTicks);
  EXPECT_TRUE(bare.hasPropRisk);
}

}  // namespace
}  // namespace vp
