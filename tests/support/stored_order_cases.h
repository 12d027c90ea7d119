#pragma once
// Creation times for 300 rows or more stored oldest first, newest first, oldest first but
// for one equal pair, or oldest first in runs of equal times: the orders a newest-first
// read must take apart, shared by the readers' tests.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vp::test {

inline const std::vector<std::pair<const char*, std::function<int64_t(int)>>>& storedOrderCases() {
  static const std::vector<std::pair<const char*, std::function<int64_t(int)>>> cases = {
      {"rising", [](int i) { return int64_t{i}; }},
      {"falling", [](int i) { return int64_t{-i}; }},
      {"rising with a tie", [](int i) { return int64_t{i == 299 ? 298 : i}; }},
      // An import stores its rows at one time: runs of equal times, some across batches.
      {"rising in runs of equal times", [](int i) { return int64_t{i / 150}; }},
  };
  return cases;
}

}  // namespace vp::test
