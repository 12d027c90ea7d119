#pragma once
// What the derived-value computations need to know of a template column: its id (the
// key of the trade's cell map) and its semantic type (empty for a free column).
#include <string>
#include <vector>

namespace vp {

struct ColumnRef {
  std::string id;
  std::string semanticType;
  bool operator==(const ColumnRef&) const = default;
};

// A template's live columns in column order.
using ColumnRefs = std::vector<ColumnRef>;

}  // namespace vp
