#include "services/mentor_column_resolver.h"

#include <map>

#include "domain/compute/column_visibility_rules.h"

namespace vp {

namespace {

std::optional<std::string> columnText(const Json& column, const char* key) {
  if (!column.is_object()) return std::nullopt;
  const auto it = column.find(key);
  if (it == column.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::vector<Json> resolveMentorVisibleColumns(const std::vector<Json>& columns,
                                              const std::optional<std::string>& brokerType,
                                              const std::set<std::string>& hiddenColumnIds,
                                              const std::optional<std::vector<std::string>>& orderOverride) {
  std::vector<Json> kept;
  for (const auto& column : columns) {
    if (column.is_object()) {
      const auto visible = column.find("is_visible");
      if (visible != column.end() && visible->is_boolean() && !visible->get<bool>()) continue;
    }
    const auto type = columnText(column, "semantic_type");
    const std::optional<std::string_view> typeView = type ? std::optional<std::string_view>(*type) : std::nullopt;
    const std::optional<std::string_view> brokerView =
        brokerType ? std::optional<std::string_view>(*brokerType) : std::nullopt;
    if (!isColumnApplicable(typeView, brokerView)) continue;
    const auto id = columnText(column, "id");
    if (id && hiddenColumnIds.count(*id)) continue;
    kept.push_back(column);
  }
  if (!orderOverride || orderOverride->empty()) return kept;

  std::map<std::string, size_t> byId;
  for (size_t i = 0; i < kept.size(); ++i)
    if (const auto id = columnText(kept[i], "id")) byId.emplace(*id, i);
  std::vector<Json> out;
  std::set<std::string> taken;
  for (const auto& id : *orderOverride) {
    const auto it = byId.find(id);
    if (it == byId.end() || taken.count(id)) continue;
    taken.insert(id);
    out.push_back(kept[it->second]);
  }
  for (const auto& column : kept) {
    const std::string id = columnText(column, "id").value_or("");
    if (taken.count(id)) continue;
    taken.insert(id);
    out.push_back(column);
  }
  return out;
}

}  // namespace vp
