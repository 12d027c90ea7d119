/*
 * Reads and writes a setup's three condition lists as JSON text and finds the group a name belongs
 * to. Each list is cleaned on its own while reading, so a name may stand in more than one group;
 * the lookup order then decides.
 */
#include "domain/models/setup_conditions.h"

#include <algorithm>
#include <unordered_set>

#include "domain/utils/json.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

std::vector<std::string> readConditionNames(const Json& object, const char* key) {
  std::vector<std::string> out;
  const Json& list = jsonMember(object, key);
  if (!list.is_array()) return out;
  // A set, so that a huge stored list stays linear.
  std::unordered_set<std::string> seen;
  for (const Json& item : list) {
    auto text = jsonText(item);
    if (!text) continue;
    std::string name = trimUtf8(*text);
    // A repeat is dropped at its later place, so the first one sets the order: " A ", "B", "A"
    // gives "A", "B". Trimming comes first, or the two forms of "A" would both stay.
    if (name.empty() || !seen.insert(name).second) continue;
    out.push_back(std::move(name));
  }
  return out;
}

bool conditionListHolds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string toString(ConditionGroup group) {
  switch (group) {
    case ConditionGroup::mustHave:
      return "ConditionGroup.mustHave";
    case ConditionGroup::good:
      return "ConditionGroup.good";
    case ConditionGroup::avoid:
      return "ConditionGroup.avoid";
  }
  return "ConditionGroup.mustHave";
}

const SetupConditions& SetupConditions::empty() {
  // Built once on first use and alive until the program ends, so callers may keep the reference.
  static const SetupConditions value;
  return value;
}

std::optional<ConditionGroup> SetupConditions::groupOf(std::string_view name) const {
  // A name held by several groups is reported under the earliest one tested.
  if (conditionListHolds(mustHave, name)) return ConditionGroup::mustHave;
  if (conditionListHolds(good, name)) return ConditionGroup::good;
  if (conditionListHolds(avoid, name)) return ConditionGroup::avoid;
  return std::nullopt;
}

SetupConditions SetupConditions::fromJsonString(const std::optional<std::string>& text) {
  SetupConditions out;
  if (!text || text->empty()) return out;
  auto parsed = parseJson(*text);
  // Broken text and valid JSON of another shape both end as the empty value, without an error.
  if (!parsed || !parsed->is_object()) return out;
  out.mustHave = readConditionNames(*parsed, "must_have");
  out.good = readConditionNames(*parsed, "good");
  out.avoid = readConditionNames(*parsed, "avoid");
  return out;
}

std::optional<std::string> SetupConditions::toJsonString() const {
  if (isEmpty()) return std::nullopt;
  Json object = Json::object();
  object["must_have"] = mustHave;
  object["good"] = good;
  object["avoid"] = avoid;
  return toCompactJson(object);
}

}  // namespace vp
