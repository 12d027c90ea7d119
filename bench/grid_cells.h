#pragma once
// A filled cell for every column by its data type, varied with the trade's number, for the
// grid benchmarks' generated sheets.
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "domain/utils/json.h"

namespace vp::bench {

inline std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

inline Json gridCellsFor(int i, const std::vector<db::TemplateColumn>& columns) {
  Json cells = Json::object();
  const std::string day = "2024-" + twoDigits(1 + i % 12) + "-" + twoDigits(1 + i % 28);
  for (const auto& c : columns) {
    if (c.dataType == "datetime") cells[c.id] = day + "T" + twoDigits(9 + i % 7) + ":" + twoDigits(i % 60) + ":00";
    else if (c.dataType == "number") cells[c.id] = std::to_string((i * 37) % 2000 - 1000) + ".25";
    else if (c.dataType == "boolean") cells[c.id] = i % 2 ? "true" : "false";
    else if (c.dataType == "dropdown" || c.dataType == "autocomplete") cells[c.id] = i % 3 ? "Long" : "Short";
    else cells[c.id] = "note " + std::to_string(i);
  }
  return cells;
}

}  // namespace vp::bench
