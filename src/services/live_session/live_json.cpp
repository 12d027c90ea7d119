/*
 * Reads typed fields out of a JSON object for the live event readers, throwing a LiveTypeError
 * that names the key when a value does not fit. Lookups go through member, which makes an absent
 * key look like null: the required readers refuse it, the optional ones return nothing and flag
 * returns false.
 */
#include "services/live_session/live_json.h"

#include <cmath>

namespace vp::live::wire {
namespace {

[[noreturn]] void typeError(const char* key, const char* expected) {
  throw LiveTypeError(std::string("\"") + key + "\" must be " + expected);
}

bool isInteger(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

uint32_t inColorRange(int64_t value, const char* key) {
  if (value < 0 || value > 0xFFFFFFFFLL) typeError(key, "a 32-bit ARGB colour");
  return static_cast<uint32_t>(value);
}

}  // namespace

const Json& member(const Json& map, const char* key) {
  // One shared null gives absent keys something lasting to refer to. For a key that is found, the
  // reference is valid only as long as the map.
  static const Json kNull;
  auto it = map.find(key);
  return it == map.end() ? kNull : *it;
}

void requireObject(const Json& value, const char* what) {
  if (!value.is_object()) throw LiveTypeError(std::string(what) + " must be a JSON object");
}

std::string requireText(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_string()) typeError(key, "text");
  return v.get<std::string>();
}

int64_t requireInt(const Json& map, const char* key) {
  const Json& v = member(map, key);
  // is_number_integer is true for unsigned values as well, so the second test keeps those for the
  // range check below. Without it 9223372036854775808 would wrap to a negative number.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v.get<uint64_t>());
  typeError(key, "an integer");
}

double requireNumber(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_number()) typeError(key, "a number");
  return v.get<double>();
}

bool requireBool(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!v.is_boolean()) typeError(key, "a boolean");
  return v.get<bool>();
}

int64_t requireTruncated(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (isInteger(v)) return requireInt(map, key);
  if (!v.is_number()) typeError(key, "a number");
  // Cuts toward zero, so -3.7 becomes -3. The range test is written as a negation so that NaN,
  // which fails every comparison, is refused too.
  const double d = std::trunc(v.get<double>());
  // Past the int64 range there is no integer to truncate to.
  if (!(d > -9.2e18 && d < 9.2e18)) typeError(key, "a number in the integer range");
  return static_cast<int64_t>(d);
}

uint32_t requireColor(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (!isInteger(v)) typeError(key, "an integer");
  // Unsigned values are compared as they are, since a very large one could wrap when read as
  // int64.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > 0xFFFFFFFFull) typeError(key, "a 32-bit ARGB colour");
    return static_cast<uint32_t>(v.get<uint64_t>());
  }
  return inColorRange(v.get<int64_t>(), key);
}

uint32_t requireTruncatedColor(const Json& map, const char* key) {
  // The range is checked after the cut: 4278190080.9 becomes 0xFF000000, and -0.5 becomes 0 and is
  // accepted.
  return inColorRange(requireTruncated(map, key), key);
}

std::optional<std::string> optionalText(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) typeError(key, "text");
  return v.get<std::string>();
}

std::optional<double> optionalNumber(const Json& map, const char* key) {
  const Json& v = member(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) typeError(key, "a number");
  return v.get<double>();
}

bool flag(const Json& map, const char* key) {
  const Json& v = member(map, key);
  // Does not throw on a wrong type: 1 and "true" both count as false.
  return v.is_boolean() && v.get<bool>();
}

}  // namespace vp::live::wire
