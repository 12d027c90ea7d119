#pragma once
// Reads the JSON text of a stored cell (a trade's cell map, mostly a flat object of short
// texts and numbers) into the project's value type several times faster than the general
// parser. The value is the one parseJson gives, to the kind of each number and the order
// of keys (a repeated key keeps its first place and its last value). Text this reader does
// not take on itself (escaped surrogate pairs, nesting deeper than 64, integers of more
// than 18 digits, numbers beyond a double's range, a byte-order mark, anything invalid)
// goes to parseJson, so both answer alike for every input.
#include <functional>
#include <optional>
#include <string_view>

#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp::db {

// nullopt when the text is not JSON at all.
std::optional<Json> readJsonText(std::string_view text);

// The cells of an object text, read straight into their compact form (the members, their
// order and values as readJsonText gives them). nullopt when the text is no object this
// reader takes on itself: the caller reads it with readJsonText instead.
std::optional<TradeCells> readTradeCellsText(std::string_view text);

// For a pass that reads some members of many cell maps: each top-level member of an object
// text whose key `slotOf` gives a place for (nullptr: not wanted) is read into that place,
// as the value readJsonText would give it (a repeated key: its last value), reusing the
// place's storage; the other members are read and dropped. False when the text is no
// object this reader takes on itself (places may then hold parts of it): the caller reads
// it with readJsonText instead.
bool readJsonMembers(std::string_view text, const std::function<Json*(std::string_view key)>& slotOf);

}  // namespace vp::db
