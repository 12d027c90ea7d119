/*
 * Moves a column's data over when the column becomes a dropdown or multi-select. One function
 * gathers option names from the cell texts, two look up their colours in a fixed table, and one
 * rewrites a single cell at a time. They share no state beyond that constant table, so the caller
 * may run them in any order.
 */
#include "domain/columns/column_type_change.h"

#include <algorithm>
#include <set>

#include "domain/columns/multiselect_value.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

struct OptionColor {
  const char* option;
  const char* color;
};

// Keys must be lower-case and without outer spaces, because the lookup folds the option that way
// before an exact comparison.
constexpr OptionColor kBuiltInColors[] = {
    {"win", "93c47d"},          {"profit", "93c47d"},         {"take profit", "93c47d"},
    {"manual profit", "93c47d"}, {"manual tp", "b6d7a8"},      {"trailed profit", "93c47d"},
    {"trailing stop", "76a5af"}, {"long", "93c47d"},           {"loss", "e06666"},
    {"stop loss", "e06666"},     {"manual loss", "e06666"},    {"short", "e06666"},
    {"manual sl", "f6b26b"},     {"partial loss", "f6b26b"},   {"break even", "ffd966"},
    {"breakeven", "ffd966"},     {"be", "ffd966"},             {"neutral", "ffd966"},
};

}  // namespace

std::optional<std::string> builtInOptionColor(const std::string& option) {
  // " Take Profit " becomes "take profit" and gets 93c47d; "take profits" matches no entry and
  // gets no colour.
  const std::string key = toLowerUtf8(trimUtf8(option));
  for (const auto& entry : kBuiltInColors)
    if (key == entry.option) return std::string(entry.color);
  return std::nullopt;
}

std::vector<std::string> deriveColumnOptions(const std::vector<std::string>& values, const std::string& newType) {
  // The set both sorts and removes duplicates. Case is kept, so "Win" and "win" stay two options.
  std::set<std::string> found;  // std::string orders by character codes
  for (const auto& value : values) {
    const std::string text = trimUtf8(value);
    if (text.empty()) continue;
    if (newType != "multiselect") {
      found.insert(text);
      continue;
    }
    size_t start = 0;
    // The bound includes text.size(), so the piece after a trailing comma is visited as an empty
    // one and dropped. Without a further comma, start becomes size + 1 and the loop ends: "A, B,"
    // gives "A", "B" and an empty piece.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      std::string piece = trimUtf8(std::string_view(text).substr(start, comma - start));
      if (!piece.empty()) found.insert(std::move(piece));
      start = comma + 1;
    }
  }
  return {found.begin(), found.end()};
}

std::map<std::string, std::string> builtInOptionColors(const std::vector<std::string>& options) {
  std::map<std::string, std::string> colors;
  // The key is the option as spelled by the caller, not the folded form used for the lookup.
  for (const auto& option : options)
    if (auto color = builtInOptionColor(option)) colors[option] = *color;
  return colors;
}

std::optional<Json> convertCellForType(const Json& value, const std::string& oldType, const std::string& newType) {
  const std::string text = cellValueText(value).value_or("");
  if (newType == "multiselect") {
    // A dropdown's text is wrapped as it is; any other value trimmed first. A comma stays
    // inside the one item.
    const std::string item = oldType == "dropdown" ? text : trimUtf8(text);
    if (item.empty()) return std::nullopt;
    // The cell becomes a text holding a JSON array, which parseMultiselectValue decodes: "a, b"
    // turns into ["a, b"], one item.
    return Json(Json::array({item}).dump());
  }
  if (newType == "dropdown" && oldType == "multiselect") {
    auto items = parseMultiselectValue(value);
    if (items.empty()) return std::nullopt;
    // A dropdown holds one value, so only the first selected item survives: ["A","B"] becomes "A".
    return Json(items.front());
  }
  return value;
}

}  // namespace vp
