/*
 * Runs stored trade cells, with column descriptions given as JSON, through tradeStatsFromTradeData
 * and checks the statistics that come out. The first test maps one trade field by field; the
 * second covers cells that hold no statistic and so give no result. The fixture pins the local
 * zone, since the entry day depends on it.
 */
#include "domain/compute/trade_stats_from_data.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// The null type of c_notes keeps its cell out of the statistics; c_planned has a type but no cell
// in the first test.
const char* kDescriptions = R"([
  {"id": "c_entry", "semantic_type": "ENTRY_DATETIME"},
  {"id": "c_ticker", "semantic_type": "TICKER"},
  {"id": "c_dir", "semantic_type": "DIRECTION"},
  {"id": "c_result", "semantic_type": "TRADE_RESULT"},
  {"id": "c_risk", "semantic_type": "RISK_DOLLARS"},
  {"id": "c_ticks", "semantic_type": "STOP_TICKS"},
  {"id": "c_asset", "semantic_type": "ASSET"},
  {"id": "c_pnl", "semantic_type": "PNL_NET"},
  {"id": "c_fee", "semantic_type": "FEE"},
  {"id": "c_comm", "semantic_type": "COMMISSIONS"},
  {"id": "c_setup", "semantic_type": "SETUP"},
  {"id": "c_notes", "semantic_type": null},
  {"id": "c_planned", "semantic_type": "PLANNED_RISK_DOLLARS"}
])";

class TradeStatsFromData : public ::testing::Test {
 protected:
  // Zone names of this family turn the sign round: Etc/GMT+5 is five hours behind UTC.
  void SetUp() override { setLocalZoneForTesting(findZone("Etc/GMT+5").zone); }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
  Json descriptions = Json::parse(kDescriptions);
};

TEST_F(TradeStatsFromData, MapsEveryReadAndLeavesRiskAndCurrencyUnresolved) {
  Json cells = Json::parse(R"({
    "c_entry": "2024-03-11T02:00:00Z", "c_ticker": "ESZ4", "c_dir": "BUY",
    "c_result": " Take Profit ", "c_risk": 0, "c_ticks": 8, "c_asset": "",
    "c_pnl": "1,5", "c_fee": 1.5, "c_comm": 2, "c_setup": "ORB", "c_notes": "hello"
  })");
  auto s = tradeStatsFromTradeData(cells, descriptions, "t1", "u1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tradeId, "t1");
  EXPECT_EQ(s->userId, "u1");
  EXPECT_EQ(isoUtcMs(*s->entryTime), "2024-03-11T02:00:00.000Z");
  // 02:00 UTC is still 21:00 on 10 March locally, but the UTC day, 11 March, is the one kept; its
  // local midnight is 05:00 UTC.
  EXPECT_EQ(isoUtcMs(*s->entryDate), "2024-03-11T05:00:00.000Z");
  EXPECT_EQ(s->ticker, "ESZ4");
  EXPECT_EQ(s->direction, "Long");
  EXPECT_EQ(s->tradeResult, "take");
  EXPECT_EQ(s->riskDollars, 0.0);  // no above-0 rule and no stop-ticks fall-back here
  EXPECT_EQ(s->asset, "");         // no currency resolution either
  EXPECT_EQ(s->pnlNet, 1.5);
  EXPECT_EQ(s->fee, 1.5);
  // No total is stored, so the parts are added: 1.5 + 2.
  EXPECT_EQ(s->totalFee, 3.5);
  EXPECT_EQ(s->setup, "ORB");
  EXPECT_EQ(s->plannedRiskDollars, std::nullopt);
  EXPECT_EQ(s->exitTime, std::nullopt);
}

TEST_F(TradeStatsFromData, NoStatisticGivesNone) {
  EXPECT_FALSE(tradeStatsFromTradeData(Json::object(), descriptions, "", ""));
  // A setup, a planned risk, an untyped note and an empty asset do not count as statistics, even
  // together.
  EXPECT_FALSE(tradeStatsFromTradeData(
      Json::parse(R"({"c_setup": "ORB", "c_planned": 100, "c_notes": "x", "c_asset": ""})"),
      descriptions, "t1", "u1"));
  // Cells that are not a map at all read as no cells.
  EXPECT_FALSE(tradeStatsFromTradeData(Json::array({"ES"}), descriptions, "t1", "u1"));
  // A zero RISK_DOLLARS is a value on this path, so the trade has a statistic.
  EXPECT_TRUE(tradeStatsFromTradeData(Json::parse(R"({"c_risk": 0})"), descriptions, "t1", "u1"));
}

}  // namespace
}  // namespace vp
