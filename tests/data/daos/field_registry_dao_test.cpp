#include <gtest/gtest.h>

#include "data/database/daos/field_registry_dao.h"
#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

using FieldRegistryDaoTest = SheetDaoTest;

TEST_F(FieldRegistryDaoTest, AllAndRequiredFieldsComeInSeedOrder) {
  auto all = db->fieldRegistryDao().getAllFields();
  ASSERT_EQ(all.size(), 77u);
  EXPECT_EQ(all.front().semanticType, "ENTRY_DATETIME");
  EXPECT_EQ(all.back().semanticType, "SCREENSHOT");
  std::vector<std::string> required;
  for (const auto& r : db->fieldRegistryDao().getRequiredFields()) required.push_back(r.semanticType);
  EXPECT_EQ(required, (std::vector<std::string>{"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER",
                                                "DIRECTION", "NET_RISK_RESULT", "TRADE_RESULT",
                                                "SETUP", "CONDITIONS", "RISK_DOLLARS", "TOTAL_FEE",
                                                "PNL_GROSS", "PNL_NET"}));
}

TEST_F(FieldRegistryDaoTest, LookupIsExactCase) {
  struct Case {
    const char* code;
    bool found;
  } cases[] = {{"TICKER", true}, {"ticker", false}, {"Ticker", false}, {"", false}, {"NOPE", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(db->fieldRegistryDao().getBySemanticType(c.code).has_value(), c.found) << c.code;
  }
  auto ticker = *db->fieldRegistryDao().getBySemanticType("TICKER");
  EXPECT_EQ(ticker.dataType, "autocomplete");
  EXPECT_EQ(ticker.defaultDisplayName, "Ticker");
  EXPECT_TRUE(defaultDropdownOptionsOf(ticker).empty());
  auto direction = *db->fieldRegistryDao().getBySemanticType("DIRECTION");
  EXPECT_EQ(defaultDropdownOptionsOf(direction), (std::vector<std::string>{"Long", "Short"}));
}

TEST_F(FieldRegistryDaoTest, UndecodableOptionsReadAsNone) {
  FieldRegistryData row;
  for (const char* text : {"not json", "{\"a\":1}", "7"}) {
    row.defaultDropdownOptions = text;
    EXPECT_TRUE(defaultDropdownOptionsOf(row).empty()) << text;
  }
}

}  // namespace
}  // namespace vp::db::sheet_tests
