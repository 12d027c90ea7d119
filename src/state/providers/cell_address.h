#pragma once
// One cell of the trades grid: a trade and a column.
#include <cstddef>
#include <functional>
#include <string>

namespace vp::state {

struct CellAddress {
  std::string tradeId;
  std::string columnId;
  bool operator==(const CellAddress&) const = default;
};

}  // namespace vp::state

template <>
struct std::hash<vp::state::CellAddress> {
  size_t operator()(const vp::state::CellAddress& a) const noexcept {
    size_t h = std::hash<std::string>{}(a.tradeId);
    // Boost's combine: keeps (a, b) and (b, a) apart.
    h ^= std::hash<std::string>{}(a.columnId) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
