#pragma once
// Text rewritten the way some exports write it: bare CR line ends.
#include <string>

namespace vp::test {

// Every LF (and CRLF) becomes a lone CR.
inline std::string withCrLineEnds(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i] == '\n' ? '\r' : text[i]);
  }
  return out;
}

}  // namespace vp::test
