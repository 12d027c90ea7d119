// The field-registry seed: its order, its shape as a whole and the rows other code
// leans on by name.
#include "data/database/seed/field_registry_seed.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp::db {
namespace {

// Keys a copy of the seed by semantic type, for the tests that look rows up by code. The map sorts
// by code and a repeated code would keep just its last row, so order and duplicates have to be
// checked on the vector itself, as the first test does. The key is read without a presence check;
// a row with no semantic type must not get here.
std::map<std::string, FieldRegistryCompanion> byCode() {
  std::map<std::string, FieldRegistryCompanion> out;
  for (const auto& row : getFieldRegistrySeedData()) out[*row.semanticType] = row;
  return out;
}

TEST(FieldRegistrySeedTest, HoldsSeventySevenDistinctCodesInCatalogueOrder) {
  const auto rows = getFieldRegistrySeedData();
  ASSERT_EQ(rows.size(), 77u);
  std::set<std::string> codes;
  std::vector<std::string> categoriesInOrder;
  std::map<std::string, int> perCategory, perType;
  std::vector<std::string> required;
  int recommended = 0;
  for (const auto& row : rows) {
    // Tests that the six optionals are set, not what they hold: a flag set to false passes. It has
    // to be an ASSERT, since the lines below dereference them.
    ASSERT_TRUE(row.semanticType && row.dataType && row.defaultDisplayName && row.category &&
                row.isRequiredForStats && row.isRecommended);
    codes.insert(*row.semanticType);
    // The old count is 0 just once per category, so this notes the place of first appearance. A
    // category that came back further down would raise its count but not be listed again.
    if (perCategory[*row.category]++ == 0) categoriesInOrder.push_back(*row.category);
    ++perType[*row.dataType];
    if (*row.isRequiredForStats) required.push_back(*row.semanticType);
    if (*row.isRecommended) ++recommended;
    EXPECT_FALSE(*row.isRequiredForStats && *row.isRecommended) << *row.semanticType;
  }
  // The set swallows repeats, so 77 rows with one code used twice would give 76 here while the row
  // count above still passed.
  EXPECT_EQ(codes.size(), 77u);
  EXPECT_EQ(*rows.front().semanticType, "ENTRY_DATETIME");
  EXPECT_EQ(*rows.back().semanticType, "SCREENSHOT");
  EXPECT_EQ(categoriesInOrder,
            (std::vector<std::string>{"core", "prices", "tags", "psychology", "plan", "context",
                                      "analysis", "risk", "execution", "account", "review",
                                      "computed", "meta"}));
  // These counts add up to the 77 rows, as do the type counts below. A new seed row therefore
  // changes three numbers at least: the total, its category and its type.
  EXPECT_EQ(perCategory, (std::map<std::string, int>{{"core", 20},
                                                     {"prices", 5},
                                                     {"tags", 3},
                                                     {"psychology", 4},
                                                     {"plan", 2},
                                                     {"context", 4},
                                                     {"analysis", 4},
                                                     {"risk", 11},
                                                     {"execution", 17},
                                                     {"account", 1},
                                                     {"review", 2},
                                                     {"computed", 2},
                                                     {"meta", 2}}));
  EXPECT_EQ(perType, (std::map<std::string, int>{{"number", 30},
                                                 {"dropdown", 19},
                                                 {"multiselect", 6},
                                                 {"text", 6},
                                                 {"boolean", 5},
                                                 {"datetime", 2},
                                                 {"autocomplete", 2},
                                                 {"longtext", 2},
                                                 {"computed", 2},
                                                 {"conditions", 1},
                                                 {"date", 1},
                                                 {"file", 1}}));
  // Compared in seed order, so moving a required row fails here too. The 12 required and 14
  // recommended rows never overlap, which leaves 51 rows with neither flag.
  EXPECT_EQ(required,
            (std::vector<std::string>{"ENTRY_DATETIME", "EXIT_DATETIME", "TICKER", "DIRECTION",
                                      "NET_RISK_RESULT", "TRADE_RESULT", "SETUP", "CONDITIONS",
                                      "RISK_DOLLARS", "TOTAL_FEE", "PNL_GROSS", "PNL_NET"}));
  EXPECT_EQ(recommended, 14);
}

// A code and its display name can differ widely (RIGHT_SETUP shows as "Right Execution", ASSET as
// "Currency"), so both are pinned, along with type and category.
TEST(FieldRegistrySeedTest, RowsOtherCodeNamesHaveTheirExactValues) {
  struct Case {
    const char* code;
    const char* displayName;
    const char* dataType;
    const char* category;
  };
  const Case cases[] = {
      {"TICKER", "Ticker", "autocomplete", "core"},
      {"ONE_TO_ONE", "1:1R", "boolean", "core"},
      {"RIGHT_SETUP", "Right Execution", "boolean", "core"},
      {"ASSET", "Currency", "dropdown", "core"},
      {"MISTAKE_TAGS", "Mistakes", "multiselect", "tags"},
      {"CONFIDENCE", "Confidence (1-4)", "dropdown", "psychology"},
      {"MAX_R", "Raw MFE R", "number", "analysis"},
      {"STOP_DOLLARS", "Stop $", "number", "risk"},
      {"UTILIZATION", "Utilization $", "text", "risk"},
      {"RISK_UTILIZATION", "Utilization %", "text", "risk"},
      {"PNL_GROSS", "Gross PnL", "number", "execution"},
      {"EXPIRY_DATE", "Expiry", "date", "execution"},
      {"PUT_CALL", "Put/Call", "dropdown", "execution"},
      {"HOLDING_TIME", "Holding Time", "computed", "computed"},
      {"SCREENSHOT", "Screenshot", "file", "meta"},
  };
  const auto rows = byCode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Stops with the code in the trace; without it a missing code would end the test through the
    // exception at() throws.
    ASSERT_TRUE(rows.count(c.code));
    const auto& row = rows.at(c.code);
    EXPECT_EQ(*row.defaultDisplayName, c.displayName);
    EXPECT_EQ(*row.dataType, c.dataType);
    EXPECT_EQ(*row.category, c.category);
  }
}

TEST(FieldRegistrySeedTest, OptionsAreCompactJsonOrAbsent) {
  const auto rows = byCode();
  EXPECT_EQ(rows.at("DIRECTION").defaultDropdownOptions,
            std::optional<std::string>(R"(["Long","Short"])"));
  // The options are an optional within an optional: the outer one says whether the column is set,
  // the inner one holds its text. Both must be filled for this double dereference.
  const auto context = parseJson(**rows.at("TRADE_CONTEXT").defaultDropdownOptions);
  ASSERT_TRUE(context && context->is_array());
  EXPECT_EQ(context->size(), 18u);
  EXPECT_EQ(context->front(), "Gapped through stop");
  EXPECT_EQ(context->back(), "Broke my rules");
  EXPECT_EQ(rows.at("ENTRY_LEVEL").defaultDropdownOptions,
            std::optional<std::string>(
                R"(["ORB","PDH","PWH","PMH","ATH","PDL","PWL","PML","ATL","DO","WO","MO","IPO"])"));
  // Both level fields offer the same list in the same order, so an edit to one has to be made to
  // the other.
  EXPECT_EQ(rows.at("EXIT_LEVEL").defaultDropdownOptions,
            rows.at("ENTRY_LEVEL").defaultDropdownOptions);
  for (const char* code : {"TICKER", "SETUP", "ASSET", "CONDITIONS"}) {
    EXPECT_FALSE(rows.at(code).defaultDropdownOptions) << code << " should leave the column absent";
  }
  int withOptions = 0;
  // Counts rows whose outer optional is set. The number does not follow from the data types: ASSET
  // is a dropdown and has no options, so it is not among the 23.
  for (const auto& [code, row] : rows) withOptions += row.defaultDropdownOptions ? 1 : 0;
  EXPECT_EQ(withOptions, 23);
}

}  // namespace
}  // namespace vp::db
