/*
 * Decides whether a point touches a drawing and filters lists by that answer. isPointInDrawing
 * switches on kind() and casts to the matching class, so the two must agree. Line shapes are
 * tested by distance, boxes by turning the point into their unrotated frame, and freehand strokes
 * by both.
 */
#include "domain/annotation/annotation_hit_test.h"

#include <algorithm>
#include <cmath>

#include "domain/annotation/annotation_geometry.h"

namespace vp::annotation {
namespace {

constexpr double kStrokeTolerance = 15;
constexpr double kPencilTolerance = 18;
constexpr double kEdgeTolerance = 10;
constexpr int kCurveChords = 20;

// A quadratic curve from `start` to `end` that `mid` merely pulls towards itself. With (0,0),
// (10,20) and (20,0), t = 0.5 gives (10,10), not the mid point.
Offset bezierPoint(Offset start, Offset mid, Offset end, double t) {
  const double u = 1 - t;
  return start * (u * u) + mid * (2 * u * t) + end * (t * t);
}

bool hitsCurve(Offset p, const ArrowDrawing& a) {
  Offset previous = a.start;
  // Each chord starts where the last one ended, and i = 20 gives t = 1, which is the end point
  // itself.
  for (int i = 1; i <= kCurveChords; ++i) {
    const Offset next = bezierPoint(a.start, *a.mid, a.end, static_cast<double>(i) / kCurveChords);
    if (distToSegment(p, previous, next) < kStrokeTolerance) return true;
    previous = next;
  }
  return false;
}

bool hitsBox(Offset p, double cx, double cy, double w, double h, double rotation) {
  // Turning the point back lets the box be tested upright. For a 100 by 40 box at (0,0) turned by
  // 90 degrees, (0,60) becomes (60,0), which is within 50 + 15.
  const Offset q = rotatePoint(cx, cy, p.x, p.y, -rotation);
  return std::abs(q.x - cx) <= w / 2 + kStrokeTolerance && std::abs(q.y - cy) <= h / 2 + kStrokeTolerance;
}

bool hitsPencil(Offset p, const PencilPermanent& s) {
  if (s.points.size() < 2) return false;
  Offset local = p;
  double sx = 1, sy = 1;
  // Box mode needs the whole box; a stroke missing part of it is taken as absolute.
  if (s.cx && s.cy && s.w && s.h) {
    // Box-mode points are relative to the centre, so the pointer is turned back and then shifted
    // by it. The points are scaled instead: drawn 50 wide and now 100, their x values double.
    local = rotatePoint(*s.cx, *s.cy, p.x, p.y, -s.rotation()) - Offset{*s.cx, *s.cy};
    sx = pencilScale(s.w, s.startW);
    sy = pencilScale(s.h, s.startH);
  }
  // Squared distances: the walk runs on every hover over long strokes, and the comparison
  // is the same without a square root per segment.
  constexpr double kToleranceSquared = kPencilTolerance * kPencilTolerance;
  Offset a{s.points[0].x * sx, s.points[0].y * sy};
  for (size_t i = 1; i < s.points.size(); ++i) {
    const Offset b{s.points[i].x * sx, s.points[i].y * sy};
    // Most segments are far from the pointer: a box test spares them the division.
    const bool nearBox = local.x >= std::min(a.x, b.x) - kPencilTolerance &&
                         local.x <= std::max(a.x, b.x) + kPencilTolerance &&
                         local.y >= std::min(a.y, b.y) - kPencilTolerance &&
                         local.y <= std::max(a.y, b.y) + kPencilTolerance;
    if (nearBox && distSquaredToSegment(local, a, b) <= kToleranceSquared) return true;
    a = b;
  }
  return false;
}

}  // namespace

bool isPointInDrawing(Offset p, const DrawingItem& item) {
  switch (item.kind()) {
    case DrawingKind::line: {
      const auto& l = static_cast<const LineDrawing&>(item);
      return distToSegment(p, l.start, l.end) < kStrokeTolerance;
    }
    case DrawingKind::arrow: {
      const auto& a = static_cast<const ArrowDrawing&>(item);
      return a.mid ? hitsCurve(p, a) : distToSegment(p, a.start, a.end) < kStrokeTolerance;
    }
    case DrawingKind::horizontalLine:
      return std::abs(p.y - static_cast<const HorizontalLine&>(item).start.y) < kStrokeTolerance;
    case DrawingKind::horizontalRay: {
      const auto& r = static_cast<const HorizontalRay&>(item);
      // Negated so that a NaN distance is a miss too.
      if (!(std::abs(p.y - r.start.y) < kStrokeTolerance)) return false;
      // `end` only gives the direction. A ray from x = 100 towards 200 is hit from x = 90 on,
      // however far to the right.
      return r.end.x >= r.start.x ? p.x >= r.start.x - kEdgeTolerance : p.x <= r.start.x + kEdgeTolerance;
    }
    case DrawingKind::rectangle: {
      const auto& r = static_cast<const RectangleDrawing&>(item);
      return hitsBox(p, r.cx, r.cy, r.w, r.h, r.rotation());
    }
    case DrawingKind::text: {
      const auto& t = static_cast<const TextDrawing&>(item);
      return hitsBox(p, t.cx, t.cy, t.w, t.h, t.rotation());
    }
    case DrawingKind::stretch: {
      const auto& s = static_cast<const StretchDrawing&>(item);
      // x is the middle of the box, and stop may lie on either side of take, hence the min and
      // max.
      return std::abs(p.x - s.x) < s.width / 2 + kEdgeTolerance &&
             std::min(s.stop, s.take) - kEdgeTolerance < p.y && p.y < std::max(s.stop, s.take) + kEdgeTolerance;
    }
    case DrawingKind::pencilPermanent:
      return hitsPencil(p, static_cast<const PencilPermanent&>(item));
    case DrawingKind::pencilTemp:
      return false;
  }
  return false;
}

DrawingList eraseAt(Offset p, const DrawingList& drawings) {
  DrawingList kept;
  kept.reserve(drawings.size());
  // Drops every drawing under the point, not just the topmost.
  for (const auto& d : drawings)
    if (!isPointInDrawing(p, *d)) kept.push_back(d);
  return kept;
}

}  // namespace vp::annotation
