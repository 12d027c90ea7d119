/*
 * Exercises the import wizard's mapping logic as plain functions over values, with no database or
 * UI. Headers, template columns and the field registry go into buildInitialMappings; updateMapping
 * and changeMapping then take a list of mappings and return an edited one, and detectDateOrder
 * reads the rows through such a list. The JSON tests cover how one mapping is written and read
 * back. The tests share a constant registry and a function that builds a fresh list at each call,
 * so they can run in any order.
 */
#include "services/import/wizard/import_wizard_state.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

db::TemplateColumn wizardColumn(std::string id, std::string name, std::optional<std::string> type, std::string dataType,
                          int64_t sortOrder) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.displayName = std::move(name);
  c.semanticType = std::move(type);
  c.dataType = std::move(dataType);
  c.sortOrder = sortOrder;
  return c;
}

// Takes the type first and the name last, while wizardColumn takes the name before the type.
// Swapped strings still compile, so check the order when adding entries.
db::FieldRegistryData field(std::string type, std::string dataType, std::string name) {
  db::FieldRegistryData f;
  f.semanticType = std::move(type);
  f.dataType = std::move(dataType);
  f.defaultDisplayName = std::move(name);
  return f;
}

const std::vector<db::FieldRegistryData> kWizardRegistry = {
    field("TICKER", "text", "Ticker"),          field("PNL_NET", "number", "Net PnL"),
    field("HOLDING_TIME", "computed", "Holding Time"), field("RISK_RESULT", "number", "Risk Result"),
    field("SETUP", "dropdown", "Setup")};

TEST(SplitMultiselectValue, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
  };
  // A comma always splits, a plus only with white space on both sides: "Breakout + Retest, Trend"
  // gives three values, "a +b" stays one. Quotes around a value come off in the bracketed lists,
  // where 'O'Neil' loses its outer pair and keeps the inner apostrophe; without brackets, rock 'n'
  // keeps both. Empty pieces are dropped, duplicates are not.
  static const Case kCases[] = {
      {"plus with blanks and comma", "Breakout + Retest, Trend", {"Breakout", "Retest", "Trend"}},
      {"plus without blanks", "A+B", {"A+B"}},
      {"bracketed double-quoted list", "[\"x\", \"y\"]", {"x", "y"}},
      {"bracketed single-quoted list", "['x', 'y']", {"x", "y"}},
      {"only commas and blanks", " , ,, ", {}},
      {"apostrophe inside a value stays", "O'Neil", {"O'Neil"}},
      {"quoted value with an apostrophe", "['O'Neil', 'D'Arcy']", {"O'Neil", "D'Arcy"}},
      {"apostrophe at one end stays", "rock 'n', x", {"rock 'n'", "x"}},
      {"duplicates stay", "a,a", {"a", "a"}},
      {"tab around plus", "a\t+\tb", {"a", "b"}},
      {"blank on one side of plus only", "a +b", {"a +b"}},
  };
  for (const auto& c : kCases) EXPECT_EQ(splitMultiselectValue(c.text), c.expected) << c.name;
}

TEST(ColumnMappingJson, RoundTripAndKeyOrder) {
  ColumnMapping m;
  m.sourceIndex = 3;
  m.targetColumnId = "c1";
  m.targetSemanticType = "SETUP";
  m.sourceHeader = "Setup";
  m.isAutoCreate = true;
  m.dataType = "dropdown";
  m.booleanMap = std::map<std::string, bool>{{"yes", true}};
  m.valueMap = std::map<std::string, std::string>{{"a", "A+"}};
  m.isAutoSuggested = true;
  m.timeSplitTargetSemanticType = "ENTRY_TIME";
  const Json j = m.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // Comparing with a vector pins the order of the keys as well as their names. The order is not
  // alphabetical, so it holds only while Json keeps the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"sourceIndex", "targetColumnId", "targetSemanticType", "sourceHeader",
                                            "isAutoCreate", "dataType", "booleanMap", "valueMap", "isAutoSuggested",
                                            "timeSplitTargetSemanticType"}));
  EXPECT_EQ(ColumnMapping::fromJson(j), m);
  ColumnMapping bare;
  bare.sourceIndex = 0;
  bare.sourceHeader = "x";
  EXPECT_TRUE(bare.toJson()["valueMap"].is_null());
  // Equality here means that an unset optional comes back unset, not as an empty string or an
  // empty map.
  EXPECT_EQ(ColumnMapping::fromJson(bare.toJson()), bare);
}

TEST(ColumnMappingJson, MissingFlagsAreFalseAndBadObjectsRejected) {
  // One flag is absent and the other null: both must read as false.
  auto m = ColumnMapping::fromJson(Json::parse(R"({"sourceIndex":1,"sourceHeader":"Qty","isAutoSuggested":null})"));
  EXPECT_FALSE(m.isAutoCreate);
  EXPECT_FALSE(m.isAutoSuggested);
  EXPECT_FALSE(m.targetColumnId);
  // Nothing is coerced: "1" is no index, 1.5 is not truncated, and one wrong value inside a map
  // rejects the whole object. The exception's type matters too, as EXPECT_THROW fails on one not
  // derived from std::invalid_argument.
  static const char* kBad[] = {
      R"({"sourceIndex":"1","sourceHeader":"Qty"})", R"({"sourceIndex":1.5,"sourceHeader":"Qty"})",
      R"({"sourceHeader":"Qty"})",                   R"({"sourceIndex":1,"sourceHeader":null})",
      R"({"sourceIndex":1,"sourceHeader":"a","booleanMap":{"y":"true"}})",
      R"({"sourceIndex":1,"sourceHeader":"a","valueMap":{"y":1}})",
      R"({"sourceIndex":1,"sourceHeader":"a","dataType":5})", R"([1])"};
  for (const char* bad : kBad) EXPECT_THROW(ColumnMapping::fromJson(Json::parse(bad)), std::invalid_argument) << bad;
}

TEST(ColumnMappingCopyWith, OmittedKeepsExplicitNoneClears) {
  ColumnMapping m;
  m.sourceIndex = 2;
  m.sourceHeader = "Side";
  m.dataType = "text";
  m.valueMap = std::map<std::string, std::string>{{"b", "Long"}};
  ColumnMapping::Changes c;
  // The typed empty optional is a given value, none, and so clears the map. With nested optionals
  // a bare std::nullopt would empty the outer one, which reads as omitted.
  c.valueMap = std::optional<std::map<std::string, std::string>>();
  const auto copy = m.copyWith(c);
  EXPECT_FALSE(copy.valueMap);
  EXPECT_EQ(copy.dataType, std::optional<std::string>("text"));
  EXPECT_EQ(copy.sourceHeader, "Side");
  EXPECT_TRUE(m.valueMap);  // the original is untouched
}

TEST(BuildInitialMappings, KnownColumnRegistryTypeAndNothing) {
  // The Ticker column stands second in the vector but first by sortOrder, and its header comes
  // first, so a match by position would give c2 instead of c1.
  const std::vector<db::TemplateColumn> columns = {wizardColumn("c2", "Setup", "SETUP", "multiselect", 2),
                                                   wizardColumn("c1", "Ticker", "TICKER", "text", 1)};
  const auto m = buildInitialMappings({"Ticker", "Net PnL", "Risk Result", "Zebra Stripes", "Holding Time"}, columns,
                                      kWizardRegistry);
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].targetColumnId, std::optional<std::string>("c1"));
  EXPECT_FALSE(m[0].isAutoCreate);
  EXPECT_EQ(m[0].dataType, std::optional<std::string>("text"));
  EXPECT_TRUE(m[0].isAutoSuggested);

  EXPECT_FALSE(m[1].targetColumnId);
  EXPECT_EQ(m[1].targetSemanticType, std::optional<std::string>("PNL_NET"));
  EXPECT_TRUE(m[1].isAutoCreate);
  EXPECT_EQ(m[1].dataType, std::optional<std::string>("number"));

  // The registry has a field of exactly this name, yet it must not be suggested. What the header
  // maps to instead is left open.
  EXPECT_NE(m[2].targetSemanticType, std::optional<std::string>("RISK_RESULT"));

  // The two flags are independent: a header that matches nothing is still set to create a column,
  // but does not count as suggested.
  EXPECT_FALSE(m[3].targetSemanticType);
  EXPECT_TRUE(m[3].isAutoCreate);
  EXPECT_FALSE(m[3].isAutoSuggested);
  EXPECT_EQ(m[3].sourceIndex, 3);

  EXPECT_EQ(m[4].dataType, std::optional<std::string>("computed"));  // the suggestion keeps the registry's type
}

TEST(BuildInitialMappings, NoTemplateGivesAutoCreateMappings) {
  const auto m = buildInitialMappings({"Ticker"}, {}, kWizardRegistry);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].isAutoCreate);
  EXPECT_EQ(m[0].targetSemanticType, std::optional<std::string>("TICKER"));
}

// The first mapping fills the fields that a new target must reset; the second stands for a target
// without a source column, hence the index -1, which no header can have.
std::vector<ColumnMapping> wizardList() {
  ColumnMapping a;
  a.sourceIndex = 0;
  a.sourceHeader = "Held";
  a.booleanMap = std::map<std::string, bool>{{"y", true}};
  a.valueMap = std::map<std::string, std::string>{{"a", "A"}};
  a.timeSplitTargetSemanticType = "ENTRY_TIME";
  a.isAutoSuggested = true;
  ColumnMapping placeholder;
  placeholder.sourceIndex = -1;
  placeholder.sourceHeader = "Ticker";
  placeholder.targetSemanticType = "TICKER";
  placeholder.isAutoCreate = true;
  return {a, placeholder};
}

TEST(UpdateMapping, ChosenTargetResetsMapsAndResolvesDataType) {
  const auto out = updateMapping(wizardList(), 0, std::nullopt, "HOLDING_TIME", false, nullptr, &kWizardRegistry);
  ASSERT_EQ(out.size(), 2u);
  // The registry calls this type "computed"; choosing it as a target turns that into "time",
  // unlike the initial suggestion, which keeps "computed".
  EXPECT_EQ(out[0].dataType, std::optional<std::string>("time"));
  EXPECT_TRUE(out[0].isAutoCreate);
  EXPECT_FALSE(out[0].isAutoSuggested);
  EXPECT_FALSE(out[0].booleanMap);
  EXPECT_FALSE(out[0].valueMap);
  EXPECT_FALSE(out[0].timeSplitTargetSemanticType);

  const auto setup = updateMapping(wizardList(), 0, std::nullopt, "PNL_NET", false, nullptr, nullptr);
  EXPECT_FALSE(setup[0].dataType);  // registry not loaded yet
}

TEST(UpdateMapping, PlaceholderDroppedOnlyForASemanticType) {
  const std::vector<db::TemplateColumn> columns = {wizardColumn("c1", "Ticker", "TICKER", "text", 1)};
  auto byType = updateMapping(wizardList(), 0, std::nullopt, "TICKER", false, &columns, &kWizardRegistry);
  EXPECT_EQ(byType.size(), 1u);
  // The column c1 has the type TICKER as well, but the target is given by id alone, so the
  // placeholder stays and the list keeps two mappings.
  auto byId = updateMapping(wizardList(), 0, "c1", std::nullopt, false, &columns, &kWizardRegistry);
  ASSERT_EQ(byId.size(), 2u);
  EXPECT_FALSE(byId[0].isAutoCreate);
  EXPECT_EQ(byId[0].dataType, std::optional<std::string>("text"));
  // Neither an id nor a type means the source column is skipped: no target, and no column created
  // for it.
  auto skipped = updateMapping(wizardList(), 0, std::nullopt, std::nullopt, false, &columns, &kWizardRegistry);
  EXPECT_FALSE(skipped[0].isAutoCreate);
  EXPECT_FALSE(skipped[0].targetColumnId);
  EXPECT_FALSE(skipped[0].targetSemanticType);
}

TEST(ChangeMapping, OneFieldOfOneMapping) {
  ColumnMapping::Changes c;
  c.dataType = std::optional<std::string>("dropdown");
  auto out = changeMapping(wizardList(), 0, c);
  EXPECT_EQ(out[0].dataType, std::optional<std::string>("dropdown"));
  // Unlike updateMapping, a change of the data type leaves the value map in place.
  EXPECT_TRUE(out[0].valueMap);
  // 7 is neither a position in the list nor a sourceIndex in it: the list comes back equal,
  // without an exception.
  EXPECT_EQ(changeMapping(wizardList(), 7, c), wizardList());
}

TEST(ImportWizardEnums, TextForms) {
  EXPECT_EQ(importTargetText(ImportTarget::newSheet), "ImportTarget.newSheet");
  EXPECT_EQ(orderAssetClassText(OrderAssetClass::stocksForexCrypto), "OrderAssetClass.stocksForexCrypto");
  EXPECT_EQ(sheetCreationModeText(SheetCreationMode::fromTemplate), "SheetCreationMode.fromTemplate");
  // Pins the order of the enumerators, so moving futures behind mixed fails here.
  EXPECT_LT(OrderAssetClass::futures, OrderAssetClass::mixed);
  // A total of 0 gives 0.0 instead of a division by zero. The outer parentheses keep the commas in
  // the braces from splitting the macro's arguments.
  EXPECT_EQ((ImportProgress{1, 0, ""}).fraction(), 0.0);
  EXPECT_EQ((ImportProgress{1, 4, ""}).fraction(), 0.25);
}

// The date-format hint follows the cells of the columns mapped to dates; other columns
// only when none is mapped yet.
TEST(DetectDateOrder, ReadsTheShapeOfTheMappedDates) {
  const std::vector<db::TemplateColumn> columns = {wizardColumn("e", "Entry", "ENTRY_DATETIME", "datetime", 0)};
  ColumnMapping entry;
  entry.sourceIndex = 0;
  entry.targetColumnId = "e";
  ColumnMapping other;
  other.sourceIndex = 1;
  struct Case {
    std::vector<std::string> dates;  // column 0
    const char* other;               // column 1
    bool mapped;
    std::optional<std::string> expected;
  };
  // A number above 12 settles the order for the whole column: 13/03/2024 makes the ambiguous
  // 03/04/2024 day-first, 03/13/2024 makes it month-first. With nothing to settle it, slashes mean
  // month-first, while 07.03.2024 with dots is day-first. A bare number or a word gives no order.
  const Case cases[] = {
      {{"2024-03-13 14:30:00", "2024-03-14T09:45:00Z"}, "03/04/2024", true, "year-first"},
      {{"2024/3/13"}, "", true, "year-first"},
      {{"13/03/2024 14:30", "03/04/2024"}, "", true, "day-first"},
      {{"03/13/2024 2:30 PM", "03/04/2024"}, "", true, "month-first"},
      {{"03/04/2024"}, "", true, "month-first"},
      {{"07.03.2024 10:00"}, "", true, "day-first"},
      {{"1710340200"}, "", true, std::nullopt},
      {{"soon"}, "2024-03-13", true, std::nullopt},  // the unmapped column is not read
      {{"AAPL"}, "2024-03-13", false, "year-first"},
      {{"13-03-24"}, "", true, "day-first"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dates.front());
    std::vector<std::vector<std::string>> rows;
    for (const auto& d : k.dates) rows.push_back({d, k.other});
    std::vector<ColumnMapping> mappings = {k.mapped ? entry : other, other};
    // When nothing is mapped, both entries are copies of `other` with index 1; this points the
    // first back at column 0.
    mappings[0].sourceIndex = 0;
    EXPECT_EQ(detectDateOrder(rows, mappings, columns), k.expected);
  }
}

}  // namespace
}  // namespace vp
