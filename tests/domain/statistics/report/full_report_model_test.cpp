/*
 * Checks the on-screen full report from the bottom up: first the text formatters, then single
 * metric and breakdown rows, then whole models built from small trade lists. Page tests go through
 * build(), which packs trades, available column types, currency, clock style and cell data into
 * one input, and then look rows up by section and label. A row whose column types are absent must
 * list them in place of a usable value, whatever the trades contain. The last test runs the same
 * trades through the CSV builder and compares the two outputs row by row. Tests that depend on
 * calendar days or hours pin the local zone first.
 */
#include "domain/statistics/report/full_report_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "domain/statistics/report/full_report_csv.h"
#include "domain/statistics/report/report_formatters.h"
#include "domain/statistics/statistics_engine.h"
#include "../stats_test_support.h"

namespace vp {
namespace {

using test::localMs;

// A null result stands for a trade without one.
TradeStats fullReportModelTrade(std::string id, std::optional<double> r = std::nullopt, const char* result = nullptr) {
  return test::trade(std::move(id), r, result ? std::optional<std::string>(result) : std::nullopt);
}

// The UTF-8 bytes of the em dash "—", which the report prints where there is nothing to show.
const std::string kFullReportModelDash = "\xE2\x80\x94";
const double kFullReportModelInf = std::numeric_limits<double>::infinity();

// Every type the report reads, so that no value is replaced by pills.
const SemanticTypes kAll = {"PNL_NET",        "NET_RISK_RESULT", "RISK_DOLLARS",  "TRADE_RESULT",  "SCENARIO_RESULT",
                            "DIRECTION",      "ONE_TO_ONE",      "FOLLOWED_PLAN", "HIGHER_TF_BIAS", "TOTAL_FEE",
                            "FEE",            "PLANNED_RR",      "ENTRY_DATETIME", "EXIT_DATETIME", "MAX_R",
                            "MISTAKE_TAGS",   "SETUP",           "EMOTION_BEFORE", "TRIGGERS",      "ENTRY_LEVEL",
                            "ENTRY_QUALITY",  "MARKET_CONDITION", "TRADE_TYPE",   "TIMEFRAME",     "STOP_TYPE",
                            "EXIT_REASON",    "CONFIDENCE",      "RIGHT_LEVEL",   "RIGHT_BIAS",    "RIGHT_SETUP",
                            "SESSION",        "TICKER"};

TradeStats withResult(std::string id, double r, const char* result) { return fullReportModelTrade(std::move(id), r, result); }

// The defaults describe a complete report, so a test names just what it varies. The input holds
// pointers to the trades and cells, and a temporary list passed by a caller lives until the call's
// full expression ends. Column ids are needed only for values read from the cells.
FullReportModel build(const std::vector<TradeStats>& trades, SemanticTypes available = kAll,
                      std::optional<std::string> currency = "USD", bool use24h = true,
                      const TradeCellsById* cells = nullptr, std::map<std::string, std::string> columns = {}) {
  FullReportInputs in;
  in.trades = &trades;
  in.available = std::move(available);
  in.currency = std::move(currency);
  in.use24h = use24h;
  in.cells = cells;
  in.columnIdByType = std::move(columns);
  return buildFullReportModel(in);
}

using Names = std::vector<std::string>;

// Pairs of formatters differ mainly at zero: fmtPct and fmtR give a dash where fmtPctRaw and
// fmtRRaw give "0%" and "0R". The dash depends on the value before rounding, so 0.001 prints "0".
// Durations drop the smaller rest: 90 seconds is "1m". The euro literal is split in two because a
// hex escape takes as many hex digits as follow, and would swallow the "20".
TEST(FullReportFormatters, EveryFormatterOnItsExamples) {
  using std::chrono::seconds;
  const std::optional<std::string> usd = "USD";
  struct Case {
    const char* what;
    std::function<std::string()> format;
    std::string expected;
  } cases[] = {
      {"num 0", [] { return fmtNum(0); }, kFullReportModelDash},
      {"num 1.25", [] { return fmtNum(1.25); }, "1.25"},
      {"num 3.0", [] { return fmtNum(3.0); }, "3"},
      {"num -0.5", [] { return fmtNum(-0.5); }, "-0.5"},
      {"num +inf", [] { return fmtNum(kFullReportModelInf); }, "\xE2\x88\x9E"},
      {"num -inf", [] { return fmtNum(-kFullReportModelInf); }, "-\xE2\x88\x9E"},
      {"num tiny", [] { return fmtNum(0.001); }, "0"},
      {"pct 0", [] { return fmtPct(0); }, kFullReportModelDash},
      {"pct 55.56", [] { return fmtPct(55.56); }, "55.6%"},
      {"pct 50", [] { return fmtPct(50); }, "50%"},
      {"pct -12.5", [] { return fmtPct(-12.5); }, "-12.5%"},
      {"pctRaw 0", [] { return fmtPctRaw(0); }, "0%"},
      {"pctRaw 62.5", [] { return fmtPctRaw(62.5); }, "62.5%"},
      {"rAbs 0", [] { return fmtRAbs(0); }, kFullReportModelDash},
      {"rAbs 1.5", [] { return fmtRAbs(1.5); }, "1.5R"},
      {"rAbs -2.25", [] { return fmtRAbs(-2.25); }, "-2.25R"},
      {"rRaw 1.5", [] { return fmtRRaw(1.5); }, "+1.5R"},
      {"rRaw 0", [] { return fmtRRaw(0); }, "0R"},
      {"rRaw -1", [] { return fmtRRaw(-1); }, "-1R"},
      {"rRaw +inf", [] { return fmtRRaw(kFullReportModelInf); }, "+\xE2\x88\x9ER"},
      {"rRaw -inf", [] { return fmtRRaw(-kFullReportModelInf); }, "-\xE2\x88\x9ER"},
      {"r 0", [] { return fmtR(0); }, kFullReportModelDash},
      {"r 1.5", [] { return fmtR(1.5); }, "+1.5R"},
      {"r -0.75", [] { return fmtR(-0.75); }, "-0.75R"},
      {"count 0", [] { return fmtCount(0); }, kFullReportModelDash},
      {"count 12", [] { return fmtCount(12); }, "12"},
      {"count 1500", [] { return fmtCount(1500); }, "1500"},
      {"money 0", [&] { return fmtMoney(usd, 0); }, kFullReportModelDash},
      {"money USD", [&] { return fmtMoney(usd, 1234.5); }, "+$1,234.50"},
      {"money EUR", [] { return fmtMoney(std::string("EUR"), -20); }, "-\xE2\x82\xAC" "20.00"},
      {"money CHF", [] { return fmtMoney(std::string("CHF"), 1000); }, "+1,000.00 CHF"},
      {"money none", [] { return fmtMoney(std::nullopt, 1000); }, "+1,000.00"},
      {"money rounded to the cent", [&] { return fmtMoney(usd, 19.999); }, "+$20.00"},
      {"duration 0", [] { return fmtDuration(seconds(0)); }, kFullReportModelDash},
      {"duration 45s", [] { return fmtDuration(seconds(45)); }, "45s"},
      {"duration 59s", [] { return fmtDuration(seconds(59)); }, "59s"},
      {"duration 60s", [] { return fmtDuration(seconds(60)); }, "1m"},
      {"duration 90s", [] { return fmtDuration(seconds(90)); }, "1m"},
      {"duration 3660s", [] { return fmtDuration(seconds(3660)); }, "1h 1m"},
      {"duration 7200s", [] { return fmtDuration(seconds(7200)); }, "2h"},
      {"duration 2h5m", [] { return fmtDuration(seconds(7500)); }, "2h 5m"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format(), c.expected) << c.what;
}

TEST(FullReportRows, RequirementsNameTheShortestMissingAlternative) {
  // The outer list holds alternatives and each inner list the columns that one alternative needs
  // together. R can come straight from its own column or be worked out from net P&L and risk.
  const Requirement rColumns{{"NET_RISK_RESULT"}, {"PNL_NET", "RISK_DOLLARS"}};
  const Requirement kelly{{"TRADE_RESULT", "NET_RISK_RESULT"}, {"TRADE_RESULT", "PNL_NET", "RISK_DOLLARS"}};
  struct Case {
    const char* what;
    Requirement requirement;
    SemanticTypes available;
    Names missing;
  } cases[] = {
      {"[[]] with nothing", {{}}, {}, {}},
      {"no alternatives", {}, {}, {}},
      {"R columns with only PNL_NET", rColumns, {"PNL_NET"}, {"Net R"}},
      {"R columns through net P&L and risk", rColumns, {"PNL_NET", "RISK_DOLLARS"}, {}},
      {"Kelly with nothing", kelly, {}, {"Result", "Net R"}},
      {"a code without a name", {{"RIGHT_LEVEL"}}, {}, {"RIGHT_LEVEL"}},
  };
  // With nothing available, the first Kelly alternative lacks two columns and the second three, so
  // the first is named. With PNL_NET alone the two R alternatives lack one each, and the earlier
  // wins. An empty alternative and an empty list both count as met. A type without a display name
  // appears as its raw code.
  for (const auto& c : cases) {
    const ReportRow row = metricRow(c.available, "x", c.requirement, "1");
    EXPECT_EQ(row.cell.missing, c.missing) << c.what;
    // The text is kept even when columns are missing; the missing list is what tells the two cases
    // apart.
    EXPECT_EQ(row.cell.text, "1") << c.what;
  }

  struct Sign {
    std::optional<double> value;
    ReportColor color;
  } signs[] = {{std::nullopt, std::nullopt}, {0.0, std::nullopt}, {std::nan(""), std::nullopt},
               {0.5, kReportGreen},          {kFullReportModelInf, kReportGreen}, {-0.5, kReportRed},
               {-kFullReportModelInf, kReportRed}};
  // Zero, NaN and no value stay uncoloured, while infinities take the colour of their sign.
  for (const auto& s : signs) EXPECT_EQ(signedMetricRow({}, "v", "x", s.value, {{}}).cell.color, s.color);
}

TEST(FullReportRows, BreakdownRowsRankAndFormatByMetric) {
  auto setup = [](std::string id, const char* name, const char* result) {
    TradeStats t = fullReportModelTrade(std::move(id), std::nullopt, result);
    if (name) t.setup = name;
    return t;
  };
  auto key = [](const TradeStats& t) { return std::optional<std::string>(t.setup); };
  const SemanticTypes available{"SETUP", "TRADE_RESULT"};
  const Names req{"SETUP", "TRADE_RESULT"};
  // A and B at 3 of 5, C at 1 of 5.
  std::vector<TradeStats> ties;
  int n = 0;
  // B is added before A, so the expected "A, B" shows that tied groups are sorted by name and not
  // by first appearance. Three takes in five trades give 60%, one in five gives 20%.
  for (auto [name, wins] : {std::pair{"B", 3}, {"A", 3}, {"C", 1}})
    for (int i = 0; i < 5; ++i) ties.push_back(setup("t" + std::to_string(n++), name, i < wins ? "take" : "stop"));
  BreakdownRow row = buildBreakdownRow(available, "By setup", key, BreakdownMetric::winRate, req, ties);
  // The fields run label, best groups, value and colour, worst groups, value and colour, then
  // missing columns. Win rates carry no colour.
  EXPECT_EQ(row, (BreakdownRow{"By setup", "A, B", "60%", std::nullopt, "C", "20%", std::nullopt, {}}));

  const std::vector<TradeStats> single{setup("a", "Only", "take"), setup("b", "Only", "stop")};
  row = buildBreakdownRow(available, "By setup", key, BreakdownMetric::winRate, req, single);
  // With a single group, that group is both best and worst.
  EXPECT_EQ(row.bestGroups, "Only");
  EXPECT_EQ(row.worstGroups, "Only");

  // A break-even trade and one without a result are both undecided, so neither group has a win
  // rate. The row is then empty, which differs from the 0% of the next case, where losses were
  // decided.
  const std::vector<TradeStats> undecided{setup("a", "A", "be"), setup("b", "B", nullptr)};
  row = buildBreakdownRow(available, "By setup", key, BreakdownMetric::winRate, req, undecided);
  EXPECT_EQ(row, (BreakdownRow{"By setup", "", "", std::nullopt, "", "", std::nullopt, {}}));

  const std::vector<TradeStats> losers{setup("a", "A", "stop"), setup("b", "B", "stop")};
  row = buildBreakdownRow(available, "By setup", key, BreakdownMetric::winRate, req, losers);
  EXPECT_EQ(row.bestValue, "0%");
  EXPECT_EQ(row.bestColor, std::nullopt);

  auto ticker = [](const TradeStats& t) { return std::optional<std::string>(t.ticker); };
  // The R and the net P&L of the first trade disagree on purpose of the check: +3.5R but $0. The
  // two rows below can therefore only match if each reads its own metric.
  TradeStats flat = fullReportModelTrade("f", 3.5), down = fullReportModelTrade("d", -1);
  flat.ticker = "ES", down.ticker = "NQ";
  flat.pnlNet = 0, down.pnlNet = -5;
  const std::vector<TradeStats> symbols{flat, down};
  row = buildBreakdownRow({"TICKER", "PNL_NET"}, "By net PnL", ticker, BreakdownMetric::netPnl, {"TICKER", "PNL_NET"},
                          symbols, std::string("USD"));
  // A zero total prints as "+$0.00" here, although fmtMoney turns zero into a dash: a ranked group
  // has a real value, and it stays uncoloured.
  EXPECT_EQ(row, (BreakdownRow{"By net PnL", "ES", "+$0.00", std::nullopt, "NQ", "-$5.00", kReportRed, {}}));
  row = buildBreakdownRow({"TICKER", "NET_RISK_RESULT"}, "By total R", ticker, BreakdownMetric::totalR,
                          {"TICKER", "NET_RISK_RESULT"}, symbols);
  EXPECT_EQ(row, (BreakdownRow{"By total R", "ES", "+3.5R", kReportGreen, "NQ", "-1R", kReportRed, {}}));

  // A missing column computes nothing: the key function must not run.
  bool ran = false;
  row = buildBreakdownRow(
      {"TRADE_RESULT"}, "By setup",
      [&](const TradeStats&) {
        ran = true;
        return std::optional<std::string>();
      },
      BreakdownMetric::winRate, req, ties);
  EXPECT_FALSE(ran);
  EXPECT_EQ(row, (BreakdownRow{"By setup", "", "", std::nullopt, "", "", std::nullopt, {"Setup"}}));
  // The bucket row checks its columns too: without any, it asks for Result even though the buckets
  // are empty.
  EXPECT_EQ(buildBucketsBreakdownRow({}, Buckets()).missingColumns, Names{"Result"});
}

TEST(FullReportPage, NoTradesRendersEverySectionWithDashes) {
  const FullReportModel m = build({});
  const auto rows = m.pageRows();
  // The sixth row is the one that varies: its first part has one section here and two once the
  // symbols section exists.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5].first.size(), 1u);  // no symbols section
  for (const char* label : {"Net PnL", "Total R", "Total trades", "WR by Trade Result", "Profit Factor"})
    EXPECT_EQ(m.overview.row(label).cell.text, kFullReportModelDash) << label;
  EXPECT_EQ(m.strategyQuality.row("Recovery Factor").cell.text, kFullReportModelDash);
  EXPECT_EQ(m.drawdownRisk.row("Max DD duration").cell.text, kFullReportModelDash);
  EXPECT_EQ(m.averages.row("Avg hold time (all)").cell.text, kFullReportModelDash);
  EXPECT_EQ(m.tradingDays.row("Avg trades per day").cell.text, kFullReportModelDash);
  // Breakdown rows leave their groups empty, whereas metric and long/short rows already hold the
  // dash as text.
  EXPECT_EQ(m.time.breakdownRow("Trade sequence").bestGroups, "");
  EXPECT_EQ(m.longShort.longShortRow("Win rate").longText, kFullReportModelDash);

  // A template still loading has no columns: every row that needs one shows its pills.
  const FullReportModel loading = build({}, {});
  EXPECT_EQ(loading.overview.row("Net PnL").cell.missing, Names{"Net PnL"});
  // Counting trades needs no column, so this row has no pills even with nothing available.
  EXPECT_TRUE(loading.overview.row("Total trades").cell.missing.empty());
  EXPECT_EQ(loading.edgeVsHole.breakdownRow("By trigger").missingColumns, (Names{"Triggers", "Result"}));
  EXPECT_FALSE(loading.longShort.hasDirection);
  EXPECT_TRUE(loading.longShort.longShort.empty());
}

TEST(FullReportPage, SymbolsSectionNeedsTwoDistinctTickers) {
  TradeStats a = withResult("a", 1, "take"), b = withResult("b", -1, "stop");
  // The leading space is trimmed before tickers are compared, so these two trades count as one
  // symbol.
  a.ticker = " ES", b.ticker = "ES";
  EXPECT_FALSE(build({a, b}).symbols.has_value());
  b.ticker = "NQ";
  const FullReportModel m = build({a, b});
  ASSERT_TRUE(m.symbols.has_value());
  EXPECT_EQ(m.pageRows()[5].first.size(), 2u);
  // R from net P&L and risk is not enough for this row.
  const FullReportModel noNetR = build({a, b}, {"TICKER", "PNL_NET", "RISK_DOLLARS", "TRADE_RESULT"});
  EXPECT_EQ(noNetR.symbols->breakdownRow("By total R").missingColumns, Names{"Net R"});
  // The overview accepts net P&L with risk as a source of R, so the same column set that leaves
  // the symbols row short is enough here.
  EXPECT_TRUE(noNetR.overview.row("Total R").cell.missing.empty());
}

TEST(FullReportPage, HeadlineSections) {
  std::vector<TradeStats> wins{withResult("a", 2, "take"), withResult("b", 1, "take")};
  wins[0].pnlNet = 200, wins[1].pnlNet = 100;
  wins[0].oneToOne = false;  // +2R but flagged otherwise: not counted
  wins[1].oneToOne = true;

  // PNL_NET is left out although both trades carry a net P&L. What a row shows as missing depends
  // on the available types, not on the data.
  const FullReportModel m = build(wins, {"NET_RISK_RESULT", "TRADE_RESULT", "SCENARIO_RESULT", "ONE_TO_ONE"});
  for (const char* label : {"Total R", "Profit Factor"}) EXPECT_TRUE(m.overview.row(label).cell.missing.empty());
  EXPECT_EQ(m.overview.row("Net PnL").cell.missing, Names{"Net PnL"});
  EXPECT_EQ(m.strategyQuality.row("Profit Factor ($)").cell.missing, Names{"Net PnL"});
  EXPECT_EQ(m.strategyQuality.row("Expectancy ($)").cell.missing, Names{"Net PnL"});

  // No loss to divide by makes the factor infinite, printed "∞". The overview leaves it
  // uncoloured, while the strategy section shows the same factor in green.
  EXPECT_EQ(m.overview.row("Profit Factor").cell, (MetricCell{"\xE2\x88\x9E", {{"NET_RISK_RESULT"}, {"PNL_NET", "RISK_DOLLARS"}}, std::nullopt, {}}));
  EXPECT_EQ(m.strategyQuality.row("Profit Factor (R)").cell.text, "\xE2\x88\x9E");
  EXPECT_EQ(m.strategyQuality.row("Profit Factor (R)").cell.color, kReportGreen);
  // Two wins in a row leave no drawdown to recover from, so this ratio is infinite as well.
  EXPECT_EQ(m.strategyQuality.row("Recovery Factor").cell.text, "\xE2\x88\x9E");
  EXPECT_EQ(m.winRates.row("1:1R count").cell.text, "1");

  const FullReportModel hidden = build(wins, {"NET_RISK_RESULT", "TRADE_RESULT"});
  EXPECT_EQ(hidden.overview.row("WR by Scenario Result").cell.missing, Names{"Scenario"});
  EXPECT_EQ(hidden.winRates.row("WR by Scenario Result").cell.missing, Names{"Scenario"});

  // Broke-plan win rate over decided broke-plan trades only.
  std::vector<TradeStats> plan{withResult("a", 1, "take"), withResult("b", -1, "stop"), withResult("c", 0, "be"),
                               withResult("d", 1, "take")};
  // Of the three broke-plan trades one is a take, one a stop and one break-even, giving 1 of 2, or
  // 50%. The fourth trade followed the plan, and counting its win would give 2 of 3.
  plan[0].followedPlan = false, plan[1].followedPlan = false, plan[2].followedPlan = false, plan[3].followedPlan = true;
  EXPECT_EQ(build(plan).winRates.row("WR Broke Plan").cell.text, "50%");
  // The one broke-plan trade is break-even, so nothing was decided and the cell shows a dash
  // instead of 0%.
  EXPECT_EQ(build({plan[2]}).winRates.row("WR Broke Plan").cell.text, kFullReportModelDash);

  // "STOP" and "manual_sl" both count as losses, so results match in either letter case and manual
  // exits are included.
  std::vector<TradeStats> counts{withResult("a", 1, "take"), withResult("b", -1, "STOP"),
                                 withResult("c", -1, "manual_sl"), withResult("d", 0, "be")};
  // Neither "flat" nor the unset direction of the fourth trade is long or short, so the two sides
  // add up to 2 of the 4 trades.
  counts[0].direction = "Long", counts[1].direction = "short", counts[2].direction = "flat";
  const FullReportModel countsModel = build(counts);
  const auto& tc = countsModel.tradeCounts;
  const std::pair<const char*, const char*> expected[] = {{"Total trades", "4"}, {"Winning trades", "1"},
                                                          {"Losing trades", "2"}, {"Long trades", "1"},
                                                          {"Short trades", "1"}};
  for (auto [label, text] : expected) EXPECT_EQ(tc.row(label).cell.text, text) << label;
}

TEST(FullReportPage, PnlAveragesTradingDaysAndStreaks) {
  test::LocalZoneGuard zone("America/New_York");
  // R is the P&L divided by 100, so both measures always have the same sign. Entry date is local
  // midnight of the same day, and times are whole hours in the guarded zone.
  auto at = [](std::string id, const char* result, double pnl, int day, int entryH, int exitH) {
    TradeStats t = fullReportModelTrade(std::move(id), pnl / 100, result);
    t.pnlNet = pnl;
    t.entryTime = localMs(2025, 3, day, entryH);
    t.entryDate = localMs(2025, 3, day);
    t.exitTime = localMs(2025, 3, day, exitH);
    return t;
  };
  std::vector<TradeStats> trades{
      at("a", "take", 100, 3, 9, 11),  // day 3: a win and a loss -> break-even day
      at("b", "stop", -50, 3, 12, 13),
      at("c", "be", 0, 4, 10, 10),  // day 4: two break-even trades
      at("d", "be", 0, 4, 11, 11),
      at("e", nullptr, 30, 5, 10, 12),  // day 5: no result, counted only as a day
      at("f", "take", 40, 6, 13, 10),   // exit before entry: no hold time
  };
  // The total fee wins over the plain fee when both are set: 2 from the first trade plus 1.5 from
  // the second is 3.50, and the 9 is ignored.
  trades[0].fee = 2;  // no totalFee: the fee counts
  trades[1].totalFee = 1.5;
  trades[1].fee = 9;
  TradeStats undated = withResult("g", 1, "take");  // no exit: in the per-day count only
  trades.push_back(undated);

  const FullReportModel m = build(trades);
  EXPECT_EQ(m.pnlBreakdown.row("Total fees").cell.text, "+$3.50");
  EXPECT_EQ(m.pnlBreakdown.row("Gross loss").cell.color, kReportRed);
  // The sum is 5 hours over 5 trades. The two zero-length trades count, but the trade that exits
  // before it enters does not.
  EXPECT_EQ(m.averages.row("Avg hold time (all)").cell.text, "1h");         // 2h, 1h, 0, 0, 2h over 5
  EXPECT_EQ(m.averages.row("Avg hold time (winners)").cell.text, "2h");     // f is left out
  EXPECT_EQ(m.averages.row("Avg hold time (losers)").cell.text, "1h");
  // Day 3 nets +50 yet is break-even, because one win and one loss cancel out: days are judged by
  // results, not by money. Day 6 is the only winning day. The daily P&L is (100 - 50 + 30 + 40) /
  // 4 = 30. The per-day count is 7 / 4 = 1.75, since it includes the undated trade, which adds no
  // day of its own.
  const std::pair<const char*, const char*> days[] = {
      {"Total trading days", "4"}, {"Winning days", "1"},       {"Losing days", kFullReportModelDash.c_str()},
      {"Break-even days", "2"},    {"Avg trades per day", "1.75"}, {"Avg daily P&L", "+$30.00"}};
  for (auto [label, text] : days) EXPECT_EQ(m.tradingDays.row(label).cell.text, text) << label;

  std::vector<TradeStats> four;
  // The four trades close on the same day, so the average is 4 / 1 and prints without decimals.
  for (int i = 0; i < 4; ++i) four.push_back(at("x" + std::to_string(i), "take", 10, 10, 9 + i, 10 + i));
  EXPECT_EQ(build(four).tradingDays.row("Avg trades per day").cell.text, "4");

  const std::vector<TradeStats> runs{at("a", "take", 10, 10, 9, 10), at("b", "be", 0, 10, 10, 11),
                                     at("c", "take", 10, 10, 11, 12)};
  // The two rows treat the break-even trade in the middle differently. The maximum counts past it
  // and reaches 2, while the average sees two separate runs of one win each.
  EXPECT_EQ(build(runs).streaks.row("Max consecutive wins").cell.text, "2");
  EXPECT_EQ(build(runs).streaks.row("Avg consecutive wins").cell.text, "1");

  // Only winners: the loss rows are zero, so dashes without colour.
  const FullReportModel winners = build(four);
  EXPECT_EQ(winners.pnlBreakdown.row("Largest loss").cell, (MetricCell{kFullReportModelDash, {{"PNL_NET"}}, std::nullopt, {}}));
  // The trades do carry fees, but the fee column is not available, so the row asks for it.
  EXPECT_EQ(build(trades, {"PNL_NET"}).pnlBreakdown.row("Total fees").cell.missing, Names{"Total Fee"});
}

TEST(FullReportPage, DrawdownRiskAndLongShort) {
  test::LocalZoneGuard zone("America/New_York");
  auto closed = [](std::string id, double r, int day, const char* result = nullptr) {
    TradeStats t = fullReportModelTrade(std::move(id), r, result);
    t.exitTime = localMs(2025, 3, day, 15);
    return t;
  };
  // The running total goes -2, then -3. The expected depth is 1R, so the first point is the
  // starting peak; measured from zero it would be 3R.
  const FullReportModel falling = build({closed("a", -2, 1), closed("b", -1, 2)});
  EXPECT_EQ(falling.drawdownRisk.row("Max drawdown (R)").cell.text, "-1R");
  EXPECT_EQ(falling.drawdownRisk.row("Max drawdown (R)").cell.color, kReportRed);
  // The drawdown has a depth but no dates here, so the three rows stay dashes and must not show a
  // made-up range.
  for (const char* label : {"Max DD \xE2\x80\x94 start", "Max DD \xE2\x80\x94 end", "Max DD duration"})
    EXPECT_EQ(falling.drawdownRisk.row(label).cell.text, kFullReportModelDash) << label;

  // The total goes 1, 0, -1, with its peak at the close of March 1 and its low at the close of
  // March 4, hence 3 days. The trades have no result, so the curve needs R and exit time alone.
  const FullReportModel dd = build({closed("a", 1, 1), closed("b", -1, 2), closed("c", -1, 4)});
  EXPECT_EQ(dd.drawdownRisk.row("Max DD \xE2\x80\x94 start").cell.text, "Mar 1, 2025");
  EXPECT_EQ(dd.drawdownRisk.row("Max DD \xE2\x80\x94 end").cell.text, "Mar 4, 2025");
  EXPECT_EQ(dd.drawdownRisk.row("Max DD duration").cell.text, "3 days");

  TradeStats r1 = fullReportModelTrade("a", 1), r2 = fullReportModelTrade("b", 1);
  r1.riskDollars = 100, r2.riskDollars = 200;
  // The plain mean of 100 and 200. Risk is printed with the same signed money format as profit,
  // which is why it has a plus.
  EXPECT_EQ(build({r1, r2}).drawdownRisk.row("Risk per trade (avg)").cell.text, "+$150.00");

  std::vector<TradeStats> longs{withResult("a", 1, "take"), withResult("b", 2, "take")};
  // Upper case on purpose of the match: direction is read without regard to letter case.
  for (auto& t : longs) t.direction = "LONG";
  const FullReportModel ls = build(longs);
  EXPECT_EQ(ls.longShort.longShortRow("Profit factor").longText, "\xE2\x88\x9E");
  EXPECT_EQ(ls.longShort.longShortRow("Win rate").longText, "100%");
  EXPECT_EQ(ls.longShort.longShortRow("Total R").longColor, kReportGreen);
  // With no short trades the short side is a dash in each row, not a zero or a division by
  // nothing.
  for (const auto& row : ls.longShort.longShort) EXPECT_EQ(row.shortText, kFullReportModelDash) << row.label;

  SemanticTypes noDirection = kAll;
  noDirection.erase("DIRECTION");
  // The trades still have a direction, but without its column the whole table is dropped instead
  // of showing pills per row.
  EXPECT_FALSE(build(longs, noDirection).longShort.hasDirection);
  EXPECT_TRUE(build(longs, noDirection).longShort.longShort.empty());
}

TEST(FullReportPage, EdgeRowsReadTheTradeCells) {
  auto t = [](std::string id, const char* result) { return withResult(std::move(id), 0, result); };
  // R is 0 for the five trades, so the rates below can come only from the results: a, c and e win,
  // b and d lose.
  std::vector<TradeStats> trades{t("a", "take"), t("b", "stop"), t("c", "take"), t("d", "stop"), t("e", "take")};
  // Long against a bearish bias is counter-trend. A neutral bias forms no group, so counter-trend
  // ends up as both best and worst.
  trades[0].direction = "long", trades[0].higherTfBias = "Bearish";
  trades[1].direction = "long", trades[1].higherTfBias = "Neutral";
  // The cells mix the shapes a value may arrive in: a list or a single text for triggers, and
  // text, boolean or number for a yes. The last trade's cells are not a map at all and must be
  // skipped, not fail.
  const Json a = {{"trig", Json::array({"Break", "Retest"})}, {"rl", "yes"}, {"conf", 7}, {"mc", Json::array({"x"})}};
  const Json b = {{"trig", "Break"}, {"rl", true}, {"conf", 0}};
  const Json c = {{"rl", 1}, {"conf", "high"}};
  const Json d = {{"rl", "maybe"}};
  const Json e = "not a map";
  const TradeCellsById cells{{"a", CellsRef(a)}, {"b", CellsRef(b)}, {"c", CellsRef(c)}, {"d", CellsRef(d)}, {"e", CellsRef(e)}};
  // Cells are keyed by column id, so this map is the link from a semantic type to the value in a
  // trade's cells. Types left out of it, such as TIMEFRAME, have nothing to read.
  const std::map<std::string, std::string> columns{
      {"TRIGGERS", "trig"}, {"RIGHT_LEVEL", "rl"}, {"CONFIDENCE", "conf"}, {"MARKET_CONDITION", "mc"}};
  const FullReportModel model = build(trades, kAll, "USD", true, &cells, columns);
  const auto& edge = model.edgeVsHole;
  EXPECT_EQ(edge.breakdown.size(), 17u);
  // Break: a win and a loss; Retest: a's win.
  EXPECT_EQ(edge.breakdownRow("By trigger").bestGroups, "Retest");
  EXPECT_EQ(edge.breakdownRow("By trigger").worstGroups, "Break");
  EXPECT_EQ(edge.breakdownRow("By trigger").worstValue, "50%");
  // Yes: a, b, c (2 of 3); "maybe" and the non-map left out.
  EXPECT_EQ(edge.breakdownRow("By right level").bestGroups, "Yes");
  EXPECT_EQ(edge.breakdownRow("By right level").bestValue, "66.7%");
  // Numbers outside the scale land in its end groups: 7 counts as Confidence 4 and 0 as Confidence
  // 1. The text "high" makes no group of its own, or its win would tie for best.
  EXPECT_EQ(edge.breakdownRow("By confidence").bestGroups, "Confidence 4");
  EXPECT_EQ(edge.breakdownRow("By confidence").worstGroups, "Confidence 1");
  EXPECT_EQ(edge.breakdownRow("By HTF bias").bestGroups, "Counter-trend");
  EXPECT_EQ(edge.breakdownRow("By HTF bias").worstGroups, "Counter-trend");
  // A list where one text is read: read as its text, not lost.
  EXPECT_EQ(edge.breakdownRow("By market condition").bestValue, "100%");
  // A type without a column reads nothing; its row is the empty one.
  EXPECT_EQ(edge.breakdownRow("By timeframe").bestGroups, "");
  EXPECT_TRUE(edge.breakdownRow("By timeframe").missingColumns.empty());

  SemanticTypes noTriggers = kAll;
  // Triggers has a display name and RIGHT_LEVEL has none, so the two rows below cover both forms.
  // Result is still available and is therefore not listed.
  noTriggers.erase("TRIGGERS");
  noTriggers.erase("RIGHT_LEVEL");
  const FullReportModel missingModel = build(trades, noTriggers, "USD", true, &cells, columns);
  const auto& missing = missingModel.edgeVsHole;
  EXPECT_EQ(missing.breakdownRow("By trigger").missingColumns, Names{"Triggers"});
  EXPECT_EQ(missing.breakdownRow("By right level").missingColumns, Names{"RIGHT_LEVEL"});
}

TEST(FullReportPage, TimeRowsFollowTheClockStyle) {
  // Hour and weekday come from local time. Without the fixed zone 23:15 could fall into another
  // hour, or even the next day, on a machine set elsewhere.
  test::LocalZoneGuard zone("America/New_York");
  TradeStats late = withResult("a", 1, "take");
  late.entryTime = localMs(2025, 3, 5, 23, 15);
  late.entryDate = localMs(2025, 3, 5);
  // The last hour of the day wraps, so its upper end is 12 AM, or "00" in the 24-hour style. The
  // literals are split after the dash because its final hex escape would otherwise absorb the
  // digits that follow.
  EXPECT_EQ(build({late}, kAll, "USD", false).time.breakdownRow("Hour bucket").bestGroups,
            "11 PM\xE2\x80\x93" "12 AM");
  EXPECT_EQ(build({late}, kAll, "USD", true).time.breakdownRow("Hour bucket").bestGroups, "23\xE2\x80\x93" "00");
  EXPECT_EQ(build({late}).time.breakdownRow("Day of week").bestGroups, "Wed");

  std::vector<TradeStats> ten;
  for (int i = 0; i < 10; ++i) {
    // Q1 and Q3 (3 trades each) all win; Q2 and Q4 (2 each) all lose.
    const bool win = i < 3 || (i >= 5 && i < 8);
    TradeStats t = withResult("t" + std::to_string(i), win ? 1 : -1, win ? "take" : "stop");
    // One exit per day keeps the order unambiguous. The quarter bounds of ten trades, 2.5, 5 and
    // 7.5, become 3, 5 and 8, which gives the sizes 3, 2, 3 and 2.
    t.exitTime = localMs(2025, 3, 1 + i, 12);
    ten.push_back(t);
  }
  const FullReportModel tenModel = build(ten);
  const auto& seq = tenModel.time.breakdownRow("Trade sequence");
  // Tied quarters are listed together in time order, and only the first and last carry a hint
  // about their place.
  EXPECT_EQ(seq.bestGroups, "Q1 (earliest), Q3");
  EXPECT_EQ(seq.worstGroups, "Q2, Q4 (latest)");
  // Three trades cannot fill four quarters, so the row stays empty.
  ten.resize(3);
  EXPECT_EQ(build(ten).time.breakdownRow("Trade sequence").bestGroups, "");
}

TEST(FullReportPage, BadValuesNeverBreakTheReport) {
  // NaN and infinity go in together with a trade that has almost nothing set. The build must
  // finish and still count both, and without two distinct tickers there is no symbols section.
  TradeStats odd = fullReportModelTrade("a", std::numeric_limits<double>::quiet_NaN(), "take");
  odd.pnlNet = kFullReportModelInf;
  TradeStats bare;  // no ticker, date, result or value
  bare.tradeId = "b";
  const FullReportModel m = build({odd, bare});
  EXPECT_EQ(m.overview.row("Total trades").cell.text, "2");
  EXPECT_FALSE(m.symbols.has_value());
}

// Rows the screen and the CSV both define print the same text; recovery factor, total fees,
// the best and worst values and the missing-column texts differ on purpose.
TEST(FullReportPage, MatchesTheCsvExceptWhereTheyDifferOnPurpose) {
  test::LocalZoneGuard zone("America/New_York");
  std::vector<TradeStats> trades;
  const char* results[] = {"take", "stop", "take", "be", "take", "stop", "take", "manual_sl"};
  const char* tickers[] = {"ES", "NQ", "ES", "CL", "NQ", "ES", "CL", "NQ"};
  for (int i = 0; i < 8; ++i) {
    // Result and R disagree in places: the fifth trade is a take at -1R and the sixth a stop at
    // +3R. A row that reads the wrong one of the two would then tend to differ between screen and
    // file.
    TradeStats t = fullReportModelTrade("t" + std::to_string(i), (i % 3 == 1 ? -1.0 : 1.5) * (1 + i % 2), results[i]);
    // The factor is 120.25 while the risk is 120, so R worked out from money is slightly off the
    // stored one. The stored values add up to 5.5R, the derived ones to about 5.51R, so a mix-up
    // shows in the text.
    t.pnlNet = *t.rValueNet * 120.25;
    t.riskDollars = 120;
    t.totalFee = 2.5;
    t.fee = 2.5;
    t.ticker = tickers[i];
    t.direction = i % 2 ? "short" : "long";
    t.setup = i % 3 ? "Breakout" : "Pullback";
    t.followedPlan = i % 4 != 0;
    t.maxR = 2.5;
    t.plannedRr = 2;
    t.entryTime = localMs(2025, 3, 3 + i, 9 + i);
    t.entryDate = localMs(2025, 3, 3 + i);
    t.exitTime = localMs(2025, 3, 3 + i, 10 + i);
    t.session = i % 2 ? "NY" : "London";
    trades.push_back(t);
  }
  const FullReportModel m = build(trades);
  FullReportInput csvIn;
  csvIn.currency = "USD";
  // Both builders get the same column types, so neither replaces a value by a request for a
  // column.
  csvIn.semanticTypes = kAll;
  csvIn.periodLabel = "All";
  csvIn.trades = trades;
  const auto csv = buildFullReportRows(csvIn, localMs(2025, 4, 1));
  const std::set<std::string> differ{"Recovery Factor", "Total fees"};
  std::string section;
  int compared = 0;
  for (const auto& row : csv) {
    // A heading is a row with one cell. Most start with "# ", which is cut off to get the
    // section's name on screen; the time heading has no such mark and is used whole. The name then
    // applies to the rows below it until the next heading.
    if (row.size() == 1 && row[0].rfind("# ", 0) == 0) section = row[0].substr(2);
    if (row.size() == 1 && row[0].rfind("Time", 0) == 0) section = row[0];
    // Five cells make a breakdown row: label, best item, best value, worst item, worst value. The
    // table's own header is skipped, and only the item cells, 1 and 3, are compared.
    if (row.size() == 5 && row[1] != "Best item") {
      const ReportSectionModel* s = nullptr;
      try {
        s = &m.section(section);
      } catch (const std::out_of_range&) {
        // Breakdown rows always sit below a heading, so an unknown section is a real mismatch and
        // fails the test. Two-cell rows are treated more leniently further down, since the file
        // starts with some before any section.
        ADD_FAILURE() << section;
        continue;
      }
      const BreakdownRow* br = nullptr;
      for (const auto& r : s->breakdown)
        if (r.label == row[0]) br = &r;
      // A row that exists only in the file is passed over, and the same goes for metric rows. The
      // count at the end is what notices when labels drift apart and too few rows match.
      if (!br) continue;
      // The table shows "—" for a row without groups, as the file does.
      EXPECT_EQ(br->bestGroups.empty() ? kFullReportModelDash : br->bestGroups, row[1]) << row[0];
      EXPECT_EQ(br->worstGroups.empty() ? kFullReportModelDash : br->worstGroups, row[3]) << row[0];
      ++compared;
    }
    // Five-cell rows end here too, after their own comparison above.
    if (row.size() != 2 || row[0] == "Metric" || differ.count(row[0])) continue;
    const ReportSectionModel* s = nullptr;
    try {
      s = &m.section(section);
    } catch (const std::out_of_range&) {
      continue;  // the CSV's header lines
    }
    for (const auto& r : s->rows)
      if (r.label == row[0]) {
        EXPECT_EQ(r.cell.text, row[1]) << section << " / " << row[0];
        ++compared;
      }
  }
  EXPECT_GE(compared, 55);  // every shared row, not a handful
}

}  // namespace
}  // namespace vp
