/*
 * Drives signing, verification and the base64url helpers of the access tokens with a fixed clock
 * and secret. Payloads start from one set of claims, which small helpers alter by a claim before
 * signing, so that a refusal can be traced to that claim. Tokens with a wrong header, form or
 * signature are spliced from the parts of a good one.
 */
#include "jwt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vp::cloud {
namespace {

constexpr int64_t kNow = 1'700'000'000;
constexpr std::string_view kSecret = "test-secret-of-some-length";

nlohmann::ordered_json claims(int64_t exp = kNow + 60) {
  return {{"sub", "7f1c"}, {"role", "authenticated"}, {"email", "a@example.com"},
          {"aud", "authenticated"}, {"session_id", "s-1"}, {"iat", kNow}, {"exp", exp}};
}

TEST(Jwt, SignedTokenVerifiesWithItsClaims) {
  const std::string token = signAccessToken(claims(), kSecret);
  const auto result = verifyAccessToken(token, kSecret, kNow);
  ASSERT_EQ(result.error, JwtError::none);
  ASSERT_TRUE(result.claims);
  EXPECT_EQ(result.claims->sub, "7f1c");
  EXPECT_EQ(result.claims->role, "authenticated");
  EXPECT_EQ(result.claims->email, "a@example.com");
  EXPECT_EQ(result.claims->aud, "authenticated");
  EXPECT_EQ(result.claims->sessionId, "s-1");
  EXPECT_EQ(result.claims->iat, kNow);
  EXPECT_EQ(result.claims->exp, kNow + 60);
  // ordered_json compares its keys in order too, so payloadJson must hold the payload as it was
  // signed.
  EXPECT_EQ(nlohmann::ordered_json::parse(result.claims->payloadJson), claims());
}

nlohmann::ordered_json withClaim(const char* key, nlohmann::ordered_json value) {
  auto payload = claims();
  // Overwrites a claim that is there, such as aud, and appends one that is not, such as nbf.
  payload[key] = std::move(value);
  return payload;
}

nlohmann::ordered_json withoutClaim(const char* key) {
  auto payload = claims();
  payload.erase(key);
  return payload;
}

TEST(Jwt, AudienceAndStartAreChecked) {
  // A token without an audience passes here because its role is anon; the same payload with the
  // role authenticated is refused below as badAudience.
  auto anon = withoutClaim("aud");
  anon["role"] = "anon";
  const nlohmann::ordered_json accepted[] = {
      withClaim("nbf", kNow),
      withClaim("nbf", kNow - 60),
      withClaim("aud", {"other", "authenticated"}),
      anon,
  };
  for (const auto& payload : accepted) {
    const auto result = verifyAccessToken(signAccessToken(payload, kSecret), kSecret, kNow);
    EXPECT_EQ(result.error, JwtError::none) << payload.dump();
  }
}

struct RefusedCase {
  const char* name;
  std::string token;
  JwtError error;
};

TEST(Jwt, RefusedTokens) {
  const std::string good = signAccessToken(claims(), kSecret);
  const size_t lastDot = good.rfind('.');
  std::string flipped = good;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  // The text between the two dots: with dots at 10 and 30 it starts at 11 and is 19 long, which
  // leaves both dots out.
  const std::string payloadPart = good.substr(good.find('.') + 1, lastDot - good.find('.') - 1);
  const std::string noneHeader = base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
  const std::string lowerHeader = base64UrlEncode(R"({"alg":"hs256","typ":"JWT"})");
  const std::string hs512Header = base64UrlEncode(R"({"alg":"HS512","typ":"JWT"})");
  const std::string nested = base64UrlEncode(std::string(100'000, '['));
  // Each row pins which check answers first. A swapped header cannot match the old signature
  // either, yet the answer is badAlgorithm, so the algorithm is judged before the signature. The
  // signature cut to 32 of its 43 characters is still well-formed base64url, for 24 bytes, and so
  // counts as bad rather than malformed. A token is good from nbf up to but not including exp: exp
  // equal to now has expired, nbf equal to now is accepted.
  const RefusedCase cases[] = {
      {"forged signature", flipped, JwtError::badSignature},
      {"another secret", signAccessToken(claims(), "another-secret"), JwtError::badSignature},
      {"signature cut short", good.substr(0, lastDot + 1 + 32), JwtError::badSignature},
      {"no signature", good.substr(0, lastDot + 1), JwtError::badSignature},
      {"alg none", noneHeader + "." + payloadPart + ".", JwtError::badAlgorithm},
      {"alg none with the old signature", noneHeader + good.substr(good.find('.')),
       JwtError::badAlgorithm},
      {"alg in lower case", lowerHeader + good.substr(good.find('.')), JwtError::badAlgorithm},
      {"alg HS512", hs512Header + good.substr(good.find('.')), JwtError::badAlgorithm},
      {"header without alg", base64UrlEncode(R"({"typ":"JWT"})") + good.substr(good.find('.')),
       JwtError::badAlgorithm},
      {"expired", signAccessToken(claims(kNow - 1), kSecret), JwtError::expired},
      {"expires this second", signAccessToken(claims(kNow), kSecret), JwtError::expired},
      {"valid from a second on", signAccessToken(withClaim("nbf", kNow + 1), kSecret), JwtError::notYetValid},
      {"nbf not a number", signAccessToken(withClaim("nbf", "soon"), kSecret), JwtError::malformed},
      {"another audience", signAccessToken(withClaim("aud", "service"), kSecret), JwtError::badAudience},
      {"audiences without ours", signAccessToken(withClaim("aud", {"a", "b"}), kSecret), JwtError::badAudience},
      {"audience not a text", signAccessToken(withClaim("aud", 7), kSecret), JwtError::badAudience},
      {"signed in without an audience", signAccessToken(withoutClaim("aud"), kSecret), JwtError::badAudience},
      {"empty", "", JwtError::malformed},
      {"one part", "abc", JwtError::malformed},
      {"two parts", "abc.def", JwtError::malformed},
      {"four parts", good + ".x", JwtError::malformed},
      {"padding in a part", good.substr(0, good.find('.')) + "=" + good.substr(good.find('.')),
       JwtError::malformed},
      {"header not base64", "!!!" + good.substr(good.find('.')), JwtError::malformed},
      {"header not JSON", base64UrlEncode("HS256") + good.substr(good.find('.')),
       JwtError::malformed},
      {"header an array", base64UrlEncode(R"(["HS256"])") + good.substr(good.find('.')),
       JwtError::malformed},
      {"100 kB of brackets as header", nested + good.substr(good.find('.')), JwtError::malformed},
      {"100 kB of letters", std::string(100'000, 'a'), JwtError::malformed},
      {"100 kB of dots", std::string(100'000, '.'), JwtError::malformed},
      {"NUL bytes", std::string("a\0b.c\0d.e\0f", 11), JwtError::malformed},
  };
  for (const auto& c : cases) {
    const auto result = verifyAccessToken(c.token, kSecret, kNow);
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_FALSE(result.claims) << c.name;
  }
}

// The text "1900000000" would lie after kNow as a number, but exp has to be a JSON number; a
// missing or null one is refused alike.
TEST(Jwt, PayloadsWithoutUsableExpiryAreMalformed) {
  // Correctly signed, so only the payload decides.
  const nlohmann::ordered_json payloads[] = {
      {{"sub", "x"}},
      {{"sub", "x"}, {"exp", "1900000000"}},
      {{"sub", "x"}, {"exp", nullptr}},
  };
  for (const auto& payload : payloads) {
    const auto result = verifyAccessToken(signAccessToken(payload, kSecret), kSecret, kNow);
    EXPECT_EQ(result.error, JwtError::malformed) << payload.dump();
  }
}

TEST(Jwt, Base64UrlRoundTripsAndRefusesBadText) {
  // Lengths 0 to 4 cover each remainder of three bytes. The last sample needs its explicit length
  // because of the NUL inside it, and encodes to "__4AAQ", which uses a character that plain
  // base64 does not have.
  const std::string samples[] = {"", "f", "fo", "foo", "foob", std::string("\xff\xfe\0\x01", 4)};
  for (const auto& bytes : samples) {
    const auto encoded = base64UrlEncode(bytes);
    EXPECT_EQ(encoded.find('='), std::string::npos) << encoded;
    EXPECT_EQ(base64UrlDecode(encoded), bytes) << encoded;
  }
  // RFC 7636's verifier and challenge bytes round-trip through the same alphabet.
  EXPECT_EQ(base64UrlEncode(*base64UrlDecode("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // One character carries six bits, too few for a byte; "+", "/" and "=" are outside the unpadded
  // URL alphabet. "Zh" would give the byte of "f" with a leftover bit set, where the one accepted
  // spelling is "Zg".
  for (const char* bad : {"a", "ab+c", "ab/c", "ab=", "Zm9=", "Zh"}) {
    EXPECT_FALSE(base64UrlDecode(bad)) << bad;
  }
}

}  // namespace
}  // namespace vp::cloud
