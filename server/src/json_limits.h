#pragma once
// JSON that comes from outside (request bodies, socket frames, tokens) is parsed here only:
// refused when it is larger or nested deeper than the limits, before nlohmann builds it.
// Copying, comparing and dumping a value recurse once per level, so a value nested a hundred
// thousand deep would overflow the stack wherever it went next.
#include "http_types.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vp::cloud {

inline constexpr int kMaxJsonDepth = 512;
inline constexpr size_t kMaxJsonBytes = 64 * 1024 * 1024;

struct JsonLimits {
  size_t maxBytes = kMaxJsonBytes;
  int maxDepth = kMaxJsonDepth;
};

enum class JsonRefusal { none, invalid, tooLarge, tooDeep };

struct OuterJson {
  nlohmann::json value;  // discarded unless refusal is none
  JsonRefusal refusal = JsonRefusal::none;
  std::string message;   // why it was refused, for the caller's answer
  bool ok() const { return refusal == JsonRefusal::none; }
};

// The depth of the deepest array or object in text, without parsing it; stops counting
// once past limit (so it is linear and allocates nothing).
int jsonNestingDepth(std::string_view text, int limit);

OuterJson parseOuterJson(std::string_view text, const JsonLimits& limits = {});
// For callers that catch nlohmann's exceptions: a refusal throws json::parse_error.
nlohmann::json parseOuterJsonOrThrow(std::string_view text, const JsonLimits& limits = {});
inline std::string_view viewOf(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// 400 {code, message, details, hint} saying why the body was refused.
ApiResponse jsonRefusalResponse(const OuterJson& parsed);

}  // namespace vp::cloud
