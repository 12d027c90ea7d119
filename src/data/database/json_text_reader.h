#pragma once
// Reads the JSON text of a stored cell (a trade's cell map, mostly a flat object of short
// texts and numbers) into the project's value type several times faster than the general
// parser. The value is the one parseJson gives, to the kind of each number and the order
// of keys (a repeated key keeps its first place and its last value). Text this reader does
// not take on itself (escaped surrogate pairs, nesting deeper than 64, integers of more
// than 18 digits, numbers beyond a double's range, a byte-order mark, anything invalid)
// goes to parseJson, so both answer alike for every input.
#include <optional>
#include <string_view>

#include "domain/utils/json.h"

namespace vp::db {

// nullopt when the text is not JSON at all.
std::optional<Json> readJsonText(std::string_view text);

}  // namespace vp::db
