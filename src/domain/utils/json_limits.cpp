/*
 * Tests outside JSON cheaply before building a tree: scanJson compares the byte count, then the
 * nesting depth, with the limits, and parseJsonWithin parses only when both pass. Refusals come
 * back as values with a message.
 */
#include "domain/utils/json_limits.h"

namespace vp {

int jsonNestingDepth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so an escaped quote does not end the string and expose its
        // brackets to the count.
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
        // With limit 2, "[[[" returns 3 at the third bracket, enough for scanJson to refuse.
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

JsonScan scanJson(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.maxBytes)
    return {JsonRefusal::tooLarge, "JSON text larger than " + std::to_string(limits.maxBytes) + " bytes"};
  if (jsonNestingDepth(text, limits.maxDepth) > limits.maxDepth)
    return {JsonRefusal::tooDeep, "JSON nested deeper than " + std::to_string(limits.maxDepth) + " levels"};
  return {};
}

ParsedJson parseJsonWithin(std::string_view text, const JsonLimits& limits) {
  ParsedJson out;
  out.value = Json(Json::value_t::discarded);
  JsonScan scan = scanJson(text, limits);
  if (!scan.ok()) {
    out.refusal = scan.refusal;
    out.message = std::move(scan.message);
    return out;
  }
  // The false turns exceptions off: bad text yields a discarded value, tested next.
  out.value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (out.value.is_discarded()) {
    out.refusal = JsonRefusal::invalid;
    out.message = "Empty or invalid json";
  }
  return out;
}

}  // namespace vp
