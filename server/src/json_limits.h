#pragma once
// JSON that comes from outside (request bodies, socket frames, tokens) is parsed here only:
// refused when it is larger or nested deeper than the limits, before nlohmann builds it.
// The scan is the one the app uses too (domain/utils/json_limits.h); this adds the server's
// own value type and its refusal answer.
#include "domain/utils/json_limits.h"
#include "http_types.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vp::cloud {

using vp::JsonLimits;
using vp::JsonRefusal;
using vp::jsonNestingDepth;
using vp::kMaxJsonBytes;
using vp::kMaxJsonDepth;

struct OuterJson {
  nlohmann::json value;  // discarded unless refusal is none
  JsonRefusal refusal = JsonRefusal::none;
  std::string message;   // why it was refused, for the caller's answer
  bool ok() const { return refusal == JsonRefusal::none; }
};

OuterJson parseOuterJson(std::string_view text, const JsonLimits& limits = {});
// For callers that catch nlohmann's exceptions: a refusal throws json::parse_error.
nlohmann::json parseOuterJsonOrThrow(std::string_view text, const JsonLimits& limits = {});
inline std::string_view viewOf(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// 400 {code, message, details, hint} saying why the body was refused.
ApiResponse jsonRefusalResponse(const OuterJson& parsed);

}  // namespace vp::cloud
