/*
 * Checks that saved column mappings survive storage as JSON text and can be fitted to a new file
 * whose headers or table columns have changed. The builders at the top make columns, mappings,
 * templates and database rows, so each test states just the fields it is about. Text goes from a
 * row through decodeMappings into a template, and the applier then matches the template's mappings
 * against the headers first and the live columns second. A header that is not found removes its
 * mapping, while a target that cannot be settled leaves the mapping in place without a target.
 */
#include "services/import/mapped/import_template.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

db::TemplateColumn templateColumn(std::string id, std::optional<std::string> type, bool deleted = false) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.semanticType = std::move(type);
  c.dataType = "text";
  if (deleted) c.deletedAt = 1;
  return c;
}

// isAutoSuggested is set and the value map is filled in each mapping built here, so a test can
// tell a flag that the applier works out anew from a value map that it carries over.
ColumnMapping saved(std::string header, std::optional<std::string> columnId, std::optional<std::string> type,
                    bool autoCreate = false, int sourceIndex = 0) {
  ColumnMapping m;
  m.sourceIndex = sourceIndex;
  m.sourceHeader = std::move(header);
  m.targetColumnId = std::move(columnId);
  m.targetSemanticType = std::move(type);
  m.isAutoCreate = autoCreate;
  m.isAutoSuggested = true;
  m.dataType = "text";
  m.valueMap = std::map<std::string, std::string>{{"b", "Long"}};
  return m;
}

ImportTemplate templateOf(std::vector<ColumnMapping> mappings) {
  ImportTemplate t;
  t.mappings = std::move(mappings);
  return t;
}

// Only the id and the mappings text are set, which leaves the text as the one thing that differs
// between the decoding checks.
db::CsvImportTemplate rowWith(std::string mappingsJson) {
  db::CsvImportTemplate row;
  row.id = "t1";
  row.mappingsJson = std::move(mappingsJson);
  return row;
}

TEST(DecodeMappings, RoundTripAndMalformedText) {
  // The second mapping has no column id and a source index of -1, so the round trip also proves
  // that an unset optional and a negative index come back unchanged.
  const std::vector<ColumnMapping> mappings = {saved("Symbol", "c1", "TICKER"),
                                               saved("Ticker", std::nullopt, "TICKER", true, -1)};
  EXPECT_EQ(decodeMappings(rowWith(encodeMappings(mappings))), mappings);
  // Each text must decode to no mappings at all without an exception. The last two are valid JSON
  // arrays, but their elements are of the wrong kind or hold a field of the wrong type.
  static const char* kEmpty[] = {"", "not json", "{}", "{\"a\":1}", "[{\"sourceIndex\":\"x\",\"sourceHeader\":\"a\"}]",
                                 "[1, {\"sourceHeader\": 3, \"sourceIndex\": 0}]"};
  for (const char* text : kEmpty) EXPECT_TRUE(decodeMappings(rowWith(text)).empty()) << text;
  // Bad elements are dropped one by one and do not spoil the list: the number and the string go,
  // the object stays, so the size is 1. The object has no target fields, hence those may be
  // missing.
  EXPECT_EQ(decodeMappings(rowWith("[1, \"x\", {\"sourceIndex\":2,\"sourceHeader\":\"Qty\"}]")).size(), 1u);
}

TEST(ImportTemplate, JsonKeysInOrder) {
  ImportTemplate t = ImportTemplate::fromRow(rowWith("[]"));
  // Zero is a real time here and must be written as the epoch, not as a missing value.
  t.createdAt = 0;
  const Json j = t.toJson();
  std::vector<std::string> keys;
  // The keys are compared as a list, so their order is part of the contract. An object type that
  // sorts its keys would put createdAt first and fail.
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "userId", "name", "mappings", "delimiter", "isBuiltIn", "createdAt",
                                            "updatedAt", "fallbackCurrency", "timezone", "dateFormat"}));
  EXPECT_EQ(j["createdAt"], "1970-01-01T00:00:00.000Z");
  EXPECT_FALSE(j["isBuiltIn"].get<bool>());
}

TEST(ImportTemplateApplier, FollowsHeadersInAnotherOrder) {
  const std::vector<db::TemplateColumn> columns = {templateColumn("c1", "TICKER"), templateColumn("c2", "QUANTITY")};
  // The saved indexes are 0 for Symbol and 1 for Qty, while this file has them at 1 and 0, so a
  // result that reused the saved index would fail. Results follow the order of the template's
  // mappings, and the header Extra, which no mapping names, adds nothing.
  const auto out = ImportTemplateApplier::apply(
      columns, {"Qty", "symbol", "Extra", "Symbol"},
      templateOf({saved(" Symbol ", "c1", "TICKER"), saved("Qty", "c2", "QUANTITY", false, 1)}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].sourceIndex, 1);  // trimmed, case-blind, first of two equal headers
  // The saved spelling is kept, blanks included, although the header that matched is "symbol".
  EXPECT_EQ(out[0].sourceHeader, " Symbol ");
  EXPECT_EQ(out[0].targetColumnId, std::optional<std::string>("c1"));
  EXPECT_TRUE(out[0].valueMap);
  EXPECT_EQ(out[1].sourceIndex, 0);
}

TEST(ImportTemplateApplier, RetargetsOrSkips) {
  struct Case {
    const char* name;
    std::vector<db::TemplateColumn> columns;
    ColumnMapping mapping;
    std::optional<std::string> columnId;
    std::optional<std::string> type;
    bool autoCreate;
  };
  // The first case moves to "new" because it is the only live SETUP column. The second offers two
  // live ones, so neither is picked and both targets are cleared. An auto-create mapping keeps its
  // flag as long as it has a type, whether or not a column of that type turns up.
  const Case cases[] = {
      {"deleted column, one live of the type", {templateColumn("old", "SETUP", true), templateColumn("new", "SETUP")},
       saved("Setup", "old", "SETUP"), "new", "SETUP", false},
      {"deleted column, two live of the type", {templateColumn("a", "SETUP"), templateColumn("b", "SETUP")},
       saved("Setup", "old", "SETUP"), std::nullopt, std::nullopt, false},
      {"free auto-create is skipped", {}, saved("Setup", std::nullopt, std::nullopt, true), std::nullopt, std::nullopt,
       false},
      {"auto-create type now present", {templateColumn("s", "SETUP")}, saved("Setup", std::nullopt, "SETUP", true), "s",
       "SETUP", true},
      {"auto-create type still missing", {templateColumn("old", "SETUP", true)}, saved("Setup", std::nullopt, "SETUP", true),
       std::nullopt, "SETUP", true},
      {"placeholder finds a header", {templateColumn("t", "TICKER")}, saved("Setup", std::nullopt, "TICKER", true, -1), "t",
       "TICKER", true},
  };
  for (const auto& c : cases) {
    const auto out = ImportTemplateApplier::apply(c.columns, {"Setup"}, templateOf({c.mapping}));
    ASSERT_EQ(out.size(), 1u) << c.name;
    // In the placeholder case the saved index is -1, so the 0 can only come from finding the
    // header.
    EXPECT_EQ(out[0].sourceIndex, 0) << c.name;
    EXPECT_EQ(out[0].targetColumnId, c.columnId) << c.name;
    EXPECT_EQ(out[0].targetSemanticType, c.type) << c.name;
    EXPECT_EQ(out[0].isAutoCreate, c.autoCreate) << c.name;
    // The saved flag is true in each case, so the cases that end without a type show that it is
    // cleared together with the target.
    EXPECT_EQ(out[0].isAutoSuggested, c.type.has_value()) << c.name;
    EXPECT_TRUE(out[0].valueMap) << c.name;  // value map always carried over
  }
}

TEST(ImportTemplateApplier, MissingHeaderDropsMapping) {
  // An auto-create mapping is dropped as well when its header is missing: its type alone is not
  // enough to keep it.
  EXPECT_TRUE(ImportTemplateApplier::apply({}, {"Other"}, templateOf({saved("Ticker", std::nullopt, "TICKER", true, -1)}))
                  .empty());
  EXPECT_TRUE(ImportTemplateApplier::apply({}, {"Other"}, ImportTemplate::fromRow(rowWith("garbage"))).empty());
}

}  // namespace
}  // namespace vp
