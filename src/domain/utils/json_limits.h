#pragma once
// JSON that comes from outside (request bodies, answers of servers, socket frames, tokens)
// is scanned here before it is parsed: refused when it is larger or nested deeper than the
// limits. Copying, comparing and dumping a parsed value recurse once per level, so a value
// nested a hundred thousand deep would overflow the stack wherever it went next. The app
// and the cloud server both read outside JSON through this one scanner.
//
//   auto parsed = parseJsonWithin(body, {4 << 20, 64});
//   if (!parsed.ok()) answer400(parsed.message);
#include <cstddef>
#include <string>
#include <string_view>

#include "domain/utils/json.h"

namespace vp {

inline constexpr int kMaxJsonDepth = 512;
inline constexpr size_t kMaxJsonBytes = 64 * 1024 * 1024;

struct JsonLimits {
  size_t maxBytes = kMaxJsonBytes;
  int maxDepth = kMaxJsonDepth;
};

enum class JsonRefusal { none, invalid, tooLarge, tooDeep };

struct JsonScan {
  JsonRefusal refusal = JsonRefusal::none;
  std::string message;  // why it was refused, for the caller's answer
  bool ok() const { return refusal == JsonRefusal::none; }
};

// The depth of the deepest array or object in text, without parsing it; stops counting
// once past limit (so it is linear and allocates nothing).
int jsonNestingDepth(std::string_view text, int limit);

// tooLarge or tooDeep (with its message) when the text passes a limit; none otherwise,
// whether or not the text is JSON at all.
JsonScan scanJson(std::string_view text, const JsonLimits& limits = {});

struct ParsedJson {
  Json value;  // discarded unless ok()
  JsonRefusal refusal = JsonRefusal::none;
  std::string message;
  bool ok() const { return refusal == JsonRefusal::none; }
};

// Scans, then parses; `invalid` for a text within the limits that is not JSON.
ParsedJson parseJsonWithin(std::string_view text, const JsonLimits& limits = {});

}  // namespace vp
