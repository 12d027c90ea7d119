#pragma once
// The reader of a stored multi-select cell, whatever form the cell holds.
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// The selected texts of a cell value, in order:
// - null, an empty text, a number, a boolean or an object: none;
// - a list, or a text holding a JSON array: its elements; strings as they are, numbers
//   in their shortest text, booleans as "true"/"false"; null, lists and objects skipped;
// - a text holding any other JSON value ("5", "true", "\"A\""): none;
// - a text that is not JSON: split at every comma, each piece trimmed, empty ones dropped.
std::vector<std::string> parseMultiselectValue(const Json& value);

}  // namespace vp
