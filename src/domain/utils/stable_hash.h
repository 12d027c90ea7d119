#pragma once
// FNV-1a over the UTF-8 bytes: the same answer in every run and on every machine,
// unlike std::hash.
#include <cstdint>
#include <string_view>

namespace vp {

constexpr uint32_t fnv1a32(std::string_view text) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

constexpr uint64_t fnv1a64(std::string_view text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace vp
