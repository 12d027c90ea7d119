#pragma once
// The numbers behind every chart of the program: ranges, intervals, which axis labels to
// draw and what they read, the smoothed curve, decimation for painting, the hovered spot
// and where its tooltip goes. No widgets here, so each rule is tested on its own.
//
// The nice interval. Left axes space their labels by the smallest step of the form
// 1, 2, 2.5 or 5 × 10^k whose labels land at least 40 px apart on the axis:
//   interval = min { m × 10^k : m in {1, 2, 2.5, 5}, k integer, m × 10^k × pixels / range >= 40 }
// A range of 0 (or not finite) and an axis under 40 px high give the range itself (1 for a
// zero range), i.e. no labels between the ends.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

namespace vp::charts {

// The vertical extent of plotted values: lo and hi are the smallest and largest finite
// values (0 is counted when asked), span = hi − lo, pad = max(0.1 × span, 0.5); the axis
// runs from lo − pad to hi + pad. Without a finite value lo = hi = 0.
struct ValueRange {
  double lo = 0;
  double hi = 0;
  double span = 0;
  double pad = 0.5;
  bool hasValues = false;
  double axisMin() const { return lo - pad; }
  double axisMax() const { return hi + pad; }
};
ValueRange verticalRange(const std::vector<const std::vector<double>*>& series, bool includeZero);
ValueRange verticalRange(const std::vector<double>& values, bool includeZero);

// Horizontal grid step by span: ≤ 0 → 1; ≤ 2 → 0.5; ≤ 5 → 1; ≤ 10 → 2; ≤ 20 → 5;
// larger → ceil(span / 4).
double gridInterval(double span);
// Bottom label step by a count (of spots, or a last index): ≤ 12 → 1; ≤ 60 → 5;
// ≤ 120 → 10; ≤ 300 → 25; larger → ceil(n / 6).
int bottomLabelInterval(double n);
// See the header comment.
double niceInterval(double range, double pixels, double minSpacingPx = 40);
// The multiples of `interval` inside [min, max] (a hair of tolerance at both ends), ascending.
std::vector<double> ticksInside(double min, double max, double interval);

// What a left label at `value` shows, or none. The axis' own ends get no label unless
// `labelEnds`; with a positive interval a value within 0.3 × interval of hi shows hi,
// else one within 0.3 × interval of lo shows lo, so the curve's extremes are on the axis.
std::optional<double> leftLabelValue(double value, double axisMin, double axisMax, double interval, double lo,
                                     double hi, bool labelEnds);
// The bar charts' rule: a label is kept unless it lies closer than 0.3 × interval, but
// farther than 0.000001, to the largest or to the smallest bar value (interval above 0).
bool keepBarAxisLabel(double value, double interval, double barMin, double barMax);

// Where the zero-split line turns from red to green, as a share of lo..hi from the
// bottom: (0 − lo) / span clamped to 0..1; 0.5 when span is 0 or less.
double zeroStop(double lo, double span);

// A cubic piece of a smoothed line.
struct CubicSegment {
  QPointF p0, c1, c2, p1;
};
// Spots (ascending x) joined by cubic pieces whose control points sit at `smoothness` of
// the neighbours' span; each control point is held inside its piece's box (x and y between
// its two spots), so the line never overshoots a spot.
std::vector<CubicSegment> smoothSegments(const std::vector<QPointF>& spots, double smoothness = 0.25);

// Indices of the spots to paint: per pixel column (floor of x) the first, the lowest, the
// highest and the last spot, in index order. `xs` are pixel positions, ascending; spots
// with a non-finite y are left out. Painting only: hover reads the full data.
std::vector<size_t> decimateForPainting(const std::vector<double>& xs, const std::vector<double>& ys);

// The spot nearest to `x` by horizontal distance when it is at most `maxDistance` away;
// `xs` ascending. Binary search.
std::optional<size_t> nearestSpot(const std::vector<double>& xs, double x, double maxDistance = 10);

// A tooltip box of `size` centred over `anchor`, `gap` above it (below when there is no
// room above), then moved to lie inside `bounds` on every side (a box larger than the
// bounds is pinned to their top-left).
QRectF placeTooltip(QPointF anchor, QSizeF size, const QRectF& bounds, double gap = 16);

}  // namespace vp::charts
