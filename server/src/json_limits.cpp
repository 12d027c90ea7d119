#include "json_limits.h"

namespace vp::cloud {

int jsonNestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

OuterJson parseOuterJson(std::string_view text, const JsonLimits& limits) {
  OuterJson out;
  out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  if (text.size() > limits.maxBytes) {
    out.refusal = JsonRefusal::tooLarge;
    out.message = "JSON text larger than " + std::to_string(limits.maxBytes) + " bytes";
    return out;
  }
  if (jsonNestingDepth(text, limits.maxDepth) > limits.maxDepth) {
    out.refusal = JsonRefusal::tooDeep;
    out.message = "JSON nested deeper than " + std::to_string(limits.maxDepth) + " levels";
    return out;
  }
  try {
    out.value = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    out.value = nlohmann::json(nlohmann::json::value_t::discarded);
    out.refusal = JsonRefusal::invalid;
    out.message = "Empty or invalid json";
  }
  return out;
}

nlohmann::json parseOuterJsonOrThrow(std::string_view text, const JsonLimits& limits) {
  OuterJson parsed = parseOuterJson(text, limits);
  if (parsed.refusal == JsonRefusal::tooLarge || parsed.refusal == JsonRefusal::tooDeep) {
    throw nlohmann::json::parse_error::create(101, 0, parsed.message, nullptr);
  }
  if (!parsed.ok()) return nlohmann::json::parse(text.begin(), text.end());  // its own error
  return std::move(parsed.value);
}

ApiResponse jsonRefusalResponse(const OuterJson& parsed) {
  const nlohmann::json body = {{"code", "PGRST102"},
                               {"message", parsed.ok() ? std::string() : parsed.message},
                               {"details", nullptr},
                               {"hint", nullptr}};
  return ApiResponse::json(400, QByteArray::fromStdString(body.dump()));
}

}  // namespace vp::cloud
