/*
 * Checks the line and bar chart renderers without a window. Ranges, labels and hover geometry are
 * compared as numbers, while painting goes into a QImage, whose pixels some tests read back. A
 * renderer first gets its options and its series or bars, and is then asked about a given area.
 * frame(area) supplies the mapping from values to pixels through px and py, so a test that
 * compares positions must use the same area for the frame as for the labels or the painting.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "../pickers/screens_dir.h"
#include "presentation/widgets/charts/bar_chart.h"
#include "presentation/widgets/charts/line_chart.h"

namespace vp::charts {
namespace {

// Each value is computed from its index instead of adding step repeatedly, so rounding errors do
// not pile up over long series.
std::vector<double> ramp(size_t n, double from, double step) {
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = from + step * static_cast<double>(i);
  return out;
}

// Builds a renderer with one series that is split at zero in both line and area. Options without
// leftText get a plain number format, so passing an empty function does not switch the left text
// off.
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

// The brush depends on the lowest and highest value of the line, not on the frame's -10 to 10.
// From -2 to 6 zero lies 2 / 8 = 0.25 of the way up, which is where the loss colour has to end.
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

// Only the first labels are compared, since long series have more than the table lists. The bounds
// apply to all of them: with 13 points a label must lie between 0 and 12, both excluded. With one
// point nothing lies between 0 and 0, so the loop allows no label.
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
  // The ends are compared with the range of r, which was built without labelAxisEnds, so the
  // option must not change the range itself. Labels come in rising order, the axis minimum first.
  const auto ends = single({0, 1.4, -0.8, 4.1}, o).leftLabels(area);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_DOUBLE_EQ(ends.front().at, r.range().axisMin());
  EXPECT_DOUBLE_EQ(ends.back().at, r.range().axisMax());
}

// However the values lie and whatever the chart's height, no two left labels overlap as
// painted: when they do not fit, fewer are drawn. Equal values, one point and values in the
// millions included.
TEST(ChartRender, LeftLabelsNeverOverlap) {
  // Truncates instead of rounding, so -3,250,000 reads "-$3.2M". Different values can share a
  // text: -3,100,000 and -3,150,000 both read "-$3.1M". Overlap is therefore measured on
  // positions, with the texts only in the failure message.
  const auto money = [](double v) {
    const double a = std::abs(v);
    QString t = a >= 1e6 ? QString::number(std::trunc(a / 1e5) / 10, 'f', 1) + "M"
                         : a >= 1e3 ? QString::number(std::trunc(a / 100) / 10, 'f', 1) + "K"
                                    : QString::number(std::trunc(a));
    return (v < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + t;
  };
  const std::vector<std::vector<double>> series = {
      {-3.1e6, -3.25e6, -3.4e6},
      {-3'100'000, -3'150'000, -3'380'000, -3'420'000},
      {0, -1.2e6, -3.1e6, -3.4e6},
      {5, 5, 5, 5},
      {-2.5},
      {0, 1.4, -0.8, 4.1},
      {1e9, -1e9},
      {0.001, 0.002, 0.0015},
  };
  const double h = QFontMetricsF(axisFont()).height();
  for (bool ends : {true, false}) {
    for (const auto& ys : series) {
      for (double height : {200.0, 120.0, 64.0, 40.0, 24.0}) {
        LineChartOptions o;
        o.leftText = money;
        o.labelAxisEnds = ends;
        o.leftReserved = 56;
        const auto r = single(ys, o);
        const QRectF area(0, 0, 400, height);
        const PlotFrame f = r.frame(area);
        // The label column may reach 6 px below the plot, but not beyond the area.
        const double columnBottom = std::min(f.plot.bottom() + 6, area.bottom());
        std::vector<double> tops;
        QStringList texts;
        for (const auto& l : r.leftLabels(area)) {
          // A label is centred on its value and then pushed back into the column, so two labels
          // near an edge can collide although their values are apart. The inner max keeps the
          // upper bound from falling below the lower one when the column is shorter than a label,
          // as std::clamp requires.
          tops.push_back(std::clamp(f.py(l.at) - h / 2, area.top(), std::max(area.top(), columnBottom - h)));
          texts << l.text;
        }
        // Sorting by painted position makes it enough to compare neighbours, whatever order the
        // labels came in.
        std::sort(tops.begin(), tops.end());
        for (size_t i = 1; i < tops.size(); ++i)
          EXPECT_GE(tops[i] - tops[i - 1], h) << "ends " << ends << ", height " << height << ", first value " << ys[0]
                                              << ": " << texts.join(' ').toStdString();
      }
    }
  }
  // The bar charts' axis (the dashboard's weekdays and symbols) by the same measure.
  for (const auto& ys : series) {
    for (double height : {200.0, 160.0, 120.0, 64.0, 40.0}) {
      BarChartRenderer r;
      BarChartOptions o;
      o.leftText = money;
      o.leftReserved = 56;
      r.setOptions(o);
      std::vector<BarItem> bars;
      for (double v : ys) bars.push_back({v, "x", {}});
      r.setBars(bars);
      const QRectF area(0, 0, 400, height);
      const PlotFrame f = r.frame(area);
      const double columnBottom = std::min(f.plot.bottom() + 6, area.bottom());
      std::vector<double> tops;
      QStringList texts;
      for (const auto& l : r.leftLabels(area)) {
        tops.push_back(std::clamp(f.py(l.at) - h / 2, area.top(), std::max(area.top(), columnBottom - h)));
        texts << l.text;
      }
      std::sort(tops.begin(), tops.end());
      for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_GE(tops[i] - tops[i - 1], h) << "bars, height " << height << ", first value " << ys[0] << ": "
                                            << texts.join(' ').toStdString();
    }
  }
}

// Five points over 400 px put the spots 100 px apart. Only the horizontal distance decides: rows
// 50 and 150 both find spot 2 at 9 px, and at 11 px there is none.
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
  // The first and last spot would push a centred box over the sides, and spot 3 carries the
  // highest value, so its box has the least room above.
  for (int spot : {0, 3, 4}) {
    r.setHovered(spot);
    const QRectF box = r.tooltipRect(area);
    EXPECT_TRUE(r.frame(area).plot.contains(box)) << spot;
    EXPECT_LE(box.width(), kTooltipMaxWidth);
  }
}

// Whatever the data, the axis limits must stay finite, because every pixel position is derived
// from them. An empty series and one holding nothing but NaN must still yield a range. The
// painting itself has no expectation; it only has to get through.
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
    // An area without width or height would lead to a division by zero in a careless mapping. The
    // painter ends with each pass, since an image takes only one active painter at a time.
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

TEST(ChartRender, ADenseCurveShowsItsExtremes) {
  // 50,000 spots on 500 px: a spike in the middle must still reach its pixel row.
  std::vector<double> ys(50'000);
  for (size_t i = 0; i < ys.size(); ++i) ys[i] = std::sin(static_cast<double>(i) / 2000.0) * 10 - 2;
  // The index is no round number on purpose of the check: a curve thinned to every 100th value
  // would skip 25,003 and lose the spike. The other values stay between -12 and 8, so nothing else
  // comes near 40.
  ys[25'003] = 40;
  const auto r = single(ys);
  QImage img(560, 320, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0x13, 0x15, 0x19));
  {
    QPainter p(&img);
    r.paint(p, QRectF(0, 0, 560, 320));
  }
  const auto f = r.frame(QRectF(0, 0, 560, 320));
  const int spikeX = static_cast<int>(f.px(25'003)), spikeY = static_cast<int>(f.py(40));
  bool green = false;
  // A few pixels around the computed spot are searched, since antialiasing and line width can
  // shift the colour slightly. The background's green is only 0x15, far below the limit of 120, so
  // it cannot pass for the line.
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -1; dy <= 2; ++dy) {
      const QColor c = img.pixelColor(spikeX + dx, spikeY + dy);
      green = green || (c.green() > 120 && c.red() < 120);
    }
  EXPECT_TRUE(green);
  EXPECT_TRUE(img.save(test::screensDir() + "/chart_dense_50k.png"));
}

// The flag picks the rounded end: true the top, false the bottom. With radius 3 the arc's centre
// is at (3, 3), and (0.3, 0.3) lies about 3.8 away from it, so the point falls outside the rounded
// shape.
TEST(ChartRender, BarsAreRoundedAtTheirValueEnd) {
  const QRectF bar(0, 0, 20, 50);
  const QPainterPath top = roundedBarPath(bar, true, 3);
  const QPainterPath bottom = roundedBarPath(bar, false, 3);
  // The rounded corner leaves its very corner out; the square end keeps it.
  EXPECT_FALSE(top.contains(QPointF(0.3, 0.3)));
  EXPECT_TRUE(top.contains(QPointF(0.3, 49.7)));
  EXPECT_TRUE(bottom.contains(QPointF(0.3, 0.3)));
  EXPECT_FALSE(bottom.contains(QPointF(0.3, 49.7)));

  // Grouped bars sit side by side around their x: first left, second right.
  QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  // With these ranges x = 1 falls on pixel 50 and zero on row 50; one unit of value is 5 px high.
  PlotFrame f;
  f.plot = QRectF(0, 0, 100, 100);
  f.xMin = 0;
  f.xMax = 2;
  f.yMin = -10;
  f.yMax = 10;
  {
    QPainter p(&img);
    // Two bars of 12 px and a gap of 2 take 26 px, centred on 50: the left one covers 37 to 49,
    // the right one 51 to 63. The values 5 and -5 reach rows 25 and 75. The painter's scope closes
    // before the pixels are read.
    paintGroupedBars(p, f, {{{1, 5, Qt::green}, {1, -5, Qt::red}}}, 12, 2);
  }
  EXPECT_EQ(img.pixelColor(43, 40), QColor(Qt::green));  // centre 43, above zero
  EXPECT_EQ(img.pixelColor(57, 60), QColor(Qt::red));    // centre 57, below zero
  EXPECT_EQ(img.pixelColor(43, 60), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(50, 40), QColor(Qt::black));  // the 2 px gap

  BarChartRenderer r;
  BarChartOptions o;
  o.leftText = [](double v) { return QString::number(v); };
  r.setOptions(o);
  // The value range is that of the bars, without padding. Both extremes and zero must be labelled,
  // so the base line stays readable when bars point both ways.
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
