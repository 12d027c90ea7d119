#pragma once
// The project's JSON type keeps key insertion order: stored cell maps and wire forms
// depend on it. Helpers read a cell the lenient way stored data needs.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

using Json = nlohmann::ordered_json;

// Compact text, key order kept, non-ASCII written as is. Invalid UTF-8 is replaced
// with U+FFFD instead of throwing.
std::string toCompactJson(const Json& value);
// nullopt when the text is not JSON at all.
std::optional<Json> parseJson(std::string_view text);
// An object, or an empty object when the text is absent, not JSON or not an object.
Json parseJsonObject(std::string_view text);

// Cell readers: text of a string, number (shortest form) or bool; nullopt for null,
// arrays and objects.
std::optional<std::string> jsonText(const Json& v);
// A number, or a string holding a plain number; nullopt otherwise.
std::optional<double> jsonNumber(const Json& v);
// A bool, the numbers 1/0, or the strings "true"/"false" (any case).
std::optional<bool> jsonBool(const Json& v);
// The texts of an array's scalar items; a lone scalar becomes a one-item list;
// a string holding a JSON array is read as that array.
std::vector<std::string> jsonTextList(const Json& v);
// Member of an object, or null when v is not an object or has no such key.
const Json& jsonMember(const Json& v, std::string_view key);

}  // namespace vp
