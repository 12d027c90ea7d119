/*
 * Checks the step that turns a sheet's raw trades into the shown list, working on trades and
 * columns built in memory. A table of filter texts and cells is run through both the whole
 * pipeline and the single-column matcher, which must agree. Further tests combine filters with
 * hidden trades and the currency set, and feed in malformed text that must not throw. The date
 * tests cover the parser and then the matcher that takes its parsed fields, and the last test
 * covers the values and counts offered in menus.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/providers/trades_display_pipeline.h"
#include "state/trades_table/pipeline_fixture.h"

namespace vp::state {
namespace {

using namespace pipeline_tests;


// One filter on one column of the given type; a null cell stands for a missing one.
struct FilterCase {
  const char* name;
  const char* dataType;
  // HOLDING_TIME takes precedence over the data type: the rows that carry it have computed, number
  // and text columns, and all of them compare durations.
  const char* semantic;
  // The form depends on the type. Option lists are split on commas without trimming, so "Long,
  // Short" offers "Long" and " Short". Numbers, dates and durations take "min,max" with inclusive
  // ends, and an empty or unreadable bound is ignored. A number filter without exactly two parts,
  // such as "5", just requires the cell to be a number.
  const char* filter;
  // Cells may be text or typed JSON. A multiselect cell may also be a list written as text; if
  // that text does not parse, it is compared as one plain option, which is why "[B" matches the
  // filter "[B,C".
  Json cell;
  bool passes;
};

// Must stay above the table, which copies it: objects in one source file are initialised in the
// order they are defined.
const Json kMissing = nullptr;

// Bar-separated date filters read from date, from time, to date, to time and optional weekdays,
// with Monday as 1 and Sunday as 7. A window whose start is later than its end wraps past
// midnight: for 22:00 to 02:00, 23:15 and 01:30 pass and 12:00 fails. The end minute is inclusive,
// so 02:00:59 passes and 02:01 does not. A date without a time skips the window but not the date
// bounds. Offsets are converted first: 01:00+02:00 on 1 April is 23:00 UTC on 31 March, inside the
// range.
const FilterCase kFilterCases[] = {
    {"dropdown keeps Long", "dropdown", "", "Long,Short", "Long", true},
    {"dropdown keeps Short", "dropdown", "", "Long,Short", "Short", true},
    {"dropdown drops empty", "dropdown", "", "Long,Short", "", false},
    {"dropdown drops missing", "dropdown", "", "Long,Short", kMissing, false},
    {"dropdown is case-sensitive", "dropdown", "", "Long,Short", "long", false},
    {"dropdown option keeps its space", "dropdown", "", "Long, Short", "Short", false},
    {"dropdown spaced option", "dropdown", "", "Long, Short", " Short", true},
    {"autocomplete like dropdown", "autocomplete", "", "ES,NQ", "NQ", true},
    {"multiselect list shares an option", "multiselect", "", "B,C", Json::array({"A", "B"}), true},
    {"multiselect list shares none", "multiselect", "", "B,C", Json::array({"A"}), false},
    {"multiselect empty list fails", "multiselect", "", "B,C", Json::array(), false},
    {"multiselect JSON-text list", "multiselect", "", "B,C", "[\"A\",\"B\"]", true},
    {"multiselect JSON-text list shares none", "multiselect", "", "B,C", "[\"A\",\"D\"]", false},
    {"multiselect JSON-text empty list", "multiselect", "", "B,C", "[]", false},
    {"multiselect plain text as dropdown", "multiselect", "", "B,C", "C", true},
    {"multiselect broken JSON as dropdown", "multiselect", "", "[B,C", "[B", true},
    {"multiselect missing", "multiselect", "", "B,C", kMissing, false},
    {"text contains, any case", "text", "", "orb", "ORB break", true},
    {"text without it", "text", "", "orb", "pullback", false},
    {"text missing is empty", "text", "", "orb", kMissing, false},
    {"text of a number", "text", "", "2.5", 12.5, true},
    {"number max keeps 10", "number", "", ",10", "10", true},
    {"number max keeps -3", "number", "", ",10", "-3", true},
    {"number max drops 10.5", "number", "", ",10", "10.5", false},
    {"number drops n/a", "number", "", ",10", "n/a", false},
    {"number drops missing", "number", "", ",10", kMissing, false},
    {"number JSON number", "number", "", ",10", 7, true},
    {"number min inclusive", "number", "", "5,", "5", true},
    {"number below min", "number", "", "5,", "4.99", false},
    {"number unreadable min ignored", "number", "", "abc,10", "-100", true},
    {"number one part only parses", "number", "", "5", "100", true},
    {"number one part drops text", "number", "", "5", "x", false},
    {"number three parts only parses", "number", "", "1,2,3", "99", true},
    {"number nan is not a number", "number", "", ",10", "nan", false},
    {"date comma keeps last minute", "datetime", "", "2024-03-01,2024-03-31", "2024-03-31T23:59", true},
    {"date comma drops next day", "datetime", "", "2024-03-01,2024-03-31", "2024-04-01T00:00", false},
    {"date comma drops day before", "date", "", "2024-03-01,2024-03-31", "2024-02-29", false},
    {"date comma from only", "date", "", "2024-03-01,", "2030-01-01", true},
    {"date bound as date-time cut to its date", "date", "", "2024-03-01T18:00,2024-03-31", "2024-03-01", true},
    {"date offset read in UTC (inside)", "datetime", "", "2024-03-01,2024-03-31", "2024-04-01T01:00:00+02:00", true},
    {"date offset read in UTC (outside)", "datetime", "", "2024-03-01,2024-03-31", "2024-03-31T23:30:00-01:00",
     false},
    {"date empty cell fails", "datetime", "", "2024-03-01,2024-03-31", "", false},
    {"date unreadable cell fails", "datetime", "", "2024-03-01,2024-03-31", "soon", false},
    {"date unreadable bound ignored", "datetime", "", "junk,2024-03-31", "2000-01-01", true},
    {"date one part accepts", "datetime", "", "2024-03-01", "1999-01-01", true},
    {"window across midnight, late", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-03-15T23:15", true},
    {"window across midnight, early", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-03-15 01:30", true},
    {"window across midnight, noon", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-03-15T12:00", false},
    {"window end inclusive", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-03-15T02:00:59", true},
    {"window end passed", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-03-15T02:01", false},
    {"bare midnight date skips window", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-03-10", true},
    {"window dates still apply", "datetime", "", "2024-03-01|22:00|2024-03-31|02:00", "2024-04-01T23:00", false},
    {"plain window", "datetime", "", "|09:30||16:00", "2024-03-15T10:00", true},
    {"plain window outside", "datetime", "", "|09:30||16:00", "2024-03-15T16:01", false},
    {"one time alone imposes nothing", "datetime", "", "|09:30|||", "2024-03-15T08:00", true},
    {"unreadable time skips window", "datetime", "", "|25:00||16:00", "2024-03-15T20:00", true},
    {"time with two colons skips window", "datetime", "", "|09:30:00||16:00", "2024-03-15T20:00", true},
    {"weekdays keep Monday", "datetime", "", "||||1,2,3,4,5", "2024-03-11T10:00", true},
    {"weekdays keep Friday", "datetime", "", "||||1,2,3,4,5", "2024-03-15T10:00", true},
    {"weekdays drop Saturday", "datetime", "", "||||1,2,3,4,5", "2024-03-16T10:00", false},
    {"weekdays drop Sunday", "datetime", "", "||||1, 2 ,3,4,5", "2024-03-17", false},
    {"weekdays 0,8 impose nothing", "datetime", "", "||||0,8", "2024-03-16T10:00", true},
    {"three bar parts accept", "datetime", "", "a|b|c", "2024-03-16T10:00", true},
    {"six bar parts accept", "datetime", "", "|||||", "2024-03-16T10:00", true},
    {"boolean true keeps true", "boolean", "", "true", "true", true},
    {"boolean true any case", "boolean", "", "true", "TRUE", true},
    {"boolean true keeps a JSON true", "boolean", "", "true", true, true},
    {"boolean true drops missing", "boolean", "", "true", kMissing, false},
    {"boolean true drops false", "boolean", "", "true", "false", false},
    {"boolean false keeps missing", "boolean", "", "false", kMissing, true},
    {"boolean false keeps false", "boolean", "", "false", false, true},
    {"boolean false drops true", "boolean", "", "false", "true", false},
    {"boolean false drops empty text", "boolean", "", "false", "", false},
    {"boolean other filter accepts", "boolean", "", "yes", kMissing, true},
    {"holding time within", "computed", "HOLDING_TIME", "1h,2h", "2h", true},
    {"holding time min inclusive", "computed", "HOLDING_TIME", "1h,2h", "1h", true},
    {"holding time above max", "computed", "HOLDING_TIME", "1h,2h", "2h 1m", false},
    {"holding time empty cell", "number", "HOLDING_TIME", "30m,", "", false},
    {"holding time open max", "text", "HOLDING_TIME", "30m,", "3d", true},
    {"time columns are not filtered", "time", "", "10:00,11:00", "23:00", true},
    {"longtext contains, any case", "longtext", "", "abc", "Note: xABCy", true},
    {"longtext without it", "longtext", "", "abc", "xyz", false},
    {"longtext missing is empty", "longtext", "", "abc", kMissing, false},
};

TEST(PipelineFilters, EachDataTypeRule) {
  for (const auto& fc : kFilterCases) {
    std::vector<db::TemplateColumn> columns = {column("c", fc.dataType, fc.semantic)};
    Json cells = Json::object();
    // A missing cell is tested as an absent key, not as a stored null.
    if (!fc.cell.is_null()) cells["c"] = fc.cell;
    TradeList raw = {trade("t", cells)};
    FilterMap filters = {{"c", fc.filter}};
    TextSet hidden;
    // With a single trade and nothing hidden or sorted, the size of the result is the filter's
    // verdict.
    auto shown = computeDisplayTrades({raw, columns, std::nullopt, filters, hidden});
    EXPECT_EQ(shown.size() == 1, fc.passes) << fc.name;
    // The matcher is also called directly, so the two entry points cannot drift apart unnoticed.
    EXPECT_EQ(matchesColumnFilter(columns[0], cells, fc.filter), fc.passes) << fc.name;
  }
}

TEST(PipelineFilters, FiltersOnlyActOnVisibleColumnsAndCombine) {
  std::vector<db::TemplateColumn> columns = {column("dir", "dropdown"), column("pnl", "number")};
  // Trade a really holds a "gone" value that would fail the filter "y" below, so its survival
  // proves that the filter was not applied.
  TradeList raw = {trade("a", {{"dir", "Long"}, {"pnl", "5"}, {"gone", "x"}}),
                   trade("b", {{"dir", "Short"}, {"pnl", "5"}}), trade("c", {{"dir", "Long"}, {"pnl", "50"}})};
  TextSet hidden;
  // A filter on a column the sheet does not show, an empty filter and the last-N key
  // (here not below the count) leave the list alone.
  FilterMap inert = {{"gone", "y"}, {"dir", ""}, {kLastNTradesKey, "10"}};
  EXPECT_EQ(ids(computeDisplayTrades({raw, columns, std::nullopt, inert, hidden})),
            (std::vector<std::string>{"a", "b", "c"}));
  // Filters combine with AND: b falls to the direction and c to the maximum, 50 being above 10,
  // which leaves a.
  FilterMap both = {{"dir", "Long"}, {"pnl", ",10"}};
  EXPECT_EQ(ids(computeDisplayTrades({raw, columns, std::nullopt, both, hidden})), (std::vector<std::string>{"a"}));
}

TEST(PipelineFilters, MalformedFilterTextsNeverThrow) {
  std::vector<db::TemplateColumn> columns;
  // Each column uses its type name as its id, so a failure message names the type that threw.
  for (const char* type : {"dropdown", "multiselect", "text", "number", "date", "datetime", "boolean"})
    columns.push_back(column(type, type));
  columns.push_back(column("hold", "computed", "HOLDING_TIME"));
  Json cells = Json::object();
  // Bytes that are not valid UTF-8, with an opening bracket between them so that the text also
  // looks a little like a list.
  for (const auto& c : columns) cells[c.id] = "\xff[\"\xfe";
  // The second trade has a list holding no strings at all, and it lacks the other cells, so
  // missing values meet the same filters.
  TradeList raw = {trade("a", cells), trade("b", {{"multiselect", Json::array({nullptr, 1, Json::object()})}})};
  TextSet hidden;
  // Besides stray separators, these cover numbers too large for a 64-bit integer or a double
  // (1e999), an unclosed list and a UTF-8 sequence cut short.
  for (const char* text : {"\xff", ",,,", "|", "||||x,,", "|99999999999999999999:1||1:1|", "1e999,", ",-",
                           "99999999999999999999h,1h", "[", "\xe2\x82"}) {
    for (const auto& c : columns) {
      // The last-N count overflows too, and sorting by the same column sends the broken cells
      // through the comparison as well as the filter.
      FilterMap filters = {{c.id, text}, {kLastNTradesKey, "99999999999999999999"}};
      EXPECT_NO_THROW(computeDisplayTrades({raw, columns, SortState{c.id, false}, filters, hidden}))
          << c.id << " " << text;
    }
  }
}

TEST(PipelineFilters, HiddenTradesAndCurrencyNarrowing) {
  std::vector<db::TemplateColumn> columns = {column("dir", "dropdown")};
  TradeList raw = {trade("a", {}), trade("b", {}), trade("c", {}), trade("d", {})};
  FilterMap filters;
  TextSet hidden = {"b"};
  EXPECT_EQ(ids(computeDisplayTrades({raw, columns, std::nullopt, filters, hidden})),
            (std::vector<std::string>{"a", "c", "d"}));
  // Trades without a statistics row in the effective currency ("d" has none) drop out.
  TextSet inCurrency = {"a", "b", "c"};
  EXPECT_EQ(ids(computeDisplayTrades({raw, columns, std::nullopt, filters, hidden, &inCurrency})),
            (std::vector<std::string>{"a", "c"}));
  // An empty set differs from passing no set. No pointer means no narrowing, as in the first
  // check, while an empty set matches no trade.
  TextSet none;
  EXPECT_TRUE(computeDisplayTrades({raw, columns, std::nullopt, filters, hidden, &none}).empty());
}

// The fields are year, month, day, hour, minute, second, millisecond and weekday. A fraction is
// scaled, so .25 is 250 ms. An offset can move the date and with it the weekday: 23:30-02:00 on
// Sunday the 10th becomes 01:30 on Monday the 11th. An impossible date such as 30 February is
// refused, not rolled over into March.
TEST(PipelineDateTime, ParsesDatesAndDateTimes) {
  struct Case {
    const char* text;
    std::optional<DateTimeFields> fields;
  };
  const Case cases[] = {
      {"2024-03-10", DateTimeFields{2024, 3, 10, 0, 0, 0, 0, 7}},
      {"2024-03-10T09:05", DateTimeFields{2024, 3, 10, 9, 5, 0, 0, 7}},
      {"2024-03-10 09:05:07.25", DateTimeFields{2024, 3, 10, 9, 5, 7, 250, 7}},
      {"2024-03-10T23:30:00Z", DateTimeFields{2024, 3, 10, 23, 30, 0, 0, 7}},
      {"2024-03-10T23:30:00-02:00", DateTimeFields{2024, 3, 11, 1, 30, 0, 0, 1}},
      {"2024-03-10T01:00+0100", DateTimeFields{2024, 3, 10, 0, 0, 0, 0, 7}},
      {"2024-02-30", std::nullopt},
      {"10/03/2024", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDateTimeFields(c.text), c.fields) << c.text;
}

TEST(PipelineDateTime, FilterOnFieldsDirectly) {
  // Dereferences the result unchecked, so pass only texts that parse.
  auto at = [](const char* text) { return *parseDateTimeFields(text); };
  EXPECT_TRUE(matchesDateTimeFilter(at("2024-03-15T10:00"), ""));
  // Equal bounds mean that whole day, up to but not including the next midnight.
  EXPECT_TRUE(matchesDateTimeFilter(at("2024-03-15T10:00"), "2024-03-15,2024-03-15"));
  EXPECT_FALSE(matchesDateTimeFilter(at("2024-03-16T00:00"), "2024-03-15,2024-03-15"));
  // Seconds do not count in the window.
  EXPECT_TRUE(matchesDateTimeFilter(at("2024-03-15T16:00:59"), "|09:30||16:00|"));
  // A window that starts and ends at 10:00 still admits that one minute. The 15th is a Friday, day
  // 5, so in the next check the weekday list alone causes the rejection.
  EXPECT_TRUE(matchesDateTimeFilter(at("2024-03-15T10:00"), "2024-03-01|10:00|2024-03-31|10:00|5"));
  EXPECT_FALSE(matchesDateTimeFilter(at("2024-03-15T10:00"), "2024-03-01|10:00|2024-03-31|10:00|6,7"));
}

TEST(PipelineMenus, UniqueValuesAndCounts) {
  // Sets source and context as raw text, so that values matching no known kind can be tried.
  auto withMeta = [](std::string id, Json cells, std::string source, std::string context) {
    auto t = std::make_shared<db::Trade>();
    t->id = std::move(id);
    t->data = std::move(cells);
    t->source = std::move(source);
    t->context = std::move(context);
    return TradePtr(t);
  };
  TradeList trades = {withMeta("a", {{"c", " Futures "}}, "manual", "live"),
                      withMeta("b", {{"c", "Forex"}}, "csv_import", "live"),
                      withMeta("c", {{"c", "Futures"}}, "csv_import", "backtest"),
                      withMeta("d", {{"c", "  "}}, "elsewhere", "paper"), withMeta("e", {{"c", 5}}, "api_sync", "x"),
                      withMeta("f", {{"c", "futures"}}, "manual", "demo"), withMeta("g", {}, "manual", "live")};
  // Values are trimmed before they are compared, so " Futures " and "Futures" merge, while blank
  // and missing cells are left out. The number 5 becomes text. Case is kept, and capitals sort
  // before small letters.
  EXPECT_EQ(uniqueColumnValues(trades, "c"), (std::vector<std::string>{"5", "Forex", "Futures", "futures"}));
  EXPECT_EQ(countByAssetClass(trades, std::string("c")),
            (std::map<std::string, int>{{"5", 1}, {"Forex", 1}, {"Futures", 2}, {"futures", 1}}));
  // Without an asset class column there is nothing to count.
  EXPECT_TRUE(countByAssetClass(trades, std::nullopt).empty());
  // The source "elsewhere" is counted under no heading, so the seven trades add up to six. Sources
  // with no trades stay in the map with 0.
  EXPECT_EQ(countBySource(trades), (std::map<db::TradeSource, int>{{db::TradeSource::manual, 3},
                                                                   {db::TradeSource::csvImport, 2},
                                                                   {db::TradeSource::apiSync, 1},
                                                                   {db::TradeSource::userOrganized, 0}}));
  // The context "x" is left out in the same way.
  EXPECT_EQ(countByContext(trades), (std::map<db::TradeContext, int>{{db::TradeContext::live, 3},
                                                                     {db::TradeContext::backtest, 1},
                                                                     {db::TradeContext::demo, 1},
                                                                     {db::TradeContext::paper, 1}}));
  // Even an empty list yields the four sources, so a caller can look each one up without checking
  // that it is there.
  EXPECT_EQ(countBySource({}), (std::map<db::TradeSource, int>{{db::TradeSource::manual, 0},
                                                               {db::TradeSource::csvImport, 0},
                                                               {db::TradeSource::apiSync, 0},
                                                               {db::TradeSource::userOrganized, 0}}));
}

}  // namespace
}  // namespace vp::state
