/*
 * Pins the exact strings, colours and opacities that the time analysis text helpers return for
 * headers, value cells, clock times, heatmap cells and tooltips. Most tests walk a table of inputs
 * and expected results, so a new edge case is usually one more row. A money flag runs through many
 * of the helpers and switches them between risk units and PnL in a currency. The heatmap tests
 * build their input with one small cell factory, and a null cell pointer stands for a slot without
 * trades.
 */
#include "presentation/screens/time_analysis/time_analysis_texts.h"

#include <gtest/gtest.h>

#include <limits>

namespace vp::time_analysis {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The currency counts in money mode only: "USD" with the flag off still gives "Total Risk" and a
// plain "Median". USD becomes its symbol, CHF keeps its code, and both a missing and an empty
// currency drop the brackets altogether.
TEST(TimeAnalysisTexts, HeadersCarryTheCurrencyOnlyInMoneyMode) {
  struct Case {
    bool money;
    std::optional<std::string> currency;
    const char *total, *avg, *median;
  } cases[] = {
      {false, "USD", "Total Risk", "Avg Risk", "Median"},
      {true, "USD", "Total PnL ($)", "Avg PnL ($)", "Median ($)"},
      {true, "CHF", "Total PnL (CHF)", "Avg PnL (CHF)", "Median (CHF)"},
      {true, std::nullopt, "Total PnL", "Avg PnL", "Median"},
      {true, "", "Total PnL", "Avg PnL", "Median"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(metricHeader("Total", c.money, c.currency), QString::fromUtf8(c.total));
    EXPECT_EQ(metricHeader("Avg", c.money, c.currency), QString::fromUtf8(c.avg));
    EXPECT_EQ(medianHeader(c.money, c.currency), QString::fromUtf8(c.median));
  }
  EXPECT_EQ(currencySuffix("EUR"), QStringLiteral(" (\u20AC)"));
}

// A positive value carries a plus, zero has no sign, and thousands shorten: 1234.5 becomes "+1.2K"
// while -350 stays whole.
TEST(TimeAnalysisTexts, ValueCellsAreSignedAndColouredByTheirOwnSign) {
  struct Case {
    bool money;
    double value;
    const char* text;
  } cases[] = {
      {true, 1234.5, "+1.2K"}, {true, -350, "-350"}, {true, 45.5, "+45.5"},
      {false, 1.25, "+1.25"},  {false, 0, "0"},      {false, -0.5, "-0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatMetric(c.money, c.value), QString::fromUtf8(c.text)) << c.text;
  EXPECT_EQ(metricColor(2), tint::gain);
  EXPECT_EQ(metricColor(-2), tint::loss);
  EXPECT_EQ(metricColor(0), tint::neutral);
}

TEST(TimeAnalysisTexts, WinProfitFactorAndTopWinnerCells) {
  // One decimal at most, and no trailing zero: 57.14 gives "57.1" but 50 gives "50". With the flag
  // off the number is ignored and a dash is shown.
  EXPECT_EQ(winCellText(true, 57.14), "57.1");
  EXPECT_EQ(winCellText(true, 50), "50");
  EXPECT_EQ(winCellText(false, 57.14), kDash);

  // A profit factor of 0 is ambiguous, so the total decides: with a total of 0 or -3 the badge is
  // a dash, with a total of 1 it is "0". A nonzero factor ignores the total's sign, as 1.5 with -1
  // shows, and a missing result wins even over infinity.
  struct Pf {
    bool hasResult;
    double pf, total;
    QString text;
  } pfs[] = {
      {true, kInf, 2, kInfinity},  // winners and no loser
      {true, 0, -3, kDash},        // only losers
      {true, 0, 0, kDash},
      {true, 0, 1, "0"},
      {true, 1.5, -1, "1.5"},
      {false, 2, 2, kDash},
      {false, kInf, 2, kDash},
  };
  for (const auto& c : pfs) EXPECT_EQ(pfBadgeText(c.hasResult, c.pf, c.total), c.text) << c.pf << " " << c.total;

  EXPECT_EQ(topWinText(true, 45.6), "46%");
  EXPECT_EQ(topWinText(true, 0), kDash);
  EXPECT_EQ(topWinText(false, 45.6), kDash);
}

TEST(TimeAnalysisTexts, KeyPillIsTintedBySignAndPlainAtZero) {
  // The optional is dereferenced below, so the test has to stop here if it is empty.
  ASSERT_TRUE(keyPillTint(1).has_value());
  // QColor::rgb() reports the colour as opaque, so this compares the hue alone; the tint's own
  // alpha is checked on the next line.
  EXPECT_EQ(keyPillTint(1)->rgb(), tint::gain.rgb());
  EXPECT_NEAR(keyPillTint(1)->alphaF(), 0.18, 0.01);
  EXPECT_EQ(keyPillTint(-1)->rgb(), tint::loss.rgb());
  EXPECT_FALSE(keyPillTint(0).has_value());
  // Weekdays run from 1 (Monday) to 7 (Sunday); the numbers just outside, 0 and 8, give an empty
  // string.
  EXPECT_EQ(weekdayShort(1), "Mon");
  EXPECT_EQ(weekdayShort(7), "Sun");
  EXPECT_EQ(weekdayShort(0), "");
  EXPECT_EQ(weekdayShort(8), "");
}

TEST(TimeAnalysisTexts, BucketLabelsAndClockTexts) {
  const std::pair<int, const char*> labels[] = {{5, "5 min"},  {45, "45 min"},   {60, "1 hour"},
                                                {90, "1h 30m"}, {120, "2 hours"}, {240, "4 hours"}};
  for (const auto& [m, text] : labels) EXPECT_EQ(bucketLabelFor(m), text) << m;

  // The bar text drops ":00" on a full hour, but only on the twelve-hour clock: 780 is "1:00 PM"
  // in the table and "1 PM" on the bar, while 810 reads "1:30 PM" in both. Minute 1440 wraps to
  // midnight.
  struct Clock {
    int minute;
    bool twelve;
    const char *table, *bar;
  } clocks[] = {
      {13 * 60, true, "1:00 PM", "1 PM"},       {13 * 60 + 30, true, "1:30 PM", "1:30 PM"},
      {0, true, "12:00 AM", "12 AM"},           {12 * 60, true, "12:00 PM", "12 PM"},
      {9 * 60 + 5, false, "09:05", "09:05"},    {1440, false, "00:00", "00:00"},
  };
  for (const auto& c : clocks) {
    EXPECT_EQ(tableTimeText(c.minute, c.twelve), c.table) << c.minute;
    EXPECT_EQ(barTimeText(c.minute, c.twelve), c.bar) << c.minute;
  }
  // The end is start plus length, wrapped at midnight: 1435 + 7 = 1442, which is 2 minutes into
  // the next day.
  EXPECT_EQ(hourlyRangeText(23 * 60 + 55, 7, false), QStringLiteral("23:55 \u2013 00:02"));
  EXPECT_EQ(hourlyRangeText(13 * 60, 60, true), QStringLiteral("1:00 PM \u2013 2:00 PM"));
  EXPECT_EQ(hourlyRangeText(23 * 60, 60, true), QStringLiteral("11:00 PM \u2013 12:00 AM"));
  EXPECT_EQ(hourlyBarTooltip("1 PM", 1.25, false), "1 PM  +1.25");
}

TEST(TimeAnalysisTexts, HeatmapRowLabelsAndRanges) {
  // Buckets of whole hours (60, 120) are labelled by the hour alone; with 5, 30 or 90 minutes a
  // row can start off the hour, so the minutes are kept even for 09:00.
  struct Row {
    int start, bucket;
    const char* label;
  } rows[] = {{540, 60, "09"}, {840, 60, "14"}, {540, 30, "09:00"}, {570, 30, "09:30"},
              {120, 120, "02"}, {5, 5, "00:05"}, {570, 90, "09:30"}};
  for (const auto& r : rows) EXPECT_EQ(heatmapRowLabel(r.start, r.bucket), r.label) << r.start << "/" << r.bucket;
  EXPECT_EQ(heatmapTimeRange(23 * 60, 60), QStringLiteral("23:00 \u2013 00:00"));
  // A start beyond one day wraps as well: 1500 - 1440 = 60, hence 01:00.
  EXPECT_EQ(heatmapTimeRange(1440 + 60, 60), QStringLiteral("01:00 \u2013 02:00"));
  EXPECT_EQ(heatmapTimeRange(23 * 60 + 55, 7), QStringLiteral("23:55 \u2013 00:02"));
}

// The slot is fixed at 09:00 to 10:00 and the weekday keeps its default, since these tests vary
// only the figures.
HeatmapCell cell(int64_t count, double avgR, double winRate, double avgPnl = 0) {
  HeatmapCell c;
  c.bucketStartMinute = 540;
  c.bucketMinutes = 60;
  c.tradeCount = count;
  c.avgR = avgR;
  c.avgPnl = avgPnl;
  c.winRate = winRate;
  return c;
}

TEST(TimeAnalysisTexts, HeatmapCellOpacityByPanel) {
  const auto one = cell(3, 0, 50);
  // The expected opacities follow a ratio held within limits. For averages it is |value| / maxAbs
  // within 0.15 to 0.8: 1 / 2 gives 0.5, 0.01 / 2 is lifted to 0.15 and 2 / 2 is cut to 0.8. Win
  // rate uses the distance from 50, so 25 gives 25 / 50 = 0.5. Volume stays within 0.12 to 0.7,
  // and a maximum of 0 must give the lower limit rather than divide by zero.
  struct Case {
    HeatmapMetric metric;
    HeatmapCell c;
    double maxAbs;
    int64_t maxCount;
    QColor color;
    double opacity;
  } cases[] = {
      {HeatmapMetric::volume, one, 0, 3, tint::volume, 0.7},        // the maximum count
      {HeatmapMetric::volume, cell(1, 0, 0), 0, 100, tint::volume, 0.12},
      {HeatmapMetric::volume, cell(1, 0, 0), 0, 0, tint::volume, 0.12},
      {HeatmapMetric::avgValue, one, 0, 3, tint::gain, 0.15},       // every average 0
      {HeatmapMetric::avgValue, cell(1, -2, 0), 2, 3, tint::loss, 0.8},
      {HeatmapMetric::avgValue, cell(1, 1, 0), 2, 3, tint::gain, 0.5},
      {HeatmapMetric::avgValue, cell(1, 0.01, 0), 2, 3, tint::gain, 0.15},
      {HeatmapMetric::winPct, one, 0, 3, tint::gain, 0.15},         // exactly 50
      {HeatmapMetric::winPct, cell(1, 0, 100), 0, 3, tint::gain, 0.8},
      {HeatmapMetric::winPct, cell(1, 0, 25), 0, 3, tint::loss, 0.5},
  };
  for (const auto& c : cases) {
    const auto paint = heatmapCellPaint(c.metric, &c.c, c.maxAbs, c.maxCount, false);
    EXPECT_EQ(paint.color, c.color) << static_cast<int>(c.metric) << " " << c.c.avgR << " " << c.c.winRate;
    EXPECT_NEAR(paint.opacity, c.opacity, 1e-9) << static_cast<int>(c.metric) << " " << c.c.avgR;
  }
  const auto empty = heatmapCellPaint(HeatmapMetric::winPct, nullptr, 1, 1, false);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(empty, (CellPaint{tint::emptyCell, 0.3}));
  // Money mode reads the money average.
  const auto losing = cell(1, 1, 0, -5);
  // The two averages have opposite signs (+1 and -5), so the loss colour can only come from the
  // money one.
  EXPECT_EQ(heatmapCellPaint(HeatmapMetric::avgValue, &losing, 5, 1, true).color, tint::loss);
}

TEST(TimeAnalysisTexts, HeatmapValuesAndTooltips) {
  struct Value {
    double avgR;
    const char* text;
  } values[] = {{0.5, "+0.5"}, {-0.25, "-0.25"}, {0, "0"}};
  for (const auto& v : values) EXPECT_EQ(heatmapCellValue(HeatmapMetric::avgValue, cell(1, v.avgR, 0), false), v.text);
  EXPECT_EQ(heatmapCellValue(HeatmapMetric::winPct, cell(1, 0, 66.6), false), "67");
  EXPECT_EQ(heatmapCellValue(HeatmapMetric::volume, cell(12, 0, 0), false), "12");
  EXPECT_EQ(heatmapCellValue(HeatmapMetric::avgValue, cell(1, 0, 0, 1234.5), true), "+1.2K");

  EXPECT_EQ(heatmapTooltip("Mon", nullptr, 540, 60, false, std::nullopt),
            QStringLiteral("Mon 09:00 \u2013 10:00\nNo trades"));
  // The tooltip writes a zero average as "+0R", unlike the cell itself, which shows a bare "0".
  const auto zero = cell(2, 0, 50);
  EXPECT_EQ(heatmapTooltip("Tue", &zero, 540, 60, false, std::nullopt),
            QStringLiteral("Tue 09:00 \u2013 10:00\n2 trades\nAvg R: +0R\nWin: 50%"));
  // The cell starts at 540 but the call passes 1380, and the text says 23:00: the range comes from
  // the arguments, which is also how an empty slot gets its times.
  const auto money = cell(1, 0, 100, -12.5);
  EXPECT_EQ(heatmapTooltip("Fri", &money, 1380, 60, true, "USD"),
            QStringLiteral("Fri 23:00 \u2013 00:00\n1 trades\nAvg PnL: -$12.50\nWin: 100%"));

  // The order is average, win rate, count, each rounded as displayed: 0.256 to "+0.26" and 33.3 to
  // "33%".
  EXPECT_EQ(heatmapMeasureTexts(cell(7, 0.256, 33.3), false), (std::vector<QString>{"+0.26", "33%", "7"}));
  EXPECT_EQ(heatmapPanelTitle(HeatmapMetric::avgValue, false, "USD"), "Avg Risk");
  EXPECT_EQ(heatmapPanelTitle(HeatmapMetric::avgValue, true, "USD"), "Avg PnL ($)");
  EXPECT_EQ(heatmapPanelTitle(HeatmapMetric::avgValue, true, "CHF"), "Avg PnL (CHF)");
}

TEST(TimeAnalysisTexts, WeekdayChartTooltipAndAxis) {
  EXPECT_EQ(dayOfWeekTooltip("Monday", 1.25, false, std::nullopt), (QStringList{"Monday", "+1.25R"}));
  EXPECT_EQ(dayOfWeekTooltip("Friday", 0, false, std::nullopt), (QStringList{"Friday", "+0R"}));
  // Tooltips spell the amount out with cents and a thousands separator, where the value cells
  // would shorten it.
  EXPECT_EQ(dayOfWeekTooltip("Friday", -1234.5, true, "USD"), (QStringList{"Friday", "-$1,234.50"}));
  // Zero on the axis has neither sign nor unit in both modes, while the tooltip for zero keeps
  // "+0R".
  EXPECT_EQ(dayOfWeekAxisText(0, true, "USD"), "0");
  EXPECT_EQ(dayOfWeekAxisText(0, false, std::nullopt), "0");
  EXPECT_EQ(dayOfWeekAxisText(-1.5, false, std::nullopt), "-1.5R");
}

}  // namespace
}  // namespace vp::time_analysis
