/*
 * Checks the calculations behind a form for adding a trade: which fields recomputeAddTradeFields
 * fills from the entries so far, and what buildManualTradeData stores at the end. The form state
 * holds its columns, the typed texts and the picked values, the last two keyed by column id. A
 * recompute returns a list of fills and leaves the form alone, so they must be written back before
 * the next run can see them. Only empty fields are filled, which is why a computed value does not
 * follow a later edit by itself.
 */
#include "domain/compute/add_trade_form.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// A form with one text field per price, fee and result type, a direction and ticker
// typed as text, an asset class selector and the two times as pickers.
AddTradeFormState form() {
  AddTradeFormState f;
  // The last member is hasTextField. Columns that have one are read from texts, the others from
  // values, so a test must put its input in the matching map.
  auto text = [&](const char* id, const char* type) { f.columns.push_back({id, type, "number", true}); };
  text("in", "ENTRY_PRICE");
  text("out", "EXIT_PRICE");
  text("qty", "QUANTITY");
  f.columns.push_back({"dir", "DIRECTION", "text", true});
  f.columns.push_back({"tick", "TICKER", "text", true});
  f.columns.push_back({"class", "ASSET_CLASS", "dropdown", false});
  text("mult", "MULTIPLIER");
  text("com", "COMMISSION");
  text("fee", "FEE");
  text("total", "TOTAL_FEE");
  text("risk", "RISK_DOLLARS");
  text("gross", "PNL_GROSS");
  text("net", "PNL_NET");
  text("r", "NET_RISK_RESULT");
  f.columns.push_back({"t0", "ENTRY_DATETIME", "datetime", false});
  f.columns.push_back({"t1", "EXIT_DATETIME", "datetime", false});
  f.columns.push_back({"hold", "HOLDING_TIME", "duration", false});
  return f;
}

// What the dialog does with a run's fills.
void applyFills(AddTradeFormState& f, const std::vector<AddTradeFill>& fills) {
  // A fill with intoValue set is meant for a picker and goes to values. The holding time is such a
  // fill, as its column has no text field.
  for (const auto& fill : fills) {
    if (fill.intoValue) f.values[fill.columnId] = fill.text;
    else f.texts[fill.columnId] = fill.text;
  }
}

// Runs one recompute and keys the fills by column id, so the tests do not depend on the order of
// the fills. The intoValue flag is dropped here and has to be checked separately.
std::map<std::string, std::string> filled(const AddTradeFormState& f) {
  std::map<std::string, std::string> out;
  for (const auto& fill : recomputeAddTradeFields(f)) out[fill.columnId] = fill.text;
  return out;
}

using Filled = std::map<std::string, std::string>;

// Each case must yield exactly the expected fills, so an output that is not listed must not be
// filled. In the first case the gross is (110 - 100) * 2 * 5 = 100, the fees are 2.5 + 1.5 = 4,
// the net is 96 and the net R is 96 / 48 = 2. The net and net R thus read values computed earlier
// in the same run.
TEST(AddTradeRecompute, DerivedValuesFromTypedInputs) {
  struct Case {
    const char* name;
    // Direction is compared without regard to case: long and buy count as long, and another word
    // such as "flat" counts as short, which turns a rise of 1 into -1. A blank direction gives no
    // gross, and so no net either.
    std::map<std::string, std::string> texts;
    // Matters only when the multiplier field is empty or 0. Then ES without a class gives 50,
    // Options gives 100, and Stocks gives 1 even though ES is also a futures root.
    const char* assetClass;  // none when null
    // A typed gross or net is not listed, since it is kept, but later outputs read it: a gross of
    // 40 less a commission of 3 gives a net of 37. A readable total fee replaces the fee columns,
    // so 10 with a total of 3 gives 7 and not 4. If the total is "abc", the columns count again
    // and a commission of 1 gives 9.
    Filled expected;
  } cases[] = {
      {"long with multiplier, fees by absolute value, net R",
       {{"in", "100"}, {"out", "110"}, {"qty", "2"}, {"dir", "Long"}, {"mult", "5"}, {"com", "2.5"}, {"fee", "-1.5"},
        {"risk", "48"}},
       nullptr,
       {{"gross", "100"}, {"net", "96"}, {"r", "2"}}},
      {"short, no multiplier, unknown ticker",
       {{"in", "100"}, {"out", "90"}, {"qty", "1"}, {"dir", "Short"}, {"tick", "ZZZQ"}},
       nullptr,
       {{"gross", "10"}, {"net", "10"}}},
      {"buy is long", {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "BUY"}}, nullptr, {{"gross", "1"}, {"net", "1"}}},
      {"sell is short", {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "sell"}}, nullptr,
       {{"gross", "-1"}, {"net", "-1"}}},
      {"another word is short", {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "flat"}}, nullptr,
       {{"gross", "-1"}, {"net", "-1"}}},
      {"empty direction gives nothing", {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "  "}}, nullptr, {}},
      {"multiplier 0 falls back to the futures root",
       {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "Long"}, {"mult", "0"}, {"tick", "ES"}}, nullptr,
       {{"gross", "50"}, {"net", "50"}}},
      {"options asset class gives 100",
       {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "Long"}, {"tick", "AAPL"}}, "Options",
       {{"gross", "100"}, {"net", "100"}}},
      {"a stock named like a futures root is 1x",
       {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "Long"}, {"tick", "ES"}}, "Stocks",
       {{"gross", "1"}, {"net", "1"}}},
      {"typed gross is used for the net and kept",
       {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "Long"}, {"gross", "40"}, {"com", "3"}}, nullptr,
       {{"net", "37"}}},
      {"typed net is used for net R", {{"net", "30"}, {"risk", "-15"}}, nullptr, {{"r", "-2"}}},
      {"risk 0 gives no net R", {{"net", "30"}, {"risk", "0"}}, nullptr, {}},
      {"decimal comma reads as a point", {{"in", "10"}, {"out", "12"}, {"qty", "1,5"}, {"dir", "long"}}, nullptr,
       {{"gross", "3"}, {"net", "3"}}},
      {"only a total fee is given: the net takes it off",
       {{"in", "1"}, {"out", "2"}, {"qty", "1"}, {"dir", "long"}, {"total", "0.5"}}, nullptr,
       {{"gross", "1"}, {"net", "0.5"}}},
      {"a negative total fee counts by its absolute value",
       {{"in", "10"}, {"out", "20"}, {"qty", "1"}, {"dir", "long"}, {"total", "-2.25"}}, nullptr,
       {{"gross", "10"}, {"net", "7.75"}}},
      {"a total fee stands for the fee columns beside it, not on top of them",
       {{"in", "10"}, {"out", "20"}, {"qty", "1"}, {"dir", "long"}, {"com", "1"}, {"fee", "2"}, {"total", "3"}},
       nullptr, {{"gross", "10"}, {"net", "7"}}},
      {"a total fee that is not a number leaves the fee columns",
       {{"in", "10"}, {"out", "20"}, {"qty", "1"}, {"dir", "long"}, {"com", "1"}, {"total", "abc"}}, nullptr,
       {{"gross", "10"}, {"net", "9"}}},
      {"small results keep up to 8 decimals without grouping",
       {{"in", "1000"}, {"out", "3000.129"}, {"qty", "1"}, {"dir", "long"}, {"net", "0.123456789"}, {"risk", "1"}},
       nullptr, {{"gross", "2000.12"}, {"r", "0.12345679"}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto f = form();
    f.texts = tc.texts;
    // The selector has no text field, so its choice goes to values. A null leaves the column
    // without an entry.
    if (tc.assetClass) f.values["class"] = std::string(tc.assetClass);
    EXPECT_EQ(filled(f), tc.expected);
  }
}

// A quantity that cannot be read counts as missing, not as 0, so neither gross nor net is filled.
// With the comma read as a point, "1,2.3" has two points, just like "1.2.3".
TEST(AddTradeRecompute, BadNumbersReadAsNone) {
  for (const char* bad : {"-", ".", "1.2.3", "1,2.3", "abc"}) {
    SCOPED_TRACE(bad);
    auto f = form();
    f.texts = {{"in", "100"}, {"out", "110"}, {"qty", bad}, {"dir", "Long"}};
    EXPECT_EQ(filled(f), Filled{});
  }
}

TEST(AddTradeRecompute, FilledValuesStayUntilTheFieldIsEmptied) {
  auto f = form();
  f.texts = {{"in", "100"}, {"out", "110"}, {"qty", "1"}, {"dir", "Long"}};
  // Writing the fills back turns them into ordinary entries; from here on the form does not show
  // whether a text was typed or computed.
  applyFills(f, recomputeAddTradeFields(f));
  EXPECT_EQ(f.texts["gross"], "10");
  EXPECT_EQ(f.texts["net"], "10");

  f.texts["out"] = "120";
  // The new exit price alone fills nothing, because gross and net both still hold a text.
  EXPECT_EQ(filled(f), Filled{});
  EXPECT_EQ(f.texts["gross"], "10");

  // Emptying the gross refills it, and the net stays as filled before.
  f.texts["gross"] = " ";
  // A single space is enough to count as empty. The gross is now 120 - 100 = 20, while the net
  // keeps its 10.
  EXPECT_EQ(filled(f), (Filled{{"gross", "20"}}));
}

TEST(AddTradeRecompute, OutputsWithoutATextFieldAreNeverFilled) {
  auto f = form();
  for (auto& c : f.columns)
    if (c.id == "r") c.hasTextField = false;
  // These inputs would give a net R of 30 / 15 = 2, but its column no longer has a text field to
  // take it. No other output has its inputs, so the run returns nothing.
  f.texts = {{"net", "30"}, {"risk", "15"}};
  EXPECT_EQ(filled(f), Filled{});
}

TEST(AddTradeRecompute, HoldingTimeFromTheTwoInstants) {
  const int64_t t0 = 1'700'000'000'000;
  struct Case {
    const char* name;
    int64_t exitOffsetMs;
    // What the duration column holds before the run. Blank text counts as empty and is replaced,
    // while "3h" is kept.
    std::optional<std::string> held;
    // None means that the run returns no fill at all. The exit must be later than the entry; an
    // equal time gives nothing rather than a duration of zero.
    std::optional<std::string> expected;
  } cases[] = {
      {"exit after entry", (2 * 3600 + 5 * 60) * 1000LL, std::nullopt, "2h 5m"},
      {"held value blank", 42'000, std::string("  "), "42s"},
      {"exit equal to entry", 0, std::nullopt, std::nullopt},
      {"exit before entry", -60'000, std::nullopt, std::nullopt},
      {"a picked value is kept", 60'000, std::string("3h"), std::nullopt},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto f = form();
    f.values["t0"] = Instant{t0};
    f.values["t1"] = Instant{t0 + tc.exitOffsetMs};
    if (tc.held) f.values["hold"] = *tc.held;
    const auto fills = recomputeAddTradeFields(f);
    if (!tc.expected) {
      EXPECT_TRUE(fills.empty());
      continue;
    }
    // Stops the test on a wrong count, since reading fills[0] from an empty list would be
    // undefined.
    ASSERT_EQ(fills.size(), 1u);
    // The whole fill is compared, because the intoValue flag must be true for the text to reach
    // the picker's value.
    EXPECT_EQ(fills[0], (AddTradeFill{"hold", *tc.expected, true}));
  }
  // An ISO text held for a time column reads as its instant; a cleared value is empty.
  auto f = form();
  f.values["t0"] = std::string("2025-01-15T10:00:00Z");
  f.values["t1"] = Instant{*parseIso8601Ms("2025-01-15T10:30:00Z")};
  f.values["hold"] = std::monostate{};
  EXPECT_EQ(filled(f), (Filled{{"hold", "30m"}}));
}

TEST(AddTradeData, StoredFormsOfEveryEditor) {
  AddTradeFormState f;
  // The order of the columns fixes the order of the keys in the stored object. Blank texts, empty
  // lists, cleared values and columns without an entry get no key.
  f.columns = {
      {"note", "", "text", true},          {"num", "", "number", true},       {"blank", "", "text", true},
      {"day", "", "date", false},          {"when", "", "datetime", false},   {"clock", "", "time", false},
      {"tags", "", "multiselect", false},  {"none", "", "multiselect", false}, {"yes", "", "boolean", false},
      {"no", "", "boolean", false},        {"cleared", "", "boolean", false}, {"setup", "SETUP", "dropdown", false},
      {"hold", "HOLDING_TIME", "duration", false}, {"absent", "", "dropdown", false},
  };
  f.texts = {{"note", "  hello  "}, {"num", "96"}, {"blank", "   "}};
  f.values = {{"day", CalendarDate{2024, 5, 3}},
              {"when", Instant{*parseIso8601Ms("2024-05-03T13:45:00Z")}},
              {"clock", ClockTime{9, 30, 15}},
              {"tags", std::vector<std::string>{"A", "Custom tag"}},
              {"none", std::vector<std::string>{}},
              {"yes", true},
              {"no", false},
              {"cleared", std::monostate{}},
              {"setup", std::string("ORB")},
              {"hold", std::string("2h 5m")}};
  // A clock time has no day of its own and takes it from now, so 09:30:15 is stored on 2024-06-10.
  // Now lies half a second before midnight in UTC, so a day taken in a zone ahead of UTC would
  // come out as the 11th.
  const int64_t now = *parseIso8601Ms("2024-06-10T23:59:59.500Z");
  const Json data = buildManualTradeData(f, now);
  // Times are stored as ISO texts in UTC with milliseconds, a date as midnight of its day, and a
  // list as JSON text rather than as an array. Booleans stay booleans: false is a value and is
  // stored, unlike a cleared one.
  const Json expected = Json{{"note", "hello"},
                             {"num", "96"},
                             {"day", "2024-05-03T00:00:00.000Z"},
                             {"when", "2024-05-03T13:45:00.000Z"},
                             {"clock", "2024-06-10T09:30:15.000Z"},
                             {"tags", "[\"A\",\"Custom tag\"]"},
                             {"yes", true},
                             {"no", false},
                             {"setup", "ORB"},
                             {"hold", "2h 5m"}};
  EXPECT_EQ(data, expected);
  EXPECT_EQ(data.dump(), expected.dump());  // form order
  // A form without columns gives an empty object, not null.
  EXPECT_EQ(buildManualTradeData(AddTradeFormState{}, now), Json::object());
}

}  // namespace
}  // namespace vp
