#pragma once
// Creation times for 300 rows stored oldest first, newest first, or oldest first but for
// one equal pair: the orders a newest-first read must take apart, shared by the readers'
// tests.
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
  };
  return cases;
}

}  // namespace vp::test
