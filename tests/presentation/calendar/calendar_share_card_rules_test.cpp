/*
 * Checks the functions that decide what a shared calendar card shows: its size and metric limit,
 * its titles and file name, its colours, the metric tiles, and the day and week cells of the grid.
 * Small builders turn plain numbers into months, days and summaries, and many results are compared
 * as whole values, so that text, colour and unit are checked together. Nothing is drawn, and the
 * tests share no changing state. Many cases run the same numbers in R mode and in money mode,
 * because the mode decides which figure leads and which tiles appear.
 */
#include "presentation/screens/calendar/calendar_share_card_rules.h"

#include <gtest/gtest.h>

#include <limits>

#include "domain/utils/time_utils.h"

namespace vp::calendar {
namespace {

using state::MonthSummary;

// Epoch milliseconds of the 1st of the month, converted in the local zone. With another zone the
// same instant could fall on the last day of the month before, and the title and file name checks
// would see the wrong month.
int64_t monthAt(int y, int m) {
  DateTimeFields f;
  f.year = y;
  f.month = m;
  f.day = 1;
  return epochMsFromFields(f, localZone());
}

// Wins and losses may add up to less than the trade count; with the defaults a day has trades but
// neither a win nor a loss.
CalendarDay day(int64_t trades, double r, double pnl, int64_t wins = 0, int64_t losses = 0) {
  CalendarDay d;
  d.tradesCount = trades;
  d.totalR = r;
  d.totalPnlNet = pnl;
  d.winCount = wins;
  d.lossCount = losses;
  return d;
}

std::vector<std::string> labelsOf(const std::vector<CardKpi>& tiles) {
  std::vector<std::string> out;
  for (const auto& t : tiles) out.push_back(t.label);
  return out;
}

// Returns a pointer into the given vector, so the vector must outlive its use. Passing a temporary
// works only inside one full expression, as in the "Max DD" checks. A missing label gives nullptr,
// which the callers here dereference without a check, so a lost tile ends the run with a crash and
// not with a readable failure.
const CardKpi* find(const std::vector<CardKpi>& tiles, const std::string& label) {
  for (const auto& t : tiles)
    if (t.label == label) return &t;
  return nullptr;
}

// Turns off all eleven switches by hand, because a default-constructed set has nine of them on.
// Tests start from here and switch on just the row they look at.
CardMetricSwitches none() {
  CardMetricSwitches s;
  s = {false, false, false, false, false, false, false, false, false, false, false};
  return s;
}

TEST(CalendarCardFormats, SizesLimitAndUnknownKey) {
  EXPECT_EQ(cardSize("4:3"), QSize(640, 480));
  EXPECT_EQ(cardSize("1:1"), QSize(640, 640));
  EXPECT_EQ(cardSize("4:5"), QSize(640, 800));
  // A key that is not in the table falls back to the "4:3" size.
  EXPECT_EQ(cardSize("16:9"), QSize(640, 480));
  EXPECT_EQ(cardSize(""), QSize(640, 480));
  EXPECT_EQ(maxCardMetrics("4:3"), 9);
  EXPECT_EQ(maxCardMetrics("1:1"), 7);
  EXPECT_EQ(maxCardMetrics("4:5"), 7);
  // Nine of the eleven metrics are on by default, which is exactly the "4:3" limit, so the default
  // card is already full.
  EXPECT_EQ(CardMetricSwitches{}.enabledCount(), 9);
  EXPECT_EQ(CardCellSwitches{}.enabledCount(), 4);
  // On rows can always be switched off; off rows only below the limit, which a format change
  // may leave exceeded (9 on a 7 limit).
  struct Case {
    bool on;
    int count, limit;
    // The expected value amounts to "on, or count below limit". An off row at 7 of 7 stays locked
    // since 7 is not below 7, at 6 of 7 it is free, and an on row at 9 of 7 can still be switched
    // off.
    bool enabled;
  } cases[] = {{false, 9, 9, false}, {false, 8, 9, true}, {true, 9, 9, true},  {false, 9, 7, false},
               {true, 9, 7, true},   {false, 7, 7, false}, {false, 6, 7, true}, {true, 0, 7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << " " << c.count << "/" << c.limit);
    EXPECT_EQ(metricRowEnabled(c.on, c.count, c.limit), c.enabled);
  }
}

TEST(CalendarCardTexts, TitlesAndFileName) {
  const int64_t march = monthAt(2025, 3);
  // The month is padded to two digits, 3 becoming "03".
  EXPECT_EQ(calendarCardFileName(march), "vorn-plix-calendar-2025-03.png");
  EXPECT_EQ(calendarCardFileName(monthAt(2026, 12)), "vorn-plix-calendar-2026-12.png");
  EXPECT_EQ(calendarMonthTitle(monthAt(2026, 2), ResolvedDateFormat::mmddyyyy), "February 2026");
  EXPECT_EQ(calendarMonthTitle(monthAt(2026, 2), ResolvedDateFormat::ddmmyyyy), "February 2026");
  EXPECT_EQ(calendarMonthTitle(monthAt(2026, 2), ResolvedDateFormat::yyyymmdd), "2026 February");

  state::SelectedRangeView year;
  year.isFullYear = true;
  // The view itself holds no quarter number; it comes from the month passed beside it. May gives
  // (5 - 1) / 3 + 1 = 2 in whole numbers, December gives (12 - 1) / 3 + 1 = 4.
  state::SelectedRangeView quarter;
  quarter.isQuarter = true;
  state::SelectedRangeView run;
  // Three different years, of which the title names just the outer two, "2024 – 2026". The next
  // view has two months of one year, and there the title shrinks to that single year.
  run.months = std::vector<int64_t>{monthAt(2024, 11), monthAt(2025, 12), monthAt(2026, 1)};
  state::SelectedRangeView inYear;
  inYear.months = std::vector<int64_t>{monthAt(2026, 3), monthAt(2026, 5)};
  struct Case {
    state::SelectedRangeView view;
    int64_t month;
    // Matters for the rows with an empty view, which fall back to the month title: year first for
    // yyyymmdd, month name first for mmddyyyy.
    ResolvedDateFormat order;
    std::string title;
  } cases[] = {
      {year, monthAt(2026, 7), ResolvedDateFormat::mmddyyyy, "2026"},
      {quarter, monthAt(2026, 5), ResolvedDateFormat::mmddyyyy, "Q2 2026"},
      {quarter, monthAt(2026, 12), ResolvedDateFormat::yyyymmdd, "Q4 2026"},
      {run, monthAt(2026, 1), ResolvedDateFormat::mmddyyyy, "2024 \u2013 2026"},
      {inYear, monthAt(2026, 3), ResolvedDateFormat::mmddyyyy, "2026"},
      {{}, monthAt(2026, 2), ResolvedDateFormat::mmddyyyy, "February 2026"},
      {{}, monthAt(2026, 2), ResolvedDateFormat::yyyymmdd, "2026 February"},
  };
  for (const auto& c : cases) EXPECT_EQ(calendarHeaderTitle(c.view, c.month, c.order), c.title);
}

TEST(CalendarCardColours, SignOfTheMonthAndWatermark) {
  // The two functions differ at zero: the two-way colour counts 0 as positive, while the three-way
  // one has a grey for it.
  EXPECT_EQ(cardSignColor(0), color::positive);
  EXPECT_EQ(cardSignColor(-0.01), color::negative);
  EXPECT_EQ(cardThreeWayColor(0), color::neutral);
  EXPECT_EQ(cardThreeWayColor(2), color::positive);
  EXPECT_EQ(cardThreeWayColor(-2), color::negative);
  EXPECT_DOUBLE_EQ(cardWatermarkOpacity(0), 0.05);
  EXPECT_DOUBLE_EQ(cardWatermarkOpacity(-1), 0.04);
  EXPECT_EQ(cardSignedR(0), "+0");
  // Minus zero compares equal to zero but prints with a minus sign if formatted directly, so it
  // needs its own check.
  EXPECT_EQ(cardSignedR(-0.0), "+0");
  // R values are cut after two decimals, not rounded; rounding would give +1.24.
  EXPECT_EQ(cardSignedR(1.239), "+1.23");
  EXPECT_EQ(cardSignedR(-2.5), "-2.5");
}

// ---- the metric row ----

struct TileFixture {
  // In order: total R, net P&L, trades, trading days. The five days are the divisor of the daily
  // averages.
  MonthSummary summary{6.5, 1234.5, 12, 5};
  SummaryMetrics metrics = [] {
    SummaryMetrics m;
    // The trade-based and money-based figures differ in each pair, so a tile that reads the wrong
    // one for its mode shows up as a wrong number.
    m.winRateTrades = 58.33;
    m.winRatePnl = 50;
    m.profitFactor = 1.826;
    m.profitFactorPnl = 0.5;
    m.expectancy = 0.54;
    m.expectancyPnl = -12.5;
    m.avgWin = 1.5;
    m.avgWinPnl = 200;
    m.avgLoss = -1;
    m.avgLossPnl = -90;
    // Stored as a positive size; the tile puts the minus in front and shows -3.25.
    m.maxDrawdown = 3.25;
    return m;
  }();
};

TEST(CalendarCardTiles, DefaultRowsInBothModesAndShortLabels) {
  TileFixture f;
  // After the switches come money mode, the currency and the choice of long labels. "Avg Loss" and
  // "Max DD" are missing from the list because they are the two switches that start off.
  const auto r = cardMetricTiles(f.summary, f.metrics, {}, false, std::string("USD"), true);
  EXPECT_EQ(labelsOf(r), (std::vector<std::string>{"Total R", "Net PnL", "Trades", "Days", "Avg R/Day", "Win Rate",
                                                   "Profit F.", "Expectancy", "Avg Win"}));
  EXPECT_EQ(*find(r, "Total R"), (CardKpi{"Total R", "+6.5", color::positive, std::string("R")}));
  // With a currency symbol the sign and symbol are part of the value and there is no unit. R tiles
  // keep the "R" apart as the unit.
  EXPECT_EQ(*find(r, "Net PnL"), (CardKpi{"Net PnL", "+$1,234.50", color::positive, std::nullopt}));
  EXPECT_EQ(*find(r, "Trades"), (CardKpi{"Trades", "12", color::neutral, std::nullopt}));
  // 6.5 R over 5 trading days is 1.3.
  EXPECT_EQ(*find(r, "Avg R/Day"), (CardKpi{"Avg R/Day", "+1.3", color::positive, std::string("R")}));
  EXPECT_EQ(*find(r, "Win Rate"), (CardKpi{"Win Rate", "58.3", color::positive, std::string("%")}));
  // The profit factor is rounded, 1.826 to 1.83, unlike R values, which are cut.
  EXPECT_EQ(*find(r, "Profit F."), (CardKpi{"Profit F.", "1.83", color::positive, std::nullopt}));

  // Money mode: "Total PnL" always, win rate by P&L, "Net PnL" has no effect.
  auto on = CardMetricSwitches{};
  on.netPnl = false;
  const auto m = cardMetricTiles(f.summary, f.metrics, on, true, std::string("USD"), false);
  EXPECT_EQ(labelsOf(m), (std::vector<std::string>{"Total PnL", "Total R", "Trades", "Days", "Avg PnL/Day", "WR",
                                                   "PF", "Exp", "Avg W"}));
  EXPECT_EQ(find(m, "WR")->value, "50");
  EXPECT_EQ(*find(m, "PF"), (CardKpi{"PF", "0.5", color::negative, std::nullopt}));
  EXPECT_EQ(*find(m, "Exp"), (CardKpi{"Exp", "-$12.50", color::negative, std::nullopt}));
  // 1234.5 over 5 trading days is 246.90.
  EXPECT_EQ(find(m, "Avg PnL/Day")->value, "+$246.90");
  EXPECT_EQ(cardMetricLabel("Avg R/Day", false), "Avg R/D");
  // Some labels have no shorter form and come back unchanged.
  EXPECT_EQ(cardMetricLabel("Max DD", false), "Max DD");
  EXPECT_EQ(cardMetricLabel("Total PnL", false), "Total PnL");
}

TEST(CalendarCardTiles, EdgeRows) {
  TileFixture f;
  // R mode with only "Net PnL" on at exactly 0: the row is empty.
  MonthSummary flat{2, 0, 3, 2};
  auto onlyNet = none();
  onlyNet.netPnl = true;
  EXPECT_TRUE(cardMetricTiles(flat, f.metrics, onlyNet, false, std::string("USD"), true).empty());
  // Money mode with "Net PnL" off still has "Total PnL"; "Total R" drops out at 0.
  MonthSummary noR{0, 50, 1, 1};
  EXPECT_EQ(labelsOf(cardMetricTiles(noR, f.metrics, none(), true, std::string("USD"), true)),
            (std::vector<std::string>{"Total PnL"}));
  auto withR = none();
  withR.totalR = true;
  EXPECT_EQ(labelsOf(cardMetricTiles(noR, f.metrics, withR, true, std::string("USD"), true)),
            (std::vector<std::string>{"Total PnL"}));

  // Max DD without any drawdown: +0R in red, in money mode too.
  auto dd = none();
  dd.maxDrawdown = true;
  SummaryMetrics noDrawdown = f.metrics;
  noDrawdown.maxDrawdown = 0;
  EXPECT_EQ(*find(cardMetricTiles(f.summary, noDrawdown, dd, false, {}, true), "Max DD"),
            (CardKpi{"Max DD", "+0", color::negative, std::string("R")}));
  EXPECT_EQ(*find(cardMetricTiles(f.summary, f.metrics, dd, true, {}, true), "Max DD"),
            (CardKpi{"Max DD", "-3.25", color::negative, std::string("R")}));

  // Profit factor: infinite, exactly 1, 0.
  auto pf = none();
  pf.profitFactor = true;
  struct Case {
    double value;
    std::string text;
    // The colour turns on 1 and not on 0: above it green, below it red. Exactly 0 is grey like 1,
    // although it lies below.
    QColor colour;
  } cases[] = {{std::numeric_limits<double>::infinity(), "\u221E", color::positive},
               {1, "1", color::neutral},
               {0, "0", color::neutral},
               {0.756, "0.76", color::negative}};
  for (const auto& c : cases) {
    SummaryMetrics m = f.metrics;
    m.profitFactor = c.value;
    const auto tiles = cardMetricTiles(f.summary, m, pf, false, {}, true);
    // Stops this test before the index below could read from an empty vector.
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].value, c.text);
    EXPECT_EQ(tiles[0].color, c.colour);
  }

  // A month without trades: with the defaults "Total R" (+0R grey), "Trades" and "Days".
  MonthSummary empty;
  EXPECT_EQ(labelsOf(cardMetricTiles(empty, SummaryMetrics{}, {}, false, {}, true)),
            (std::vector<std::string>{"Total R", "Trades", "Days"}));
  EXPECT_EQ(cardMetricTiles(empty, SummaryMetrics{}, {}, false, {}, true)[0],
            (CardKpi{"Total R", "+0", color::neutral, std::string("R")}));
  EXPECT_EQ(labelsOf(cardMetricTiles(empty, SummaryMetrics{}, {}, true, {}, true)),
            (std::vector<std::string>{"Total PnL", "Trades", "Days"}));

  // A win rate of exactly 0 is grey; a currency without a symbol becomes the unit.
  SummaryMetrics zero = f.metrics;
  zero.winRateTrades = 0;
  auto wr = none();
  wr.winRate = true;
  EXPECT_EQ(cardMetricTiles(f.summary, zero, wr, false, {}, true)[0].color, color::neutral);
  const auto chf = cardMetricTiles(f.summary, f.metrics, none(), true, std::string("CHF"), true);
  EXPECT_EQ(chf[0], (CardKpi{"Total PnL", "+1,234.50", color::positive, std::string("CHF")}));
  EXPECT_EQ(cardMetricTiles(f.summary, f.metrics, none(), true, std::nullopt, true)[0].value, "+1,234.50");
}

// ---- the grid ----

TEST(CalendarCardGrid, WeekdayLabelsAndWinRate) {
  EXPECT_EQ(cardWeekdayLabels(1, true), (std::array<std::string, 7>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  EXPECT_EQ(cardWeekdayLabels(7, false), (std::array<std::string, 7>{"S", "M", "T", "W", "T", "F", "S"}));
  EXPECT_EQ(cardWeekdayLabels(3, false), (std::array<std::string, 7>{"W", "T", "F", "S", "S", "M", "T"}));
  EXPECT_EQ(cardWinRate(0, 0), 0);
  // 2 of 3 is 66.67, given here as the whole number 67; the calendar screen's own text keeps one
  // decimal.
  EXPECT_EQ(cardWinRate(2, 1), 67);
  EXPECT_EQ(cardWinRate(1, 1), 50);
}

TEST(CalendarCardGrid, DayCells) {
  const CardCellSwitches all;
  const auto usd = std::optional<std::string>("USD");
  // No trades: neutral, number only.
  const auto blank = cardDayCell(nullptr, true, all, false, usd);
  EXPECT_FALSE(blank.hasTrades);
  EXPECT_EQ(blank.background, color::cellBackground);
  EXPECT_EQ(blank.numberColor, color::neutral);
  EXPECT_TRUE(blank.values.empty());
  EXPECT_EQ(blank.bottomLine, "");

  // A day at 0 R in R mode: +0R in green, and the P&L below in grey.
  const CalendarDay flat = day(2, 0, 25, 1, 1);
  const auto c = cardDayCell(&flat, true, all, false, usd);
  ASSERT_EQ(c.values.size(), 2u);
  EXPECT_EQ(c.values[0], (CardLine{{"+0R", {}}, color::positive, 9, true}));
  EXPECT_EQ(c.values[1], (CardLine{{"+$25", {}}, color::neutral, 7, false}));
  EXPECT_EQ(c.background, color::cellBackground);  // value 0: no tint
  EXPECT_EQ(c.numberColor, color::primaryText);
  EXPECT_EQ(c.bottomLine, "2t \u00B7 50%");

  // Money mode: the P&L first, R below; colour coding off keeps the plain fill.
  const CalendarDay loss = day(3, -1.5, -120, 1, 2);
  const auto m = cardDayCell(&loss, false, all, true, usd);
  EXPECT_EQ(m.values[0], (CardLine{{"-$120", {}}, color::negative, 9, true}));
  EXPECT_EQ(m.values[1], (CardLine{{"-1.5R", {}}, color::neutral, 7, false}));
  EXPECT_EQ(m.background, color::cellBackground);
  QColor red = color::negative;
  red.setAlphaF(0.16);
  // Same day with colour coding on: the fill is the result's colour at 16 % opacity, here red for
  // -120.
  EXPECT_EQ(cardDayCell(&loss, true, all, true, usd).background, red);

  // R mode with only P&L on; a code without a symbol is drawn apart.
  CardCellSwitches pnlOnly{false, true, false, false};
  const auto p = cardDayCell(&loss, true, pnlOnly, false, std::string("CHF"));
  ASSERT_EQ(p.values.size(), 1u);
  EXPECT_EQ(p.values[0].text, (UnitText{"-120", "CHF"}));
  EXPECT_EQ(p.bottomLine, "");

  // No values but a bottom line: it is pushed down.
  const CalendarDay zeroPnl = day(1, 1, 0, 1, 0);
  // The P&L switch is on as well, but the day's P&L is 0 and adds no line in R mode, so "1t" is
  // all that remains.
  CardCellSwitches tradesOnly{false, true, true, false};
  const auto pushed = cardDayCell(&zeroPnl, true, tradesOnly, false, usd);
  EXPECT_TRUE(pushed.values.empty());
  EXPECT_TRUE(pushed.pushesBottomDown);
  EXPECT_EQ(pushed.bottomLine, "1t");
  EXPECT_TRUE(cardDayCell(&zeroPnl, true, all, true, usd).values.empty());  // money mode, P&L 0
}

TEST(CalendarCardGrid, WeekCellsAndSums) {
  const CardCellSwitches all;
  const auto usd = std::optional<std::string>("USD");
  // A week without trades still shows a grey zero here, whereas a day without trades shows no
  // value at all.
  state::WeekSummary empty;
  const auto r = cardWeekCell(empty, all, false, usd);
  EXPECT_FALSE(r.hasTrades);
  EXPECT_EQ(r.values, (std::vector<CardLine>{{{"+0R", {}}, color::neutral, 10, true}}));
  EXPECT_EQ(r.badge, "0d");
  EXPECT_EQ(r.winRate, "");
  EXPECT_EQ(cardWeekCell(empty, all, true, usd).values[0].text.text, "+$0");

  // In order: week number, total R, net P&L, trades, wins, losses, trading days. 3 wins against 1
  // loss give the 75% below.
  state::WeekSummary week{2, 3.5, 410, 4, 3, 1, 2};
  const auto w = cardWeekCell(week, all, false, usd);
  QColor green = color::positive;
  green.setAlphaF(0.55);
  ASSERT_EQ(w.values.size(), 2u);
  EXPECT_EQ(w.values[0], (CardLine{{"+3.5R", {}}, green, 10, true}));
  EXPECT_EQ(w.values[1], (CardLine{{"+$410", {}}, color::neutral, 7, false}));
  EXPECT_EQ(w.winRate, "75%");
  EXPECT_EQ(w.badge, "2d");
  CardCellSwitches noWinRate{true, false, true, false};
  EXPECT_EQ(cardWeekCell(week, noWinRate, false, usd).winRate, "");
  EXPECT_EQ(cardWeekCell(week, noWinRate, false, usd).values.size(), 1u);

  // Rows of March 2026 from Monday: the 1st is a Sunday, so six rows.
  state::MonthDays days = {{1, day(1, 1, 10, 1, 0)}, {2, day(2, -2, -20, 0, 2)}, {3, day(1, 0.5, 5, 1, 0)},
                           {31, day(1, 4, 40, 1, 0)}};
  const auto weeks = cardWeekSummaries(monthAt(2026, 3), days, 1);
  ASSERT_EQ(weeks.size(), 6u);
  EXPECT_EQ(weeks[0], (state::WeekSummary{1, 1, 10, 1, 1, 0, 1}));
  // The row from the 2nd to the 8th adds two days: R -2 + 0.5 = -1.5, P&L -20 + 5 = -15, trades 2
  // + 1 = 3.
  EXPECT_EQ(weeks[1], (state::WeekSummary{2, -1.5, -15, 3, 1, 2, 2}));
  // Rows without trades are kept, so the index in the list equals the row in the grid.
  EXPECT_EQ(weeks[2].tradeCount, 0);
  EXPECT_EQ(weeks[5], (state::WeekSummary{6, 4, 40, 1, 1, 0, 1}));
}

}  // namespace
}  // namespace vp::calendar
