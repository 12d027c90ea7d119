#pragma once
// The 18 default options of a TRADE_CONTEXT column, in their list order, with the colour
// and the category (psychological or technical) each one starts with.
#include <array>
#include <string_view>
#include <utility>

#include "domain/utils/json.h"

namespace vp {

// Option -> value, in option order (the order the stored JSON maps keep).
using TradeContextDefaults = std::array<std::pair<std::string_view, std::string_view>, 18>;

extern const TradeContextDefaults kTradeContextDefaultColors;
extern const TradeContextDefaults kTradeContextDefaultCategories;

// The map as the JSON object a column stores, keys in option order.
Json tradeContextDefaultsJson(const TradeContextDefaults& defaults);

}  // namespace vp
