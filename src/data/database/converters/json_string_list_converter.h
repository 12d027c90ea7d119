#pragma once
// A list of texts stored as the JSON text of an array of strings; none stays NULL.
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp::db {

struct JsonStringListConverter {
  static std::optional<Json> toSql(const std::optional<std::vector<std::string>>& list);
  // Throws InvalidDataError when the stored value is not an array of strings; `where`
  // names the column in the message ("prop_settings.instruments").
  static std::optional<std::vector<std::string>> fromSql(const std::optional<Json>& stored,
                                                          const std::string& where);
};

}  // namespace vp::db
