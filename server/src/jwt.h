#pragma once
// HS256 access tokens: {sub, role, email, aud, session_id, iat, exp}. Only "HS256" is
// accepted as the header's alg, the signature is compared in constant time, exp and nbf are
// checked, and aud must name "authenticated" (a string or a list) when it is there, and be
// there for the role authenticated.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::cloud {

// sessionEnded is not verifyAccessToken's: the session the token names is gone (sign-out,
// refresh token reuse, password change, account deletion).
enum class JwtError { none, malformed, badAlgorithm, badSignature, expired, notYetValid, badAudience,
                      sessionEnded };

struct JwtClaims {
  std::string sub;
  std::string role;
  std::string email;
  std::string aud;
  std::string sessionId;
  int64_t iat = 0;
  int64_t exp = 0;
  std::string payloadJson;  // the payload as the token carried it (request.jwt.claims)
};

struct JwtVerifyResult {
  std::optional<JwtClaims> claims;
  JwtError error = JwtError::none;
};

JwtVerifyResult verifyAccessToken(std::string_view token, std::string_view secret,
                                  int64_t nowSeconds);
std::string signAccessToken(const nlohmann::ordered_json& payload, std::string_view secret);

// base64url without padding, as JWTs and PKCE use it.
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace vp::cloud
