/*
 * Tests the path from sheet cells to a psyche profile, from the inside out. First come the cell
 * readers and the category parser with single values, then the two input builders, ownPsycheInput
 * over typed columns and rows and menteePsycheInput over JSON maps keyed by template and sheet.
 * The profile tests then override the source providers and expect the result to equal
 * PsycheEngine::analyze over an input built from the same fixtures. Trades and cells travel
 * separately and are tied by trade id, so the ids in both fixtures have to match.
 */
#include "state/providers/psyche_provider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "domain/utils/date_time_formatter.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

constexpr int64_t kPsycheProviderBase = 1709769600000;  // 2024-03-07 00:00 UTC
constexpr int64_t kHour = 3'600'000;

db::TemplateColumn psycheProviderColumn(std::string id, std::optional<std::string> type, std::optional<Json> categories = {}) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.semanticType = std::move(type);
  c.dropdownOptionCategories = std::move(categories);
  return c;
}

TradePtr row(std::string id, Json data) {
  auto t = std::make_shared<db::Trade>();
  t->id = std::move(id);
  t->data = std::move(data);
  return t;
}

TradeStats closedAt(std::string id, int64_t entryMs, std::string result, double r) {
  TradeStats t;
  t.tradeId = std::move(id);
  t.entryTime = entryMs;
  t.exitTime = entryMs + 10 * 60'000;
  t.tradeResult = std::move(result);
  t.rValueNet = r;
  return t;
}

TradeStatsListPtr listOf(std::vector<TradeStats> trades) {
  return std::make_shared<const TradeStatsList>(std::move(trades));
}

TEST(PsycheCells, NumberAndTextReadings) {
  struct Case {
    const char* name;
    std::optional<Json> cell;  // none: no cell at all
    std::optional<double> number;
  };
  // Commas are dropped before parsing, which is why "1,5" reads as 15. The whole trimmed text has
  // to be a number and the result finite, so "12abc", "NaN" and "1e400" come out as none instead
  // of as 12 or a non-finite value.
  const Case numbers[] = {
      {"thousands separator", Json("1,234.50"), 1234.5},
      {"comma is no decimal point", Json("1,5"), 15},
      {"not a number", Json("n/a"), std::nullopt},
      {"stored number", Json(42.25), 42.25},
      {"stored integer", Json(7), 7},
      {"NaN text", Json("NaN"), std::nullopt},
      {"Infinity text", Json("Infinity"), std::nullopt},
      {"blanks around", Json(" 7 "), 7},
      {"empty text", Json(""), std::nullopt},
      {"lone minus", Json("-"), std::nullopt},
      {"overflow", Json("1e400"), std::nullopt},
      {"trailing letters", Json("12abc"), std::nullopt},
      {"null cell", Json(nullptr), std::nullopt},
      {"absent cell", std::nullopt, std::nullopt},
  };
  for (const auto& c : numbers) {
    // An absent cell is handed over as a null pointer and a null cell as a pointer to a JSON null,
    // so both paths are run.
    const auto got = psyche_cells::readNumber(c.cell ? &*c.cell : nullptr);
    EXPECT_EQ(got, c.number) << c.name;
  }

  struct TextCase {
    const char* name;
    std::optional<Json> cell;
    std::optional<std::string> text;
  };
  const TextCase texts[] = {
      {"trimmed", Json("  Take profit "), "Take profit"},
      {"blank", Json("   "), std::nullopt},
      {"list as its JSON text", Json::array({"Slippage", "FOMO"}), R"(["Slippage","FOMO"])"},
      {"number as text", Json(3), "3"},
      {"null", Json(nullptr), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const auto& c : texts) EXPECT_EQ(psyche_cells::readText(c.cell ? &*c.cell : nullptr), c.text) << c.name;
}

TEST(PsycheCells, CategoryMapsAcceptOnlyObjects) {
  using Map = std::unordered_map<std::string, std::string>;
  struct Case {
    const char* name;
    std::optional<Json> raw;
    Map expected;
  };
  // An object may come directly or as JSON text; the other shapes here, malformed text included,
  // give an empty map without an exception. Inside an object a null value drops its key, while
  // numbers and lists become their JSON text. Keys keep their case at this stage; lower-casing
  // shows up in contextCategories of the assembled inputs.
  const Case cases[] = {
      {"empty object text", Json("{}"), {}},
      {"malformed JSON", Json("{\"a\": "), {}},
      {"JSON list text", Json("[\"a\"]"), {}},
      {"blank text", Json("  "), {}},
      {"null", Json(nullptr), {}},
      {"absent", std::nullopt, {}},
      {"a list value", Json::array({"a"}), {}},
      {"object text", Json(R"({"Revenge Entry":"psychological","Gap":"technical"})"),
       {{"Revenge Entry", "psychological"}, {"Gap", "technical"}}},
      {"map with null, number and list values", Json{{"a", nullptr}, {"b", 3}, {"c", Json::array({1})}},
       {{"b", "3"}, {"c", "[1]"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCatMap(c.raw ? &*c.raw : nullptr), c.expected) << c.name;
}

TEST(PsycheOwnInput, ColumnsCellsAndCategories) {
  // The trade list holds t1 alone while the rows hold t1 and t2. The maps are filled from the
  // rows, so t2 gets entries as well.
  const auto trades = listOf({closedAt("t1", kPsycheProviderBase, "take", 1)});
  const state::TradeList rows = {row("t1", {{"c-exit", " Stop loss "}, {"c-entry", "1,234.50"}, {"c-ctx", Json::array({"Revenge Entry"})}}),
                          row("t2", {{"c-entry", "NaN"}})};

  // A sheet without any psyche column: every map stays empty.
  const PsycheInput bare = ownPsycheInput(trades, {psycheProviderColumn("x", "TICKER")}, rows, true, utcZone());
  for (const auto* m : {&bare.exitReasonById, &bare.emotionAfterById, &bare.tradeContextById, &bare.marketConditionById})
    EXPECT_TRUE(m->empty());
  for (const auto* m : {&bare.entryPriceById, &bare.exitPriceById, &bare.stopPriceById, &bare.targetPriceById,
                        &bare.stopAtrById})
    EXPECT_TRUE(m->empty());
  EXPECT_TRUE(bare.contextCategories.empty());

  const ColumnList columns = {
      psycheProviderColumn("c-exit", "EXIT_REASON"),
      psycheProviderColumn("c-exit-2", "EXIT_REASON"),  // the first of a type wins
      psycheProviderColumn("c-entry", "ENTRY_PRICE"),
      psycheProviderColumn("c-ctx", "TRADE_CONTEXT", Json{{" Revenge Entry ", "technical"}, {"Gap", "technical"}}),
      psycheProviderColumn("c-ctx-2", "TRADE_CONTEXT", Json(R"({"revenge entry":"psychological"})")),
  };
  const PsycheInput in = ownPsycheInput(trades, columns, rows, false, utcZone());
  EXPECT_EQ(in.exitReasonById.at("t1"), "Stop loss");
  ASSERT_TRUE(in.exitReasonById.count("t2"));  // a found column gives every trade an entry
  EXPECT_EQ(in.exitReasonById.at("t2"), std::nullopt);
  EXPECT_EQ(in.entryPriceById.at("t1"), 1234.5);
  EXPECT_EQ(in.entryPriceById.at("t2"), std::nullopt);
  EXPECT_EQ(in.tradeContextById.at("t1"), R"(["Revenge Entry"])");
  // With no column of that type the whole map stays empty, unlike a missing cell, which gives an
  // entry holding none.
  EXPECT_TRUE(in.stopPriceById.empty());
  // Keys lower-cased and trimmed; the later trade-context column wins.
  EXPECT_EQ(in.contextCategories, (std::unordered_map<std::string, std::string>{
                                      {"revenge entry", "psychological"}, {"gap", "technical"}}));
  EXPECT_FALSE(in.use24HourClock);
}

// Six trades an hour from 09:00 to 12:00 UTC: winning early, losing late, so the profile
// carries a fatigue finding with an hour label.
TradeStatsListPtr fatigueTrades() {
  std::vector<TradeStats> trades;
  // One mean R per hour from 09:00 to 12:00. It first drops below zero at index 2, and 9 + 2 gives
  // the 11:00 in the expected text.
  const double r[] = {1.0, 0.5, -0.5, -0.6};
  for (int h = 0; h < 4; ++h)
    for (int i = 0; i < 6; ++i)
      trades.push_back(closedAt("h" + std::to_string(h) + "-" + std::to_string(i), kPsycheProviderBase + (9 + h) * kHour + i * 60'000,
                                r[h] > 0 ? "take" : "stop", r[h]));
  return listOf(std::move(trades));
}

// The formatter override below watches this switch, so setting it to false rebuilds the formatter
// and with it the profile that depends on the clock.
inline const NotifierProvider<ValueNotifier<bool>> testClock24(
    "testClock24", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(true); });

TEST(PsycheProfileState, ClockSwitchRecomputesAndChangesOnlyTheHourLabel) {
  // Columns and rows stay in the loading state, so the finding below comes from the trades alone
  // and the profile doesn't wait for the sheet.
  ProviderContainer c({
      dashboard::filteredTradeStatsProvider.overrideWithValue(fatigueTrades()),
      allColumnsProvider.overrideWith([](Ref&) { return StreamNotifier<ColumnList>::loading(); }),
      rawTradesProvider.overrideWith([](Ref&) { return StreamNotifier<state::TradeList>::loading(); }),
      userTimezoneProvider.overrideWithValue(utcZone()),
      dateTimeFormatterProvider.overrideWith([](Ref& ref) {
        return DateTimeFormatter(ResolvedDateFormat::mmddyyyy,
                                 ref.watch(testClock24) ? ResolvedTimeFormat::twentyFourHour
                                                        : ResolvedTimeFormat::twelveHour,
                                 utcZone());
      }),
  });
  const PsycheProfile p24 = c.read(psycheProfileProvider);
  ASSERT_FALSE(p24.tilt.empty());
  EXPECT_EQ(p24.tilt[0].detail, "Average R turns negative from 11:00 onward.");
  c.notifier(testClock24).set(false);
  PsycheProfile p12 = c.read(psycheProfileProvider);
  EXPECT_EQ(p12.tilt[0].detail, "Average R turns negative from 11:00 AM onward.");
  // Putting the 24-hour text back lets one comparison cover the whole profile: another field that
  // changed with the clock would make it fail.
  p12.tilt[0].detail = p24.tilt[0].detail;
  EXPECT_EQ(p12, p24);
}

TEST(PsycheProfileState, OwnProfileIsTheEngineOverTheAssembledInput) {
  const ColumnList columns = {psycheProviderColumn("c-exit", "EXIT_REASON"), psycheProviderColumn("c-atr", "STOP_ATR")};
  const state::TradeList rows = {row("h0-0", {{"c-exit", "Take profit"}, {"c-atr", "0.4"}})};
  ProviderContainer c({
      dashboard::filteredTradeStatsProvider.overrideWithValue(fatigueTrades()),
      allColumnsProvider.overrideWith([columns](Ref&) { return StreamNotifier<ColumnList>::single(columns); }),
      rawTradesProvider.overrideWith([rows](Ref&) { return StreamNotifier<state::TradeList>::single(rows); }),
      userTimezoneProvider.overrideWithValue(utcZone()),
      dateTimeFormatterProvider.overrideWithValue(DateTimeFormatter()),
  });
  // The trades are generated once for the provider and once here, so the profiles match by value
  // and not through a shared list. The default formatter has to count as 24-hour, since the
  // expected input passes true and the finding carries an hour.
  const PsycheInput expected = ownPsycheInput(fatigueTrades(), columns, rows, true, utcZone());
  // Confirms that the cell text "0.4" got into the expected input as a number; otherwise both
  // sides could agree on profiles without sheet data. The other 23 trades have no row.
  EXPECT_EQ(expected.stopAtrById.at("h0-0"), 0.4);
  EXPECT_EQ(c.read(psycheProfileProvider), PsycheEngine::analyze(expected));
}

// ---- mentee ----

Json sheetMap(const char* id, const char* templateId) { return Json{{"id", id}, {"template_id", templateId}}; }
// A null deletedAt marks a live column. A date text marks it as deleted, and so does the number 5
// used for "ctx-gone" below.
Json columnMap(const char* id, const char* type, Json deletedAt = nullptr, Json categories = nullptr) {
  return Json{{"id", id}, {"semantic_type", type}, {"deleted_at", deletedAt}, {"dropdown_option_categories", categories}};
}

TEST(PsycheMenteeInput, SheetResolutionColumnsAndTrades) {
  const JsonMapList sheets = {sheetMap("s1", "tpl1"), sheetMap("s2", "tpl2")};
  // A sheet points to its template, whose columns name the cell keys, while rows are filed under
  // the sheet id. The deleted columns stand ahead of the live ones of the same type and carry
  // different values, so a mix-up of "gone" and "exit" would show as "Manual stop" instead of
  // "Trail".
  const JsonMapListById columns = {
      {"tpl1",
       {columnMap("gone", "EXIT_REASON", "2024-01-01"), columnMap("exit", "EXIT_REASON"), columnMap("atr", "STOP_ATR"),
        columnMap("ctx-gone", "TRADE_CONTEXT", 5, Json(R"({"Fomo":"technical"})")),
        columnMap("ctx", "TRADE_CONTEXT", nullptr, Json(R"({" Fomo ":"psychological","Gap":null})"))}},
      {"tpl2", {columnMap("exit2", "EXIT_REASON")}},
  };
  const JsonMapListById trades = {
      {"s1",
       {Json{{"id", "m1"}, {"data", {{"gone", "Manual stop"}, {"exit", "Trail"}, {"atr", "1,5"}}}},
        Json{{"data", {{"exit", "Take profit"}}}},  // no id: no cells
        Json{{"id", ""}, {"data", {{"exit", "Take profit"}}}},
        Json{{"id", "m2"}}}},  // no data: an entry of none
      {"s2", {Json{{"id", "x1"}, {"data", {{"exit2", "EOD"}}}}}},
  };
  // Cells are taken from the rows whatever the trade list holds, so an empty list is enough here.
  const auto none = listOf({});

  // No selected sheet: the first sheet.
  const PsycheInput first = menteePsycheInput(none, sheets, std::nullopt, columns, trades, true, utcZone());
  EXPECT_EQ(first.exitReasonById.size(), 2u);
  EXPECT_EQ(first.exitReasonById.at("m1"), "Trail");  // the deleted column is skipped though first
  EXPECT_EQ(first.exitReasonById.at("m2"), std::nullopt);
  EXPECT_EQ(first.stopAtrById.at("m1"), 15);
  EXPECT_EQ(first.contextCategories, (std::unordered_map<std::string, std::string>{{"fomo", "psychological"}}));

  const PsycheInput second = menteePsycheInput(none, sheets, std::string("s2"), columns, trades, true, utcZone());
  EXPECT_EQ(second.exitReasonById.at("x1"), "EOD");
  EXPECT_EQ(second.exitReasonById.size(), 1u);

  // No sheets, an unknown sheet, a sheet without template entry: empty maps.
  for (const auto& in : {menteePsycheInput(none, {}, std::nullopt, columns, trades, true, utcZone()),
                         menteePsycheInput(none, sheets, std::string("s9"), columns, trades, true, utcZone()),
                         menteePsycheInput(none, {sheetMap("s1", "tpl9")}, std::nullopt, columns, trades, true,
                                           utcZone())}) {
    // A selected but unknown sheet doesn't fall back to the first one, unlike a missing selection.
    // In the third case s1 has rows, but with no columns under tpl9 nothing says which cells to
    // read.
    EXPECT_TRUE(in.exitReasonById.empty());
    EXPECT_TRUE(in.contextCategories.empty());
  }
}

TEST(PsycheMenteeInput, CategoryValuesThatAreNotMapsGiveNone) {
  const JsonMapList sheets = {sheetMap("s1", "tpl1")};
  // Three are texts to be parsed and two are values of the wrong type, yet the outcome is the same
  // empty map. The failure message prints the raw value, since this loop has no case names.
  for (const Json& raw : {Json("{}"), Json("{not json"), Json("[\"a\"]"), Json::array({"a"}), Json(4)}) {
    const JsonMapListById columns = {{"tpl1", {columnMap("ctx", "TRADE_CONTEXT", nullptr, raw)}}};
    EXPECT_TRUE(menteePsycheInput(listOf({}), sheets, std::nullopt, columns, {}, true, utcZone())
                    .contextCategories.empty())
        << raw.dump();
  }
}

TEST(PsycheProfileState, MenteeProfileOverFixtureMaps) {
  const JsonMapList sheets = {sheetMap("s1", "tpl1")};
  const JsonMapListById columns = {{"tpl1", {columnMap("exit", "EXIT_REASON")}}};
  const JsonMapListById trades = {{"s1", {Json{{"id", "h0-0"}, {"data", {{"exit", "Manual stop"}}}}}}};
  ProviderContainer c({
      menteeDomainTradeStatsProvider.overrideWith([](Ref&, const std::string& id) {
        // The other family overrides ignore the id, so both mentees share sheets, columns and rows
        // and differ just in their trades.
        return id == "mentee" ? fatigueTrades() : listOf({});
      }),
      menteeSheetsProvider.overrideWith([sheets](Ref&, const std::string&) { return sheets; }),
      menteeTemplateColumnsProvider.overrideWith([columns](Ref&, const std::string&) { return columns; }),
      menteeTradesBySheetProvider.overrideWith([trades](Ref&, const std::string&) { return trades; }),
      userTimezoneProvider.overrideWithValue(utcZone()),
      dateTimeFormatterProvider.overrideWithValue(DateTimeFormatter()),
  });
  EXPECT_EQ(c.read(menteePsycheProfileProvider("mentee")),
            PsycheEngine::analyze(
                menteePsycheInput(fatigueTrades(), sheets, std::nullopt, columns, trades, true, utcZone())));
  // A mentee without trades: the profile of an empty input.
  const PsycheProfile empty = c.read(menteePsycheProfileProvider("other"));
  // Sheet data alone doesn't make a profile: the row for h0-0 is there for this mentee too, but
  // without trades there is nothing to score.
  EXPECT_TRUE(empty.insufficient);
  EXPECT_FALSE(empty.edgeScore);
}

}  // namespace
}  // namespace vp::state_tests
