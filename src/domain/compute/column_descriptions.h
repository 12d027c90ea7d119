#pragma once
// One-line help texts of the semantic types, shown beside each field when adding a column.
#include <optional>
#include <string_view>

namespace vp {

// The help text of a semantic type; nullopt for types without one.
std::optional<std::string_view> columnDescription(std::string_view semanticType);

}  // namespace vp
