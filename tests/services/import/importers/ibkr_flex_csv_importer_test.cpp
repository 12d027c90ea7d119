#include "services/import/importers/ibkr_flex_csv_importer.h"

#include <gtest/gtest.h>

#include "domain/broker/broker_list.h"

namespace vp {
namespace {

TEST(IbkrFlexCsvImporterTest, UnifiedColumnSet) {
  std::vector<ColumnSpec> specs = IbkrFlexCsvImporter::unifiedSpecs();
  ASSERT_EQ(specs.size(), 25u);
  const char* expected[][3] = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME"},  {"Ticker", "autocomplete", "TICKER"},
      {"Asset Class", "dropdown", "ASSET_CLASS"},          {"Direction", "dropdown", "DIRECTION"},
      {"Entry Price", "number", "ENTRY_PRICE"},            {"First Entry Price", "number", "FIRST_ENTRY_PRICE"},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME"},    {"Exit Price", "number", "EXIT_PRICE"},
      {"Holding Time", "text", "HOLDING_TIME"},            {"Quantity", "number", "QUANTITY"},
      {"Entry Position Size", "number", "ENTRY_POSITION_SIZE"}, {"Total Trade Value", "number", "TRADE_VALUE"},
      {"Strike Price", "number", "STRIKE_PRICE"},          {"Expiry", "date", "EXPIRY_DATE"},
      {"Put/Call", "dropdown", "PUT_CALL"},                {"Multiplier", "number", "MULTIPLIER"},
      {"PnL Gross", "number", "PNL_GROSS"},                {"PnL Net", "number", "PNL_NET"},
      {"Risk $", "number", "RISK_DOLLARS"},                {"Planned Risk $", "number", "PLANNED_RISK_DOLLARS"},
      {"R Net", "number", "NET_RISK_RESULT"},              {"Commissions", "number", "COMMISSIONS"},
      {"Swap", "number", "SWAP"},                          {"Funding Fee", "number", "FUNDING_FEE"},
      {"Total Fee", "number", "TOTAL_FEE"},
  };
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(specs[i].displayName, expected[i][0]);
    EXPECT_EQ(specs[i].dataType, expected[i][1]);
    EXPECT_EQ(specs[i].semanticType, expected[i][2]);
    EXPECT_EQ(specs[i].width, 100);
    if (i != 2 && i != 3 && i != 14) EXPECT_EQ(specs[i].options, std::nullopt);
  }
  EXPECT_EQ(specs[2].options,
            (std::vector<std::string>{"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"}));
  EXPECT_EQ(specs[3].options, (std::vector<std::string>{"Long", "Short"}));
  EXPECT_EQ(specs[14].options, (std::vector<std::string>{"Put", "Call"}));
  // Only the trader's own risk columns are left unlocked on broker sheets.
  const auto& defs = unifiedBrokerColumnDefs();
  for (size_t i = 0; i < defs.size(); ++i) EXPECT_EQ(defs[i].isBrokerLocked, i != 18 && i != 19) << i;
  // Every call gives a list of its own.
  specs[0].displayName = "changed";
  EXPECT_EQ(IbkrFlexCsvImporter::unifiedSpecs()[0].displayName, "Entry Date, Time");
}

}  // namespace
}  // namespace vp
