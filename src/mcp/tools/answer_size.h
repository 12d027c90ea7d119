#pragma once
// What an answer takes on the wire. A tool's answer is compact JSON text that goes out as
// one JSON string inside the JSON-RPC result, so each character of it is escaped once more:
// a double quote inside a text cell is 1 byte stored, 2 in the tool's text and 4 sent. The
// cap of every tool counts these sent bytes.
#include <cstddef>
#include <string_view>

#include "domain/utils/json.h"

namespace vp::mcp {

inline constexpr size_t kMaxAnswerBytes = 4 * 1024 * 1024;
// Kept for the JSON-RPC envelope around a tool's text: 85 bytes, and the request's id
// (ids of up to 170 bytes fit; clients number their requests).
inline constexpr size_t kAnswerEnvelopeBytes = 256;

// The bytes `text` (valid UTF-8) takes as the contents of a JSON string, quotes not counted.
size_t escapedSize(std::string_view text);
// The bytes a text cell takes sent: its JSON string (quotes included) escaped once more. An
// invalid UTF-8 byte counts as the replacement character the encoder writes for it.
size_t sentStringSize(std::string_view cell);
// The bytes a value takes sent, as part of a tool's text.
size_t sentSize(const Json& value);
// What a tool's text may take so that the whole answer stays within `cap`.
inline size_t textBudget(size_t cap) { return cap > kAnswerEnvelopeBytes ? cap - kAnswerEnvelopeBytes : 0; }

}  // namespace vp::mcp
