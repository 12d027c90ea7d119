/*
 * Wraps the JSON library so that malformed text and unexpected types give nullopt or a fallback
 * value instead of an exception. parseJson is the base for parseJsonObject and jsonTextList, and
 * the scalar readers accept values that arrive as strings.
 */
#include "domain/utils/json.h"

#include <algorithm>
#include <cctype>

#include "domain/utils/number_text.h"

namespace vp {

std::string toCompactJson(const Json& value) {
  // Invalid UTF-8 is written as the replacement character; the library's default handler would
  // throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parseJson(std::string_view text) {
  Json v = Json::parse(text.begin(), text.end(), nullptr, false);
  // Discarded means a syntax error. The valid text "null" is not discarded and returns a null
  // value.
  if (v.is_discarded()) return std::nullopt;
  return v;
}

Json parseJsonObject(std::string_view text) {
  auto v = parseJson(text);
  if (!v || !v->is_object()) return Json::object();
  return std::move(*v);
}

std::optional<std::string> jsonText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) return shortestNumText(v.get<double>());
  return std::nullopt;
}

std::optional<double> jsonNumber(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return parseDouble(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<bool> jsonBool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    double d = v.get<double>();
    if (d == 1) return true;
    if (d == 0) return false;
    return std::nullopt;
  }
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    // Taking unsigned char matters: tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

std::vector<std::string> jsonTextList(const Json& v) {
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const auto& item : v)
      if (auto t = jsonText(item)) out.push_back(*t);
    return out;
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (!s.empty() && s.front() == '[') {
      // A string holding an encoded array is unpacked; one like "[abc" fails to parse and stays a
      // single text.
      if (auto parsed = parseJson(s); parsed && parsed->is_array()) return jsonTextList(*parsed);
    }
  }
  if (auto t = jsonText(v)) out.push_back(*t);
  return out;
}

const Json& jsonMember(const Json& v, std::string_view key) {
  // Static, so the returned reference stays valid; a found member lives only as long as `v`.
  static const Json null;
  if (!v.is_object()) return null;
  auto it = v.find(key);
  return it == v.end() ? null : *it;
}

}  // namespace vp
