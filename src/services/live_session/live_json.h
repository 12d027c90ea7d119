#pragma once
// Strict readers for the live-session wire form. Integer keys must be JSON integers (5.0 and
// 5e3 are wrong types), "number" keys take any JSON number, and ARGB colours must fit in 32
// bits. Every failure is a LiveTypeError naming the key.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/utils/json.h"

namespace vp::live {

// An unknown event type or screenshot kind.
class LiveFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A required key that is absent or of the wrong JSON type.
class LiveTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace wire {

// Null when absent.
const Json& member(const Json& map, const char* key);
void requireObject(const Json& value, const char* what);
std::string requireText(const Json& map, const char* key);
int64_t requireInt(const Json& map, const char* key);
double requireNumber(const Json& map, const char* key);
bool requireBool(const Json& map, const char* key);
// Any number, truncated toward zero.
int64_t requireTruncated(const Json& map, const char* key);
// A JSON integer in 0..4294967295.
uint32_t requireColor(const Json& map, const char* key);
// Any number truncated, then in 0..4294967295.
uint32_t requireTruncatedColor(const Json& map, const char* key);
// Absent or null give nullopt; any other value must have the type.
std::optional<std::string> optionalText(const Json& map, const char* key);
std::optional<double> optionalNumber(const Json& map, const char* key);
// Set only by the literal true.
bool flag(const Json& map, const char* key);

}  // namespace wire
}  // namespace vp::live
