#pragma once
// The trade-context taxonomy: the 18 default options of a TRADE_CONTEXT column, in their
// list order, the category each belongs to, the two coarse buckets the rest of the
// program stores ("psychological", "technical"), and the one parser of the column's cells.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/utils/json.h"

namespace vp {

// What shaped a trade: the market or platform, a planned rule, or the trader's state.
enum class TradeContextCategory { mechanical, system, psychological };
// "TradeContextCategory.mechanical", ...
std::string_view tradeContextCategoryText(TradeContextCategory category);

// Option -> value, in option order (the order the stored JSON maps keep).
using TradeContextDefaults = std::array<std::pair<std::string_view, std::string_view>, 18>;

extern const TradeContextDefaults kTradeContextDefaultColors;
extern const TradeContextDefaults kTradeContextDefaultCategories;

// The map as the JSON object a column stores, keys in option order.
Json tradeContextDefaultsJson(const TradeContextDefaults& defaults);

// The category of a default option; the tag is trimmed and lower-cased first, inner
// spacing and punctuation must match. None for any other tag.
std::optional<TradeContextCategory> defaultTradeContextCategory(std::string_view tag);
// "psychological", "technical" (mechanical and system), or none for a tag that is not a
// default option.
std::optional<std::string> tradeContextBucket(std::string_view tag);

// The tags of a cell: a JSON-style list or comma-separated text; quotes and brackets are
// dropped, pieces trimmed, empty ones skipped. Order, repeats and case are kept.
std::vector<std::string> splitTradeContextTags(const std::optional<std::string>& cell);

}  // namespace vp
