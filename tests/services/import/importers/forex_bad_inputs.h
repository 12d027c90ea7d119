#pragma once
// Files that are not statements, as a handler might hand them over: a ZIP archive
// renamed, and UTF-16 text whose bytes were taken one by one as Latin-1.
#include <string>

namespace vp::import_tests {

inline std::string zipBytes() { return std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(300, '\x9c'); }

inline std::string utf16AsLatin1(const std::string& text) {
  std::string out;
  auto put = [&](unsigned char b) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  };
  put(0xFF);
  put(0xFE);
  for (unsigned char c : text) {
    put(c);
    put(0);
  }
  return out;
}

}  // namespace vp::import_tests
