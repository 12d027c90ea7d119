#pragma once
// Whether a point in item space hits a drawing, and the eraser built on it. Tolerances are
// in item units, so they scale with the zoom like the items.
#include "domain/annotation/annotation_model.h"

namespace vp::annotation {

bool isPointInDrawing(Offset p, const DrawingItem& item);
// The drawings not hit at p, in their order, as a new list.
DrawingList eraseAt(Offset p, const DrawingList& drawings);

// The scale of a box-mode stroke on one axis. A straight stroke drawn along one axis has a
// box of zero width or height; 1 stands in for such a drawn size as for a missing one, so
// the stroke stays hittable instead of dividing 0 by 0.
inline double pencilScale(std::optional<double> current, std::optional<double> drawn) {
  const double from = drawn && *drawn != 0 ? *drawn : 1.0;
  return current.value_or(from) / from;
}

}  // namespace vp::annotation
