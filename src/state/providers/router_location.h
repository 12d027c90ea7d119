#pragma once
// A location's text split into its path and decoded query: the router reads its routes from
// it, and a screen the query it was opened with.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vp::state {

struct Location {
  std::string path;
  std::map<std::string, std::string> query;
  std::optional<std::string> queryValue(const std::string& key) const;
};
Location parseLocation(std::string_view text);

// One percent-encoded component ('+' reads as a space).
std::string decodeLocationComponent(std::string_view text);

}  // namespace vp::state
