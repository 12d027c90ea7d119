#pragma once
// Statements that hold several titled CSV tables one after another.
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// The section's header line and data lines joined with "\n", or nullopt when the title
// is absent or has no header line below it.
std::optional<std::string> extractCsvSection(std::string_view content, std::string_view title);

}  // namespace vp
