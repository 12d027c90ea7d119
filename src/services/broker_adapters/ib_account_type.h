#pragma once
// The kind of an Interactive Brokers account, read from its id.
#include <optional>
#include <string>

namespace vp {

// "demo" for an id beginning "DU", "live" for one beginning "U", else "unknown" (none
// and blank ids included). Surrounding white space is ignored.
std::string ibAccountTypeFor(const std::optional<std::string>& accountId);

}  // namespace vp
