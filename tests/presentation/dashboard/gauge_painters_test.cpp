/*
 * Checks the geometry behind the dashboard gauges: rounded arc bands, the angles and colours of
 * ring and semicircle segments, and the pieces of a win/loss bar. Arc paths are judged by how
 * close computed points lie to their flattened outline and by point containment. Segment tests
 * compare angles in radians with fractions of the sweep left after the gaps. The last test counts
 * repaint requests to show which setter calls change a painter's state.
 */
#include "presentation/screens/dashboard/gauge_painters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vp {
namespace {

constexpr double kPi = std::numbers::pi;

// Since y grows downward on screen, a larger angle moves clockwise: c (50, 60), r 20 and a = π/2
// give (50, 80), below the centre.
QPointF polar(QPointF c, double r, double a) { return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)}; }

// Distance from `p` to the flattened outline of `path`.
double distanceToOutline(const QPainterPath& path, QPointF p) {
  double best = 1e9;
  for (const QPolygonF& poly : path.toSubpathPolygons()) {
    for (int i = 0; i + 1 < poly.size(); ++i) {
      const QPointF a = poly[i], b = poly[i + 1], ab = b - a;
      const double len2 = QPointF::dotProduct(ab, ab);
      // Projects p onto the line through a and b, clamped so the nearest point stays within the
      // segment. A zero-length segment has no direction, so t is 0, which avoids dividing by zero.
      const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
      const QPointF d = p - (a + ab * t);
      best = std::min(best, std::hypot(d.x(), d.y()));
    }
  }
  return best;
}

TEST(ChamferedArcSegment, PassesThroughItsCornerPointsClockwiseOnScreen) {
  struct Case {
    const char* name;
    double radius, start, end, half;
    double corner;  // expected corner radius
  } cases[] = {
      {"full corners, upper half", 44, kPi, 2 * kPi, 4, 2},
      {"quarter on the right, thin band", 28, -kPi / 2, 0, 1, 1},
      // sweep × inner radius / 4 = 0.05 × 40 / 4 = 0.5: corners shrink to fit.
      {"sweep too small for full corners", 44, 1.0, 1.05, 4, 0.5},
      {"no sweep at all", 44, 1.0, 1.0, 4, 0},
  };
  const QPointF c(50, 60);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The arguments run radius, end, half width, start, unlike the Case fields. All are doubles,
    // so swapped angles would still compile.
    EXPECT_NEAR(chamferCornerRadius(k.radius, k.end, k.half, k.start), k.corner, 1e-9);
    const QPainterPath path = buildChamferedArcSegment(c, k.radius, k.end, k.half, k.start);
    const double ro = k.radius + k.half, ri = k.radius - k.half, cr = k.corner;
    // The path starts on the outer circle just past the start angle.
    const QPointF start = path.elementAt(0);
    // A length cr along a circle of radius ro spans cr / ro radians. In the first row ro is 44 + 4
    // = 48, so the path starts 2 / 48 ≈ 0.042 rad after the start angle.
    const QPointF wantStart = polar(c, ro, k.start + cr / ro);
    EXPECT_NEAR(start.x(), wantStart.x(), 1e-6);
    EXPECT_NEAR(start.y(), wantStart.y(), 1e-6);
    const QPointF onOutline[] = {
        polar(c, ro, k.end - cr / ro),  polar(c, ro - cr, k.end), polar(c, ri + cr, k.end),
        polar(c, ri, k.end - cr / ri),  polar(c, ri, k.start + cr / ri), polar(c, ri + cr, k.start),
        polar(c, ro - cr, k.start),     polar(c, ro, (k.start + k.end) / 2), polar(c, ri, (k.start + k.end) / 2),
    };
    // The 0.05 tolerance leaves room for curves being flattened into straight pieces.
    for (const QPointF& p : onOutline) EXPECT_LT(distanceToOutline(path, p), 0.05) << p.x() << "," << p.y();
    // A zero sweep encloses no area, so that row checks the outline alone.
    if (k.end > k.start) {
      // Inside the band at mid angle, outside it beyond the radii.
      EXPECT_TRUE(path.contains(polar(c, k.radius, (k.start + k.end) / 2)));
      EXPECT_FALSE(path.contains(polar(c, ro + 1, (k.start + k.end) / 2)));
      EXPECT_FALSE(path.contains(polar(c, ri - 1, (k.start + k.end) / 2)));
    }
  }
  // Screen angles grow clockwise: π/2 points down from the centre, never up.
  const QPainterPath down = buildChamferedArcSegment(c, 20, kPi / 2 + 0.3, 4, kPi / 2 - 0.3);
  EXPECT_TRUE(down.contains(QPointF(50, 80)));
  EXPECT_FALSE(down.contains(QPointF(50, 40)));
  // The corners are rounded: the sharp outer corner itself lies outside the band.
  const QPainterPath upper = buildChamferedArcSegment(c, 44, 2 * kPi, 4, kPi);
  // This point is 0.1 inside the outer radius 48 and 47.9 × 0.001 ≈ 0.05 from the start edge,
  // where the radius-2 corner cuts the band away. At mid radius the end is straight, so the next
  // point is inside.
  EXPECT_FALSE(upper.contains(polar(c, 47.9, kPi + 0.001)));
  EXPECT_TRUE(upper.contains(polar(c, 44, kPi + 0.01)));
}

TEST(GaugeSegments, SemicircleRingAndBarFollowTheirFractions) {
  const double gap5 = kPi / 36, gap8 = 8 * kPi / 180;
  EXPECT_NEAR(kSemiGaugeGap, gap5, 1e-15);
  EXPECT_NEAR(kRingGap, gap8, 1e-15);

  // Wins 6, break-evens 2, losses 2: 60, 20 and 20 % of 170°.
  const GaugeFractions f = gaugeFractions(6, 2, 2);
  EXPECT_EQ(f, (GaugeFractions{0.6, 0.2, 0.2}));
  const auto semi = semiGaugeSegments(f.wins, f.breakEvens, f.losses);
  ASSERT_EQ(semi.size(), 3u);
  // Three segments have two 5° gaps between them, which leaves 180 - 10 = 170°, shared as 102°,
  // 34° and 34°.
  const double sweep = 170 * kPi / 180;
  EXPECT_NEAR(semi[0].start, kPi, 1e-12);
  EXPECT_NEAR(semi[0].end - semi[0].start, 0.6 * sweep, 1e-12);
  EXPECT_NEAR(semi[1].start - semi[0].end, gap5, 1e-12);
  EXPECT_NEAR(semi[1].end - semi[1].start, 0.2 * sweep, 1e-12);
  EXPECT_NEAR(semi[2].end - semi[2].start, 0.2 * sweep, 1e-12);
  EXPECT_NEAR(semi[2].end, 2 * kPi, 1e-12);
  EXPECT_EQ(semi[0].color, gauge_colors::win);
  EXPECT_EQ(semi[1].color, gauge_colors::breakEven);
  EXPECT_EQ(semi[2].color, gauge_colors::loss);
  // One part alone takes the whole half without gaps; nothing gives the track.
  const auto onlyLosses = semiGaugeSegments(0, 0, 1);
  ASSERT_EQ(onlyLosses.size(), 1u);
  EXPECT_NEAR(onlyLosses[0].end - onlyLosses[0].start, kPi, 1e-12);
  EXPECT_TRUE(semiGaugeSegments(0, 0, 0).empty());
  EXPECT_EQ(gaugeFractions(0, 0, 0), GaugeFractions{});

  // Win fraction 1: one segment over the full circle from the top, no gap.
  const auto full = ringSegments(1, true);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_NEAR(full[0].start, -kPi / 2, 1e-12);
  EXPECT_NEAR(full[0].end - full[0].start, 2 * kPi, 1e-12);
  EXPECT_EQ(full[0].color, gauge_colors::win);
  const auto none = ringSegments(0, true);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].color, gauge_colors::loss);
  EXPECT_NEAR(none[0].end - none[0].start, 2 * kPi, 1e-12);
  const auto mixed = ringSegments(0.25, true);
  ASSERT_EQ(mixed.size(), 2u);
  // Two segments on a closed circle meet twice, so two 8° gaps come off: 360 - 16 = 344°, giving
  // 86° for wins and 258° for losses.
  const double available = 2 * kPi - 2 * gap8;
  EXPECT_NEAR(mixed[0].end - mixed[0].start, 0.25 * available, 1e-12);
  EXPECT_NEAR(mixed[1].start - mixed[0].end, gap8, 1e-12);
  EXPECT_NEAR(mixed[1].end - mixed[1].start, 0.75 * available, 1e-12);
  EXPECT_TRUE(ringSegments(0, false).empty());

  // With both sides present, 4 of the 96 go to the gap. Three to one then gives 92 × 3 / 4 = 69
  // for wins, and losses start at 69 + 4 = 73 with width 23.
  struct Bar {
    const char* name;
    double win, loss;
    std::vector<BarPiece> pieces;
  } bars[] = {
      {"both 0", 0, 0, {{QRectF(0, 0, 96, 8), gauge_colors::track}}},
      {"negative and NaN count as 0", -2, std::nan(""), {{QRectF(0, 0, 96, 8), gauge_colors::track}}},
      {"wins only", 1.5, 0, {{QRectF(0, 0, 96, 8), gauge_colors::win}}},
      {"losses only", 0, 2, {{QRectF(0, 0, 96, 8), gauge_colors::loss}}},
      {"three to one", 3, 1, {{QRectF(0, 0, 69, 8), gauge_colors::win}, {QRectF(73, 0, 23, 8), gauge_colors::loss}}},
      // Weights are at least 1: a tiny loss still shows a sliver.
      {"tiny loss", 2000, 0.0001,
       {{QRectF(0, 0, 92 * 1e6 / (1e6 + 1), 8), gauge_colors::win},
        {QRectF(92 * 1e6 / (1e6 + 1) + 4, 0, 96 - 92 * 1e6 / (1e6 + 1) - 4, 8), gauge_colors::loss}}},
  };
  for (const auto& b : bars) EXPECT_EQ(avgWinLossPieces(b.win, b.loss, 96, 8), b.pieces) << b.name;
}

TEST(GaugePainters, RepaintOnlyWhenTheirInputsChange) {
  SemiGaugePainter semi;
  semi.setFractions(gaugeFractions(6, 2, 2));
  // Both calls reduce to 0.6, 0.2 and 0.2: the painter must compare fractions, not counts.
  semi.setFractions(gaugeFractions(3, 1, 1));  // the same fractions
  EXPECT_EQ(semi.repaintRequests(), 1);
  semi.setFractions(gaugeFractions(1, 1, 1));
  EXPECT_EQ(semi.repaintRequests(), 2);

  RingPainter ring;
  ring.setRing(0, false);  // the initial state
  EXPECT_EQ(ring.repaintRequests(), 0);
  ring.setRing(0.5, true);
  ring.setRing(0.5, true);
  EXPECT_EQ(ring.repaintRequests(), 1);
  // The fraction stays 0.5, but the changed flag alone counts as new input.
  ring.setRing(0.5, false);
  EXPECT_EQ(ring.repaintRequests(), 2);
}

}  // namespace
}  // namespace vp
