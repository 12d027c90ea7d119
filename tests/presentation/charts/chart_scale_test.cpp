#include "presentation/widgets/charts/chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vp::charts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ChartScale, VerticalRangePadsAndSkipsValuesThatAreNotFinite) {
  struct Case {
    std::vector<double> values;
    bool zero;
    double lo, hi, pad;
  } cases[] = {
      {{3}, false, 3, 3, 0.5},                      // one point: span 0, pad 0.5
      {{0, 1.2}, true, 0, 1.2, 0.5},                // 0.1 × span below the floor
      {{-30, 50}, false, -30, 50, 8},
      {{5, 9}, true, 0, 9, 0.9},                    // the compare chart counts 0
      {{kNaN, 2, kInf, -kInf, 4}, false, 2, 4, 0.5},
      {{}, false, 0, 0, 0.5},
      {{kNaN}, true, 0, 0, 0.5},
  };
  for (const auto& c : cases) {
    const ValueRange r = verticalRange(c.values, c.zero);
    EXPECT_DOUBLE_EQ(r.lo, c.lo);
    EXPECT_DOUBLE_EQ(r.hi, c.hi);
    EXPECT_DOUBLE_EQ(r.pad, c.pad);
    EXPECT_DOUBLE_EQ(r.axisMin(), c.lo - c.pad);
    EXPECT_DOUBLE_EQ(r.axisMax(), c.hi + c.pad);
  }
  // −0 is 0: no negative sign reaches a label or the zero stop.
  const ValueRange negZero = verticalRange(std::vector<double>{-0.0}, false);
  EXPECT_FALSE(std::signbit(negZero.lo));
  EXPECT_DOUBLE_EQ(zeroStop(negZero.lo, negZero.span), 0.5);
}

TEST(ChartScale, GridAndBottomLabelTables) {
  const std::pair<double, double> grid[] = {{-1, 1}, {0, 1},  {1.2, 0.5}, {2, 0.5}, {2.01, 1}, {5, 1},
                                            {7, 2},  {10, 2}, {15, 5},    {20, 5},  {21, 6},   {80, 20}};
  for (auto [span, step] : grid) EXPECT_DOUBLE_EQ(gridInterval(span), step) << span;
  const std::pair<double, int> bottom[] = {{0, 1},   {-3, 1},   {12, 1},   {13, 5},  {50, 5},  {60, 5},
                                           {61, 10}, {120, 10}, {150, 25}, {300, 25}, {301, 51}, {1000, 167}};
  for (auto [n, step] : bottom) EXPECT_EQ(bottomLabelInterval(n), step) << n;
}

TEST(ChartScale, NiceIntervalIsTheSmallestStepAtLeastFortyPixelsApart) {
  struct Case {
    double range, pixels, step;
  } cases[] = {
      {10, 400, 1},      // 40 px each
      {10, 399, 2},      // 1 would be 39.9 px
      {10, 150, 5},      // 2.5 would be 37.5 px
      {10, 160, 2.5},
      {1, 400, 0.1},
      {3000, 300, 500},
      {0.004, 200, 0.001},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(niceInterval(c.range, c.pixels), c.step) << c.range << " " << c.pixels;
  EXPECT_DOUBLE_EQ(niceInterval(0, 300), 1);
  EXPECT_DOUBLE_EQ(niceInterval(kNaN, 300), 1);
  EXPECT_DOUBLE_EQ(niceInterval(10, 30), 10);  // an axis too short for two labels
  EXPECT_EQ(ticksInside(-0.5, 1.7, 0.5), (std::vector<double>{-0.5, 0, 0.5, 1, 1.5}));
  EXPECT_TRUE(ticksInside(0, 1e9, 1e-6).empty());
}

TEST(ChartScale, LeftLabelsSnapToTheExtremesAndSkipTheAxisEnds) {
  // The curve runs from lo −1.2 to hi 4.1 on an axis from −1.7 to 4.6 with labels every 1.
  struct Case {
    double value;
    bool ends;
    std::optional<double> shown;
  } cases[] = {
      {-1.7, false, std::nullopt},  // the axis' own ends
      {4.6, false, std::nullopt},
      {-1.7, true, -1.7},           // the mini curve labels them
      {4.6, true, 4.6},
      {4, false, 4.1},              // within 0.3 of hi
      {-1, false, -1.2},            // within 0.3 of lo
      {2, false, 2},
      {3.85, false, 4.1},
      {3.7, false, 3.7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(leftLabelValue(c.value, -1.7, 4.6, 1, -1.2, 4.1, c.ends), c.shown) << c.value;
  EXPECT_EQ(leftLabelValue(4, -1.7, 4.6, 0, -1.2, 4.1, false), 4);  // no interval, no snapping
}

TEST(ChartScale, BarLabelsCloseToTheLargestOrSmallestBarAreDropped) {
  // Bars from −3.4 to 9.5, labels every 2.
  const std::pair<double, bool> cases[] = {{10, false}, {9.5, true}, {8, true}, {0, true},
                                           {-2, true},  {-3, false}, {-3.4, true}, {-4, true}};
  for (auto [v, kept] : cases) EXPECT_EQ(keepBarAxisLabel(v, 2, -3.4, 9.5), kept) << v;
  EXPECT_TRUE(keepBarAxisLabel(10, 0, -3.4, 9.5));
}

TEST(ChartScale, ZeroStop) {
  const std::tuple<double, double, double> cases[] = {
      {3, 0, 0.5}, {0, 5, 0}, {2, 5, 0}, {-4, 3, 1}, {-2, 4, 0.5}, {-1, 4, 0.25}};
  for (auto [lo, span, s] : cases) EXPECT_DOUBLE_EQ(zeroStop(lo, span), s) << lo << " " << span;
}

QPointF bezier(const CubicSegment& s, double t) {
  const double u = 1 - t;
  return s.p0 * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.p1 * (t * t * t);
}

TEST(ChartScale, TheSmoothedLineNeverLeavesItsSegmentsBand) {
  const std::vector<QPointF> spots = {{0, 0}, {1, 10}, {2, -5}, {3, -4}, {4, 20}, {5, 20}, {8, 3}, {9, 100}};
  const auto segments = smoothSegments(spots, 0.25);
  ASSERT_EQ(segments.size(), spots.size() - 1);
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(segments[i].p0, spots[i]);
    EXPECT_EQ(segments[i].p1, spots[i + 1]);
    const double lo = std::min(spots[i].y(), spots[i + 1].y()), hi = std::max(spots[i].y(), spots[i + 1].y());
    for (int k = 0; k <= 50; ++k) {
      const QPointF at = bezier(segments[i], k / 50.0);
      EXPECT_GE(at.y(), lo - 1e-9) << i << " " << k;
      EXPECT_LE(at.y(), hi + 1e-9) << i << " " << k;
      EXPECT_GE(at.x(), spots[i].x() - 1e-9);
      EXPECT_LE(at.x(), spots[i + 1].x() + 1e-9);
    }
  }
  // A rising run is smoothed: the first control point leans along the neighbours' span.
  const auto rising = smoothSegments({{0, 0}, {1, 1}, {2, 3}}, 0.25);
  EXPECT_NEAR(rising[1].c1.y(), 1 + 0.25 * 3, 1e-12);
  EXPECT_TRUE(smoothSegments({{0, 1}}, 0.25).empty());
}

TEST(ChartScale, DecimationKeepsEachColumnsExtremesAndBothEnds) {
  // Three pixel columns; column 1 holds a spike up and one down.
  const std::vector<double> xs = {0.1, 0.5, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.5};
  const std::vector<double> ys = {1, 5, 2, 3, 9, 0, -7, 4, 6};
  const auto picks = decimateForPainting(xs, ys);
  EXPECT_EQ(picks, (std::vector<size_t>{0, 1, 2, 3, 4, 6, 7, 8}));
  // 100,000 spots over 1000 columns: at most four each, the ends and the global extremes kept.
  std::vector<double> bx(100'000), by(100'000);
  for (size_t i = 0; i < bx.size(); ++i) {
    bx[i] = static_cast<double>(i) / 100.0;
    by[i] = std::sin(static_cast<double>(i) * 0.37) * static_cast<double>(i % 977);
  }
  by[54'321] = 1e6;
  by[77'777] = -1e6;
  by[500] = kNaN;
  const auto big = decimateForPainting(bx, by);
  EXPECT_LE(big.size(), 4000u);
  EXPECT_EQ(big.front(), 0u);
  EXPECT_EQ(big.back(), 99'999u);
  EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
  EXPECT_NE(std::find(big.begin(), big.end(), 54'321u), big.end());
  EXPECT_NE(std::find(big.begin(), big.end(), 77'777u), big.end());
  EXPECT_EQ(std::find(big.begin(), big.end(), 500u), big.end());
  EXPECT_TRUE(decimateForPainting({}, {}).empty());
}

TEST(ChartScale, NearestSpotWithinTenPixels) {
  const std::vector<double> xs = {0, 40, 80, 120};
  const std::tuple<double, std::optional<size_t>> cases[] = {
      {49, 1}, {51, std::nullopt}, {71, 2}, {69, std::nullopt}, {130, 3}, {131, std::nullopt},
      {-10, 0}, {60, std::nullopt}, {121, 3}};
  for (auto [x, want] : cases) EXPECT_EQ(nearestSpot(xs, x), want) << x;
  EXPECT_EQ(nearestSpot({}, 3), std::nullopt);
  EXPECT_EQ(nearestSpot(xs, kNaN), std::nullopt);
}

TEST(ChartScale, TooltipsStayInsideAtEveryEdge) {
  const QRectF bounds(50, 20, 400, 300);
  const QSizeF size(100, 40);
  struct Case {
    QPointF anchor;
    QRectF want;
  } cases[] = {
      {{250, 200}, {200, 144, 100, 40}},  // centred, 16 px above
      {{55, 200}, {50, 144, 100, 40}},    // left edge
      {{445, 200}, {350, 144, 100, 40}},  // right edge
      {{250, 30}, {200, 46, 100, 40}},    // no room above: below the spot
      {{250, 318}, {200, 262, 100, 40}},  // bottom
      {{440, 25}, {350, 41, 100, 40}},    // a corner
  };
  for (const auto& c : cases) {
    const QRectF box = placeTooltip(c.anchor, size, bounds);
    EXPECT_EQ(box, c.want) << c.anchor.x() << "," << c.anchor.y();
    EXPECT_TRUE(bounds.contains(box));
  }
  // Below the spot but past the bottom of a short plot: pulled back up inside.
  const QRectF shortBounds(0, 0, 300, 60);
  EXPECT_TRUE(shortBounds.contains(placeTooltip({150, 10}, {100, 40}, shortBounds)));
  EXPECT_EQ(placeTooltip({10, 10}, {500, 500}, shortBounds).topLeft(), QPointF(0, 0));
}

}  // namespace
}  // namespace vp::charts
