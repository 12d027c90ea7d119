#include "domain/models/setup_conditions.h"

#include <algorithm>

#include "domain/utils/json.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

std::vector<std::string> readNames(const Json& object, const char* key) {
  std::vector<std::string> out;
  const Json& list = jsonMember(object, key);
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    auto text = jsonText(item);
    if (!text) continue;
    std::string name = trimUtf8(*text);
    if (name.empty() || std::find(out.begin(), out.end(), name) != out.end()) continue;
    out.push_back(std::move(name));
  }
  return out;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<ConditionGroup> SetupConditions::groupOf(std::string_view name) const {
  if (contains(mustHave, name)) return ConditionGroup::mustHave;
  if (contains(good, name)) return ConditionGroup::good;
  if (contains(avoid, name)) return ConditionGroup::avoid;
  return std::nullopt;
}

SetupConditions SetupConditions::fromJsonString(const std::optional<std::string>& text) {
  SetupConditions out;
  if (!text || text->empty()) return out;
  auto parsed = parseJson(*text);
  if (!parsed || !parsed->is_object()) return out;
  out.mustHave = readNames(*parsed, "must_have");
  out.good = readNames(*parsed, "good");
  out.avoid = readNames(*parsed, "avoid");
  return out;
}

}  // namespace vp
