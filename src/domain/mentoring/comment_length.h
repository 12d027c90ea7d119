#pragma once
// How long a trade comment may be. The cloud refuses a longer one with the same words; the
// app refuses it first, so nothing is written locally that the cloud would turn away.
#include <cstddef>
#include <optional>
#include <string>

namespace vp::mentoring {

inline constexpr size_t kMaxCommentCharacters = 10'000;

// Characters as the cloud counts them: code points of the UTF-8 text.
inline size_t commentCharacters(const std::string& utf8) {
  size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// "Comment is too long: N characters, at most 10,000 are allowed", or none when it fits.
inline std::optional<std::string> commentTooLong(const std::string& utf8) {
  const size_t n = commentCharacters(utf8);
  if (n <= kMaxCommentCharacters) return std::nullopt;
  std::string digits = std::to_string(n), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return "Comment is too long: " + grouped + " characters, at most 10,000 are allowed";
}

}  // namespace vp::mentoring
