/*
 * Builds the time analysis tables and charts from hand-made metrics and checks their texts, tints,
 * bar lengths, tooltips and placeholders. Header and cell tests call the static row builders
 * directly. The others put an `Inputs` into a provider container, construct widgets on it and then
 * switch the metric mode on the live container to see the widgets follow. Some tests also save
 * pictures of the widgets, which shows them on the way. Containers are declared before their
 * widgets, so the widgets are destroyed first.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <limits>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/time_analysis/day_of_week_views.h"
#include "presentation/screens/time_analysis/hourly_views.h"
#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/widgets/hoverable_table_row.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::time_analysis_tables_tests {
namespace {

using namespace time_analysis;
using state::ProviderContainer;
// Used as a profit factor; the tables must print it as `kInfinity`.
const double kInf = std::numeric_limits<double>::infinity();

// Averages follow from the total and the trade count, so `trades` must not be 0. Money is 1000
// times R, which lets a test tell the modes apart: 1.2345 R gives 1234.5, shown as "+1.2K", and
// over two trades an average of 617.25, shown as "+617".
DayOfWeekMetrics weekdayMetrics(int weekday, double totalR, int64_t trades = 2, double winRate = 50, double pf = 1.5) {
  static const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  DayOfWeekMetrics d;
  d.weekday = weekday;
  // Weekdays run from 1 (Monday) to 7. The range check keeps an invalid one, such as the 9 used
  // below, from indexing past the names and gives it an empty label.
  d.label = weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "";
  d.tradeCount = trades;
  d.totalR = totalR;
  d.avgR = totalR / static_cast<double>(trades);
  d.totalPnl = totalR * 1000;
  d.avgPnl = d.totalPnl / static_cast<double>(trades);
  d.winRateR = d.winRatePnl = winRate;
  d.profitFactorR = d.profitFactorPnl = pf;
  return d;
}

// Always three trades, with money at 100 times R and the median at half the total. A total of 3
// therefore gives an average of 1 and a median of 1.5, so the three columns can't be swapped
// unnoticed.
SessionMetrics session(std::string name, double totalR, double topWin = 45.6) {
  SessionMetrics s;
  s.session = std::move(name);
  s.tradeCount = 3;
  s.totalR = totalR;
  s.avgR = totalR / 3;
  s.totalPnl = totalR * 100;
  s.avgPnl = s.totalPnl / 3;
  s.medianR = totalR / 2;
  s.medianPnl = s.totalPnl / 2;
  s.winRateR = s.winRatePnl = 57.14;
  s.profitFactorR = s.profitFactorPnl = 2;
  s.topWinnerPctR = s.topWinnerPctPnl = topWin;
  return s;
}

// `position` starts at 1; a 0 would index before the first label.
TradeSequenceMetrics place(int position, double totalR) {
  static const char* labels[] = {"1st", "2nd", "3rd", "4th", "5th+"};
  TradeSequenceMetrics t;
  t.position = position;
  // Positions from 5 up share the label "5th+".
  t.label = labels[std::min(position, 5) - 1];
  t.tradeCount = 4;
  t.totalR = totalR;
  t.avgR = totalR / 4;
  t.totalPnl = totalR * 10;
  t.avgPnl = t.totalPnl / 4;
  t.winRateR = t.winRatePnl = 50;
  return t;
}

// `start` counts minutes from midnight and `minutes` is the width, so 13 * 60 with 60 covers 13:00
// to 14:00. A bucket may run past midnight.
HourMetrics bucket(int start, int minutes, double totalR, double pf = 1.2) {
  HourMetrics h;
  h.bucketStartMinute = start;
  h.bucketMinutes = minutes;
  h.tradeCount = 2;
  h.totalR = totalR;
  h.avgR = totalR / 2;
  h.totalPnl = totalR * 100;
  h.avgPnl = h.totalPnl / 2;
  h.winRateR = h.winRatePnl = 50;
  h.profitFactorR = h.profitFactorPnl = pf;
  h.topWinnerPctR = h.topWinnerPctPnl = 45.6;
  return h;
}

// What one container serves. With all defaults the metric lists are empty, which is how the
// placeholder tests get their state.
struct Inputs {
  std::vector<DayOfWeekMetrics> days;
  std::vector<SessionMetrics> sessions;
  std::vector<TradeSequenceMetrics> places;
  std::vector<HourMetrics> hours;
  std::set<std::string> columns = {"TRADE_RESULT", "NET_RISK_RESULT", "PNL_NET"};
  std::optional<std::string> currency = "USD";
  ResolvedTimeFormat clock = ResolvedTimeFormat::twentyFourHour;
};

// Overrides the data providers with fixed values, but not the metric mode, which stays switchable
// through `setMoney`. To change the data or the clock, a test builds another container.
std::unique_ptr<ProviderContainer> tablesContainer(const Inputs& in) {
  return std::make_unique<ProviderContainer>(std::vector<state::Override>{
      state::dayOfWeekProvider.overrideWithValue(in.days),
      state::sessionPerformanceProvider.overrideWithValue(in.sessions),
      state::tradeSequenceProvider.overrideWithValue(in.places),
      state::timeAnalysisProvider.overrideWithValue(in.hours),
      state::timeAnalysisColumnsProvider.overrideWithValue(in.columns),
      state::activeCurrencySymbolProvider.overrideWithValue(in.currency),
      state::dateTimeFormatterProvider.overrideWithValue(
          DateTimeFormatter(ResolvedDateFormat::ddmmyyyy, in.clock, nullptr)),
  });
}

// Changes the mode on a container whose widgets already exist, so they have to update themselves.
void setMoney(ProviderContainer& c, bool money) {
  c.notifier(state::timeAnalysisMetricModeProvider).set(money ? MetricMode::pnl : MetricMode::r);
}

// Leaves the widget visible, styled and resized; later visibility checks on the hourly view depend
// on that. The height is at least 120, even if the size hint is smaller.
void savePicture(QWidget* w, const QString& name, int width = 560) {
  w->setStyleSheet(QStringLiteral("background: #0C0C0E"));
  w->setAutoFillBackground(true);
  w->resize(width, std::max(120, w->sizeHint().height()));
  w->show();
  // Lets the widget settle after showing, before it is grabbed.
  test::settle();
  EXPECT_TRUE(w->grab().save(test::screensDir() + "/" + name + ".png"));
}

// R headers carry no currency even though one is passed. In money mode USD turns into "$", while
// CHF is printed as its code.
TEST(TimeAnalysisTables, HeadersInBothModesAndCurrencies) {
  struct Case {
    bool money;
    std::optional<std::string> currency;
    QStringList day, session, sequence, hourly;
  } cases[] = {
      {false, "USD",
       {"Day", "Trades", "Total Risk", "Avg Risk", "Win (%)", "PF"},
       {"Session", "Trades", "Total Risk", "Avg Risk", "Median", "Win (%)", "PF", "Top Win %"},
       {"Trade\nin Day", "Trades", "Total Risk", "Avg Risk", "Win (%)"},
       {"Time", "Trades", "Total Risk", "Avg Risk", "Median", "Win (%)", "PF", "Top Win %"}},
      {true, "USD",
       {"Day", "Trades", "Total PnL ($)", "Avg PnL ($)", "Win (%)", "PF"},
       {"Session", "Trades", "Total PnL ($)", "Avg PnL ($)", "Median ($)", "Win (%)", "PF", "Top Win %"},
       {"Trade\nin Day", "Trades", "Total PnL ($)", "Avg PnL ($)", "Win (%)"},
       {"Time", "Trades", "Total PnL ($)", "Avg PnL ($)", "Median ($)", "Win (%)", "PF", "Top Win %"}},
      {true, "CHF",
       {"Day", "Trades", "Total PnL (CHF)", "Avg PnL (CHF)", "Win (%)", "PF"},
       {"Session", "Trades", "Total PnL (CHF)", "Avg PnL (CHF)", "Median (CHF)", "Win (%)", "PF", "Top Win %"},
       {"Trade\nin Day", "Trades", "Total PnL (CHF)", "Avg PnL (CHF)", "Win (%)"},
       {"Time", "Trades", "Total PnL (CHF)", "Avg PnL (CHF)", "Median (CHF)", "Win (%)", "PF", "Top Win %"}},
  };
  for (const auto& c : cases) {
    // The caller owns the row a builder returns, hence the `unique_ptr`.
    std::unique_ptr<QWidget> d(DayOfWeekTable::buildHeaderRow(c.money, c.currency));
    std::unique_ptr<QWidget> s(SessionPerformanceTable::buildHeaderRow(c.money, c.currency));
    std::unique_ptr<QWidget> t(TradeSequenceTable::buildHeaderRow(c.money, c.currency));
    std::unique_ptr<QWidget> h(HourlyTable::buildHeaderRow(c.money, c.currency));
    // Compares the entire list, so a missing, extra or reordered column fails as well.
    EXPECT_EQ(rowTexts(d.get()), c.day);
    EXPECT_EQ(rowTexts(s.get()), c.session);
    EXPECT_EQ(rowTexts(t.get()), c.sequence);
    EXPECT_EQ(rowTexts(h.get()), c.hourly);
  }
}

TEST(TimeAnalysisTables, DayCellsWithAndWithoutAResultColumn) {
  struct Case {
    DayOfWeekMetrics m;
    // Without a result column the win rate and profit factor become dashes, although the metrics
    // hold values for them; totals and averages still show.
    bool money, hasResult;
    QStringList texts;
    // The tint follows the total: gains and losses are tinted, a total of exactly 0 is not. A
    // missing result column doesn't change it.
    bool tinted;
  } cases[] = {
      {weekdayMetrics(1, 2.5, 2, 100, kInf), false, true, {"Mon", "2", "+2.5", "+1.25", "100", kInfinity}, true},
      {weekdayMetrics(2, -3, 3, 0, 0), false, true, {"Tue", "3", "-3", "-1", "0", kDash}, true},
      {weekdayMetrics(3, 0, 2, 57.14, 0), false, true, {"Wed", "2", "0", "0", "57.1", kDash}, false},
      {weekdayMetrics(4, 1.2345, 2, 50, 1.5), true, true, {"Thu", "2", "+1.2K", "+617", "50", "1.5"}, true},
      {weekdayMetrics(5, 2.5, 2, 100, kInf), false, false, {"Fri", "2", "+2.5", "+1.25", kDash, kDash}, true},
      {weekdayMetrics(9, 1, 1, 100, kInf), false, true, {"", "1", "+1", "+1", "100", kInfinity}, true},
  };
  // Other edges covered here: a profit factor of 0 prints as a dash, a win rate of 57.14 is
  // rounded to 57.1, and weekday 9 leaves the name cell empty.
  for (const auto& c : cases) {
    std::unique_ptr<QWidget> row(DayOfWeekTable::buildDataRow(c.m, c.money, c.hasResult));
    EXPECT_EQ(rowTexts(row.get()), c.texts) << c.m.weekday;
    EXPECT_EQ(pillTint(rowPill(row.get())).has_value(), c.tinted) << c.m.weekday;
  }
}

TEST(TimeAnalysisTables, SessionAndSequenceCells) {
  // A total of 3 over three trades gives +3, +1 and a median of +1.5; the top winner share of 45.6
  // is rounded to 46%.
  std::unique_ptr<QWidget> s(SessionPerformanceTable::buildDataRow(session("London", 3), false, true));
  EXPECT_EQ(rowTexts(s.get()), (QStringList{"London", "3", "+3", "+1", "+1.5", "57.1", "2", "46%"}));
  // Money mode multiplies by 100. Without a result column the last three cells are dashes, the top
  // winner share among them.
  std::unique_ptr<QWidget> noResult(SessionPerformanceTable::buildDataRow(session("NY", 3), true, false));
  EXPECT_EQ(rowTexts(noResult.get()), (QStringList{"NY", "3", "+300", "+100", "+150", kDash, kDash, kDash}));
  // A session name that looks like a list is shown as it stands, not split. Its top winner share
  // of 0 prints as a dash.
  std::unique_ptr<QWidget> list(SessionPerformanceTable::buildDataRow(session("[\"Asia\",\"London\"]", -1, 0), false, true));
  EXPECT_EQ(rowTexts(list.get())[0], "[\"Asia\",\"London\"]");
  EXPECT_EQ(rowTexts(list.get()).back(), kDash);
  // The pill's width is capped, so a long name can't stretch it.
  EXPECT_LE(rowPill(list.get())->maximumWidth(), 75);

  std::unique_ptr<QWidget> t(TradeSequenceTable::buildDataRow(place(2, -2), false, false));
  EXPECT_EQ(rowTexts(t.get()), (QStringList{"2nd", "4", "-2", "-0.5", kDash}));
}

TEST(TimeAnalysisTables, TablesFollowTheirProvidersAndKeepTheirOrder) {
  Inputs in;
  in.days = {weekdayMetrics(1, 1.25), weekdayMetrics(3, -0.5), weekdayMetrics(5, 0)};
  // Neither alphabetical nor reordered by mode: the table has to keep the order the provider
  // gives.
  in.sessions = {session("New York", 5), session("London", 2), session("Asia", -1)};
  // Seven places, two more than the table may show.
  for (int i = 1; i <= 7; ++i) in.places.push_back(place(i, i - 3));
  auto c = tablesContainer(in);
  DayOfWeekTable days(*c);
  SessionPerformanceTable sessions(*c);
  TradeSequenceTable places(*c);
  ASSERT_FALSE(days.showsPlaceholder());
  EXPECT_EQ(days.dataRows().size(), 3u);
  EXPECT_EQ(places.dataRows().size(), 5u);  // never more than five
  // The same three widgets go through both modes, which tests their updating and not just their
  // first build.
  for (bool money : {false, true}) {
    setMoney(*c, money);
    QStringList order;
    // Rows are asked for again after each switch, so no row pointer from the previous mode is
    // used.
    for (auto* row : sessions.dataRows()) order << rowTexts(row)[0];
    EXPECT_EQ(order, (QStringList{"New York", "London", "Asia"})) << money;
    EXPECT_EQ(rowTexts(days.headerRow())[2], money ? "Total PnL ($)" : "Total Risk");
    savePicture(&days, money ? "time_day_table_money" : "time_day_table_r", 420);
    savePicture(&sessions, money ? "time_session_table_money" : "time_session_table_r", 620);
    savePicture(&places, money ? "time_sequence_table_money" : "time_sequence_table_r", 420);
  }
  auto rows = days.findChildren<HoverableTableRow*>();
  ASSERT_FALSE(rows.empty());
  test::hover(rows[0]);
  EXPECT_TRUE(rows[0]->hovered());
  test::unhover(rows[0]);
  EXPECT_FALSE(rows[0]->hovered());

  // Default inputs: all four tables must show their own placeholder text.
  auto empty = tablesContainer({});
  DayOfWeekTable d(*empty);
  SessionPerformanceTable s(*empty);
  TradeSequenceTable t(*empty);
  HourlyTable h(*empty);
  const std::pair<TimeAnalysisTable*, const char*> placeholders[] = {
      {&d, "No day of week data"}, {&s, "No session data"}, {&t, "No sequence data"}, {&h, "No time data"}};
  for (const auto& [table, text] : placeholders) {
    EXPECT_TRUE(table->showsPlaceholder()) << text;
    EXPECT_EQ(table->placeholderText(), text);
  }
}

// Runs the same buckets under both clocks. The second bucket starts at half past, and the third
// starts at 23:55 and lasts 7 minutes, so its end must wrap to 00:02.
TEST(TimeAnalysisTables, HourlyTimeCellsBarsAndInfiniteFactor) {
  Inputs in;
  in.hours = {bucket(13 * 60, 60, 2, kInf), bucket(13 * 60 + 30, 60, -1), bucket(23 * 60 + 55, 7, 0)};
  for (auto clock : {ResolvedTimeFormat::twentyFourHour, ResolvedTimeFormat::twelveHour}) {
    in.clock = clock;
    // The formatter is fixed when the container is built, so each clock needs its own.
    auto c = tablesContainer(in);
    const bool twelve = clock == ResolvedTimeFormat::twelveHour;
    HourlyTable table(*c);
    const auto rows = table.dataRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rowTexts(rows[0])[0], twelve ? QStringLiteral("1:00 PM \u2013 2:00 PM") : QStringLiteral("13:00 \u2013 14:00"));
    // Index 6 is the "PF" column of the hourly header.
    EXPECT_EQ(rowTexts(rows[0])[6], kInfinity);
    EXPECT_EQ(rowTexts(rows[2])[0], twelve ? QStringLiteral("11:55 PM \u2013 12:02 AM") : QStringLiteral("23:55 \u2013 00:02"));
    HourlyBarChart bars(*c);
    const auto barRows = bars.rows();
    ASSERT_EQ(barRows.size(), 3u);
    // The 12-hour bar label drops the minutes on a full hour ("1 PM") but keeps them otherwise
    // ("1:30 PM").
    EXPECT_EQ(barRows[0]->label(), twelve ? "1 PM" : "13:00");
    EXPECT_EQ(barRows[1]->label(), twelve ? "1:30 PM" : "13:30");
    // Bar length is the size of the total relative to the largest one, ignoring the sign: 2 gives
    // 1, -1 gives 0.5 and 0 gives 0.
    EXPECT_DOUBLE_EQ(barRows[0]->fraction(), 1);
    EXPECT_DOUBLE_EQ(barRows[1]->fraction(), 0.5);
    EXPECT_DOUBLE_EQ(barRows[2]->fraction(), 0);
    EXPECT_EQ(barRows[1]->tooltipText(), twelve ? "1:30 PM  -1" : "13:30  -1");
    if (twelve) {
      HourlyPerformanceView view(*c);
      // Has to come before the visibility checks, since a child widget only counts as visible once
      // its window is shown. At 900 px the bars fit beside the table; at 600 px they are hidden.
      savePicture(&view, "time_hourly_view", 900);
      EXPECT_TRUE(view.bars()->isVisible());
      view.resize(600, view.height());
      test::settle();
      EXPECT_FALSE(view.bars()->isVisible());
    }
  }
  // With only zero totals the largest value is 0 as well. The fraction must still be 0; a NaN from
  // 0 / 0 would fail the comparison.
  in.hours = {bucket(540, 60, 0), bucket(600, 60, 0)};
  auto zero = tablesContainer(in);
  HourlyBarChart bars(*zero);
  for (auto* row : bars.rows()) EXPECT_DOUBLE_EQ(row->fraction(), 0);
}

// Follows one chart from R to money and then checks the all-zero and empty cases. `plot` is
// fetched once and used across the mode switch.
TEST(DayOfWeekChart, BarsLabelsTooltipAndAllZero) {
  Inputs in;
  in.days = {weekdayMetrics(1, 1.25), weekdayMetrics(3, -0.5), weekdayMetrics(5, 2)};
  auto c = tablesContainer(in);
  DayOfWeekChart chart(*c);
  chart.resize(420, 240);
  chart.show();
  // Bar rectangles and hover positions are read below, so the window must be on screen with its
  // final size first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  ASSERT_FALSE(chart.showsPlaceholder());
  auto* plot = chart.plot();
  QStringList bottom;
  for (const auto& l : plot->bottomLabels()) bottom << l.text;
  EXPECT_EQ(bottom, (QStringList{"Mon", "Wed", "Fri"}));
  // Adjacent places, no gap for the missing weekdays.
  EXPECT_NEAR(plot->barRect(1).center().x() - plot->barRect(0).center().x(),
              plot->barRect(2).center().x() - plot->barRect(1).center().x(), 1e-9);
  // The axis is symmetric around 0 and sized by the largest absolute total plus 15%: with totals
  // 1.25, -0.5 and 2 it runs from -2.3 to 2.3, though the lowest value is only -0.5.
  EXPECT_DOUBLE_EQ(plot->frame().yMax, 2 * 1.15);
  EXPECT_DOUBLE_EQ(plot->frame().yMin, -2 * 1.15);
  // Starts false, so the test fails if no label sits at 0, not only if its text is wrong.
  bool zeroLabel = false;
  for (const auto& l : plot->leftLabels()) {
    if (l.at == 0) zeroLabel = l.text == "0";
    EXPECT_NE(l.at, plot->frame().yMax);  // no label at the axis' ends
  }
  EXPECT_TRUE(zeroLabel);

  // The tooltip uses the full weekday name, unlike the short axis label, and adds the unit.
  plot->hoverAt(plot->barRect(0).center());
  EXPECT_EQ(plot->tooltip(), (QStringList{"Monday", "+1.25R"}));
  plot->hoverAt(QPointF(plot->barRect(0).center().x(), plot->barRect(0).top() - 3));  // inside the 4 px slack
  EXPECT_EQ(plot->tooltip().value(0), "Monday");
  EXPECT_TRUE(chart.grab().save(test::screensDir() + "/time_day_chart_r.png"));

  setMoney(*c, true);
  EXPECT_EQ(chart.currencyLabel()->text(), "$");
  // Wednesday's -0.5 R is -500 in money, and the sign goes before the currency symbol.
  plot->hoverAt(plot->barRect(1).center());
  EXPECT_EQ(plot->tooltip(), (QStringList{"Wednesday", "-$500.00"}));
  EXPECT_TRUE(plot->animating());  // the same three bars move to their money values
  // Processes events until the bars stop moving, so the picture saved next shows their final
  // position.
  QTRY_VERIFY(!plot->animating());
  EXPECT_TRUE(chart.grab().save(test::screensDir() + "/time_day_chart_money.png"));

  // With all totals at 0 there is no range to scale by. The chart must still paint, with a single
  // label on the left axis.
  in.days = {weekdayMetrics(2, 0), weekdayMetrics(4, 0)};
  auto zero = tablesContainer(in);
  DayOfWeekChart flat(*zero);
  flat.resize(420, 240);
  flat.show();
  test::settle();
  EXPECT_FALSE(flat.grab().isNull());
  EXPECT_EQ(flat.plot()->leftLabels().size(), 1u);

  auto none = tablesContainer({});
  DayOfWeekChart empty(*none);
  EXPECT_TRUE(empty.showsPlaceholder());
}

}  // namespace
}  // namespace vp::time_analysis_tables_tests
