/*
 * Computes segment distances, rotations and bounding boxes from plain coordinates, without shared
 * state.
 */
#include "domain/annotation/annotation_geometry.h"

#include <algorithm>
#include <cmath>

namespace vp::annotation {

double distSquaredToSegment(Offset p, Offset a, Offset b) {
  const Offset d = b - a;
  const double lengthSquared = d.x * d.x + d.y * d.y;
  double ex = p.x - a.x, ey = p.y - a.y;
  if (lengthSquared != 0) {
    // t is the nearest position along the segment, clamped to its ends. For (0,0)-(10,0), the
    // point (14,3) gives 1.4, held at 1, and a squared distance of 16 + 9 = 25.
    const double t = std::clamp((ex * d.x + ey * d.y) / lengthSquared, 0.0, 1.0);
    ex = p.x - (a.x + t * d.x);
    ey = p.y - (a.y + t * d.y);
  }
  return ex * ex + ey * ey;
}

double distToSegment(Offset p, Offset a, Offset b) { return std::sqrt(distSquaredToSegment(p, a, b)); }

Offset rotatePoint(double cx, double cy, double x, double y, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * (x - cx) - s * (y - cy) + cx, s * (x - cx) + c * (y - cy) + cy};
}

PencilBounds getPencilBounds(const std::vector<Offset>& points) {
  if (points.empty()) return {};
  // Starting from the first point, not from 0, keeps the origin out of the box.
  double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const auto& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {(minX + maxX) / 2, (minY + maxY) / 2, maxX - minX, maxY - minY};
}

}  // namespace vp::annotation
