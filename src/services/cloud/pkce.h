#pragma once
// Proof keys for the code exchange of browser sign-in and mailed links.
#include <string>
#include <string_view>

namespace vp::backend {

// 32 random bytes, base64url without padding (43 characters). Throws std::runtime_error
// when the random source fails.
std::string generateCodeVerifier();
// SHA-256 of the verifier, base64url without padding.
std::string codeChallengeFor(std::string_view verifier);
std::string base64UrlEncode(std::string_view bytes);

}  // namespace vp::backend
