/*
 * Converts between a list of texts and a JSON array, keeping an absent list apart from an empty
 * one: nullopt passes through as nullopt both ways, while an empty list becomes [] and reads back
 * as an empty list.
 */
#include "data/database/converters/json_string_list_converter.h"

#include "data/database/table.h"

namespace vp::db {

std::optional<Json> JsonStringListConverter::toSql(const std::optional<std::vector<std::string>>& list) {
  if (!list) return std::nullopt;
  Json array = Json::array();
  for (const auto& item : *list) array.push_back(item);
  return array;
}

std::optional<std::vector<std::string>> JsonStringListConverter::fromSql(
    const std::optional<Json>& stored, const std::string& where) {
  if (!stored) return std::nullopt;
  if (!stored->is_array())
    throw InvalidDataError("Invalid data: " + where + " does not hold a JSON array of texts");
  std::vector<std::string> out;
  out.reserve(stored->size());
  for (const auto& item : *stored) {
    // A single element of another type rejects the whole value, so no partly read list is
    // returned.
    if (!item.is_string())
      throw InvalidDataError("Invalid data: " + where + " does not hold a JSON array of texts");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace vp::db
