#pragma once
// Text as an SQL string literal, for the statements tests send to their own cluster.
#include <string>

namespace vp::test {

// Quotes `text`, doubling the single quotes inside it.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace vp::test
