#pragma once
// The pan and zoom of the annotation view: view = (drawing + offset) x scale.
#include "domain/annotation/annotation_model.h"

namespace vp::annotation {

struct ViewTransform {
  static constexpr double kMinScale = 0.1;
  static constexpr double kMaxScale = 10;

  double scale = 1;
  Offset offset;  // in drawing units

  bool operator==(const ViewTransform&) const = default;

  Offset worldToScreen(Offset p) const { return {(p.x + offset.x) * scale, (p.y + offset.y) * scale}; }
  Offset screenToWorld(Offset v) const { return {v.x / scale - offset.x, v.y / scale - offset.y}; }
  // Zooms by `factor` (clamped to the scale range) keeping the drawing point under `focal`
  // (view space) where it is.
  ViewTransform zoomToward(Offset focal, double factor) const;
  ViewTransform panBy(Offset delta) const { return {scale, {offset.x + delta.x / scale, offset.y + delta.y / scale}}; }
};

inline constexpr ViewTransform kIdentityView{};

}  // namespace vp::annotation
