/*
 * Checks how a reconstructed trade becomes journal text, from single numbers up to the cells of a
 * trade. manualOrderColumns picks the columns from the asset class and two flags, and
 * buildReconstructedTradeData fills cells keyed by column id from a map of type to id. Having a
 * column is not enough for a cell: the asset class and the fee flag can still leave it out.
 */
#include "services/import/orders/reconstructed_trade_writer.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

// The four formats round differently, which 0.000000001 shows: "0" as a cell or price, "+0.00" as
// a result, "1e-9" as a quantity. Only an exact zero result loses its sign and decimals. Prices
// keep at most four places, so 100.00005 becomes 100.0001. -0.125 is an exact tie and goes away
// from zero to -0.13, where half-to-even rounding would give -0.12.
TEST(ReconstructedTradeTextTest, NumberAndDisplayRules) {
  static const struct {
    double in;
    const char* number;  // cells
    const char* pnl;
    const char* price;
    const char* qty;
  } cases[] = {
      {2.5, "2.5", "+2.50", "2.5", "2.5"},
      {3, "3", "+3.00", "3", "3"},
      {0.000000001, "0", "+0.00", "0", "1e-9"},
      {0, "0", "0", "0", "0"},
      {-3, "-3", "-3.00", "-3", "-3"},
      {12.345, "12.345", "+12.35", "12.345", "12.345"},
      {1.005, "1.005", "+1.00", "1.005", "1.005"},  // rounded from the exact binary value, 1.00499...
      {-0.125, "-0.125", "-0.13", "-0.125", "-0.125"},
      {100.00005, "100.00005", "+100.00", "100.0001", "100.00005"},
      {0.25, "0.25", "+0.25", "0.25", "0.25"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(orderNumberText(k.in), k.number) << k.in;
    EXPECT_EQ(formatReconstructedPnl(k.in), k.pnl) << k.in;
    EXPECT_EQ(formatReconstructedPrice(k.in), k.price) << k.in;
    EXPECT_EQ(formatReconstructedQty(k.in), k.qty) << k.in;
  }
}

// Keeps the column order, so the comparisons below also fail when columns are merely swapped.
std::vector<std::string> typesOf(const std::vector<ManualOrderColumn>& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns) out.push_back(c.semanticType);
  return out;
}

TEST(ReconstructedTradeColumnsTest, ConditionalColumnsInOrder) {
  const std::vector<std::string> base = {"ENTRY_DATETIME", "TICKER",      "ASSET_CLASS",  "DIRECTION", "ENTRY_PRICE",
                                         "EXIT_DATETIME",  "EXIT_PRICE", "HOLDING_TIME", "QUANTITY"};
  auto with = [&](std::vector<std::string> tail) {
    auto all = base;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // The meta flag adds columns for options only, and stocks and mixed files ignore it. The fee
  // flag puts COMMISSIONS before PNL_GROSS and PNL_NET after it.
  static const struct {
    OrderAssetClass assetClass;
    bool meta, fee;
    std::vector<std::string> tail;
  } cases[] = {
      {OrderAssetClass::stocksForexCrypto, false, false, {"PNL_GROSS"}},
      {OrderAssetClass::stocksForexCrypto, true, true, {"COMMISSIONS", "PNL_GROSS", "PNL_NET"}},
      {OrderAssetClass::futures, false, false, {"MULTIPLIER", "PNL_GROSS"}},
      {OrderAssetClass::options, false, false, {"PNL_GROSS"}},
      {OrderAssetClass::options, true, true,
       {"UNDERLYING_SYMBOL", "STRIKE_PRICE", "EXPIRY_DATE", "PUT_CALL", "COMMISSIONS", "PNL_GROSS", "PNL_NET"}},
      {OrderAssetClass::mixed, true, false, {"PNL_GROSS"}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(typesOf(manualOrderColumns(k.assetClass, k.meta, k.fee)), with(k.tail))
        << static_cast<int>(k.assetClass) << k.meta << k.fee;

  EXPECT_FALSE(hasFeeFieldMapped({{OrderField::ticker, 0}, {OrderField::status, 3}}));
  // Any one of these fields is enough, whatever position it is mapped to.
  for (OrderField f : {OrderField::commission, OrderField::fee, OrderField::fundingFee, OrderField::swap, OrderField::tax})
    EXPECT_TRUE(hasFeeFieldMapped({{f, 4}}));
}

// The average entry price differs from the first one, 5000.25 against 5000, so the cell shows
// which of them is written. The times are 300,000 ms apart, hence "5m".
TEST(ReconstructedTradeDataTest, CellsOnlyUnderKnownColumns) {
  ReconstructedTrade t;
  t.trade.symbol = "ES";
  t.trade.direction = "Long";
  t.trade.quantity = 2;
  t.trade.entryTime = 1704189600000;  // 2024-01-02T10:00:00Z
  t.trade.exitTime = 1704189900000;
  t.trade.avgEntryPrice = 5000.25;
  t.trade.avgExitPrice = 5010;
  t.trade.firstEntryPrice = 5000;
  t.trade.commission = 5;
  t.multiplier = 50;
  t.grossPnl = 975;
  t.netPnl = 970;
  const std::map<std::string, std::string> columns = {{"TICKER", "c1"},       {"ENTRY_DATETIME", "c2"},
                                                      {"MULTIPLIER", "c3"},   {"PNL_NET", "c4"},
                                                      {"HOLDING_TIME", "c5"}, {"ENTRY_PRICE", "c6"}};
  // The fee flag is false here, so c4 gets no net result although the map has its id.
  const Json futures = buildReconstructedTradeData(t, columns, {OrderAssetClass::futures, false, nullptr});
  std::map<std::string, std::string> cells;
  for (const auto& [k, v] : futures.items()) cells[k] = v.get<std::string>();
  EXPECT_EQ(cells, (std::map<std::string, std::string>{
                       {"c1", "ES"}, {"c2", "2024-01-02T10:00:00.000Z"}, {"c3", "50"}, {"c5", "5m"}, {"c6", "5000.25"}}));
  // The same trade as a stock now writes its net result but no multiplier, although it still holds
  // 50 and the column exists.
  const Json stocksWithFees = buildReconstructedTradeData(t, columns, {OrderAssetClass::stocksForexCrypto, true, nullptr});
  EXPECT_FALSE(stocksWithFees.contains("c3"));
  EXPECT_EQ(stocksWithFees["c4"], "970");
}

}  // namespace
}  // namespace vp
