/*
 * Checks the pure functions behind the dashboard calendar: month arithmetic, date ranges,
 * per-month and per-year totals, tile contents, header titles and title width. The fixture pins
 * the process-wide local zone, and the helpers turn calendar dates into epoch milliseconds through
 * that same zone, so inputs and expected values agree only when built inside a test body, after
 * the zone is set. Most tests walk a table of cases and name the failing row through a scoped
 * trace. Expected texts, colours and sums are written out by hand instead of being recomputed with
 * the code under test.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "domain/utils/time_utils.h"
#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"

namespace vp::dashboard {
namespace {

using state::CalendarDayList;

// Fixed zone with a clock change, so ranges are checked across DST.
class DashboardCalendarModelTest : public ::testing::Test {
 protected:
  void SetUp() override { setLocalZoneForTesting(findZone("America/New_York").zone); }
  // Passing nullptr drops the override, so the zone does not leak into later tests, even when a
  // test has replaced it with another one.
  void TearDown() override { setLocalZoneForTesting(nullptr); }
};

// Reads localZone() at the time of the call, so the same arguments give another instant once the
// zone is changed. With the defaults it yields local midnight, the form in which months and days
// are passed around here.
int64_t at(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  DateTimeFields f;
  f.year = y;
  f.month = m;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, localZone());
}

// The last three arguments are trade count, R and net PnL in that order, whereas MonthAgg and
// MonthSummary literals below put R first and the trade count third.
CalendarDay day(int y, int m, int d, int64_t trades, double r, double pnl) {
  CalendarDay c;
  c.date = at(y, m, d);
  c.tradesCount = trades;
  c.totalR = r;
  c.totalPnlNet = pnl;
  return c;
}

// Lets m + i run past 12 and relies on monthStart to carry into the next year: monthsFrom(2023,
// 11, 14) asks for months 11 to 24 of 2023 and ends at December 2024.
std::vector<int64_t> monthsFrom(int y, int m, int count) {
  std::vector<int64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(monthStart(y, m + i));
  return out;
}

TEST_F(DashboardCalendarModelTest, MonthsRollOverAndRangesSpanWholeDays) {
  struct Case {
    int year, month;
    int wantYear, wantMonth;
  };
  // Zero and negative months need flooring division. Counted from zero, month -12 is index -13,
  // which floors to two years back with remainder 11, hence December 2023; division that truncates
  // toward zero would go back only one year.
  const Case cases[] = {{2025, 0, 2024, 12}, {2025, 13, 2026, 1}, {2025, -11, 2024, 1},
                        {2025, -12, 2023, 12}, {2025, 25, 2027, 1}, {2025, 6, 2025, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month));
    EXPECT_EQ(monthStart(c.year, c.month), at(c.wantYear, c.wantMonth, 1));
  }
  EXPECT_EQ(shiftMonth(at(2025, 12, 1), 1), at(2026, 1, 1));
  EXPECT_EQ(shiftMonth(at(2025, 1, 1), -1), at(2024, 12, 1));

  struct RangeCase {
    DateRange got, want;
  };
  // Ranges are inclusive and end on the last millisecond of the local day. 9 March 2025 lasts 23
  // hours in New York, so midnight plus 24 hours less a millisecond would end at 00:59:59.999 on
  // the 10th. A last day of 40 is clamped to the month's end, 28 February. Tapping the only
  // selected day widens the range to the whole month, while any other tap, including one on a day
  // among several selected, narrows it to that day.
  const RangeCase ranges[] = {
      {monthRange(at(2024, 2, 1)), {at(2024, 2, 1), at(2024, 2, 29, 23, 59, 59, 999)}},
      {monthRange(at(2025, 3, 1)), {at(2025, 3, 1), at(2025, 3, 31, 23, 59, 59, 999)}},  // the clock moves on the 9th
      {dayRange(at(2025, 3, 1), 9, 9), {at(2025, 3, 9), at(2025, 3, 9, 23, 59, 59, 999)}},
      {dayRange(at(2025, 2, 1), 3, 40), {at(2025, 2, 3), at(2025, 2, 28, 23, 59, 59, 999)}},
      {dayTapRange(at(2025, 5, 1), {}, 7), {at(2025, 5, 7), at(2025, 5, 7, 23, 59, 59, 999)}},
      {dayTapRange(at(2025, 5, 1), {7}, 7), {at(2025, 5, 1), at(2025, 5, 31, 23, 59, 59, 999)}},
      {dayTapRange(at(2025, 5, 1), {7}, 8), {at(2025, 5, 8), at(2025, 5, 8, 23, 59, 59, 999)}},
      {dayTapRange(at(2025, 5, 1), {7, 8}, 7), {at(2025, 5, 7), at(2025, 5, 7, 23, 59, 59, 999)}},
  };
  for (size_t i = 0; i < std::size(ranges); ++i) {
    // These rows carry no name, so the index identifies the one that failed.
    SCOPED_TRACE(i);
    EXPECT_EQ(ranges[i].got, ranges[i].want);
  }
  EXPECT_EQ(quarterMonths(at(2025, 8, 1)), (std::vector<int64_t>{at(2025, 7, 1), at(2025, 8, 1), at(2025, 9, 1)}));
  EXPECT_EQ(quarterMonths(at(2025, 12, 1)),
            (std::vector<int64_t>{at(2025, 10, 1), at(2025, 11, 1), at(2025, 12, 1)}));
}

TEST_F(DashboardCalendarModelTest, AggregatesCountEveryDayAndYearTotalsOnlyInRangeMonths) {
  // November 2023 to December 2024; March 2023 and January 2025 have trades outside it.
  const CalendarDayList days = {day(2023, 3, 10, 2, 5, 500),    day(2023, 11, 2, 1, 1.5, 150),
                                day(2023, 11, 20, 2, -0.5, -40), day(2023, 12, 5, 3, 2, 200),
                                day(2024, 6, 3, 4, -1, -90),     day(2024, 6, 4, 0, 9, 900),
                                day(2025, 1, 2, 1, 3, 300)};
  // Groups days under the key year * 100 + month, without regard to any range: the seven days fall
  // into five months, March 2023 and January 2025 included.
  const auto aggs = monthAggregates(days);
  EXPECT_EQ(aggs.size(), 5u);
  EXPECT_EQ(aggs.at(202303), (MonthAgg{5, 500, 2}));
  // Two days add up: R 1.5 - 0.5 = 1, PnL 150 - 40 = 110, trades 1 + 2 = 3.
  EXPECT_EQ(aggs.at(202311), (MonthAgg{1, 110, 3}));
  EXPECT_EQ(aggs.at(202406), (MonthAgg{-1, -90, 4}));  // a day without trades adds nothing
  EXPECT_EQ(aggs.at(202501).tradeCount, 1);

  const auto months = monthsFrom(2023, 11, 14);
  const auto inRange = monthKeysOf(months);
  EXPECT_EQ(yearsOf(months), (std::vector<int>{2023, 2024}));
  // Only November and December 2023 are in range, so trades are 3 + 3 and R is 1 + 2; March's 5 R
  // and 2 trades stay out. The flag switches the value to PnL, 110 + 200 = 310, and leaves the
  // count alone.
  EXPECT_EQ(yearTotal(2023, aggs, inRange, false), (Total{6, 3}));
  EXPECT_EQ(yearTotal(2023, aggs, inRange, true), (Total{6, 310}));
  EXPECT_EQ(yearTotal(2024, aggs, inRange, false), (Total{4, -1}));
  // January 2025 has an aggregate but is not among the range keys, so the year comes out as zero
  // instead of failing.
  EXPECT_EQ(yearTotal(2025, aggs, inRange, false), (Total{0, 0}));

  const auto byMonth = daysByMonth(monthsFrom(2024, 5, 2), days);
  // May has no days and therefore gets no entry, so a lookup by month key must allow for a missing
  // one.
  ASSERT_EQ(byMonth.size(), 1u);
  // The day without trades is kept in the bucket and is left out only by summarizeMonth, which
  // reports 4 trades on 1 trading day and ignores its 9 R.
  EXPECT_EQ(byMonth.at(202406).size(), 2u);
  EXPECT_EQ(summarizeMonth(byMonth.at(202406)), (state::MonthSummary{-1, -90, 4, 1}));
}

TEST_F(DashboardCalendarModelTest, TileContents) {
  const QColor white = QColor(0xFF, 0xFF, 0xFF);
  auto tint = [](const QColor& c, double a) {
    QColor t = c;
    t.setAlphaF(a);
    return t;
  };
  const QColor dimName = tint(color::neutral, 0.55);
  // Fields are R, PnL and trade count. flat has trades that net to zero, while none has no trades
  // at all; the two must look different on a tile.
  const MonthAgg win{2.5, 1234.5, 3}, loss{-1.25, -50, 1}, flat{0, 0, 2}, none{0, 0, 0};
  struct Case {
    const char* name;
    const MonthAgg* agg;
    bool inRange, money, hasColumn, hovered;
    MonthTileContent want;
  };
  // A zero result with trades counts as positive, but a zero-count aggregate is drawn just like a
  // null one: dash, no count, no tint. Hovering raises the tint's alpha from 0.18 to 0.26. Without
  // a value column only the value turns into a dash. Out of range wins over everything: that row
  // passes a winning month and hover, yet gets no value, count, tint or border. Tile money shows
  // no cents.
  const Case cases[] = {
      {"win R", &win, true, false, true, false,
       {"MAR", white, "3t", StyledText{"+2.5R", color::positive}, tint(color::positive, 0.18), true}},
      {"win hovered", &win, true, false, true, true,
       {"MAR", white, "3t", StyledText{"+2.5R", color::positive}, tint(color::positive, 0.26), true}},
      {"win money", &win, true, true, true, false,
       {"MAR", white, "3t", StyledText{"+$1,234", color::positive}, tint(color::positive, 0.18), true}},
      {"loss", &loss, true, false, true, false,
       {"MAR", white, "1t", StyledText{"-1.25R", color::negative}, tint(color::negative, 0.18), true}},
      {"flat", &flat, true, false, true, false,
       {"MAR", white, "2t", StyledText{"+0R", color::positive}, tint(color::positive, 0.18), true}},
      {"in range, no trades", nullptr, true, false, true, false,
       {"MAR", white, "", StyledText{"\u2014", color::neutral}, color::tileBackground, true}},
      {"zero-count aggregate", &none, true, false, true, false,
       {"MAR", white, "", StyledText{"\u2014", color::neutral}, color::tileBackground, true}},
      {"no column keeps tint and count", &win, true, false, false, false,
       {"MAR", white, "3t", StyledText{"\u2014", color::neutral}, tint(color::positive, 0.18), true}},
      {"out of range", &win, false, false, true, true,
       {"MAR", dimName, "", std::nullopt, color::tileBackground, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = monthTileContent(3, c.agg, c.inRange, c.money, std::string("USD"), c.hasColumn, c.hovered);
    EXPECT_EQ(got.name, c.want.name);
    // Comparing rgba() looks at 8 bits per channel, so the finer precision in which QColor stores
    // alpha cannot cause a mismatch.
    EXPECT_EQ(got.nameColor.rgba(), c.want.nameColor.rgba());
    EXPECT_EQ(got.countText, c.want.countText);
    EXPECT_EQ(got.value, c.want.value);
    EXPECT_EQ(got.background.rgba(), c.want.background.rgba());
    EXPECT_EQ(got.bordered, c.want.bordered);
  }
}

TEST_F(DashboardCalendarModelTest, TotalTextsAndColours) {
  const std::optional<std::string> usd = "USD";
  struct Case {
    const char* name;
    Total total;
    bool money, hasColumn;
    StyledText year, header;
  };
  // The two texts differ in one row: a zero total with trades reads "+0R" for the year but a dash
  // in the header, still in the positive colour. No trades or no column gives a neutral dash in
  // both, whatever the value. Unlike tiles, totals keep two decimals, so 2.346 becomes 2.35.
  const Case cases[] = {
      {"positive R", {4, 2.346}, false, true, {"+2.35R", color::positive}, {"+2.35R", color::positive}},
      {"negative money", {2, -1234.567}, true, true, {"-$1,234.57", color::negative}, {"-$1,234.57", color::negative}},
      {"zero with trades", {3, 0}, false, true, {"+0R", color::positive}, {"\u2014", color::positive}},
      {"no trades", {0, 0}, false, true, {"\u2014", color::neutral}, {"\u2014", color::neutral}},
      {"no column", {3, 5}, false, false, {"\u2014", color::neutral}, {"\u2014", color::neutral}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(yearTotalText(c.total, c.money, c.hasColumn, usd), c.year);
    EXPECT_EQ(headerTotalText(c.total, c.money, c.hasColumn, usd), c.header);
  }
  EXPECT_STREQ(totalLabel(true), "Total PnL");
  EXPECT_STREQ(totalLabel(false), "Total Risk");
}

TEST_F(DashboardCalendarModelTest, ColumnsAndTileWidths) {
  // Columns follow the month count up to a cap of 3, and never drop below 1, even for an empty
  // list.
  const std::pair<size_t, int> cols[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {12, 3}, {0, 1}};
  for (auto [n, want] : cols) EXPECT_EQ(multiMonthsColumns(n), want) << n;
  // The results fit gaps of 10 between tiles, rounded down: (1000 - 20) / 3 gives 326 and (1000 -
  // 10) / 2 gives 495. A width of 15 leaves -5 for three tiles, which is clamped to 0.
  EXPECT_EQ(multiMonthsTileWidth(1000, 3), 326);
  EXPECT_EQ(multiMonthsTileWidth(1000, 2), 495);
  EXPECT_EQ(multiMonthsTileWidth(15, 3), 0);  // narrower than its gaps
}

TEST_F(DashboardCalendarModelTest, HeaderTitleCountAndTotalByViewKind) {
  const DateTimeFormatter mdy(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, localZone());
  const DateTimeFormatter ymd(ResolvedDateFormat::yyyymmdd, ResolvedTimeFormat::twentyFourHour, localZone());
  const CalendarDayList days = {day(2024, 11, 4, 2, 1, 100), day(2024, 12, 9, 1, -3, -300),
                                day(2025, 1, 6, 4, 2, 200),  day(2025, 2, 3, 1, 0.5, 50),
                                day(2025, 3, 3, 2, 1, 10),   day(2025, 8, 1, 3, 4, 40)};
  state::CalendarYearData year2025;
  year2025.year = 2025;
  year2025.monthSummaries[1] = {2, 200, 4, 1};
  year2025.monthSummaries[2] = {0.5, 50, 1, 1};
  year2025.monthSummaries[3] = {1, 10, 2, 1};
  year2025.monthSummaries[8] = {4, 40, 3, 1};
  // Matches the sum of the four months above: 7.5 R, 300 PnL, 10 trades, 4 trading days.
  year2025.yearSummary = {7.5, 300, 10, 4};
  state::CalendarYearData year2024 = year2025;  // the selected month's year is 2024 for the crossing range
  year2024.year = 2024;
  // Replaces only the month summaries; yearSummary still holds the 2025 figures copied above.
  year2024.monthSummaries = {{11, {1, 100, 2, 1}}, {12, {-3, -300, 1, 1}}};
  const state::MonthSummary march{1, 10, 2, 1};

  auto multi = [](std::vector<int64_t> months) {
    state::SelectedRangeView v;
    v.months = std::move(months);
    return v;
  };
  // A view with no months and no flag set is the single-month view.
  state::SelectedRangeView single, yearView, quarter;
  yearView.isFullYear = true;
  quarter.isQuarter = true;
  struct Case {
    const char* name;
    state::SelectedRangeView view;
    int64_t month;
    const DateTimeFormatter* formatter;
    const state::CalendarYearData* year;
    bool money;
    CalendarViewKind kind;
    HeaderFigures want;
  };
  // Figures are trade count, then R or PnL. Views over several months must sum the day list, since
  // the year data covers one year: November 2024 to February 2025 gives 2 + 1 + 4 + 1 = 8 trades
  // and 1 - 3 + 2 + 0.5 = 0.5 R. Quarters take their own three months, so Q1 has 4 + 1 + 2 = 7
  // trades. Thirteen months already count as multiYear, even though the last is only January 2026.
  const Case cases[] = {
      {"month", single, at(2025, 3, 1), &mdy, &year2025, false, CalendarViewKind::singleMonth, {"March 2025", {2, 1}}},
      {"month year first", single, at(2025, 3, 1), &ymd, &year2025, true, CalendarViewKind::singleMonth,
       {"2025 March", {2, 10}}},
      {"year", yearView, at(2025, 3, 1), &mdy, &year2025, false, CalendarViewKind::year, {"2025", {10, 7.5}}},
      {"quarter", quarter, at(2025, 8, 1), &mdy, &year2025, true, CalendarViewKind::quarter, {"Q3 2025", {3, 40}}},
      {"quarter one", quarter, at(2025, 2, 1), &mdy, &year2025, false, CalendarViewKind::quarter,
       {"Q1 2025", {7, 3.5}}},
      {"three months", multi(monthsFrom(2025, 3, 3)), at(2025, 3, 1), &mdy, &year2025, false,
       CalendarViewKind::multiMonths, {"Mar \u2013 May 2025", {2, 1}}},
      {"across a year", multi(monthsFrom(2024, 11, 4)), at(2024, 11, 1), &mdy, &year2024, false,
       CalendarViewKind::multiMonths, {"Nov 2024 \u2013 Feb 2025", {8, 0.5}}},
      {"24 months", multi(monthsFrom(2024, 1, 24)), at(2024, 1, 1), &mdy, &year2024, true, CalendarViewKind::multiYear,
       {"2024 \u2013 2025", {13, 100}}},
      {"13 months in a row of one year's start", multi(monthsFrom(2025, 1, 13)), at(2025, 1, 1), &mdy, &year2025,
       false, CalendarViewKind::multiYear, {"2025 \u2013 2026", {10, 7.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(viewKind(c.view), c.kind);
    EXPECT_EQ(headerFigures(c.view, c.month, *c.formatter, march, *c.year, days, c.money), c.want);
  }
  // A range of one month, or one lying within one year, is titled without a dash.
  EXPECT_EQ(monthsTitle(monthsFrom(2025, 3, 1)), "Mar 2025");
  EXPECT_EQ(yearsTitle(monthsFrom(2025, 1, 12)), "2025");
}

// The shown month is the machine's midnight of its first day; the title names that month
// whatever the display zone the formatter carries, west or east of the machine.
TEST_F(DashboardCalendarModelTest, TheSingleMonthTitleNamesTheShownMonthInEveryDisplayZone) {
  // In the first pair, midnight on 1 January 2026 in UTC is still 19:00 on 31 December 2025 in New
  // York, so formatting that instant in the display zone would name the wrong month and year.
  const struct {
    const char* machine;
    const char* display;
  } cases[] = {{"UTC", "America/New_York"}, {"UTC", "Asia/Tokyo"},   {"America/New_York", "UTC"},
               {"Asia/Tokyo", "America/Los_Angeles"}, {"America/New_York", "America/New_York"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.machine) + " / " + k.display);
    // Must come before at() below, which reads the machine zone to place the month's midnight.
    setLocalZoneForTesting(findZone(k.machine).zone);
    const DateTimeFormatter formatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour,
                                      findZone(k.display).zone);
    // January and December sit at the year's edges; March and November contain New York's clock
    // changes, the latter on 1 November 2026 itself.
    for (int month : {1, 3, 11, 12}) {
      const int64_t shown = at(2026, month, 1);
      const HeaderFigures h = headerFigures(state::SelectedRangeView{}, shown, formatter, state::MonthSummary{},
                                            state::CalendarYearData{}, {}, false);
      static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
      EXPECT_EQ(h.title, std::string(names[month - 1]) + " 2026");
    }
  }
}

TEST_F(DashboardCalendarModelTest, TodayButtonShowsUnlessTodayInTheCurrentMonth) {
  // Mid-month and mid-afternoon, so the check has to compare year and month and not the instants
  // themselves.
  const int64_t now = at(2025, 3, 12, 15);
  EXPECT_FALSE(showTodayButton(at(2025, 3, 1), Period::today, now));
  EXPECT_TRUE(showTodayButton(at(2025, 2, 1), Period::today, now));
  EXPECT_TRUE(showTodayButton(at(2025, 3, 1), Period::custom, now));
  EXPECT_TRUE(showTodayButton(at(2024, 3, 1), Period::today, now));  // same month, other year
}

TEST_F(DashboardCalendarModelTest, TitleBoxMeasuresTheYearOnce) {
  const DateTimeFormatter mdy(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, localZone());
  const DateTimeFormatter ymd(ResolvedDateFormat::yyyymmdd, ResolvedTimeFormat::twentyFourHour, localZone());
  const QFont font = calendar::calendarFont(16, QFont::DemiBold);
  const QFontMetricsF fm(font);
  TitleBoxMeasure measure;
  const int w = measure.width(2025, mdy, font, "March 2025");
  // The box fits the year's widest month title, not the shorter one passed in, rounded up plus 4
  // pixels. That keeps the width steady while paging through the months, as the loop below
  // confirms.
  EXPECT_EQ(w, static_cast<int>(std::ceil(fm.horizontalAdvance("September 2025"))) + 4);
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(measure.width(2025, mdy, font, mdy.monthYear(at(2025, m, 1))), w);
  EXPECT_EQ(measure.yearMeasurements(), 1);
  // A wider current title widens the box without measuring the year again.
  const std::string wide = "Nov 2024 \u2013 Feb 2025 and more";
  EXPECT_EQ(measure.width(2025, mdy, font, wide),
            static_cast<int>(std::ceil(fm.horizontalAdvance(QString::fromStdString(wide)))) + 4);
  EXPECT_EQ(measure.yearMeasurements(), 1);
  // Each of these three calls changes one thing the cached width depends on: the year, then the
  // order of month and year, then the font size. Each forces a new measurement, taking the count
  // from 1 to 4.
  measure.width(2026, mdy, font, "May 2026");
  measure.width(2026, ymd, font, "2026 May");
  QFont bigger = font;
  bigger.setPixelSize(20);
  measure.width(2026, ymd, bigger, "2026 May");
  EXPECT_EQ(measure.yearMeasurements(), 4);
}

}  // namespace
}  // namespace vp::dashboard
