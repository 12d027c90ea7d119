#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <limits>

#include "../pickers/screens_dir.h"
#include "presentation/widgets/charts/bar_chart.h"
#include "presentation/widgets/charts/line_chart.h"

namespace vp::charts {
namespace {

std::vector<double> ramp(size_t n, double from, double step) {
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = from + step * static_cast<double>(i);
  return out;
}

LineChartRenderer single(std::vector<double> ys, LineChartOptions options = {}) {
  LineChartRenderer r;
  if (!options.leftText) options.leftText = [](double v) { return QString::number(v); };
  r.setOptions(std::move(options));
  LineSeries s;
  s.ys = std::move(ys);
  s.zeroSplitColour = true;
  s.area = LineSeries::Area::zeroSplit;
  r.setSeries({std::move(s)});
  return r;
}

TEST(ChartRender, ZeroSplitColourIsSolidWhenTheLineStaysOnOneSide) {
  PlotFrame f;
  f.plot = QRectF(0, 0, 100, 100);
  f.yMin = -10;
  f.yMax = 10;
  EXPECT_EQ(zeroSplitBrush(f, 0, 5).color(), palette::gain);
  EXPECT_EQ(zeroSplitBrush(f, 0, 5).style(), Qt::SolidPattern);
  EXPECT_EQ(zeroSplitBrush(f, -5, -1).color(), palette::loss);
  const QBrush split = zeroSplitBrush(f, -2, 6);
  ASSERT_EQ(split.style(), Qt::LinearGradientPattern);
  const auto stops = split.gradient()->stops();
  ASSERT_EQ(stops.size(), 4);
  EXPECT_DOUBLE_EQ(stops[1].first, 0.25);
  EXPECT_EQ(stops[1].second, palette::loss);
  EXPECT_EQ(stops[2].second, palette::gain);
  // One point: span 0, the split in the middle; the grid every 1.
  const auto one = single({2});
  EXPECT_DOUBLE_EQ(one.range().span, 0);
  EXPECT_DOUBLE_EQ(one.range().pad, 0.5);
  EXPECT_DOUBLE_EQ(one.gridStep(), 1);
  EXPECT_DOUBLE_EQ(zeroStop(one.range().lo, one.range().span), 0.5);
}

TEST(ChartRender, BottomLabelsFollowTheIntervalAndSkipTheEnds) {
  struct Case {
    size_t points;
    std::vector<double> firstLabels;
  } cases[] = {{13, {5, 10}}, {301, {51, 102, 153}}, {151, {25, 50, 75}}, {5, {1, 2, 3}}, {1, {}}};
  for (const auto& k : cases) {
    LineChartOptions o;
    o.bottomCount = static_cast<double>(k.points);
    o.bottomText = [](int i) { return QStringLiteral("#%1").arg(i + 1); };
    const auto r = single(ramp(k.points, 0, 1), o);
    const auto labels = r.bottomLabels();
    ASSERT_GE(labels.size(), k.firstLabels.size()) << k.points;
    for (size_t i = 0; i < k.firstLabels.size(); ++i) EXPECT_DOUBLE_EQ(labels[i].at, k.firstLabels[i]) << k.points;
    for (const auto& l : labels) {
      EXPECT_GT(l.at, 0);
      EXPECT_LT(l.at, static_cast<double>(k.points) - 1);
    }
  }
}

TEST(ChartRender, LeftLabelsShowTheCurvesExtremes) {
  LineChartOptions o;
  o.leftText = [](double v) { return QString::number(v, 'g', 6); };
  const auto r = single({0, 1.4, -0.8, 4.1}, o);
  const QRectF area(0, 0, 400, 300);
  QStringList texts;
  for (const auto& l : r.leftLabels(area)) texts << l.text;
  EXPECT_TRUE(texts.contains(QStringLiteral("4.1"))) << texts.join(' ').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("-0.8"))) << texts.join(' ').toStdString();
  // The axis ends (−1.3 and 4.6) carry none.
  for (const auto& l : r.leftLabels(area)) {
    EXPECT_GT(l.at, r.range().axisMin());
    EXPECT_LT(l.at, r.range().axisMax());
  }
  // The mini curve's variant labels both ends too.
  o.labelAxisEnds = true;
  const auto ends = single({0, 1.4, -0.8, 4.1}, o).leftLabels(area);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_DOUBLE_EQ(ends.front().at, r.range().axisMin());
  EXPECT_DOUBLE_EQ(ends.back().at, r.range().axisMax());
}

TEST(ChartRender, HoverFindsTheSpotWithinTenPixelsAndKeepsTheTooltipInside) {
  LineChartOptions o;
  o.hover = true;
  o.leftReserved = 0;
  o.leftText = {};
  o.bottomText = {};
  o.tooltip = [](int i, double y) {
    return std::vector<TooltipLine>{{QStringLiteral("#%1").arg(i + 1)}, {QString::number(y)}};
  };
  auto r = single({1, 3, 2, 5, 4}, o);
  const QRectF area(0, 0, 404, 200);  // plot 400 wide: spots 100 px apart
  const double x2 = r.frame(area).px(2);
  EXPECT_EQ(r.spotAt(area, {x2 + 9, 50}), 2);
  EXPECT_EQ(r.spotAt(area, {x2 - 9, 150}), 2);
  EXPECT_EQ(r.spotAt(area, {x2 + 11, 50}), std::nullopt);
  for (int spot : {0, 3, 4}) {
    r.setHovered(spot);
    const QRectF box = r.tooltipRect(area);
    EXPECT_TRUE(r.frame(area).plot.contains(box)) << spot;
    EXPECT_LE(box.width(), kTooltipMaxWidth);
  }
}

TEST(ChartRender, BadValuesAndSizesPaintWithoutFailing) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> big(100'000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = std::sin(static_cast<double>(i) / 300.0) * 50;
  const std::vector<std::vector<double>> data = {
      {nan, 1, inf, -2, -inf, 3}, {-0.0, -0.0}, {4, 4, 4}, {nan}, {}, big};
  QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
  for (const auto& ys : data) {
    const auto r = single(ys);
    EXPECT_TRUE(std::isfinite(r.range().axisMin()));
    EXPECT_TRUE(std::isfinite(r.range().axisMax()));
    for (QSize size : {QSize(300, 200), QSize(0, 200), QSize(300, 0), QSize(1, 1)}) {
      img.fill(Qt::black);
      QPainter p(&img);
      r.paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
  }
  BarChartRenderer bars;
  bars.setOptions({});
  bars.setBars({{nan, "A", {}}, {inf, "B", {}}, {-0.0, "C", {}}});
  QPainter p(&img);
  bars.paint(p, QRectF(0, 0, 300, 200));
  bars.paint(p, QRectF(0, 0, 0, 0));
}

TEST(ChartRender, BarsAreRoundedAtTheirValueEnd) {
  const QRectF bar(0, 0, 20, 50);
  const QPainterPath top = roundedBarPath(bar, true, 3);
  const QPainterPath bottom = roundedBarPath(bar, false, 3);
  // The rounded corner leaves its very corner out; the square end keeps it.
  EXPECT_FALSE(top.contains(QPointF(0.3, 0.3)));
  EXPECT_TRUE(top.contains(QPointF(0.3, 49.7)));
  EXPECT_TRUE(bottom.contains(QPointF(0.3, 0.3)));
  EXPECT_FALSE(bottom.contains(QPointF(0.3, 49.7)));

  BarChartRenderer r;
  BarChartOptions o;
  o.leftText = [](double v) { return QString::number(v); };
  r.setOptions(o);
  r.setBars({{9.5, "Mon", {}}, {-3.4, "Tue", {}}, {0, "Wed", {}}});
  const auto [lo, hi] = r.valueRange();
  EXPECT_DOUBLE_EQ(lo, -3.4);
  EXPECT_DOUBLE_EQ(hi, 9.5);
  QStringList texts;
  for (const auto& l : r.leftLabels(QRectF(0, 0, 300, 200))) texts << l.text;
  EXPECT_TRUE(texts.contains("9.5"));
  EXPECT_TRUE(texts.contains("-3.4"));
  EXPECT_TRUE(texts.contains("0"));
}

}  // namespace
}  // namespace vp::charts
