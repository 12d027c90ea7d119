#pragma once
// Plane geometry the annotation editor shares: distances, rotation about a centre, the box
// around a freehand stroke. All in item space.
#include <vector>

#include "domain/annotation/annotation_model.h"

namespace vp::annotation {

struct PencilBounds {
  double cx = 0, cy = 0, w = 0, h = 0;
  bool operator==(const PencilBounds&) const = default;
};

// Distance from p to the segment a-b (to a when they coincide).
double distToSegment(Offset p, Offset a, Offset b);
// Its square, for loops that only compare against a tolerance.
double distSquaredToSegment(Offset p, Offset a, Offset b);
// (x, y) turned about (cx, cy) by angle radians, clockwise on screen (y points down).
Offset rotatePoint(double cx, double cy, double x, double y, double angle);
// The axis-aligned box around the points; all zero for none.
PencilBounds getPencilBounds(const std::vector<Offset>& points);

}  // namespace vp::annotation
