#pragma once
// Statistical guards the psyche scales share: each returns nothing rather than a
// number that a tiny or degenerate sample would make meaningless.
#include <algorithm>
#include <optional>
#include <vector>

#include "domain/psyche/psyche_types.h"

namespace vp {

// Population standard deviation over |mean|; none below 2 values or for a mean of ~0.
std::optional<double> coefficientOfVariation(const std::vector<double>& values);
// Shannon entropy of the histogram over log2(24), in 0..1; none when every count is 0.
std::optional<double> normalizedEntropy(const std::vector<int>& counts);
// (1 - cv) x 100 within 0..100.
double consistencyScore(double cv);
// Weighted mean of the scored components of positive weight; none when there are none.
std::optional<double> weightedScore(const std::vector<ScaleComponent>& components);
// A share held to 0..1.
inline double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

}  // namespace vp
