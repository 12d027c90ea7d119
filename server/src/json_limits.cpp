#include "json_limits.h"

namespace vp::cloud {

OuterJson parseOuterJson(std::string_view text, const JsonLimits& limits) {
  OuterJson out;
  out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  vp::JsonScan scan = vp::scanJson(text, limits);
  if (!scan.ok()) {
    out.refusal = scan.refusal;
    out.message = std::move(scan.message);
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
