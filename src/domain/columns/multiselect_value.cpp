/*
 * Reads a multi-select cell by trying its forms in turn: a real list, a text that decodes as JSON,
 * and last a plain comma-separated text.
 */
#include "domain/columns/multiselect_value.h"

#include "domain/utils/unicode.h"

namespace vp {

namespace {

std::vector<std::string> elementTexts(const Json& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const Json& element : list)
    if (auto text = jsonText(element)) out.push_back(std::move(*text));
  return out;
}

// Keeps the order and any duplicates of the pieces, unlike deriveColumnOptions, which sorts and
// merges them.
std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = trimUtf8(std::string_view(text).substr(start, comma - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> parseMultiselectValue(const Json& value) {
  if (value.is_array()) return elementTexts(value);
  if (!value.is_string()) return {};
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty()) return {};
  // Decoding comes before splitting, since the commas of ["A","B"] would otherwise cut the
  // brackets and quotes into the pieces.
  if (auto decoded = parseJson(text)) {
    if (decoded->is_array()) return elementTexts(*decoded);
    return {};
  }
  return splitAtCommas(text);
}

}  // namespace vp
