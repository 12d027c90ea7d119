#pragma once
// A random walk of short steps, as a hand scribbles: with steps far shorter than the line's
// width, every pixel lies under several of its segments.
#include <cstdint>
#include <random>
#include <vector>

#include "domain/annotation/annotation_model.h"

namespace vp::test {

inline std::vector<annotation::Offset> scribble(uint64_t seed, annotation::Offset from, int points, double step) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<annotation::Offset> out;
  out.reserve(static_cast<size_t>(points > 0 ? points : 0));
  annotation::Offset p = from;
  for (int k = 0; k < points; ++k) {
    p.x += unit(rng) * step;
    p.y += unit(rng) * step;
    out.push_back(p);
  }
  return out;
}

}  // namespace vp::test
