/*
 * Checks the rules behind the calendar screen without any widgets: the layout of a month in weeks,
 * the texts for R and money values, the content of day and week cells, the figures of the month
 * strip, and the columns and small squares of the year view. Most tests are tables of inputs and
 * expected results, with a trace that names the failing row. Two themes run through them: which
 * column or switch allows a figure to appear, and what is shown for zero, for missing data and for
 * a currency without a symbol. One test also feeds the share card, so that strip and card agree on
 * a journal without R.
 */
#include "presentation/screens/calendar/calendar_view_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/statistics/statistics_engine.h"
#include "presentation/screens/calendar/calendar_share_card_rules.h"
#include "presentation/theme/app_colors.h"

namespace vp::calendar {
namespace {

using state::CalendarDisplaySettings;
using state::CalendarDisplaySettingsChanges;

// Names of the result columns a journal has. PNL_NET is what makes money figures available and
// NET_RISK_RESULT does so for R; without the column a cell shows a dash, whatever the day's number
// is.
const std::set<std::string> kBoth = {"PNL_NET", "NET_RISK_RESULT", "TRADE_RESULT"};
const std::set<std::string> kROnly = {"NET_RISK_RESULT"};
const std::set<std::string> kNone = {};
const std::string kDash = "\u2014";

// Expected weeks from Python's calendar.monthdayscalendar (its first weekday is ours - 1).
TEST(CalendarMonthLayout, MatchesPythonsMonthCalendarForAnyStoredFirstDay) {
  struct Case {
    // The blanks are the weekday of the 1st minus the first day, taken modulo 7 with Monday as 1.
    // March 2026 begins on a Sunday: first day 3 gives 7 - 3 = 4 blanks, and 4 + 31 = 35 slots
    // fill 5 rows. First day -5 gives 12 mod 7 = 5 blanks, and 36 slots need 6 rows. The stored
    // first day may lie outside 1 to 7; 0 acts like 7.
    int year, month, firstDay, rows, blanks;
    std::array<int, 7> firstRow, lastRow;
  } cases[] = {
      {2027, 2, 1, 4, 0, {1, 2, 3, 4, 5, 6, 7}, {22, 23, 24, 25, 26, 27, 28}},
      {2026, 3, 1, 6, 6, {0, 0, 0, 0, 0, 0, 1}, {30, 31, 0, 0, 0, 0, 0}},
      {2026, 3, 7, 5, 0, {1, 2, 3, 4, 5, 6, 7}, {29, 30, 31, 0, 0, 0, 0}},
      {2026, 3, 3, 5, 4, {0, 0, 0, 0, 1, 2, 3}, {25, 26, 27, 28, 29, 30, 31}},
      {2026, 3, 0, 5, 0, {1, 2, 3, 4, 5, 6, 7}, {29, 30, 31, 0, 0, 0, 0}},
      {2026, 3, -5, 6, 5, {0, 0, 0, 0, 0, 1, 2}, {31, 0, 0, 0, 0, 0, 0}},
      {2027, 2, 7, 5, 1, {0, 1, 2, 3, 4, 5, 6}, {28, 0, 0, 0, 0, 0, 0}},
      {2024, 2, 1, 5, 3, {0, 0, 0, 1, 2, 3, 4}, {26, 27, 28, 29, 0, 0, 0}},
      {2026, 12, 1, 5, 1, {0, 1, 2, 3, 4, 5, 6}, {28, 29, 30, 31, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " first day " << c.firstDay);
    const MonthLayout l = monthLayout(c.year, c.month, c.firstDay);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.leadingBlanks, c.blanks);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(l.dayAt(0, i), c.firstRow[i]) << "slot " << i;
      // Slots before the 1st and after the last day give 0, so the last row shows both the month's
      // length and its trailing gap.
      EXPECT_EQ(l.dayAt(l.rows - 1, i), c.lastRow[i]) << "slot " << i;
    }
  }
}

TEST(CalendarMonthLayout, HeaderAndInitialsRotateByFloorModulo) {
  struct Case {
    // The first label is found at (first day - 1) floor-modulo 7, counted from Monday: 0 gives -1
    // and so 6, Sunday; -5 gives -6 and so 1, Tuesday; 15 gives 14 and so 0, Monday. The %
    // operator of C++ keeps the sign, and -1 % 7 would be a negative index.
    int firstDay;
    std::array<std::string, 7> header;
    std::array<std::string, 7> initials;
  } cases[] = {
      {1, {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, {"M", "T", "W", "T", "F", "S", "S"}},
      {7, {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}, {"S", "M", "T", "W", "T", "F", "S"}},
      {3, {"Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue"}, {"W", "T", "F", "S", "S", "M", "T"}},
      {0, {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}, {"S", "M", "T", "W", "T", "F", "S"}},
      {-5, {"Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Mon"}, {"T", "W", "T", "F", "S", "S", "M"}},
      {15, {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, {"M", "T", "W", "T", "F", "S", "S"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstDay);
    EXPECT_EQ(monthLayout(2026, 3, c.firstDay).headerLabels, c.header);
    EXPECT_EQ(miniWeekdayInitials(c.firstDay), c.initials);
  }
}

TEST(CalendarValueText, SignsTruncationAndCurrencyUnits) {
  const std::optional<std::string> usd = "USD", chf = "CHF", none, empty = "";
  struct Case {
    const char* name;
    // The first part is the text and the second a unit drawn apart. "USD" has a symbol that goes
    // into the text, while "CHF" has none and becomes the unit. Day cells shorten money, 1234.56
    // to +$1,234 and 250000 to +$250K; week cells write it out with two decimals. The 0.29 row
    // guards the cut to two decimals: as a double, 0.29 * 100 is slightly below 29, so cutting
    // that product would show 0.28.
    UnitText got, want;
  } cases[] = {
      {"r truncates", dayValueWithUnit(1.256, false, usd), {"+1.25R", ""}},
      {"r negative", dayValueWithUnit(-0.5, false, usd), {"-0.5R", ""}},
      {"r minus zero", dayValueWithUnit(-0.0, false, usd), {"+0R", ""}},
      {"decimal text kept", dayValueWithUnit(0.29, false, usd), {"+0.29R", ""}},
      {"usd compact", dayValueWithUnit(1234.56, true, usd), {"+$1,234", ""}},
      {"chf code apart", dayValueWithUnit(1234.56, true, chf), {"+1,234", "CHF"}},
      {"no currency", dayValueWithUnit(-12.5, true, none), {"-12.5", ""}},
      {"empty currency", dayValueWithUnit(12.5, true, empty), {"+12.5", ""}},
      {"thousands K", dayValueWithUnit(250000, true, usd), {"+$250K", ""}},
      {"millions M", dayValueWithUnit(1234567, true, usd), {"+$1.2M", ""}},
      {"millions code", dayValueWithUnit(-2500000, true, chf), {"-2.5M", "CHF"}},
      {"week zero dash", weekValueWithUnit(0, false, usd), {kDash, ""}},
      {"week minus zero dash", weekValueWithUnit(-0.0, true, usd), {kDash, ""}},
      {"week money full", weekValueWithUnit(1234.56, true, usd), {"+$1,234.56", ""}},
      {"week money code", weekValueWithUnit(-12, true, chf), {"-12.00", "CHF"}},
      {"week r", weekValueWithUnit(2.3, false, usd), {"+2.3R", ""}},
      {"money text", moneyText(1000000, chf), {"+1,000,000.00", "CHF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  EXPECT_EQ(signedRText(2.5), "+2.5");
  // Cut toward zero: -0.337 becomes -0.33, and the result carries no "R".
  EXPECT_EQ(signedRText(-0.337), "-0.33");
  EXPECT_EQ(signedRText(0), "+0");
}

TEST(CalendarValueText, BottomLineWinRateAndBadge) {
  // 2 wins and 1 loss give 66.7 with one decimal. The two flags switch the trade count and the win
  // rate, and the dot appears just when both parts are there.
  EXPECT_EQ(dayBottomLine(3, 2, 1, true, true), "3t \u00B7 66.7%");
  EXPECT_EQ(dayBottomLine(3, 2, 1, true, false), "3t");
  EXPECT_EQ(dayBottomLine(3, 2, 1, false, true), "66.7%");
  EXPECT_EQ(dayBottomLine(3, 2, 1, false, false), "");
  // Without wins and losses there is nothing to divide by, and the rate is 0%.
  EXPECT_EQ(dayBottomLine(4, 0, 0, true, true), "4t \u00B7 0%");  // break-even only
  EXPECT_EQ(winRateText(1, 2), "33.3");
  EXPECT_EQ(winRateText(2, 0), "100");
  EXPECT_EQ(daysBadgeText(0), "0 days");
  EXPECT_EQ(daysBadgeText(1), "1 day");
  EXPECT_EQ(daysBadgeText(3), "3 days");
}

// Takes wins and losses before R and P&L. Whole numbers convert to double without a word, so a
// wrong order compiles and shows up as odd expectations.
CalendarDay viewDay(int64_t trades, int64_t wins, int64_t losses, double r, double pnl) {
  CalendarDay d;
  d.tradesCount = trades;
  d.winCount = wins;
  d.lossCount = losses;
  d.totalR = r;
  d.totalPnlNet = pnl;
  return d;
}

TEST(CalendarDayCellContent, EdgeCases) {
  const QColor green16 = colors::withOpacity(color::positive, 0.16);
  const QColor red16 = colors::withOpacity(color::negative, 0.16);
  const CalendarDisplaySettings all;
  // copyWith changes the named switches and keeps the others, so each variant differs from the
  // defaults in just what it lists.
  const CalendarDisplaySettings rOff = all.copyWith({.showTotalR = false});
  const CalendarDisplaySettings nothing =
      all.copyWith({.showTotalR = false, .showPnl = false, .showTradeCount = false, .showWinRate = false});
  const CalendarDisplaySettings noTint = all.copyWith({.showColorCoding = false});
  const std::optional<std::string> usd = "USD", chf = "CHF";
  const CalendarDay winDay = viewDay(3, 2, 1, 1.256, 1234.56);
  const CalendarDay zeroDay = viewDay(2, 1, 1, 0, 0);
  const CalendarDay lossDay = viewDay(1, 0, 1, -0.5, -50);
  // Two trades that neither won nor lost: the day has trades, but its R, its P&L and its win rate
  // are all 0.
  const CalendarDay beDay = viewDay(2, 0, 0, 0, 0);
  const CalendarDay empty = viewDay(0, 0, 0, 0, 0);
  using CV = std::optional<CellValue>;
  const CV none;
  struct Case {
    const char* name;
    const CalendarDay* data;
    CalendarDisplaySettings settings;
    bool money;
    // Points to one of the sets at the top of the file, which live for the whole run.
    const std::set<std::string>* columns;
    std::optional<std::string> currency;
    // The tint follows the sign of the active mode's result, not the lines on show: with every
    // switch off, a winning day is still green. It is missing when the result is 0, when the
    // column for the mode is absent, or when colour coding is off.
    QColor background;
    // The active mode's figure comes first and in colour, the other one second and in grey. A
    // first figure of 0 becomes a grey dash, while a second figure of 0 is left out. With the R
    // switch off in R mode, the P&L moves up to first place and takes the colour.
    CV primary, secondary;
    std::string bottom;
  } cases[] = {
      {"no data", nullptr, all, false, &kBoth, usd, color::cellBackground, none, none, ""},
      {"zero trades", &empty, all, false, &kBoth, usd, color::cellBackground, none, none, ""},
      {"r win", &winDay, all, false, &kBoth, usd, green16, CellValue{{"+1.25R", ""}, color::positive},
       CellValue{{"+$1,234", ""}, color::neutral}, "3t \u00B7 66.7%"},
      {"r loss", &lossDay, all, false, &kBoth, usd, red16, CellValue{{"-0.5R", ""}, color::negative},
       CellValue{{"-$50", ""}, color::neutral}, "1t \u00B7 0%"},
      {"r zero result", &zeroDay, all, false, &kBoth, usd, color::cellBackground, CellValue{{kDash, ""}, color::neutral},
       none, "2t \u00B7 50%"},
      {"money win chf", &winDay, all, true, &kBoth, chf, green16, CellValue{{"+1,234", "CHF"}, color::positive},
       CellValue{{"+1.25R", ""}, color::neutral}, "3t \u00B7 66.7%"},
      {"money without pnl column", &winDay, all, true, &kROnly, usd, color::cellBackground,
       CellValue{{kDash, ""}, color::neutral}, CellValue{{"+1.25R", ""}, color::neutral}, "3t \u00B7 66.7%"},
      {"money zero result", &zeroDay, all, true, &kBoth, usd, color::cellBackground,
       CellValue{{kDash, ""}, color::neutral}, none, "2t \u00B7 50%"},
      {"r off pnl primary", &winDay, rOff, false, &kBoth, usd, green16, CellValue{{"+$1,234", ""}, color::positive},
       none, "3t \u00B7 66.7%"},
      {"break-even only", &beDay, all, false, &kBoth, usd, color::cellBackground, CellValue{{kDash, ""}, color::neutral},
       none, "2t \u00B7 0%"},
      {"every switch off", &winDay, nothing, false, &kBoth, usd, green16, none, none, ""},
      {"colour coding off", &winDay, noTint, false, &kBoth, usd, color::cellBackground,
       CellValue{{"+1.25R", ""}, color::positive}, CellValue{{"+$1,234", ""}, color::neutral}, "3t \u00B7 66.7%"},
      {"no columns at all", &winDay, all, false, &kNone, usd, color::cellBackground,
       CellValue{{kDash, ""}, color::neutral}, CellValue{{kDash, ""}, color::neutral}, "3t \u00B7 66.7%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DayCellContent got = dayCellContent(c.data, c.settings, c.money, *c.columns, c.currency);
    // The expected flag is worked out from the input: a missing day and a day with zero trades are
    // treated alike.
    EXPECT_EQ(got.hasTrades, c.data && c.data->tradesCount > 0);
    EXPECT_EQ(got.background, c.background);
    EXPECT_EQ(got.primary, c.primary);
    EXPECT_EQ(got.secondary, c.secondary);
    EXPECT_EQ(got.bottomLine, c.bottom);
  }
}

TEST(CalendarWeekCellContent, EdgeCases) {
  const CalendarDisplaySettings all;
  const CalendarDisplaySettings rOff = all.copyWith({.showTotalR = false});
  const std::optional<std::string> usd = "USD", chf = "CHF";
  // Builds a week from its counts and sums. The result is wrapped in an optional so that it can
  // stand in the same column as the absent week.
  auto week = [](int64_t trades, int64_t w, int64_t l, double r, double pnl, int64_t days) {
    state::WeekSummary s;
    s.weekNumber = 1;
    s.tradeCount = trades;
    s.winCount = w;
    s.lossCount = l;
    s.totalR = r;
    s.totalPnlNet = pnl;
    s.tradingDays = days;
    return std::optional<state::WeekSummary>(s);
  };
  struct Case {
    const char* name;
    std::optional<state::WeekSummary> summary;
    CalendarDisplaySettings settings;
    bool money;
    std::optional<std::string> currency;
    // The flag marks the leading line. A week with a zero result shows a dash in the positive
    // colour, unlike the grey dash of a day cell. With R switched off in R mode the P&L becomes
    // the leading line, here -$20.00 in red although the week's R is +1.
    std::vector<WeekLine> lines;
    // The rate comes from wins and losses, 1 of 3 giving 33.3%. It is blank for a week without
    // trades, but "0%" for a week that has trades and no win.
    std::string winRate, badge;
  } cases[] = {
      {"absent", std::nullopt, all, false, usd, {}, "", "0 days"},
      {"no trades", week(0, 0, 0, 0, 0, 0), all, false, usd, {}, "", "0 days"},
      {"r week", week(3, 2, 1, 2.5, 300, 1), all, false, usd,
       {{{{"+2.5R", ""}, color::positive}, true}, {{{"+$300.00", ""}, color::neutral}, false}}, "66.7%", "1 day"},
      {"r zero shows dash", week(2, 1, 1, 0, 0, 2), all, false, usd, {{{{kDash, ""}, color::positive}, true}}, "50%",
       "2 days"},
      {"break-even week", week(2, 0, 0, 0, 0, 2), all, false, usd, {{{{kDash, ""}, color::positive}, true}}, "0%",
       "2 days"},
      {"money chf", week(3, 1, 2, -1.5, -40, 3), all, true, chf,
       {{{{"-40.00", "CHF"}, color::negative}, true}, {{{"-1.5R", ""}, color::neutral}, false}}, "33.3%", "3 days"},
      {"r off money large", week(1, 1, 0, 1, -20, 1), rOff, false, usd, {{{{"-$20.00", ""}, color::negative}, true}},
       "100%", "1 day"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WeekCellContent got = weekCellContent(c.summary, c.settings, c.money, c.currency);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.winRate, c.winRate);
    EXPECT_EQ(got.daysBadge, c.badge);
  }
}

// Joins the labels with "|" so that one comparison checks which figures are there, how many and in
// what order.
std::string labels(const std::vector<KpiData>& k) {
  std::string out;
  for (const auto& d : k) out += (out.empty() ? "" : "|") + d.label;
  return out;
}

// Starts at index 1 by default and so skips the leading figure: "Total R" in R mode is not found
// this way and is read as k[0]. The pointer belongs to the given vector and is no longer valid
// once that vector is assigned anew.
const KpiData* findKpi(const std::vector<KpiData>& k, const std::string& label, size_t from = 1) {
  for (size_t i = from; i < k.size(); ++i)
    if (k[i].label == label) return &k[i];
  return nullptr;
}

// A journal whose trades have money results but no R: in R mode every R figure of the month
// strip and of the share card is "—" in grey, not a green or red zero; money mode is untouched.
TEST(CalendarMonthSummaryKpis, WithoutAnyRTheRFiguresAreDashes) {
  std::vector<TradeStats> trades(3);
  const double pnls[] = {120, -40, 15};
  const char* results[] = {"take", "stop", "take"};
  for (int i = 0; i < 3; ++i) {
    trades[size_t(i)].tradeId = "t" + std::to_string(i);
    trades[size_t(i)].pnlNet = pnls[i];
    trades[size_t(i)].tradeResult = results[i];
    trades[size_t(i)].exitTime = 1'000'000 + i;
  }
  const SummaryMetrics m = StatisticsEngine::computeSummary(trades);
  // The whole test rests on this count being 0. If the engine counted an R for these trades,
  // dashes would be the wrong expectation, so the test stops here.
  ASSERT_EQ(m.tradesWithRCount, 0);
  // 120 - 40 + 15 = 95 over 3 trades, spread on 2 trading days; the R total is 0 because there is
  // no R to add.
  const state::MonthSummary s{0, 95, 3, 2};
  const CalendarDisplaySettings all;
  const std::set<std::string> rFigures = {"Total R",  "Avg R/Day", "Profit Factor", "Expectancy",
                                          "Avg Win",  "Avg Loss",  "Max DD"};
  const auto rMode = monthSummaryKpis(all, m, s, false, std::string("USD"));
  // Shows that the strip has the figure at all. The loop below skips labels that are not in the
  // set and would also pass on a strip without R figures.
  ASSERT_NE(findKpi(rMode, "Profit Factor"), nullptr);
  EXPECT_EQ(findKpi(rMode, "Profit Factor")->value, "\u2014");
  for (const auto& k : rMode) {
    if (!rFigures.count(k.label)) continue;
    SCOPED_TRACE(k.label);
    EXPECT_EQ(k.value, "\u2014");
    EXPECT_EQ(k.color, color::neutral);
  }
  const auto money = monthSummaryKpis(all, m, s, true, std::string("USD"));
  EXPECT_EQ(findKpi(money, "Avg Loss")->value, "-$40.00");
  // Wins of 120 + 15 = 135 against a loss of 40 give 3.375, rounded to 3.38.
  EXPECT_EQ(findKpi(money, "Profit Factor")->value, "3.38");

  const auto tiles = cardMetricTiles(s, m, {}, false, std::string("USD"), true);
  // Counts the tiles checked, so that the loop cannot pass by skipping all of them.
  int dashes = 0;
  for (const auto& k : tiles) {
    if (k.label != "Total R" && k.label != "Profit F." && k.label != "Expectancy" && k.label != "Avg Win" &&
        k.label != "Avg Loss" && k.label != "Max DD")
      continue;
    SCOPED_TRACE(k.label);
    EXPECT_EQ(k.value, "\u2014");
    EXPECT_EQ(k.color, color::neutral);
    ++dashes;
  }
  EXPECT_GT(dashes, 0);
  EXPECT_TRUE(std::any_of(tiles.begin(), tiles.end(),
                          [](const auto& k) { return k.label == "Profit F." && k.value == "\u2014"; }));
}

TEST(CalendarMonthSummaryKpis, LeadFigureAndChips) {
  const CalendarDisplaySettings all;
  const std::optional<std::string> usd = "USD", chf = "CHF";
  // Unset members keep their defaults. The R and money versions of each pair differ, which shows
  // which one a mode reads.
  SummaryMetrics m;
  m.winRateTrades = 66.6666;
  m.profitFactor = 2.345;
  m.profitFactorPnl = 0.5;
  m.expectancy = 0.4;
  m.expectancyPnl = 12.5;
  m.avgWin = 1.5;
  m.avgWinPnl = 100;
  m.avgLoss = -1;
  m.avgLossPnl = -80;
  m.maxDrawdown = 2.25;
  m.maxDrawdownPnl = 150;
  // In order: total R, net P&L, trades, trading days.
  state::MonthSummary s{3.5, 250, 6, 2};

  // Empty period: lead at zero in grey, the two counts, nothing else.
  const SummaryMetrics zero;
  const state::MonthSummary none{};
  auto k = monthSummaryKpis(all, zero, none, false, usd);
  EXPECT_EQ(labels(k), "Total R|Trades|Trading Days");
  EXPECT_EQ(k[0].value, "+0");
  EXPECT_EQ(k[0].color, color::neutral);
  // With both totals switched off, the trade count moves to the lead and spells out its noun,
  // since there is no chip label style in that place to explain a bare 0.
  k = monthSummaryKpis(all.copyWith({.showTotalR = false, .showPnl = false}), zero, none, false, usd);
  EXPECT_EQ(k[0].label, "Trades");
  EXPECT_EQ(k[0].value, "0 trades");
  EXPECT_EQ(k[0].color, color::primaryText);
  k = monthSummaryKpis(all, zero, none, true, usd);
  EXPECT_EQ(labels(k), "Total PnL|Trades|Trading Days");  // no Total R chip at 0 in money mode
  EXPECT_EQ(k[0].value, "+$0.00");

  k = monthSummaryKpis(all, m, s, false, usd);
  EXPECT_EQ(labels(k),
            "Total R|Net PnL|Trades|Trading Days|Avg R/Day|Win Rate|Profit Factor|Expectancy|Avg Win|Avg Loss|Max DD");
  EXPECT_EQ(k[0].value, "+3.5");
  EXPECT_EQ(k[0].unit, "R");
  EXPECT_EQ(findKpi(k, "Net PnL")->value, "+$250.00");
  // 3.5 R over 2 trading days is 1.75; in money mode further down, 250 over 2 days is 125.00.
  EXPECT_EQ(findKpi(k, "Avg R/Day")->value, "+1.75");
  EXPECT_EQ(findKpi(k, "Win Rate")->value, "66.7");
  EXPECT_EQ(findKpi(k, "Win Rate")->color, color::positive);
  EXPECT_EQ(findKpi(k, "Profit Factor")->value, "2.35");
  EXPECT_EQ(findKpi(k, "Profit Factor")->color, color::positive);
  EXPECT_EQ(findKpi(k, "Avg Loss")->value, "-1");
  // The drawdown is stored as a positive size and shown with a minus. In money mode the strip uses
  // the money drawdown, -150.00, whereas the share card keeps to R.
  EXPECT_EQ(findKpi(k, "Max DD")->value, "-2.25");
  EXPECT_EQ(findKpi(k, "Max DD")->color, color::negative);
  EXPECT_EQ(findKpi(k, "Trades")->color, color::chipText);

  // Money mode, a code without a symbol: the code is the unit, and the win rate is still
  // the trades' one.
  k = monthSummaryKpis(all, m, s, true, chf);
  EXPECT_EQ(labels(k),
            "Total PnL|Total R|Trades|Trading Days|Avg PnL/Day|Win Rate|Profit Factor|Expectancy|Avg Win|Avg Loss|Max DD");
  EXPECT_EQ(k[0].value, "+250.00");
  EXPECT_EQ(k[0].unit, "CHF");
  EXPECT_EQ(findKpi(k, "Avg PnL/Day")->value, "+125.00");
  EXPECT_EQ(findKpi(k, "Win Rate")->value, "66.7");
  EXPECT_EQ(findKpi(k, "Profit Factor")->value, "0.5");
  EXPECT_EQ(findKpi(k, "Profit Factor")->color, color::negative);
  EXPECT_EQ(findKpi(k, "Max DD")->value, "-150.00");
  k = monthSummaryKpis(all, m, s, true, usd);
  EXPECT_EQ(k[0].value, "+$250.00");
  EXPECT_EQ(k[0].unit, "");

  struct Pf {
    // Colours turn on 1, with grey for exactly 1 and also for 0. An infinite factor is shown as
    // the infinity sign and counts as good.
    double value;
    std::string text;
    QColor color;
  } pfs[] = {{std::numeric_limits<double>::infinity(), "\u221E", color::positive},
             {1, "1", color::neutral},
             {0.5, "0.5", color::negative},
             {0, "0", color::neutral}};
  for (const auto& pf : pfs) {
    SCOPED_TRACE(pf.text);
    m.profitFactor = pf.value;
    // The strip is built anew in each round, because pointers and values from the previous one do
    // not follow the changed metrics.
    k = monthSummaryKpis(all, m, s, false, usd);
    EXPECT_EQ(findKpi(k, "Profit Factor")->value, pf.text);
    EXPECT_EQ(findKpi(k, "Profit Factor")->color, pf.color);
  }
  // A rate of 0 keeps its chip and turns grey; switching the rate off removes the chip.
  m.winRateTrades = 0;
  k = monthSummaryKpis(all, m, s, false, usd);
  EXPECT_EQ(findKpi(k, "Win Rate")->color, color::neutral);
  k = monthSummaryKpis(all.copyWith({.showWinRate = false}), m, s, false, usd);
  EXPECT_EQ(findKpi(k, "Win Rate"), nullptr);
}

TEST(CalendarYearRules, ColumnsTileResultAndSquares) {
  struct Col {
    // The column count steps up at widths of 380, 620 and 900, each bound belonging to the wider
    // layout. The tile width is what remains after 12 for each gap, divided and cut down: 1000 - 3
    // * 12 = 964 gives 241 for four columns, and 899 - 2 * 12 = 875 gives 291 for three. Cutting
    // down keeps the row from growing wider than the space. One column has no gap and takes the
    // full width.
    double width;
    int columns, tile;
  } cols[] = {{1000, 4, 241}, {900, 4, 216}, {899, 3, 291}, {620, 3, 198}, {619, 2, 303},
              {380, 2, 184},  {379, 1, 379}, {3, 1, 3},      {0, 1, 0}};
  for (const auto& c : cols) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(yearColumns(c.width), c.columns);
    EXPECT_EQ(yearTileWidth(c.width, c.columns), c.tile);
  }
  const std::optional<std::string> usd = "USD", chf = "CHF";
  struct Res {
    const char* name;
    // The arguments after the currency are: has trades, money mode, has the column for that mode,
    // and the value. No trades, a missing column and a result of 0 all end in the same grey dash.
    // A currency code is joined to the text with a space here, not kept as a separate unit.
    ResultText got, want;
  } results[] = {
      {"r", formatResult(usd, true, false, true, 12.5), {"+12.5R", color::positive}},
      {"r loss", formatResult(usd, true, false, true, -3.256), {"-3.25R", color::negative}},
      {"money", formatResult(usd, true, true, true, 1234.56), {"+$1,234", color::positive}},
      {"money code", formatResult(chf, true, true, true, -1500000), {"-1.5M CHF", color::negative}},
      {"zero", formatResult(usd, true, false, true, 0), {kDash, color::neutral}},
      {"no trades", formatResult(usd, false, false, true, 0), {kDash, color::neutral}},
      {"no column", formatResult(usd, true, true, false, 50), {kDash, color::neutral}},
  };
  for (const auto& r : results) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got, r.want);
  }
  // One day each with a gain, a loss and no result, in R and in money alike.
  const CalendarDay win = viewDay(1, 1, 0, 1, 10), loss = viewDay(1, 0, 1, -1, -10), flat = viewDay(1, 0, 0, 0, 0);
  EXPECT_EQ(miniDayFill(&win, false, true, true), color::positive);
  EXPECT_EQ(miniDayFill(&loss, true, true, true), color::negative);
  EXPECT_EQ(miniDayFill(&flat, false, true, true), std::nullopt);
  // The last two flags tell whether the money column and the R column exist, and just the one for
  // the active mode counts: money mode without the money column gives no fill, although R is
  // there. The next line shows the same for R mode.
  EXPECT_EQ(miniDayFill(&win, true, false, true), std::nullopt);
  EXPECT_EQ(miniDayFill(&win, false, true, false), std::nullopt);
  EXPECT_EQ(miniDayFill(nullptr, false, true, true), std::nullopt);
}

}  // namespace
}  // namespace vp::calendar
