/*
 * Zooming solves for the offset that puts the drawing point now under the focal point back under
 * it.
 */
#include "domain/annotation/view_transform.h"

#include <algorithm>

namespace vp::annotation {

ViewTransform ViewTransform::zoomToward(Offset focal, double factor) const {
  // Scale 1, offset 0, focal 100, factor 2: the offset becomes 100/2 - 100 = -50, and (100 - 50) x
  // 2 is 100 again.
  const double next = std::clamp(scale * factor, kMinScale, kMaxScale);
  return {next,
          {focal.x / next - (focal.x / scale - offset.x), focal.y / next - (focal.y / scale - offset.y)}};
}

}  // namespace vp::annotation
