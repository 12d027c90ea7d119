#include "mcp/tools/answer_size.h"

namespace vp::mcp {

namespace {

// Bytes of one byte of a JSON string's contents once escaped.
size_t escapedByte(unsigned char c) {
  if (c == '"' || c == '\\') return 2;
  if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return 2;
  if (c < 0x20) return 6;  // \u00XX
  return 1;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there begins none
// (overlong forms and surrogates included, as the encoder rejects them).
size_t utf8Sequence(std::string_view s, size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  const auto second = static_cast<unsigned char>(s[at + 1]);
  if (second < lo || second > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xc0) != 0x80) return 0;
  return n;
}

}  // namespace

size_t escapedSize(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += escapedByte(static_cast<unsigned char>(c));
  return n;
}

size_t sentStringSize(std::string_view cell) {
  size_t n = 4;  // \"...\"
  for (size_t i = 0; i < cell.size();) {
    const auto c = static_cast<unsigned char>(cell[i]);
    if (c < 0x80) {
      // Escaped in the tool's text, and its escape (a backslash and more) escaped again.
      if (c == '"' || c == '\\') {
        n += 4;
      } else if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
        n += 3;
      } else if (c < 0x20) {
        n += 7;
      } else {
        n += 1;
      }
      ++i;
      continue;
    }
    const size_t len = utf8Sequence(cell, i);
    if (len) {
      n += len;
      i += len;
    } else {
      n += 3;  // U+FFFD
      ++i;
    }
  }
  return n;
}

size_t sentSize(const Json& value) { return escapedSize(toCompactJson(value)); }

}  // namespace vp::mcp
