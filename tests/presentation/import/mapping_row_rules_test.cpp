/*
 * Checks the rules that decide how one row of the import mapping screen looks and behaves, without
 * creating a widget. Most tests walk a table of cases: small helpers build the ColumnMapping
 * values, the rule functions judge them against one shared template and one shared registry, and
 * the case name or input is printed on failure. The expected picker lists spell out the content
 * and order of those two shared lists, so a row added to either changes the expectations. Date and
 * time splitting runs under a fixture that pins the local time zone, because text without an
 * offset is read as local time.
 */
#include "presentation/screens/import/mapping_row_rules.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"

namespace vp::mapping_rules {
namespace {

// Leaving out the options keeps dropdownOptions empty, which differs from an empty list. The
// "multiselect without options" case relies on it.
db::TemplateColumn column(std::string id, std::string name, std::optional<std::string> type, std::string dataType,
                          std::optional<Json> options = std::nullopt) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.displayName = std::move(name);
  c.semanticType = std::move(type);
  c.dataType = std::move(dataType);
  c.dropdownOptions = std::move(options);
  return c;
}

// Options are raw JSON text here, while a template column holds parsed Json. That lets a case pass
// text that does not parse, or that parses to something other than a list.
db::FieldRegistryData field(std::string type, std::string dataType, std::string name,
                            std::optional<std::string> options = std::nullopt) {
  db::FieldRegistryData r;
  r.semanticType = std::move(type);
  r.dataType = std::move(dataType);
  r.defaultDisplayName = std::move(name);
  r.defaultDropdownOptions = std::move(options);
  return r;
}

// Returned by reference to a static, because RowContext keeps only the address and the vector has
// to outlive it. The DIRECTION column is called "Side" here and "Direction" in the registry, so an
// expected label shows which of the two supplied the name.
const std::vector<db::TemplateColumn>& templateColumns() {
  static const std::vector<db::TemplateColumn> columns = {
      column("c_ticker", "Ticker", "TICKER", "autocomplete"),
      column("c_dir", "Side", "DIRECTION", "dropdown", Json::array({"Long", "Short"})),
      column("c_entry", "Entry Day", "ENTRY_DATE", "date"),
      column("c_notes", "Address notes", std::nullopt, "text"),
      column("c_win", "Winner", std::nullopt, "boolean"),
      column("c_tags", "Tags", std::nullopt, "multiselect"),
  };
  return columns;
}

// Seed order on purpose not starting with the two date-times.
const std::vector<db::FieldRegistryData>& registry() {
  // Several rows are here for one edge case. SETUP has options that are not JSON and MOOD has a
  // JSON object, so neither yields a list. R Multiple and Screenshot must be missing from the
  // picker, while Holding Time, also computed, is offered as text. FEE_ADDED contains "add" in its
  // type but not in its name "Fee", which proves that the search reads the type too.
  static const std::vector<db::FieldRegistryData> rows = {
      field("TICKER", "autocomplete", "Ticker"),
      field("EXIT_DATETIME", "datetime", "Exit Date, Time"),
      field("DIRECTION", "dropdown", "Direction", R"(["Long","Short"])"),
      field("ENTRY_DATETIME", "datetime", "Entry Date, Time"),
      field("SCENARIO_RESULT", "dropdown", "Scenario", R"(["Win","Loss","BE"])"),
      field("SETUP", "dropdown", "Setup", "not json"),
      field("MOOD", "dropdown", "Mood", R"({"a":1})"),
      field("HOLDING_TIME", "computed", "Holding Time"),
      field("R_MULTIPLE", "computed", "R Multiple"),
      field("SCREENSHOT", "file", "Screenshot"),
      field("ENTRY_DATE", "date", "Entry Date"),
      field("FEE_ADDED", "number", "Fee"),
  };
  return rows;
}

// The source index is fixed at 0, so two mappings from this helper count as the same source column
// until a test changes one index.
ColumnMapping mapping(std::optional<std::string> columnId, std::optional<std::string> type, bool autoCreate = false,
                      bool suggested = false, std::optional<std::string> dataType = std::nullopt) {
  ColumnMapping m;
  m.sourceIndex = 0;
  m.sourceHeader = "Header";
  m.targetColumnId = std::move(columnId);
  m.targetSemanticType = std::move(type);
  m.isAutoCreate = autoCreate;
  m.isAutoSuggested = suggested;
  m.dataType = std::move(dataType);
  return m;
}

TEST(MappingRowRulesTest, DisplayLabelAndColour) {
  const auto specs = orderFieldSpecs();
  // The trades context gets an empty spec list rather than a null pointer. The "Side (auto)" case
  // runs with it, so the name for ORDER_SIDE cannot come from the context's specs, nor from the
  // registry, which has no such row.
  const std::vector<OrderFieldSpec> noSpecs;
  const RowContext trades{&templateColumns(), &registry(), &noSpecs};
  const RowContext orders{&templateColumns(), &registry(), &specs};
  static const QColor grey = tones::grey, amber = tones::amber, plain = tones::text;
  // A column id that is no longer in the template falls back to the name of the semantic type with
  // "(auto)" added, but only for a suggestion. For example, "c_gone" with DIRECTION gives
  // "Direction (auto)" when suggested and "Skip this column" when not. An auto-created type
  // without a registry row shows its raw key, as in "+ CUSTOM_THING".
  const struct {
    const char* name;
    ColumnMapping m;
    bool orderMode;
    std::string label;
    QColor color;
  } cases[] = {
      {"orders: none", mapping({}, {}), true, "Skip this column", grey},
      {"orders: a field", mapping({}, "ORDER_PRICE", true), true, "Price", amber},
      {"orders: unknown key", mapping({}, "NOPE"), true, "Skip this column", grey},
      {"auto-create without type", mapping({}, {}, true), false, "+ Add this column", amber},
      {"auto-create of a registry type", mapping({}, "SCENARIO_RESULT", true), false, "+ Scenario", amber},
      {"auto-create without registry row", mapping({}, "CUSTOM_THING", true), false, "+ CUSTOM_THING", amber},
      {"template column", mapping("c_ticker", "TICKER"), false, "Ticker", plain},
      {"suggested template column", mapping("c_ticker", "TICKER", false, true), false, "Ticker", amber},
      {"deleted column, suggested", mapping("c_gone", "DIRECTION", false, true), false, "Direction (auto)", amber},
      {"deleted column, an order field", mapping("c_gone", "ORDER_SIDE", false, true), false, "Side (auto)", amber},
      {"deleted column, no name", mapping("c_gone", "NOPE", false, true), false, "Skip this column", amber},
      {"deleted column, not suggested", mapping("c_gone", "TICKER"), false, "Skip this column", plain},
      {"skipped", mapping({}, {}), false, "Skip this column", grey},
      {"suggested type only, unmapped", mapping({}, "TICKER", false, true), false, "Ticker (auto)", grey},
  };
  for (const auto& c : cases) {
    const RowContext& context = c.orderMode ? orders : trades;
    EXPECT_EQ(displayLabel(c.m, context), c.label) << c.name;
    // Label and colour are decided separately. A suggested type without a column id reads "Ticker
    // (auto)" and is still grey, because the row is unmapped. The id of a deleted column still
    // counts as mapped, so that row is amber when suggested and plain otherwise.
    EXPECT_EQ(displayColor(c.m, isUnmapped(c.m, c.orderMode)), c.color) << c.name;
  }
}

TEST(MappingRowRulesTest, TargetKinds) {
  const auto& cols = templateColumns();
  // The kind comes from the template column when there is an id, and from the mapping's own
  // dataType when the column is to be created. A dataType with neither, as in "unmapped boolean
  // type", makes no target of any kind.
  const struct {
    const char* name;
    ColumnMapping m;
    bool boolean, dropdown, split;
    std::vector<std::string> options;
    std::optional<std::string> paired;
  } cases[] = {
      {"boolean column", mapping("c_win", {}), true, false, false, {}, {}},
      {"auto-create boolean", mapping({}, {}, true, false, "boolean"), true, false, false, {}, {}},
      {"dropdown column", mapping("c_dir", "DIRECTION"), false, true, false, {"Long", "Short"}, {}},
      {"multiselect without options", mapping("c_tags", {}), false, true, false, {}, {}},
      {"auto-create registry list", mapping({}, "SCENARIO_RESULT", true, false, "dropdown"), false, true, false,
       {"Win", "Loss", "BE"}, {}},
      {"registry options not JSON", mapping({}, "SETUP", true, false, "dropdown"), false, true, false, {}, {}},
      {"registry options not a list", mapping({}, "MOOD", true, false, "multiselect"), false, true, false, {}, {}},
      {"deleted column", mapping("c_gone", "DIRECTION"), false, false, false, {}, {}},
      {"entry date column", mapping("c_entry", "ENTRY_DATE"), false, false, true, {}, "ENTRY_TIME"},
      {"exit date auto-create", mapping({}, "EXIT_DATE", true, false, "date"), false, false, true, {}, "EXIT_TIME"},
      {"unmapped entry date", mapping({}, "ENTRY_DATE"), false, false, false, {}, "ENTRY_TIME"},
      {"unmapped boolean type", mapping({}, {}, false, false, "boolean"), false, false, false, {}, {}},
  };
  for (const auto& c : cases) {
    // The second argument is the order mode, and these cases are all about trades.
    const bool unmapped = isUnmapped(c.m, false);
    EXPECT_EQ(isBooleanTarget(c.m, unmapped, cols), c.boolean) << c.name;
    EXPECT_EQ(isDropdownTarget(c.m, unmapped, cols), c.dropdown) << c.name;
    EXPECT_EQ(isDateTimeSplitTarget(c.m, unmapped), c.split) << c.name;
    // Unusable options give an empty list but do not change the kind: SETUP and MOOD are still
    // dropdown targets with nothing to choose from.
    EXPECT_EQ(dropdownTargetOptions(c.m, cols, registry()), c.options) << c.name;
    // The paired time follows from the semantic type alone. An unmapped ENTRY_DATE therefore still
    // pairs with ENTRY_TIME, although it is no split target.
    EXPECT_EQ(pairedTimeSemanticType(c.m), c.paired) << c.name;
  }
}

TEST(MappingRowRulesTest, TimeMappedElsewhere) {
  auto date = mapping("c_entry", "ENTRY_DATE");
  // Takes the source index as a parameter, since that index is what tells "another column" from
  // the date column itself.
  auto other = [](int index, std::optional<std::string> id, std::string type, bool create) {
    ColumnMapping m = mapping(std::move(id), std::move(type), create);
    m.sourceIndex = index;
    return m;
  };
  // The time counts as taken only if a different source column really fills it, through a column
  // id or by creating it. A bare suggestion does not count, nor does an entry with index 0, which
  // is the date column's own, nor the time of the other date.
  const struct {
    const char* name;
    std::vector<ColumnMapping> all;
    bool elsewhere;
  } cases[] = {
      {"alone", {date}, false},
      {"another column to a time column", {date, other(1, "c_t", "ENTRY_TIME", false)}, true},
      {"another column creating the time", {date, other(1, {}, "ENTRY_TIME", true)}, true},
      {"suggested only", {date, other(1, {}, "ENTRY_TIME", false)}, false},
      {"the same column", {date, other(0, {}, "ENTRY_TIME", true)}, false},
      {"the exit time", {date, other(1, {}, "EXIT_TIME", true)}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(timeMappedElsewhere(date, c.all), c.elsewhere) << c.name;
  // TICKER has no paired time, so the answer is false even though another column creates
  // ENTRY_TIME.
  EXPECT_FALSE(timeMappedElsewhere(mapping("c_ticker", "TICKER"), {other(1, {}, "ENTRY_TIME", true)}));
}

TEST(MappingRowRulesTest, SamplesAndDistinctValues) {
  // The rows are uneven on purpose: some are shorter than the column asked for, one is empty and
  // one has a blank cell. A reader that indexes without checking the length would run past the
  // end.
  const std::vector<std::vector<std::string>> rows = {
      {"a", "Long", "x, y"}, {"b", ""}, {"c"}, {"d", " Short ", "['y'] + \"z\""}, {}, {"e", "Long", "O'Neil"}};
  // Sampling looks at the first three rows, not at the first three filled cells. Column 1
  // therefore gives only "Long", although " Short " and a second "Long" follow further down.
  EXPECT_EQ(columnSamples(rows, 1), (std::vector<std::string>{"Long"}));
  EXPECT_EQ(columnSamples(rows, 0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(columnSamples(rows, 9), std::vector<std::string>{});
  // Distinct values come from all rows, trimmed, without blanks or duplicates, and sorted.
  EXPECT_EQ(columnDistinctValues(rows, 1, "dropdown"), (std::vector<std::string>{"Long", "Short"}));
  // A multiselect cell is broken into its parts and loses its list punctuation, so "['y'] + \"z\""
  // gives y and z. The apostrophe inside O'Neil has to survive that. Capitals sort before small
  // letters.
  EXPECT_EQ(columnDistinctValues(rows, 2, "multiselect"), (std::vector<std::string>{"O'Neil", "x", "y", "z"}));
  // Without a type the cells stay whole, so "x, y" is one value. The bracket sorts between the
  // capital O and the small x.
  EXPECT_EQ(columnDistinctValues(rows, 2, std::nullopt),
            (std::vector<std::string>{"O'Neil", "['y'] + \"z\"", "x, y"}));
  // The first list wins whenever it has entries. Only when it is empty does the second one stand
  // in, sorted and without duplicates.
  EXPECT_EQ(rowValueList({}, {"b", "a", "b"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rowValueList({"z"}, {"b"}), (std::vector<std::string>{"z"}));
}

// Keeps headings and order, so a comparison also covers where each section starts.
std::vector<std::string> texts(const std::vector<PickerEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.text);
  return out;
}

TEST(MappingRowRulesTest, TradePickerEntries) {
  // The query is plain text matched without regard to case, so ".*" and "(" find nothing instead
  // of acting as patterns. A heading stays only while its section has a hit, which is why "skip"
  // returns a single entry. Template columns match by display name alone: "entry_" misses "Entry
  // Day" although its type is ENTRY_DATE, yet finds the registry fields by type. The two
  // date-times lead the system fields whatever their place in the registry.
  const struct {
    const char* query;
    std::vector<std::string> texts;
  } cases[] = {
      {"",
       {"Skip this column", "+ Add this column", "Template columns", "* Ticker", "* Side", "Entry Day", "Address notes",
        "Winner", "Tags", "System fields", "+ Entry Date, Time (datetime)", "+ Exit Date, Time (datetime)",
        "Ticker (in template)", "Direction (in template)", "+ Scenario (dropdown)", "+ Setup (dropdown)",
        "+ Mood (dropdown)", "+ Holding Time (text)", "Entry Date (in template)", "+ Fee (number)"}},
      {"add",
       {"+ Add this column", "Template columns", "Address notes", "System fields", "+ Fee (number)"}},
      {"entry_", {"System fields", "+ Entry Date, Time (datetime)", "Entry Date (in template)"}},
      {"zzz", {}},
      {".*", {}},
      {"(", {}},
      {"skip", {"Skip this column"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(tradePickerEntries(c.query, templateColumns(), registry())), c.texts) << c.query;

  const auto all = tradePickerEntries("", templateColumns(), registry());
  // A missing text records a failure and returns the first entry, so the remaining checks still
  // run. That needs a list with at least one entry.
  auto find = [&](const std::string& text) {
    for (const auto& e : all)
      if (e.text == text) return e;
    ADD_FAILURE() << text;
    return all.front();
  };
  // Skipping is the default choice: no column, no type and nothing to create.
  EXPECT_EQ(find("Skip this column").choice, (TargetChoice{}));
  EXPECT_TRUE(find("Skip this column").italic);
  EXPECT_EQ(find("+ Add this column").choice, (TargetChoice{std::nullopt, std::nullopt, true}));
  EXPECT_EQ(find("+ Add this column").color, tones::amber);
  EXPECT_EQ(find("* Side").weight, 600);
  EXPECT_EQ(find("* Side").choice, (TargetChoice{"c_dir", "DIRECTION", false}));
  EXPECT_EQ(find("Winner").weight, 400);
  // A field the template already has leads to the existing column instead of creating a second
  // one. It is dimmed but still carries a full choice.
  EXPECT_EQ(find("Direction (in template)").choice, (TargetChoice{"c_dir", "DIRECTION", false}));
  EXPECT_DOUBLE_EQ(find("Direction (in template)").opacity, 0.6);
  // The label says text, but the choice still carries the HOLDING_TIME type along with the request
  // to create the column.
  EXPECT_EQ(find("+ Holding Time (text)").choice, (TargetChoice{std::nullopt, "HOLDING_TIME", true}));
  EXPECT_EQ(find("+ Holding Time (text)").weight, 500);
  EXPECT_EQ(find("Template columns").kind, PickerEntryKind::header);
}

TEST(MappingRowRulesTest, OrderPickerEntries) {
  // The names differ from the keys, so "tick" can match "Symbol" only through its key. The specs
  // are local, which keeps this test independent of the real order fields.
  std::vector<OrderFieldSpec> specs = {
      {OrderField::ticker, "ticker", "Symbol", true, "The traded symbol", {}},
      {OrderField::price, "price", "Fill Price", false, "Price of the fill", {}},
  };
  const struct {
    const char* query;
    std::vector<std::string> texts;
  } cases[] = {
      {"", {"Skip this column", "Order fields", "* Symbol", "Fill Price"}},
      {"tick", {"Order fields", "* Symbol"}},
      {"price", {"Order fields", "Fill Price"}},
      {"[", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(orderPickerEntries(c.query, specs)), c.texts) << c.query;
  const auto entries = orderPickerEntries("", specs);
  // Index 2 is the first field, after the skip entry and the heading. The star and the heavier
  // weight both follow the spec's true flag.
  EXPECT_EQ(entries[2].weight, 600);
  EXPECT_EQ(entries[2].help, "The traded symbol");
  // An order field travels as a semantic type only, with no column id and no request to create
  // one.
  EXPECT_EQ(entries[2].choice, (TargetChoice{std::nullopt, "ticker", false}));
  EXPECT_EQ(entries[3].weight, 400);
}

TEST(MappingRowRulesTest, BooleanPrefill) {
  using Map = std::map<std::string, bool>;
  // The values must be exactly two and form a pair of the same style: "yes" with "n" fails, and so
  // does a third value or an existing map. The comparison ignores case, Cyrillic included, and
  // outer spaces, but the keys keep the raw text. " false " therefore stays a key with its spaces,
  // so that it still matches the cell.
  const struct {
    std::vector<std::string> values;
    Map current;
    std::optional<Map> result;
  } cases[] = {
      {{"No", "Yes"}, {}, Map{{"No", false}, {"Yes", true}}},
      {{"0", "1"}, {}, Map{{"0", false}, {"1", true}}},
      {{"N", "Y"}, {}, Map{{"N", false}, {"Y", true}}},
      {{"TRUE", " false "}, {}, Map{{"TRUE", true}, {" false ", false}}},
      {{"да", "нет"}, {}, Map{{"да", true}, {"нет", false}}},
      {{"Нет", "Да"}, {}, Map{{"Нет", false}, {"Да", true}}},
      {{"No", "Yes", "Maybe"}, {}, std::nullopt},
      {{"Yes"}, {}, std::nullopt},
      {{"yes", "n"}, {}, std::nullopt},
      {{"No", "Yes"}, {{"No", true}}, std::nullopt},
  };
  // The first value labels the case, so a case with no values must not be added to this table.
  for (const auto& c : cases) EXPECT_EQ(booleanPrefill(c.values, c.current), c.result) << c.values[0];
}

TEST(MappingRowRulesTest, DropdownPrefill) {
  using Map = std::map<std::string, std::string>;
  std::vector<std::string> many;
  // Nineteen fillers plus the two words make 21 values. "SELL" sits at index 20, so a limit of 20
  // values would lose it.
  for (int i = 0; i < 19; ++i) many.push_back("v" + std::to_string(i));
  many.push_back("buy");
  many.push_back("SELL");
  // A value is first compared with the options themselves, ignoring case but not spaces, and then
  // through the synonyms of the semantic type. The option a synonym leads to must be spelled
  // exactly: "buy" finds "Long" but not "long". Unlike the boolean prefill, unmatched values are
  // simply left out, as "x" is. With no match at all the result is empty, not an empty map.
  const struct {
    const char* name;
    std::vector<std::string> values, options;
    std::optional<std::string> type;
    Map current;
    std::optional<Map> result;
  } cases[] = {
      {"synonyms", {"BUY", "Sell", "x"}, {"Long", "Short"}, "DIRECTION", {}, Map{{"BUY", "Long"}, {"Sell", "Short"}}},
      {"lower-case options", {"buy"}, {"long", "short"}, "DIRECTION", {}, std::nullopt},
      {"direct match first", {"LONG"}, {"Long", "Short"}, "DIRECTION", {}, Map{{"LONG", "Long"}}},
      {"direct without synonyms", {"win", "be"}, {"Win", "BE"}, "SETUP", {}, Map{{"be", "BE"}, {"win", "Win"}}},
      {"no trimming", {" Long"}, {"Long"}, std::nullopt, {}, std::nullopt},
      {"scenario words", {"отработал", "LOSE", "draw"}, {"Win", "Loss"}, "SCENARIO_RESULT", {},
       Map{{"LOSE", "Loss"}, {"отработал", "Win"}}},
      {"Cyrillic direction", {"ЛОНГ"}, {"Long", "Short"}, "DIRECTION", {}, Map{{"ЛОНГ", "Long"}}},
      {"21 values still report", many, {"Long", "Short"}, "DIRECTION", {}, Map{{"SELL", "Short"}, {"buy", "Long"}}},
      {"a map exists", {"BUY"}, {"Long"}, "DIRECTION", {{"x", "Long"}}, std::nullopt},
      {"no values", {}, {"Long"}, "DIRECTION", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dropdownPrefill(c.values, c.options, c.current, c.type), c.result) << c.name;
}

TEST(MappingRowRulesTest, ValueChoices) {
  using Map = std::map<std::string, bool>;
  const Map start{{"No", false}, {"Yes", true}};
  // Each side holds at most one value. Moving "No" to the true side pushes "Yes" out and leaves
  // the false side without a choice.
  EXPECT_EQ(chooseBooleanValue(start, "No", true), (Map{{"No", true}}));
  EXPECT_EQ(booleanSideChoice(chooseBooleanValue(start, "No", true), false), std::nullopt);
  // "Maybe" takes the place of "No" on the false side, and the true side is untouched.
  EXPECT_EQ(chooseBooleanValue(start, "Maybe", false), (Map{{"Maybe", false}, {"Yes", true}}));
  EXPECT_EQ(booleanSideChoice(start, true), "Yes");
  // If a map does hold two values on one side, the first in key order is shown.
  EXPECT_EQ(booleanSideChoice({{"a", true}, {"b", true}}, true), "a");

  using Text = std::map<std::string, std::string>;
  // Several values may share one option here, so a new choice never displaces another key. An
  // empty choice erases the entry, and erasing one that is not there is harmless.
  EXPECT_EQ(chooseDropdownValue({{"b", "Long"}}, "s", "Short"), (Text{{"b", "Long"}, {"s", "Short"}}));
  EXPECT_EQ(chooseDropdownValue({{"b", "Long"}, {"s", "Short"}}, "s", std::nullopt), (Text{{"b", "Long"}}));
  EXPECT_EQ(chooseDropdownValue({}, "s", std::nullopt), Text{});
}

TEST(MappingRowRulesTest, PopupPlacement) {
  // The room figures in the remarks leave 30 for the box itself: 1000 - 850 - 30 = 120. With
  // little room below, the roomier side wins, so top 100 on a screen of 250 has 120 below against
  // 100 above and opens down. Without a known top the previous direction is kept.
  const struct {
    std::optional<double> top;
    double screen;
    bool previous, upward;
  } directions[] = {
      {850, 1000, false, true},    // 150 above the bottom: 120 below
      {770, 1000, false, false},   // 200 below is enough
      {739, 1000, true, false},    // more than 230 below the top
      {100, 250, false, false},    // little room below, less above
      {std::nullopt, 1000, true, true},
      {std::nullopt, 1000, false, false},
  };
  for (const auto& d : directions)
    EXPECT_EQ(computeDirection(d.top, d.screen, d.previous), d.upward) << d.top.value_or(-1);
  EXPECT_DOUBLE_EQ(pickerWidth(std::nullopt), 220);
  // Known widths are held between 180 and 240, and an unknown one gives 220.
  EXPECT_DOUBLE_EQ(pickerWidth(120), 180);
  EXPECT_DOUBLE_EQ(pickerWidth(300), 240);
  // 800 + 240 reaches the edge at 1040, so the picker aligns right. 792 + 240 = 1032 leaves 8 and
  // still aligns left.
  EXPECT_TRUE(pickerAlignsRight(800, 240, 1040));
  EXPECT_FALSE(pickerAlignsRight(792, 240, 1040));
  EXPECT_EQ(typeOptionLabel("multiselect"), "Multiselect");
  // An unknown type name falls back to "Text" instead of showing the raw key.
  EXPECT_EQ(typeOptionLabel("weird"), "Text");
  EXPECT_EQ(autoCreateTypeOptions().size(), 8u);
}

// Without a pinned zone the expected times would depend on the machine. Teardown passes null so
// that the setting does not reach later tests.
class SampleSplitTest : public ::testing::Test {
 protected:
  void SetUp() override { setLocalZoneForTesting(findZone("America/New_York").zone); }
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

TEST_F(SampleSplitTest, SplitsAndDetection) {
  using Split = std::pair<std::string, std::string>;
  // Unix numbers and text with an offset are shown in UTC: 09:30 at +02:00 becomes 07:30, and
  // 23:30 at -05:00 becomes 04:30 on the next day. Text without an offset keeps its clock time,
  // except 02:30 on 2024-03-10, which New York skips when the clocks go forward, so it reads
  // 03:30.
  const struct {
    const char* name;
    std::vector<std::string> samples;
    bool detects;
    std::optional<Split> split;
  } cases[] = {
      {"iso with blank", {"2024-01-15 09:30:00", "2024-01-16 10:05:00"}, true, Split{"2024-01-15", "09:30:00"}},
      {"unix seconds in UTC", {"946684800"}, true, Split{"2000-01-01", "00:00:00"}},
      {"unix milliseconds", {"946684800000"}, true, Split{"2000-01-01", "00:00:00"}},
      {"day-first text", {"15/01/2024 09:30"}, true, std::nullopt},
      {"dates only", {"2024-01-15", "2024-01-16"}, false, std::nullopt},
      {"zone given: UTC", {"2024-01-15T09:30:00+02:00"}, true, Split{"2024-01-15", "07:30:00"}},
      {"zone Z across midnight", {"2024-01-15T23:30:00-05:00"}, true, Split{"2024-01-16", "04:30:00"}},
      {"compact date", {"20240115T09:05"}, true, Split{"2024-01-15", "09:05:00"}},
      {"no seconds, fraction", {"2024-01-15 09:30", "x"}, true, Split{"2024-01-15", "09:30:00"}},
      {"first unreadable skipped", {"", "soon 10:00", "2024-03-10T02:30:00"}, true, Split{"2024-03-10", "03:30:00"}},
      {"iso pattern only in text", {"T9:30"}, true, std::nullopt},
      {"control characters", {"2024-01-15\x85 09:30"}, true, std::nullopt},
      {"empty", {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Detection and preview are separate questions. "15/01/2024 09:30" looks like a date with a
    // time and is detected, yet it gives no preview. The preview comes from the first sample that
    // can be read.
    EXPECT_EQ(autoDetectSplit(c.samples, false, false), c.detects) << c.name;
    EXPECT_EQ(sampleSplit(c.samples), c.split) << c.name;
  }
  // Either flag alone switches detection off, even for a sample that would otherwise be split.
  EXPECT_FALSE(autoDetectSplit({"2024-01-15 09:30:00"}, true, false));
  EXPECT_FALSE(autoDetectSplit({"2024-01-15 09:30:00"}, false, true));
  // Both labels are derived from the time's type, including the one for the date half.
  EXPECT_EQ(dateLabel("ENTRY_TIME"), "Entry Date");
  EXPECT_EQ(timeLabel("ENTRY_TIME"), "Entry Time");
  EXPECT_EQ(dateLabel("EXIT_TIME"), "Exit Date");
  EXPECT_EQ(timeLabel("EXIT_TIME"), "Exit Time");
}

}  // namespace
}  // namespace vp::mapping_rules
