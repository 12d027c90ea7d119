/*
 * Turns plotted values and pixel sizes into the plain numbers a chart is drawn from, with no state
 * kept between calls. Values lead to a vertical range, the range to an interval, the interval to
 * ticks, and each tick to the value its label shows. The rest works on spots: curve pieces,
 * thinning, lookup by x and tooltip placement.
 */
#include "presentation/widgets/charts/chart_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vp::charts {

ValueRange verticalRange(const std::vector<const std::vector<double>*>& series, bool includeZero) {
  // The first finite value replaces both infinities. Without one they must become 0 before the
  // subtraction below, or span would be infinite.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  bool any = false;
  for (const auto* values : series) {
    if (!values) continue;
    for (double v : *values) {
      if (!std::isfinite(v)) continue;
      any = true;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  ValueRange r;
  r.hasValues = any;
  if (!any) lo = hi = 0;
  if (includeZero) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  // −0 reads as 0, so neither a label nor the zero stop sees a sign that is not there.
  r.lo = lo + 0.0;
  r.hi = hi + 0.0;
  r.span = r.hi - r.lo;
  // The floor of 0.5 keeps a flat series off a zero-height axis: values all 5 give an axis from
  // 4.5 to 5.5, while 10 to 30 gives 8 to 32.
  r.pad = std::max(0.1 * r.span, 0.5);
  return r;
}

ValueRange verticalRange(const std::vector<double>& values, bool includeZero) {
  return verticalRange(std::vector<const std::vector<double>*>{&values}, includeZero);
}

double gridInterval(double span) {
  // Written as a negated test so that NaN also lands here.
  if (!(span > 0)) return 1;
  if (span <= 2) return 0.5;
  if (span <= 5) return 1;
  if (span <= 10) return 2;
  if (span <= 20) return 5;
  return std::ceil(span / 4);
}

int bottomLabelInterval(double n) {
  if (!(n > 12)) return 1;
  if (n <= 60) return 5;
  if (n <= 120) return 10;
  if (n <= 300) return 25;
  return static_cast<int>(std::ceil(n / 6));
}

double niceInterval(double range, double pixels, double minSpacingPx) {
  if (!std::isfinite(range) || range <= 0) return 1;
  if (!std::isfinite(pixels) || pixels < minSpacingPx) return range;
  // The smallest step whose spacing is at least minSpacingPx.
  const double least = range * minSpacingPx / pixels;
  // Candidates rise from one decade below, which covers a logarithm rounded up, so the first that
  // passes is the smallest. Range 10 over 200 px at 40 px needs at least 2: base is 1, and 0.1 to
  // 1 fail before 2 passes.
  const double base = std::pow(10.0, std::floor(std::log10(least)));
  for (double decade : {base / 10, base, base * 10}) {
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
      const double step = m * decade;
      if (step >= least * (1 - 1e-12)) return step;
    }
  }
  return base * 10;
}

std::vector<double> ticksInside(double min, double max, double interval) {
  std::vector<double> out;
  if (!(interval > 0) || !std::isfinite(min) || !std::isfinite(max) || max < min) return out;
  const double eps = interval * 1e-9;
  const double first = std::ceil((min - eps) / interval);
  const double last = std::floor((max + eps) / interval);
  if (last - first > 10'000) return out;  // a step far too small for the range: draw none
  // Each tick is computed from its whole-number index, so rounding errors do not add up along the
  // axis. Adding 0.0 turns −0 into 0.
  for (double k = first; k <= last; k += 1) out.push_back(k * interval + 0.0);
  return out;
}

std::optional<double> leftLabelValue(double value, double axisMin, double axisMax, double interval, double lo,
                                     double hi, bool labelEnds) {
  const double eps = std::max(std::abs(axisMax - axisMin), 1.0) * 1e-9;
  const bool atEnd = std::abs(value - axisMin) <= eps || std::abs(value - axisMax) <= eps;
  if (atEnd && !labelEnds) return std::nullopt;
  if (interval > 0) {
    // hi is tested first and wins when both extremes are near. With interval 10 and hi 42, the
    // tick at 40 is 2 away, under 3, and reads 42.
    if (std::abs(value - hi) < 0.3 * interval) return hi;
    if (std::abs(value - lo) < 0.3 * interval) return lo;
  }
  return value;
}

bool keepBarAxisLabel(double value, double interval, double barMin, double barMax) {
  if (!(interval > 0)) return true;
  auto tooClose = [&](double bound) {
    const double d = std::abs(value - bound);
    // The lower limit spares a label that sits on the bound itself: with interval 10 and a bound
    // of 42, 40 is dropped but 42 stays.
    return d < 0.3 * interval && d > 0.000001;
  };
  return !tooClose(barMax) && !tooClose(barMin);
}

double zeroStop(double lo, double span) {
  if (!(span > 0)) return 0.5;
  return std::clamp((0 - lo) / span, 0.0, 1.0);
}

std::vector<CubicSegment> smoothSegments(const std::vector<QPointF>& spots, double smoothness) {
  std::vector<CubicSegment> out;
  if (spots.size() < 2) return out;
  out.reserve(spots.size() - 1);
  const size_t n = spots.size();
  auto hold = [](QPointF c, QPointF a, QPointF b) {
    return QPointF(std::clamp(c.x(), std::min(a.x(), b.x()), std::max(a.x(), b.x())),
                   std::clamp(c.y(), std::min(a.y(), b.y()), std::max(a.y(), b.y())));
  };
  for (size_t i = 0; i + 1 < n; ++i) {
    const QPointF& a = spots[i];
    const QPointF& b = spots[i + 1];
    // The first and last pieces lack a nebighbour on one side, so their own spot stands in for it.
    const QPointF& before = i > 0 ? spots[i - 1] : a;
    const QPointF& after = i + 2 < n ? spots[i + 2] : b;
    const QPointF c1 = a + (b - before) * smoothness;
    const QPointF c2 = b - (after - a) * smoothness;
    out.push_back({a, hold(c1, a, b), hold(c2, a, b), b});
  }
  return out;
}

std::vector<size_t> decimateForPainting(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<size_t> out;
  const size_t n = std::min(xs.size(), ys.size());
  out.reserve(std::min<size_t>(n, 4096));
  size_t i = 0;
  while (i < n) {
    if (!std::isfinite(ys[i]) || !std::isfinite(xs[i])) {
      ++i;
      continue;
    }
    const double column = std::floor(xs[i]);
    size_t first = i, last = i, low = i, high = i;
    size_t j = i + 1;
    for (; j < n && std::isfinite(xs[j]) && std::floor(xs[j]) == column; ++j) {
      // A gap in y does not end the column; only a new column or a non-finite x does.
      if (!std::isfinite(ys[j])) continue;
      last = j;
      if (ys[j] < ys[low]) low = j;
      if (ys[j] > ys[high]) high = j;
    }
    // These four are already in ascending order, so comparing with the last index written is
    // enough to drop repeats. Rising values 5, 6, 7 at indices 0 to 2 give 0, 0, 2, 2 and keep 0
    // and 2.
    size_t picks[4] = {first, std::min(low, high), std::max(low, high), last};
    for (size_t k = 0; k < 4; ++k)
      if (out.empty() || picks[k] > out.back()) out.push_back(picks[k]);
    i = j;
  }
  return out;
}

std::optional<size_t> nearestSpot(const std::vector<double>& xs, double x, double maxDistance) {
  if (xs.empty() || !std::isfinite(x)) return std::nullopt;
  const auto it = std::lower_bound(xs.begin(), xs.end(), x);
  size_t best = xs.size();
  double bestDistance = std::numeric_limits<double>::infinity();
  auto consider = [&](std::vector<double>::const_iterator c) {
    if (c < xs.begin() || c >= xs.end()) return;
    const double d = std::abs(*c - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<size_t>(c - xs.begin());
    }
  };
  // The left neighbour goes first and the comparison is strict, so a tie goes to the left spot.
  if (it != xs.begin()) consider(it - 1);
  consider(it);
  if (best == xs.size() || bestDistance > maxDistance) return std::nullopt;
  return best;
}

QRectF placeTooltip(QPointF anchor, QSizeF size, const QRectF& bounds, double gap) {
  QRectF box(QPointF(anchor.x() - size.width() / 2, anchor.y() - gap - size.height()), size);
  if (box.top() < bounds.top()) box.moveTop(anchor.y() + gap);
  // Left and top are corrected last, so they win when the box is larger than the bounds.
  if (box.right() > bounds.right()) box.moveRight(bounds.right());
  if (box.bottom() > bounds.bottom()) box.moveBottom(bounds.bottom());
  if (box.left() < bounds.left()) box.moveLeft(bounds.left());
  if (box.top() < bounds.top()) box.moveTop(bounds.top());
  return box;
}

}  // namespace vp::charts
