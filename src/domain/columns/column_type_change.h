#pragma once
// Turning a column into a dropdown or multi-select column: the options found in its
// values, their built-in colours, and each stored value's new form.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// The built-in colour of an option (compared lower-cased and trimmed) as six lower-case
// hexadecimal digits; none for other options.
std::optional<std::string> builtInOptionColor(const std::string& option);

// The options in `values` for `newType`: each trimmed text, split at commas for
// "multiselect"; empty pieces and duplicates dropped, sorted by character codes.
std::vector<std::string> deriveColumnOptions(const std::vector<std::string>& values, const std::string& newType);

// Option -> colour for the options of the built-in table; empty when none is there.
std::map<std::string, std::string> builtInOptionColors(const std::vector<std::string>& options);

// The value a cell holds after the change from `oldType` to `newType`: none removes the
// cell. Equal to `value` when the cell stays as it is.
std::optional<Json> convertCellForType(const Json& value, const std::string& oldType, const std::string& newType);

}  // namespace vp
