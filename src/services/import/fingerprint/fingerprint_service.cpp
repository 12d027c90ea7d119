#include "services/import/fingerprint/fingerprint_service.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

constexpr size_t kFingerprintLength = 16;

// fixedText(x, 4) without its 1,100-place expansion: to_chars rounds the exact value to
// nearest, which is the same except at a tie, where it rounds to even and fixedText
// rounds up. A tie at four places is a value whose 32-fold is an odd whole number.
std::string fourDecimals(std::optional<double> v, std::string_view absent) {
  if (!v) return std::string(absent);
  const double x = *v;
  if (!std::isfinite(x) || std::fabs(x) >= 1e15) return fixedText(x, 4);
  const double t = x * 32;
  if (t == std::floor(t) && std::fmod(t, 2.0) != 0) return fixedText(x, 4);
  char buf[40];
  buf[0] = '-';
  auto res = std::to_chars(buf + 1, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, 4);
  if (res.ec != std::errc()) return fixedText(x, 4);
  // A negative value keeps its sign even when it rounds to zero; -0 does not.
  return x < 0 ? std::string(buf, res.ptr) : std::string(buf + 1, res.ptr);
}

std::string tickerAlnum(std::string_view ticker) {
  std::string out;
  for (char c : toUpperUtf8(ticker)) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

std::string fingerprintOf(const std::string& text) {
  return sha256Hex(text).substr(0, kFingerprintLength);
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  // Fetched once and a context per thread: looking the digest up and allocating a context
  // cost more than hashing a fingerprint's few dozen bytes.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* md = fetched ? fetched : EVP_sha256();
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

std::string FingerprintService::looseText(std::string_view direction,
                                          std::optional<double> entryPrice,
                                          std::optional<double> quantity, std::string_view ticker,
                                          int64_t entryTimeMs, bool entryTimeIsUtc) {
  const DateTimeFields f = entryTimeIsUtc ? utcFields(entryTimeMs) : fieldsAt(entryTimeMs, localZone());
  std::string text;
  text.reserve(64);
  appendIsoDate(text, f);
  text += '|';
  text += tickerAlnum(ticker);
  text += '|';
  text += toLowerUtf8(direction);
  text += '|';
  text += fourDecimals(quantity, "0");
  text += '|';
  text += fourDecimals(entryPrice, "0");
  return text;
}

std::string FingerprintService::strictText(std::string_view ticker, std::string_view direction,
                                           int64_t entryTimeMs, std::optional<double> entryPrice,
                                           std::optional<int64_t> exitTimeMs,
                                           std::optional<double> exitPrice,
                                           std::optional<double> pnlGross,
                                           std::optional<double> quantity) {
  std::string text;
  text.reserve(96);
  appendIsoDateTime(text, utcFields(entryTimeMs));
  text += '|';
  if (exitTimeMs) appendIsoDateTime(text, utcFields(*exitTimeMs));
  text += '|';
  text += trimUtf8(toUpperUtf8(ticker));
  text += '|';
  text += trimUtf8(toLowerUtf8(direction));
  text += '|';
  text += fourDecimals(quantity, "");
  text += '|';
  text += fourDecimals(entryPrice, "");
  text += '|';
  text += fourDecimals(exitPrice, "");
  text += '|';
  text += fourDecimals(pnlGross, "");
  return text;
}

std::string FingerprintService::compute(std::string_view direction, std::optional<double> entryPrice,
                                        std::optional<double> quantity, std::string_view ticker,
                                        int64_t entryTimeMs, bool entryTimeIsUtc) {
  return fingerprintOf(looseText(direction, entryPrice, quantity, ticker, entryTimeMs, entryTimeIsUtc));
}

std::string FingerprintService::computeStrict(std::string_view ticker, std::string_view direction,
                                              int64_t entryTimeMs, std::optional<double> entryPrice,
                                              std::optional<int64_t> exitTimeMs,
                                              std::optional<double> exitPrice,
                                              std::optional<double> pnlGross,
                                              std::optional<double> quantity) {
  return fingerprintOf(strictText(ticker, direction, entryTimeMs, entryPrice, exitTimeMs, exitPrice,
                                  pnlGross, quantity));
}

}  // namespace vp
