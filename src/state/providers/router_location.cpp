/*
 * Splits a location into an undecoded path and a map of decoded query values.
 */
#include "state/providers/router_location.h"

#include <QByteArray>

namespace vp::state {

std::string decodeLocationComponent(std::string_view text) {
  QByteArray raw(text.data(), static_cast<qsizetype>(text.size()));
  // Must come before percent-decoding, or an encoded plus would become a space too: "a+b%2Bc"
  // reads as "a b+c".
  raw.replace('+', ' ');
  return QByteArray::fromPercentEncoding(raw).toStdString();
}

std::optional<std::string> Location::queryValue(const std::string& key) const {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

Location parseLocation(std::string_view text) {
  Location out;
  // The fragment goes first, so a '?' inside it starts no query: "/a#x?y=1" is just "/a".
  if (size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  size_t mark = text.find('?');
  out.path = std::string(text.substr(0, mark));
  if (mark == std::string_view::npos) return out;
  std::string_view rest = text.substr(mark + 1);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    if (!pair.empty()) {
      // Only the first '=' splits, so "a=b=c" gives "a" the value "b=c"; a bare "a" gets an empty
      // value.
      size_t eq = pair.find('=');
      std::string key = decodeLocationComponent(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? std::string() : decodeLocationComponent(pair.substr(eq + 1));
      out.query.emplace(std::move(key), std::move(value));  // the first of repeated keys wins
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

}  // namespace vp::state
