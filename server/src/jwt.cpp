#include "jwt.h"

#include "json_limits.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace vp::cloud {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int decodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

std::array<unsigned char, 32> hmacSha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, 32> mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(), &length);
  return mac;
}

std::string macText(std::string_view key, std::string_view data) {
  const auto mac = hmacSha256(key, data);
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

std::optional<nlohmann::json> decodeJsonObject(std::string_view part, std::string* text) {
  auto bytes = base64UrlDecode(part);
  if (!bytes) return std::nullopt;
  auto value = vp::cloud::parseOuterJson(*bytes).value;
  if (!value.is_object()) return std::nullopt;
  if (text) *text = std::move(*bytes);
  return value;
}

std::string stringMember(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<int64_t> integerMember(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (value > -9.0e18 && value < 9.0e18) return static_cast<int64_t>(value);
  }
  return std::nullopt;
}

bool audienceAllowed(const nlohmann::json& payload, bool required) {
  const auto aud = payload.find("aud");
  if (aud == payload.end() || aud->is_null()) return !required;
  if (aud->is_string()) return aud->get_ref<const std::string&>() == "authenticated";
  if (!aud->is_array()) return false;
  for (const auto& item : *aud) {
    if (item.is_string() && item.get_ref<const std::string&>() == "authenticated") return true;
  }
  return false;
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                       uint32_t(uint8_t(bytes[i + 2]));
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (rest == 2) out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = decodeChar(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((buffer >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, so each byte string has exactly one encoding.
  if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string signAccessToken(const nlohmann::ordered_json& payload, std::string_view secret) {
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string signingInput = header + '.' + base64UrlEncode(payload.dump());
  const std::string signature = macText(secret, signingInput);
  return signingInput + '.' + signature;
}

JwtVerifyResult verifyAccessToken(std::string_view token, std::string_view secret,
                                  int64_t nowSeconds) {
  const auto fail = [](JwtError error) { return JwtVerifyResult{std::nullopt, error}; };
  const size_t firstDot = token.find('.');
  if (firstDot == std::string_view::npos) return fail(JwtError::malformed);
  const size_t secondDot = token.find('.', firstDot + 1);
  if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
    return fail(JwtError::malformed);
  const std::string_view headerPart = token.substr(0, firstDot);
  const std::string_view payloadPart = token.substr(firstDot + 1, secondDot - firstDot - 1);
  const std::string_view signaturePart = token.substr(secondDot + 1);

  const auto header = decodeJsonObject(headerPart, nullptr);
  if (!header) return fail(JwtError::malformed);
  const auto alg = header->find("alg");
  if (alg == header->end() || !alg->is_string() || alg->get<std::string>() != "HS256")
    return fail(JwtError::badAlgorithm);

  const auto signature = base64UrlDecode(signaturePart);
  if (!signature) return fail(JwtError::malformed);
  const auto expected = hmacSha256(secret, token.substr(0, secondDot));
  if (signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
    return fail(JwtError::badSignature);

  JwtClaims claims;
  const auto payload = decodeJsonObject(payloadPart, &claims.payloadJson);
  if (!payload) return fail(JwtError::malformed);
  const auto exp = integerMember(*payload, "exp");
  if (!exp) return fail(JwtError::malformed);
  if (*exp <= nowSeconds) return fail(JwtError::expired);
  if (payload->contains("nbf")) {
    const auto nbf = integerMember(*payload, "nbf");
    if (!nbf) return fail(JwtError::malformed);
    if (*nbf > nowSeconds) return fail(JwtError::notYetValid);
  }
  if (!audienceAllowed(*payload, stringMember(*payload, "role") == "authenticated")) {
    return fail(JwtError::badAudience);
  }
  claims.exp = *exp;
  claims.iat = integerMember(*payload, "iat").value_or(0);
  claims.sub = stringMember(*payload, "sub");
  claims.role = stringMember(*payload, "role");
  claims.email = stringMember(*payload, "email");
  claims.aud = payload->contains("aud") && !(*payload)["aud"].is_null() ? "authenticated" : "";
  claims.sessionId = stringMember(*payload, "session_id");
  return JwtVerifyResult{std::move(claims), JwtError::none};
}

}  // namespace vp::cloud
