/*
 * Turns bytes from OpenSSL's generator into text credentials and ids, and compares strings without
 * stopping at the first difference. Both generators draw from one helper that throws on failure,
 * so callers get a full random value or an exception.
 */
#include "mcp/connection/secure_random.h"

#include <openssl/rand.h>

#include <QByteArray>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace vp::mcp {

namespace {

template <size_t N>
std::array<unsigned char, N> randomBytes() {
  std::array<unsigned char, N> bytes{};
  // RAND_bytes reports success only with 1; throwing keeps the zero-filled array from being
  // returned as if it were random.
  if (RAND_bytes(bytes.data(), static_cast<int>(N)) != 1) throw std::runtime_error("The secure random source failed");
  return bytes;
}

}  // namespace

std::string newBearerToken() {
  auto bytes = randomBytes<32>();
  QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string newSessionId() {
  auto b = randomBytes<16>();
  // The masks keep the random low bits and fix the version and variant bits: 0xAB in byte 6
  // becomes 0x4B, 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string out;
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0F];
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace vp::mcp
