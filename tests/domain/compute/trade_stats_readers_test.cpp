/*
 * Checks how stored cells become typed trade statistics, from the single-cell readers up to the
 * whole record. Column references and a cell map go into SemanticCells, which finds the cell for a
 * semantic type; readTradeStatsValues reads those cells and derives risk, fees and the entry day;
 * hasAnyStatistic then tells whether anything useful was found. In the tables an empty expected
 * optional means that no value may come out. SemanticCells points into the cell map, so the cells
 * must outlive it, and the date tests must pin the local zone before they read.
 */
#include "domain/compute/trade_stats_readers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

using namespace trade_stats_cells;

// A case's cell value is written as JSON text so that numbers, texts and lists read
// exactly as a stored cell map would give them.
Json cell(const char* jsonText) { return Json::parse(jsonText); }

// ---- number, whole number, flag, text ----------------------------------------------

struct NumberCase {
  const char* cell;
  std::optional<double> expected;
};

// A comma passes as the decimal mark when it is the one separator: "1,5" is 1.5, but "1,234.5" is
// refused, not guessed at. Outer blanks, the no-break space included, are dropped, while a blank
// inside the number is not allowed. "1e999" is too big for a double and gives none instead of
// infinity.
const NumberCase kNumberCases[] = {
    {"2.5", 2.5},          {"3", 3.0},          {"-7", -7.0},       {"\"1,5\"", 1.5},
    {"\" -2.5e1 \"", -25}, {"\"+3\"", 3.0},     {"\".5\"", 0.5},    {"\"5.\"", 5.0},
    {"\"1,234.5\"", {}},   {"\"1.234,5\"", {}}, {"\"NaN\"", {}},    {"\"Infinity\"", {}},
    {"\"1e999\"", {}},     {"\"0x10\"", {}},    {"\"$5\"", {}},     {"\"\"", {}},
    {"\"1.2.3\"", {}},     {"true", {}},        {"[1]", {}},        {"null", {}},
    {"\"12 000\"", {}},    {"\"\u00a04\u00a0\"", 4.0},
};

TEST(TradeStatsReaders, NumberReader) {
  for (const auto& c : kNumberCases) {
    Json v = cell(c.cell);
    EXPECT_EQ(parseDouble(&v), c.expected) << "cell " << c.cell;
  }
  // A null pointer stands for a cell that is not stored.
  EXPECT_EQ(parseDouble(nullptr), std::nullopt);
}

struct WholeCase {
  const char* cell;
  std::optional<int64_t> expected;
};

// A JSON number is cut towards zero, so 2.9 gives 2 and -2.9 gives -2, while the text "2.5" is
// refused. A text may carry a decimal part if that part is all zeros with digits on both sides of
// the point: "1.0" passes, "1." and ".0" do not. Values beyond 64 bits give none.
const WholeCase kWholeCases[] = {
    {"3", 3},          {"\"3\"", 3},         {"2.9", 2},        {"-2.9", -2},
    {"\" -4 \"", -4},  {"\"+4\"", 4},        {"\"2.5\"", {}},   {"\"1e3\"", {}},
    {"\"1,000\"", {}}, {"\"+-3\"", {}},      {"true", {}},      {"\"\"", {}},
    {"1e300", {}},     {"\"99999999999999999999\"", {}},       {"null", {}},
    // Integral decimals as a writer of whole numbers gives them.
    {"\"1.0\"", 1},    {"\" 12.00 \"", 12},  {"\"-3.0\"", -3},   {"\"1.50\"", {}},
    {"\"1.\"", {}},    {"\".0\"", {}},       {"\"1.0e0\"", {}},
};

TEST(TradeStatsReaders, WholeNumberReader) {
  for (const auto& c : kWholeCases) {
    Json v = cell(c.cell);
    EXPECT_EQ(parseInt(&v), c.expected) << "cell " << c.cell;
  }
}

struct FlagCase {
  const char* cell;
  std::optional<bool> expected;
};

// The texts here all give a value: "true" in any letter case is true, and the rest, even "Yes",
// "1" or " true", are false. Whole numbers are true unless 0, but 1.0 is held as a floating-point
// number and gives none.
const FlagCase kFlagCases[] = {
    {"true", true},       {"false", false},     {"1", true},          {"0", false},
    {"-3", true},         {"\"true\"", true},   {"\"TRUE\"", true},   {"\"tRuE\"", true},
    {"\"Yes\"", false},   {"\"1\"", false},     {"\" true\"", false}, {"\"\"", false},
    {"1.0", {}},          {"[true]", {}},       {"{}", {}},           {"null", {}},
};

TEST(TradeStatsReaders, FlagReader) {
  for (const auto& c : kFlagCases) {
    Json v = cell(c.cell);
    EXPECT_EQ(parseBool(&v), c.expected) << "cell " << c.cell;
  }
}

struct TradeStatsReadersTextCase {
  const char* cell;
  std::optional<std::string> expected;
};

// Texts stay exactly as stored; other kinds read as one fixed text form.
const TradeStatsReadersTextCase kTextCases[] = {
    {"\"  ES \"", "  ES "},          {"\"\"", ""},     {"3", "3"},  {"2.5", "2.5"},
    {"2.0", "2.0"},                  {"true", "true"}, {"null", {}},
    {"[\"FOMO\",\"Late\"]", "[\"FOMO\",\"Late\"]"},    {"{\"a\":1}", "{\"a\":1}"},
};

TEST(TradeStatsReaders, TextReader) {
  // A null cell gives no text, whereas an empty text stays a value of its own.
  for (const auto& c : kTextCases) {
    Json v = cell(c.cell);
    EXPECT_EQ(readText(&v), c.expected) << "cell " << c.cell;
  }
}

// ---- normalisers --------------------------------------------------------------------

enum class Norm { result, scenario, direction };

struct NormCase {
  Norm which;
  const char* cell;
  std::optional<std::string> expected;
};

// Known words map to fixed results; others come back trimmed with their letter case kept, so " tp
// " gives "tp" and "TP" stays "TP". Spacing matters: "Take Profit" is known, while "take-profit"
// and "break  even" with two blanks pass through. "неотработал" contains the whole of "отработал"
// and must still read as a loss, so a plain search for the win word cannot come first. Blank texts
// give none.
const NormCase kNormCases[] = {
    {Norm::result, "\"  Take Profit \"", "take"},
    {Norm::result, "\"TP\"", "TP"},
    {Norm::result, "\" tp \"", "tp"},
    {Norm::result, "\"WIN\"", "take"},
    {Norm::result, "\"Тейк\"", "take"},
    {Norm::result, "\"SL hit\"", "stop"},
    {Norm::result, "\"СТОП\"", "stop"},
    {Norm::result, "\"Break-Even\"", "breakeven"},
    {Norm::result, "\"БУ\"", "breakeven"},
    {Norm::result, "\"break  even\"", "break  even"},
    {Norm::result, "\"take-profit\"", "take-profit"},
    {Norm::result, "\"Manual TP\"", "manual_tp"},
    {Norm::result, "\"ручной тп\"", "manual_tp"},
    {Norm::result, "\"Ручной стоп\"", "manual_tp"},  // has both "т" and "с": "т" is checked first
    {Norm::result, "\"ручной сл\"", "manual_sl"},
    {Norm::result, "\"ручной\"", "ручной"},
    {Norm::result, "\"manual loss\"", "manual_sl"},
    {Norm::result, "\"Trailing Stop\"", "trailed"},
    {Norm::result, "1", "1"},
    {Norm::result, "\"   \"", {}},
    {Norm::result, "null", {}},
    {Norm::scenario, "\"Win\"", "win"},
    {Norm::scenario, "\"Отработал\"", "win"},
    {Norm::scenario, "\"LOSE\"", "loss"},
    {Norm::scenario, "\"неотработал\"", "loss"},
    {Norm::scenario, "\" Draw \"", "Draw"},
    {Norm::scenario, "\"\"", {}},
    {Norm::direction, "\"BUY\"", "Long"},
    {Norm::direction, "\"Sell\"", "Short"},
    {Norm::direction, "\"  long \"", "Long"},
    {Norm::direction, "\"Лонг\"", "Long"},
    {Norm::direction, "\"ШОРТ\"", "Short"},
    {Norm::direction, "\"flat\"", "flat"},
    {Norm::direction, "\"\\t\"", {}},
};

TEST(TradeStatsReaders, Normalisers) {
  for (const auto& c : kNormCases) {
    Json v = cell(c.cell);
    std::optional<std::string> got = c.which == Norm::result     ? normalizeTradeResult(&v)
                                     : c.which == Norm::scenario ? normalizeScenarioResult(&v)
                                                                 : normalizeDirection(&v);
    EXPECT_EQ(got, c.expected) << "normaliser " << int(c.which) << " cell " << c.cell;
  }
}

// ---- date-times -----------------------------------------------------------------------

class TradeStatsPinnedZone : public ::testing::Test {
 protected:
  // Returns void because gtest's ASSERT macros need that; a failed look-up ends just this helper,
  // not the calling test.
  void pin(const char* name) {
    auto z = findZone(name);
    ASSERT_TRUE(z) << z.error;
    setLocalZoneForTesting(z.zone);
  }
  // gtest runs this even after an ASSERT has cut the test short, so the pinned zone does not carry
  // over into later tests.
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

struct IsoCase {
  const char* text;
  std::optional<const char*> utc;  // expected instant as ISO UTC text
};

// Local zone pinned to UTC-5 (no daylight saving).
const IsoCase kIsoCases[] = {
    {"2024-03-11T02:00:00Z", "2024-03-11T02:00:00.000Z"},
    {"2024-03-11", "2024-03-11T05:00:00.000Z"},
    {"20240311", "2024-03-11T05:00:00.000Z"},
    {"20240311T0230Z", "2024-03-11T02:30:00.000Z"},
    {"2024-03-11 02:00", "2024-03-11T07:00:00.000Z"},
    {"2024-03-11T02", "2024-03-11T07:00:00.000Z"},
    {"2024-03-11T02:00:00.5+01:00", "2024-03-11T01:00:00.500Z"},
    {"2024-03-11T02:00:00,1234 z", "2024-03-11T02:00:00.123Z"},
    {"2024-03-11T02:00-0130", "2024-03-11T03:30:00.000Z"},
    {"2024-03-11T02:00:00 +02", "2024-03-11T00:00:00.000Z"},
    {"+002024-03-11T00:00Z", "2024-03-11T00:00:00.000Z"},
    {"2024-02-29T00:00Z", "2024-02-29T00:00:00.000Z"},
    {"2024-02-30", {}},
    {"2023-02-29T00:00Z", {}},
    {"2024-03-11T24:00Z", {}},
    {"2024-03-11T10:60Z", {}},
    {"2024-13-01", {}},
    {"2024-03-11T", {}},
    {"2024-3-11", {}},
    {" 2024-03-11", {}},
    {"2024-03-11 ", {}},
    {"2024-03-11Z", {}},
    {"2024-03-11T02:00:00.Z", {}},
    {"11/03/2024", {}},
    {"2024-03-11T02:00Zjunk", {}},
};

// Texts without a zone are read on the pinned clock, so "2024-03-11 02:00" is 07:00 UTC; an offset
// is subtracted, so 02:00-0130 is 03:30 UTC. Parts out of range are refused instead of rolling
// over: 30 February does not become 1 March. Outer blanks are refused too, though one may stand
// before the zone mark.
TEST_F(TradeStatsPinnedZone, DateTimeReader) {
  pin("Etc/GMT+5");
  for (const auto& c : kIsoCases) {
    Json v = c.text;
    auto got = parseDateTime(&v);
    if (!c.utc) {
      EXPECT_EQ(got, std::nullopt) << "text " << c.text;
    } else {
      ASSERT_TRUE(got) << "text " << c.text;
      EXPECT_EQ(isoUtcMs(*got), *c.utc) << "text " << c.text;
    }
  }
  for (const char* notText : {"\"\"", "1710122400000", "null", "[\"2024-03-11\"]"}) {
    Json v = cell(notText);
    EXPECT_EQ(parseDateTime(&v), std::nullopt) << notText;
  }
}

// entryDate takes the calendar day of the entry in UTC, then the local midnight that starts that
// date. This can differ from the day on the local clock: in the first block the entry falls at
// 21:00 on 10 March locally, yet the day is 11 March.
TEST_F(TradeStatsPinnedZone, EntryDayIsTheUtcDayAtLocalMidnight) {
  ColumnRefs columns{{"c1", "ENTRY_DATETIME"}};
  {
    pin("Etc/GMT+5");  // five hours west: the entry is still 10 March on the local clock
    Json cells = {{"c1", "2024-03-11T02:00:00Z"}};
    auto v = readTradeStatsValues(SemanticCells(cells, columns), RiskRule::resolved);
    ASSERT_TRUE(v.entryTime);
    EXPECT_EQ(isoUtcMs(*v.entryTime), "2024-03-11T02:00:00.000Z");
    ASSERT_TRUE(v.entryDate);
    EXPECT_EQ(isoUtcMs(*v.entryDate), "2024-03-11T05:00:00.000Z");  // local midnight, 11 March
  }
  {
    pin("Etc/GMT-3");  // three hours east: a date alone is local midnight = 21:00 UTC the day before
    Json cells = {{"c1", "2024-03-11"}};
    // The instant read is 21:00 UTC on 10 March, so the UTC day is the 10th, and its midnight
    // three hours east is 21:00 UTC on the 9th.
    auto v = readTradeStatsValues(SemanticCells(cells, columns), RiskRule::resolved);
    ASSERT_TRUE(v.entryTime);
    EXPECT_EQ(isoUtcMs(*v.entryTime), "2024-03-10T21:00:00.000Z");
    ASSERT_TRUE(v.entryDate);
    EXPECT_EQ(isoUtcMs(*v.entryDate), "2024-03-09T21:00:00.000Z");  // local midnight, 10 March
  }
}

// ---- semantic map --------------------------------------------------------------------

TEST(TradeStatsReaders, SemanticMapLastVisitedColumnWins) {
  Json cells = {{"a", "ES"}, {"b", nullptr}, {"c", "NQ"}};
  // b is visited last among the columns whose id is a key: its null wins.
  EXPECT_EQ(readText(SemanticCells(cells, {{"a", "TICKER"}, {"b", "TICKER"}}).get(StatSemantic::ticker)),
            std::nullopt);
  // A column whose id is not a key adds nothing, so the earlier one stays.
  EXPECT_EQ(readText(SemanticCells(cells, {{"c", "TICKER"}, {"zz", "TICKER"}}).get(StatSemantic::ticker)),
            "NQ");
  // Types are matched exactly as the registry spells them.
  EXPECT_EQ(SemanticCells(cells, {{"a", "ticker"}}).get(StatSemantic::ticker), nullptr);
  // Cells that are not an object give an empty map.
  Json list = Json::array({"ES"});
  // The column id "0" would match if a list were looked up by position.
  EXPECT_EQ(SemanticCells(list, {{"0", "TICKER"}}).get(StatSemantic::ticker), nullptr);
}

// Columns whose types are told once, and cells already found per column, give the map the
// columns and cells give, whatever order the cells are stored in.
TEST(TradeStatsReaders, SemanticMapFromToldColumnsIsTheSame) {
  const ColumnRefs columns = {{"a", "TICKER"}, {"n", ""}, {"b", "PNL_NET"}, {"c", "SESSION"}, {"x", "SETUP"}};
  const SemanticColumns told = semanticColumnsOf(columns);
  ASSERT_EQ(told.size(), 4u);  // the free column reads nothing
  const Json cellMaps[] = {
      {{"a", "ES"}, {"b", "1.5"}, {"c", nullptr}},
      {{"c", "NY"}, {"b", 2}, {"zz", 1}, {"a", "NQ"}},
      {{"x", "ORB"}},
      Json::object(),
      Json::array({"ES"}),
  };
  for (const Json& cells : cellMaps) {
    const SemanticCells expected(cells, columns);
    const SemanticCells byType(cells, told);
    // cellOf runs parallel to told, not to columns, whose free column shifts the places. A slot
    // stays nullptr when the key is missing; a stored null gets a pointer to that null.
    std::vector<const Json*> cellOf(told.size(), nullptr);
    if (cells.is_object())
      for (size_t i = 0; i < told.size(); ++i)
        if (auto it = cells.find(told[i].id); it != cells.end()) cellOf[i] = &*it;
    const SemanticCells byPlace(cellOf, told);
    // Running up to count_ compares the types that have no column as well.
    for (int t = 0; t < static_cast<int>(StatSemantic::count_); ++t) {
      const auto type = static_cast<StatSemantic>(t);
      // get returns pointers, so equality asks for the very same stored cell, not just an equal
      // value.
      EXPECT_EQ(byType.get(type), expected.get(type)) << cells.dump() << " type " << t;
      EXPECT_EQ(byPlace.get(type), expected.get(type)) << cells.dump() << " type " << t;
    }
  }
}

TEST(TradeStatsReaders, ColumnDescriptionsNeedTextIdAndType) {
  // The entries between "a" and "e" drop out in turn for a null type, an id that is not text, a
  // missing id and not being a map. The extra "name" is ignored, and the order of the list is
  // kept.
  Json descriptions = Json::parse(R"([
    {"id": "a", "semantic_type": "TICKER"},
    {"id": "b", "semantic_type": null},
    {"id": 7, "semantic_type": "PNL_NET"},
    {"semantic_type": "SETUP"},
    "not a map",
    {"id": "e", "semantic_type": "SETUP", "name": "Setup"}
  ])");
  EXPECT_EQ(statsColumnsFromDescriptions(descriptions),
            (ColumnRefs{{"a", "TICKER"}, {"e", "SETUP"}}));
  EXPECT_TRUE(statsColumnsFromDescriptions(Json::object()).empty());
}

// ---- risk, fees, quantity -------------------------------------------------------------

// The semantic types of the cases' cells map one to one onto columns of the same name.
ColumnRefs columnsFor(const Json& cells) {
  ColumnRefs out;
  for (const auto& [key, value] : cells.items()) out.push_back({key, key});
  return out;
}

TradeStatsValues valuesOf(const char* cellsJson, RiskRule rule = RiskRule::resolved) {
  static Json keep;  // SemanticCells points into the cells
  // Each call replaces the cells of the call before, so no pointer into earlier ones may be kept.
  keep = Json::parse(cellsJson);
  return readTradeStatsValues(SemanticCells(keep, columnsFor(keep)), rule);
}

struct RiskCase {
  const char* cells;
  std::optional<double> resolved;
  // Under the plain rule RISK_DOLLARS comes back as read, zero and negatives included.
  std::optional<double> plain;
};

// Under the resolved rule a RISK_DOLLARS that is not above 0 is passed over, and the risk comes
// from stop ticks times the ticker's tick value or from STOP_DOLLARS. ESZ4 with 8 ticks gives 100,
// which is 12.5 a tick. AAPL gets no value from its ticks, so its 50 is the STOP_DOLLARS cell.
// With nothing above 0 there is no risk.
const RiskCase kRiskCases[] = {
    {R"({"RISK_DOLLARS": 0, "STOP_TICKS": 8, "TICKER": "ESZ4"})", 100, 0},
    {R"({"RISK_DOLLARS": "0", "STOP_TICKS": "8", "TICKER": " esz4 "})", 100, 0},
    {R"({"STOP_TICKS": 8, "TICKER": "AAPL", "STOP_DOLLARS": 50})", 50, {}},
    {R"({"STOP_TICKS": 10, "TICKER": "ZCH5"})", 125, {}},
    {R"({"STOP_TICKS": 8, "STOP_DOLLARS": 40})", 40, {}},
    {R"({"RISK_DOLLARS": -5, "STOP_DOLLARS": 20})", 20, -5},
    {R"({"RISK_DOLLARS": "75,5"})", 75.5, 75.5},
    {R"({"STOP_TICKS": -2, "TICKER": "ES", "STOP_DOLLARS": 0})", {}, {}},
    {R"({"TICKER": "ES"})", {}, {}},
};

TEST(TradeStatsReaders, RiskResolution) {
  for (const auto& c : kRiskCases) {
    EXPECT_EQ(valuesOf(c.cells, RiskRule::resolved).riskDollars, c.resolved) << c.cells;
    EXPECT_EQ(valuesOf(c.cells, RiskRule::plain).riskDollars, c.plain) << c.cells;
  }
}

struct FeeCase {
  const char* cells;
  std::optional<double> fee;
  std::optional<double> totalFee;
};

// A readable TOTAL_FEE wins, even a 0 against parts of 1.5, 2 and 1. An empty one does not count,
// so 1.5 + 2 = 3.5 is summed instead. Unreadable parts such as "x" are left out, and with no
// readable part there is no total.
const FeeCase kFeeCases[] = {
    {R"({"TOTAL_FEE": "", "FEE": 1.5, "COMMISSIONS": "2"})", 1.5, 3.5},
    {R"({"TOTAL_FEE": 0, "FEE": 1.5, "COMMISSIONS": 2, "SWAP": 1})", 1.5, 0},
    {R"({"TOTAL_FEE": "4,25"})", {}, 4.25},
    {R"({"SWAP": -1.25, "FUNDING_FEE": "x"})", {}, -1.25},
    {R"({"FEE": "n/a", "COMMISSIONS": null})", {}, {}},
};

TEST(TradeStatsReaders, FeeTotal) {
  for (const auto& c : kFeeCases) {
    auto v = valuesOf(c.cells);
    EXPECT_EQ(v.fee, c.fee) << c.cells;
    EXPECT_EQ(v.totalFee, c.totalFee) << c.cells;
  }
  // No known part gives none, which keeps an unknown total apart from a real 0.
  EXPECT_EQ(sumNullable({std::nullopt, std::nullopt}), std::nullopt);
  EXPECT_EQ(sumNullable({std::nullopt, 0.0}), 0.0);
}

TEST(TradeStatsReaders, QuantityPnlAndPassThroughTexts) {
  EXPECT_EQ(valuesOf(R"({"QUANTITY": "3"})").quantity, 3);
  // Quantity follows the whole-number reader: the text "2.5" is refused, while the number 2.9 is
  // cut to 2.
  EXPECT_EQ(valuesOf(R"({"QUANTITY": "2.5"})").quantity, std::nullopt);
  EXPECT_EQ(valuesOf(R"({"QUANTITY": 2.9})").quantity, 2);
  EXPECT_EQ(valuesOf(R"({"PNL_NET": "1,5"})").pnlNet, 1.5);
  EXPECT_EQ(valuesOf(R"({"PNL_NET": "1,234.50"})").pnlNet, std::nullopt);
  auto v = valuesOf(R"({"MISTAKE_TAGS": "[\"FOMO\",\"Moved stop\"]", "FOLLOWED_PLAN": "Yes",
                        "ONE_TO_ONE": 1, "ENTRY_QUALITY": "4", "SETUP": " ORB "})");
  EXPECT_EQ(v.mistakeTags, R"(["FOMO","Moved stop"])");
  EXPECT_EQ(v.followedPlan, false);
  EXPECT_EQ(v.oneToOne, true);
  EXPECT_EQ(v.entryQuality, 4);
  EXPECT_EQ(v.setup, " ORB ");
}

// ---- emptiness -----------------------------------------------------------------------

struct EmptinessCase {
  const char* cells;
  bool hasStatistic;
};

// A setup, a total fee and a planned risk do not make a trade count, alone or together, yet a FEE
// does, even at 0. A direction of blanks is normalised to none, whereas a ticker of one blank
// stays a value.
const EmptinessCase kEmptinessCases[] = {
    {R"({})", false},
    {R"({"TICKER": null, "PNL_NET": "", "DIRECTION": "  "})", false},
    {R"({"SETUP": "ORB"})", false},
    {R"({"TOTAL_FEE": 3})", false},
    {R"({"PLANNED_RISK_DOLLARS": 100})", false},
    {R"({"SETUP": "ORB", "TOTAL_FEE": 3, "PLANNED_RISK_DOLLARS": 100, "TICKER": ""})", false},
    {R"({"RISK_DOLLARS": 0})", false},  // passed over by the above-0 rule
    {R"({"TICKER": " "})", true},        // not empty: texts are not trimmed
    {R"({"FEE": 0})", true},
    {R"({"FOLLOWED_PLAN": "no"})", true},  // a flag text reads false, which is a value
    {R"({"ASSET": "USD"})", true},
    {R"({"EXIT_DATETIME": "2024-01-02T10:00Z"})", true},
};

TEST(TradeStatsReaders, EmptinessRule) {
  for (const auto& c : kEmptinessCases)
    EXPECT_EQ(hasAnyStatistic(valuesOf(c.cells)), c.hasStatistic) << c.cells;
}

// ---- currency --------------------------------------------------------------------------

struct CurrencyCase {
  const char* name;
  std::optional<std::string> asset;
  std::optional<ConnectionCurrencyInfo> connection;
  std::optional<std::string> instrumentType;
  std::optional<std::string> defaultCurrency;
  std::optional<std::string> expected;
};

// The cell comes first, then the connection, then the default. For "binance" the instrument type
// decides: "futures" gives USDT, "usdcm_futures" gives USDC, and "spot" falls through to the
// default. For "ib_flex" and "ctrader" the accountCurrency in the settings is used, and settings
// that are malformed, not an object, or hold an empty or non-text currency also fall through. The
// "mt5" row shows a connection whose accountCurrency is ignored.
const CurrencyCase kCurrencyCases[] = {
    {"cell wins", "EUR", ConnectionCurrencyInfo{"binance", {}}, "futures", "USD", "EUR"},
    {"binance futures", "", ConnectionCurrencyInfo{"binance", {}}, "futures", "USD", "USDT"},
    {"binance usdc-m", {}, ConnectionCurrencyInfo{"binance", {}}, "usdcm_futures", {}, "USDC"},
    {"binance spot", {}, ConnectionCurrencyInfo{"binance", {}}, "spot", "USD", "USD"},
    {"ib account currency", {}, ConnectionCurrencyInfo{"ib_flex", R"({"accountCurrency":"CHF"})"}, {}, "USD", "CHF"},
    {"ctrader account currency", {}, ConnectionCurrencyInfo{"ctrader", R"({"mode":"all","accountCurrency":"GBP"})"}, {}, {}, "GBP"},
    {"malformed settings", {}, ConnectionCurrencyInfo{"ctrader", "{not json"}, {}, "USD", "USD"},
    {"settings not an object", {}, ConnectionCurrencyInfo{"ib_flex", "[\"CHF\"]"}, {}, "USD", "USD"},
    {"currency not text", {}, ConnectionCurrencyInfo{"ib_flex", R"({"accountCurrency":5})"}, {}, "USD", "USD"},
    {"empty account currency", {}, ConnectionCurrencyInfo{"ib_flex", R"({"accountCurrency":""})"}, {}, "USD", "USD"},
    {"other broker", {}, ConnectionCurrencyInfo{"mt5", R"({"accountCurrency":"JPY"})"}, {}, "USD", "USD"},
    {"no connection", "", {}, {}, "USD", "USD"},
    {"nothing at all", "", {}, {}, {}, {}},
};

TEST(TradeStatsReaders, CurrencyResolution) {
  for (const auto& c : kCurrencyCases) {
    int reads = 0;
    // The callback counts its calls, so the table also pins that the connection is fetched late
    // and just once.
    auto got = resolveCurrency(c.asset, c.instrumentType, c.defaultCurrency, [&] {
      ++reads;
      return c.connection;
    });
    EXPECT_EQ(got, c.expected) << c.name;
    // The connection is only looked at when the cell gives nothing.
    EXPECT_EQ(reads, (c.asset && !c.asset->empty()) ? 0 : 1) << c.name;
  }
  // An empty callback is allowed and leaves the default to answer.
  EXPECT_EQ(resolveCurrency(std::nullopt, std::nullopt, "EUR", {}), "EUR");
}

}  // namespace
}  // namespace vp
