/*
 * Checks how the hold-time scatter and the trade-duration bars turn data into pixel positions,
 * labels, hover answers and animation. The chart tests put finished figures into a provider
 * container, build a chart on it and question the chart's plot; others feed a plot directly
 * through setData() or setSlots(), or call the trend-line arithmetic alone. Expected positions are
 * worked out by hand, by a brute-force search, or by painting the same plot a second way. A chart
 * is built on its container, so the container is declared first and destroyed last.
 */
#include "presentation/screens/time_analysis/hold_time_charts.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <random>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {
namespace {

using state::ProviderContainer;

// The money value is fixed at 100 per R: point(40, 2) carries 2 R and 200 in money, which the
// money-mode tooltip shows as +$200.00.
HoldTimePoint point(double minutes, double value, std::optional<std::string> result = std::nullopt) {
  return {minutes, value, value * 100, std::move(result)};
}

// Both hours are padded to two digits, so slot(9, ...) is labelled "09–10". The end hour is not
// wrapped: slot(23, ...) gives "23–24".
HoldTimeSlotMetrics slot(int hour, double win, double loss) {
  auto two = [](int h) { return QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')).toStdString(); };
  return {two(hour) + "\u2013" + two(hour + 1), win, loss};
}

// Overriding the scatter and slot providers hands the charts finished figures, so no trades are
// needed here. The metric mode is not overridden but set through its notifier once the container
// exists, which is why the container is made first.
std::unique_ptr<ProviderContainer> makeContainer(HoldTimeScatter scatter, std::vector<HoldTimeSlotMetrics> slotList,
                                                 bool money = false) {
  auto c = std::make_unique<ProviderContainer>(std::vector<state::Override>{
      state::holdTimeScatterProvider.overrideWithValue(std::move(scatter)),
      state::holdTimeBySlotProvider.overrideWithValue(std::move(slotList)),
      state::activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>("USD")),
  });
  c->notifier(state::timeAnalysisMetricModeProvider).set(money ? MetricMode::pnl : MetricMode::r);
  return c;
}

void showDark(QWidget& w, int width, int height) {
  w.setStyleSheet(QStringLiteral("background: #0C0C0E"));
  w.setAutoFillBackground(true);
  w.resize(width, height);
  w.show();
  test::settle();
}

// False for NaN as well as for infinity, the two results a division by an empty axis range would
// leave in a coordinate.
bool finitePoint(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

TEST(TrendLinePainter, CutsAtTheRangeAndMapsIntoThePlot) {
  // Plot of 100 × 100 px right of a 44 px axis and above a 24 px one; x 0..10, y −5..5.
  const QSizeF size(144, 124);
  struct Case {
    const char* name;
    double slope, intercept, leftInset;
    // Empty when no part of the line lies inside the y range.
    std::optional<QLineF> want;
  };
  // With a 44 px inset, one unit is 10 px on both axes: px = 44 + 10x and py = 10(5 − y). Slope
  // 0.5 with intercept −2 runs from y = −2 to y = 3, hence (44, 70) to (144, 20). Slope 10 reaches
  // y = 5 at x = 0.5, so it is cut at px 49. The line x − 8 enters the range at x = 3, px 74. A 56
  // px inset leaves 88 px of plot.
  const std::vector<Case> cases = {
      {"through two dots", 0.5, -2, 44, QLineF(44, 70, 144, 20)},
      {"steep, cut at the top", 10, 0, 44, QLineF(44, 50, 49, 0)},
      {"steep, cut at the bottom", -10, 0, 44, QLineF(44, 50, 49, 100)},
      {"starts below the range", 1, -8, 44, QLineF(74, 100, 144, 30)},
      {"flat runs the full width", 0, 2, 44, QLineF(44, 30, 144, 30)},
      {"money mode's wider axis", 0, 0, 56, QLineF(56, 50, 144, 50)},
      {"flat outside the range", 0, 9, 44, std::nullopt},
  };
  for (const auto& c : cases) {
    // The aggregate is filled by position: slope, intercept, x range, y range, left inset, bottom
    // inset. Swapping two of these doubles would still compile.
    const TrendLinePainter painter{c.slope, c.intercept, 0, 10, -5, 5, c.leftInset, 24};
    const auto got = painter.segment(size);
    // Fatal, because the comparisons below dereference both optionals. When both are empty the
    // case is finished and the loop moves on.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->x1(), c.want->x1(), 1e-9) << c.name;
    EXPECT_NEAR(got->y1(), c.want->y1(), 1e-9) << c.name;
    EXPECT_NEAR(got->x2(), c.want->x2(), 1e-9) << c.name;
    EXPECT_NEAR(got->y2(), c.want->y2(), 1e-9) << c.name;
  }
  const TrendLinePainter a{1, 2, 0, 10, -5, 5, 44, 24};
  TrendLinePainter b = a;
  b.maxY = 7;
  EXPECT_FALSE(b.shouldRepaint(a));
  b.intercept = 3;
  EXPECT_TRUE(b.shouldRepaint(a));
  // Empty ranges never reach the mapping.
  EXPECT_FALSE((TrendLinePainter{1, 0, 0, 0, -1, 1, 44, 24}.segment(size)));
  // The check above empties the x range (0 to 0); this one keeps x at 0 to 1 and empties the y
  // range. Either one would put a zero divisor into the mapping.
  EXPECT_FALSE((TrendLinePainter{1, 0, 0, 1, 0, 0, 44, 24}.segment(size)));
}

// A known result decides the colour whatever the value's sign, so a "take" at −1 is still green.
// Only a missing or unknown result falls back to the sign, at the fainter alpha of 0.55, and there
// a value of exactly 0 counts as red.
TEST(HoldTimeScatter, DotColours) {
  struct Case {
    std::optional<std::string> result;
    double y;
    QColor base;
    double alpha;
  };
  const QColor green(0x4D, 0x9C, 0x76), red(0xF0, 0x66, 0x66), yellow(0xF5, 0xC8, 0x42);
  const std::vector<Case> cases = {
      {"take", -1, green, 0.75},       {"stop", 2, red, 0.75}, {"BE", 2, yellow, 0.85},
      {std::nullopt, 0.5, green, 0.55}, {std::nullopt, 0, red, 0.55}, {"SOMETHING", -1, red, 0.55},
  };
  for (const auto& c : cases) {
    const QColor got = HoldTimeScatterPlot::_dotColor(c.result, c.y);
    // QColor::rgb() reports an opaque alpha, so this compares the colour channels alone. Alpha is
    // compared separately with 0.01 to spare, as one step of an 8-bit alpha is about 0.004.
    EXPECT_EQ(got.rgb(), c.base.rgb()) << c.result.value_or("none") << " " << c.y;
    EXPECT_NEAR(got.alphaF(), c.alpha, 0.01) << c.result.value_or("none");
  }
}

TEST(HoldTimeScatter, OneDotRangesTooltipAboveItAndNoLine) {
  auto c = makeContainer({{point(12, 1.5)}, {0, 0}}, {});
  HoldTimeScatterChart chart(*c);
  showDark(chart, 480, 260);
  ASSERT_FALSE(chart.showsPlaceholder());
  auto* plot = chart.plot();
  // The axes leave headroom past the data: 12 minutes give an x range up to 13.2, and 1.5 R gives
  // a y range of ±1.725, symmetric although no value is negative.
  EXPECT_DOUBLE_EQ(plot->frame().xMax, 1.1 * 12);
  EXPECT_DOUBLE_EQ(plot->frame().yMax, 1.15 * 1.5);
  EXPECT_DOUBLE_EQ(plot->frame().yMin, -1.15 * 1.5);
  // One dot has no trend line. The fit of {0, 0} is not what hides it: the two-point case "all
  // values 0" further down has the same fit and does get a painter.
  EXPECT_FALSE(plot->trendPainter());
  EXPECT_FALSE(chart.currencyLabel()->isVisible());  // R mode

  const QPointF dot = plot->dotCenter(0);
  // An offset of (3, 2) is about 3.6 px from the centre, inside the 8 px reach of a dot; the 30 px
  // offset below is outside it and clears the hover.
  plot->hoverAt(dot + QPointF(3, 2));
  ASSERT_EQ(plot->hovered(), 0u);
  EXPECT_EQ(plot->tooltipText(0), QStringLiteral("12m  |  +1.5R"));
  // Centred 8 px above the dot, even where that leaves the chart.
  const QRectF box = plot->tooltipBox(0);
  EXPECT_NEAR(box.center().x(), dot.x(), 1e-9);
  EXPECT_NEAR(box.bottom(), dot.y() - 8, 1e-9);
  EXPECT_LT(box.top(), 0);
  plot->hoverAt(dot + QPointF(30, 0));
  EXPECT_FALSE(plot->hovered());
  // The miss above cleared the hover, so it is set again before the picture is taken.
  plot->hoverAt(dot);
  EXPECT_TRUE(chart.grab().save(test::screensDir() + "/hold_time_scatter_one.png"));

  auto none = makeContainer({}, {});
  HoldTimeScatterChart empty(*none);
  EXPECT_TRUE(empty.showsPlaceholder());
}

TEST(HoldTimeScatter, TrendLineSharesThePlotOfTheDots) {
  for (bool money : {false, true}) {
    // Two trades; the provider's fit is the line through both.
    const TrendLine fit = money ? TrendLine{300.0 / 40, -100} : TrendLine{3.0 / 40, -1};
    auto c = makeContainer({{point(0, -1, "stop"), point(40, 2, "take")}, fit}, {}, money);
    HoldTimeScatterChart chart(*c);
    showDark(chart, 480, 260);
    auto* plot = chart.plot();
    const auto trend = plot->trendPainter();
    ASSERT_TRUE(trend);
    EXPECT_EQ(trend->leftInset, money ? 56 : 44);
    EXPECT_EQ(trend->bottomInset, 24);
    const auto line = trend->segment(QSizeF(plot->size()));
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->x1(), money ? 56 : 44, 1e-9);
    // The line passes through both dots' centres.
    EXPECT_NEAR(line->p1().y(), plot->dotCenter(0).y(), 1e-6);
    // The line runs on past the second dot to the end of the x range, 1.1 × 40 = 44 minutes. So t
    // is the dot's share of the way along it, 40/44 or about 0.91, and the line's height is
    // interpolated there.
    const double t = (plot->dotCenter(1).x() - line->x1()) / (line->x2() - line->x1());
    EXPECT_NEAR(line->y1() + t * (line->y2() - line->y1()), plot->dotCenter(1).y(), 1e-6);
    // A hold of 0 minutes lies exactly on the left edge of the plot, so the dot moves along with
    // the axis width of the mode.
    EXPECT_NEAR(plot->dotCenter(0).x(), money ? 56 : 44, 1e-9);
    if (money) {
      EXPECT_EQ(chart.currencyLabel()->text(), QStringLiteral("$"));
      plot->hoverAt(plot->dotCenter(1));
      EXPECT_EQ(plot->tooltipText(1), QStringLiteral("40m  |  +$200.00"));
    }
  }
}

TEST(HoldTimeScatter, AxisLabelsSnapToTheExtremes) {
  auto c = makeContainer({{point(10, 0.1), point(25, 3), point(50, 1.2)}, {0.02, 0.8}}, {});
  HoldTimeScatterChart chart(*c);
  showDark(chart, 600, 260);
  auto* plot = chart.plot();
  // Keyed by axis position, because a label's text can differ from the place it stands at: the
  // tick at 0 reads 0.1R.
  std::map<double, QString> left;
  for (const auto& l : plot->leftLabels()) left[l.at] = l.text;
  // Must come before left[0], since operator[] on a map would insert an empty text for a missing
  // key and hide the cause.
  ASSERT_TRUE(left.count(0));
  EXPECT_EQ(left[0], QStringLiteral("0.1R"));  // the smallest value sits near 0
  // The ends of the range, ±1.15 × 3 = ±3.45, are padding rather than data and get no label.
  // Likewise the minute labels stay below 55.
  EXPECT_FALSE(left.count(plot->frame().yMax));
  EXPECT_FALSE(left.count(plot->frame().yMin));
  QStringList bottom;
  for (const auto& l : plot->bottomLabels()) {
    bottom << l.text;
    EXPECT_LT(l.at, plot->frame().xMax);
  }
  ASSERT_FALSE(bottom.isEmpty());
  EXPECT_EQ(bottom.front(), QStringLiteral("0m"));
  for (const auto& t : bottom) EXPECT_TRUE(t.endsWith('m')) << t.toStdString();
  EXPECT_TRUE(chart.grab().save(test::screensDir() + "/hold_time_scatter_r.png"));
}

TEST(HoldTimeScatter, CollapsedAndExtremeDataPaintWithoutFailure) {
  struct Case {
    const char* name;
    HoldTimeScatter data;
    double xMax, yMax;
    size_t hoverWant;
  };
  // An axis whose values are all 0 falls back to a range of 1, so the mapping still has something
  // to divide by. Otherwise the usual headroom applies: holds up to 90 give 99, and a largest
  // magnitude of 2 gives 2.3 even when that value is negative.
  const std::vector<Case> cases = {
      {"all values 0", {{point(5, 0), point(10, 0)}, {0, 0}}, 11, 1, 0},
      {"all holds 0", {{point(0, 1), point(0, -2)}, {0, -0.5}}, 1, 2.3, 0},
      // Dots on one spot: the one painted last, on top.
      {"holds and values 0", {{point(0, 0), point(0, 0)}, {0, 0}}, 1, 1, 1},
      {"values of ±1e9", {{point(3, 1e9), point(90, -1e9)}, {-2e7, 1e9}}, 99, 1.15e9, 0},
  };
  for (const auto& c : cases) {
    auto container = makeContainer(c.data, {});
    HoldTimeScatterChart chart(*container);
    showDark(chart, 400, 260);
    auto* plot = chart.plot();
    EXPECT_NEAR(plot->frame().xMax, c.xMax, 1e-6 * c.xMax) << c.name;
    EXPECT_NEAR(plot->frame().yMax, c.yMax, 1e-6 * c.yMax) << c.name;
    for (size_t i = 0; i < c.data.points.size(); ++i) EXPECT_TRUE(finitePoint(plot->dotCenter(i))) << c.name;
    // The painter exists for every case here because each has two points, but segment() may still
    // be empty, so only a line that was returned is checked.
    if (auto line = plot->trendPainter()->segment(QSizeF(plot->size()))) {
      EXPECT_TRUE(finitePoint(line->p1()) && finitePoint(line->p2())) << c.name;
    }
    plot->hoverAt(plot->dotCenter(0));
    EXPECT_EQ(plot->hovered(), c.hoverWant) << c.name;
    EXPECT_FALSE(chart.grab().isNull()) << c.name;
  }
}

// Compares the plot's hit test with a plain search over all 50,000 dots at 200 random places. The
// seeds are fixed, so a failing probe number can be reproduced.
TEST(HoldTimeScatter, BucketHitTestMatchesTheNearestDot) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> minutes(0, 600), value(-5, 5);
  HoldTimeScatter data;
  for (int i = 0; i < 50'000; ++i) data.points.push_back(point(minutes(rng), value(rng), i % 2 ? "take" : "stop"));
  auto c = makeContainer(data, {});
  HoldTimeScatterChart chart(*c);
  showDark(chart, 700, 260);
  auto* plot = chart.plot();
  std::uniform_real_distribution<double> px(0, 700), py(0, 220);
  for (int probe = 0; probe < 200; ++probe) {
    const QPointF at(px(rng), py(rng));
    // The reach of 8 px, squared, plus a sliver so that a dot at exactly 8 px still counts. When
    // nothing is nearer, want stays empty and the plot has to report no hit as well.
    double best = 64.0001;
    std::optional<size_t> want;
    for (size_t i = 0; i < data.points.size(); ++i) {
      const QPointF d = plot->dotCenter(i) - at;
      const double dd = d.x() * d.x() + d.y() * d.y();
      if (dd < best) {
        best = dd;
        want = i;
      }
    }
    const auto got = plot->pointAt(at);
    ASSERT_EQ(got.has_value(), want.has_value()) << probe;
    if (got) {
      const QPointF d = plot->dotCenter(*got) - at;
      // Distances are compared rather than indices, as two dots may be equally near and either is
      // then a right answer.
      EXPECT_NEAR(d.x() * d.x() + d.y() * d.y(), best, 1e-9) << probe;
    }
  }
  QImage img(700, 220, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter p(&img);
  plot->paintChart(p);
}

TEST(HoldTimeScatter, ALargeSetsDotsComeFromAWorkersPictureAsTheyWouldBePainted) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> minutes(0, 600), value(-5, 5);
  std::vector<HoldTimePoint> points;
  // Five above the threshold, so that the list is still large enough for the worker after one
  // point is taken away further down.
  for (size_t i = 0; i < HoldTimeScatterPlot::kDotsOnWorkerFrom + 5; ++i)
    points.push_back(point(minutes(rng), value(rng), i % 3 ? "take" : "stop"));
  HoldTimeScatterPlot plot;
  plot.setData(points, {0, 0}, false, std::nullopt);
  showDark(plot, 700, 220);
  // Makes the same picture in two ways: paintChart() on the image directly, or render(), which
  // goes through the widget's own paint event. The fill equals the background set by showDark(),
  // so only the chart itself can differ.
  auto picture = [&](bool direct) {
    QImage out(plot.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(0x0C, 0x0C, 0x0E));
    if (direct) {
      QPainter p(&out);
      plot.paintChart(p);
    } else {
      plot.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    return out;
  };
  // The thread's own paint leaves the dots out and asks a worker for them,
  const QImage first = picture(false);
  EXPECT_TRUE(plot.dotsPending());
  const QImage direct = picture(true);
  // If the two were equal here, the dots would already be in the first picture and the later
  // comparison would prove nothing.
  EXPECT_NE(first, direct);
  // which then come as the direct paint gives them (within a step of rounding).
  ASSERT_TRUE(QTest::qWaitFor([&] { return !plot.dotsPending(); }, 10000));
  const QImage layered = picture(false);
  EXPECT_FALSE(plot.dotsPending());
  int off = 0;
  for (int y = 0; y < direct.height(); ++y)
    for (int x = 0; x < direct.width(); ++x) {
      const QRgb a = direct.pixel(x, y), b = layered.pixel(x, y);
      // Up to 2 of 255 steps per channel are allowed, because blending the dots into a separate
      // layer first rounds differently from painting them straight onto the background.
      if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 || std::abs(qBlue(a) - qBlue(b)) > 2)
        ++off;
    }
  EXPECT_EQ(off, 0);
  // A hover repaints from the same picture: no new one is asked for;
  plot.hoverAt(plot.dotCenter(0));
  picture(false);
  EXPECT_FALSE(plot.dotsPending());
  // new points (of another count: they appear at once) and a new size each ask for another.
  points.pop_back();
  plot.setData(points, {0, 0}, false, std::nullopt);
  picture(false);
  EXPECT_TRUE(plot.dotsPending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !plot.dotsPending(); }, 10000));
  plot.resize(600, 220);
  picture(false);
  EXPECT_TRUE(plot.dotsPending());
}

TEST(TradeDurationChart, LabelsBarsAndTooltips) {
  std::vector<HoldTimeSlotMetrics> day;
  // Wins last 10 + h minutes and losses 5 + h/2, except for a loss of 0 at 05:00. The longest is
  // 33, the win at 23:00, which sets the axis top of 1.15 × 33 = 37.95.
  for (int h = 0; h < 24; ++h) day.push_back(slot(h, 10 + h, h == 5 ? 0 : 5 + h / 2.0));
  auto c = makeContainer({}, day);
  TradeDurationChart chart(*c);
  showDark(chart, 760, 220);
  ASSERT_FALSE(chart.showsPlaceholder());
  auto* plot = chart.plot();
  std::vector<double> at;
  for (const auto& l : plot->bottomLabels()) at.push_back(l.at);
  // With 24 slots only every third is labelled, eight in all; the twelve slots further down each
  // get a label.
  EXPECT_EQ(at, (std::vector<double>{0, 3, 6, 9, 12, 15, 18, 21}));
  EXPECT_EQ(plot->bottomLabels().back().text, QString::fromUtf8("21\u201322"));
  EXPECT_DOUBLE_EQ(plot->frame().yMax, 1.15 * 33);
  const auto left = plot->leftLabels();
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(left.front().text, QStringLiteral("0m"));
  for (const auto& l : left) EXPECT_LT(l.at, plot->frame().yMax);

  // Winners first, 14 px wide, 4 px apart.
  const QRectF win = plot->barRect(2, 0), loss = plot->barRect(2, 1);
  EXPECT_DOUBLE_EQ(win.width(), 14);
  EXPECT_NEAR(loss.left() - win.right(), 4, 1e-9);
  plot->hoverAt(win.center());
  ASSERT_TRUE(plot->hovered());
  EXPECT_EQ(plot->tooltip(*plot->hovered()), (QStringList{QString::fromUtf8("02\u201303"), "Wins: 12m"}));
  // A losers' bar of 0 is still reachable within the 4 px around it.
  EXPECT_DOUBLE_EQ(plot->barRect(5, 1).height(), 0);
  // Aims at the middle of the 14 px width and 2 px above the bar, which has no height of its own
  // to hit.
  plot->hoverAt(plot->barRect(5, 1).topLeft() + QPointF(7, -2));
  ASSERT_TRUE(plot->hovered());
  EXPECT_EQ(plot->tooltip(*plot->hovered()).value(1), QStringLiteral("Losses: 0m"));
  EXPECT_TRUE(chart.grab().save(test::screensDir() + "/trade_duration_chart.png"));

  std::vector<HoldTimeSlotMetrics> half(day.begin(), day.begin() + 12);
  auto c12 = makeContainer({}, half);
  TradeDurationChart twelve(*c12);
  EXPECT_EQ(twelve.plot()->bottomLabels().size(), 12u);

  // A slot whose minutes are both 0 is still data, so the chart draws it on the fallback range of
  // 1; only an empty list brings the placeholder.
  auto cz = makeContainer({}, {slot(9, 0, 0)});
  TradeDurationChart zero(*cz);
  showDark(zero, 300, 220);
  EXPECT_DOUBLE_EQ(zero.plot()->frame().yMax, 1);
  EXPECT_FALSE(zero.grab().isNull());

  auto none = makeContainer({}, {});
  TradeDurationChart empty(*none);
  EXPECT_TRUE(empty.showsPlaceholder());
}

}  // namespace
}  // namespace vp

namespace vp {
namespace {

TEST(HoldTimeCharts, DataChangesAnimateOver150Milliseconds) {
  HoldTimeScatterPlot scatter;
  showDark(scatter, 400, 220);
  scatter.setData({point(10, 1), point(20, -1)}, {0, 0}, false, std::nullopt);
  EXPECT_FALSE(scatter.animating());  // the first picture appears at once
  scatter.setData({point(30, 2), point(60, -2)}, {0, 0}, false, std::nullopt);
  ASSERT_TRUE(scatter.animating());
  EXPECT_EQ(scatter.shownValue(0), QPointF(10, 1));
  // The axis range takes part in the animation: it starts from the old 22 and ends at 66, instead
  // of jumping ahead of the dots.
  EXPECT_DOUBLE_EQ(scatter.frame().xMax, 1.1 * 20);
  // 60 ms falls inside the 150 ms run, so the second dot must be somewhere between its old 20 and
  // its new 60 minutes.
  QTest::qWait(60);
  const QPointF mid = scatter.shownValue(1);
  EXPECT_GT(mid.x(), 20);
  EXPECT_LT(mid.x(), 60);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !scatter.animating(); }, 2000));
  EXPECT_EQ(scatter.shownValue(1), QPointF(60, -2));
  EXPECT_DOUBLE_EQ(scatter.frame().xMax, 1.1 * 60);
  // Once settled the hit test finds the dots where they landed.
  EXPECT_EQ(scatter.pointAt(scatter.dotCenter(1)), 1u);
  // Another number of points appears at once.
  scatter.setData({point(5, 1)}, {0, 0}, false, std::nullopt);
  EXPECT_FALSE(scatter.animating());
  EXPECT_EQ(scatter.shownValue(0), QPointF(5, 1));

  TradeDurationPlot duration;
  showDark(duration, 400, 180);
  duration.setSlots({slot(9, 10, 20), slot(10, 30, 0)});
  EXPECT_FALSE(duration.animating());
  // Same number of slots, so each bar moves from its own old height: the first win from 10 to 40,
  // the second from 30 down to 0. The list of one slot at the end has no bar-for-bar match and is
  // shown at once.
  duration.setSlots({slot(9, 40, 20), slot(10, 0, 10)});
  ASSERT_TRUE(duration.animating());
  EXPECT_DOUBLE_EQ(duration.shownMinutes(0, 0), 10);
  EXPECT_DOUBLE_EQ(duration.shownMinutes(1, 0), 30);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !duration.animating(); }, 2000));
  EXPECT_DOUBLE_EQ(duration.shownMinutes(0, 0), 40);
  EXPECT_DOUBLE_EQ(duration.shownMinutes(1, 0), 0);
  EXPECT_DOUBLE_EQ(duration.frame().yMax, 1.15 * 40);
  duration.setSlots({slot(9, 5, 5)});
  EXPECT_FALSE(duration.animating());
}

}  // namespace
}  // namespace vp
