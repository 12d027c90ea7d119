/*
 * Holds the arithmetic that turns samples into scores, returning none or a bounded value where a
 * division would have no meaning.
 */
#include "domain/psyche/psyche_guards.h"

#include <algorithm>
#include <cmath>

namespace vp {

std::optional<double> coefficientOfVariation(const std::vector<double>& values) {
  if (values.size() < 2) return std::nullopt;
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / n;
  // Dividing by a mean near zero would blow up the ratio, whatever the spread.
  if (!std::isfinite(mean) || std::abs(mean) < 1e-9) return std::nullopt;
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  const double cv = std::sqrt(squares / n) / std::abs(mean);
  if (!std::isfinite(cv)) return std::nullopt;
  return cv;
}

std::optional<double> normalizedEntropy(const std::vector<int>& counts) {
  double total = 0;
  for (int c : counts)
    if (c > 0) total += c;
  if (total <= 0) return std::nullopt;
  double h = 0;
  for (int c : counts) {
    if (c <= 0) continue;
    const double p = c / total;
    h -= p * std::log2(p);
  }
  // The divisor is fixed at 24 bins, so even use of fewer hours stays below 1.
  return std::clamp(h / std::log2(24.0), 0.0, 1.0);
}

double consistencyScore(double cv) {
  // std::clamp would pass a NaN through.
  if (std::isnan(cv)) return 0.0;
  return std::clamp((1 - cv) * 100, 0.0, 100.0);
}

// Dividing by the weights actually used keeps gaps neutral: 80 at 0.3 and 60 at 0.2 give 72,
// whatever weight is unscored.
std::optional<double> weightedScore(const std::vector<ScaleComponent>& components) {
  double weighted = 0, weights = 0;
  for (const auto& c : components) {
    if (!c.value || !std::isfinite(*c.value) || !(c.weight > 0) || !std::isfinite(c.weight)) continue;
    weighted += c.weight * *c.value;
    weights += c.weight;
  }
  if (!(weights > 0)) return std::nullopt;
  return weighted / weights;
}

}  // namespace vp
