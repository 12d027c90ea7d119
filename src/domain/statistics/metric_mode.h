#pragma once

namespace vp {

// R-based or money-based display of the analytics screens.
enum class MetricMode { r, pnl };

}  // namespace vp
