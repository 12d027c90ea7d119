#pragma once
// The endpoint's secrets and ids, from OpenSSL's secure random source.
#include <string>
#include <string_view>

namespace vp::mcp {

// 32 random bytes as URL-safe base64 without padding: 43 characters.
std::string newBearerToken();
// A random version-4 UUID, lower-case 8-4-4-4-12.
std::string newSessionId();
// Equal byte strings; visits every byte whatever differs, so timing tells nothing.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace vp::mcp
