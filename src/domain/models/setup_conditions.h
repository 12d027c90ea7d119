#pragma once
// A playbook setup's market conditions: three ordered lists of condition names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

enum class ConditionGroup { mustHave, good, avoid };

struct SetupConditions {
  std::vector<std::string> mustHave;
  std::vector<std::string> good;
  std::vector<std::string> avoid;

  bool isEmpty() const { return mustHave.empty() && good.empty() && avoid.empty(); }
  // The first group holding the name, searched must have, good, avoid.
  std::optional<ConditionGroup> groupOf(std::string_view name) const;

  // Reads {"must_have": [...], "good": [...], "avoid": [...]}. Names are trimmed;
  // empty names and repeats are dropped. Absent, empty or broken text, or JSON that is
  // not an object, gives empty conditions.
  static SetupConditions fromJsonString(const std::optional<std::string>& text);

  bool operator==(const SetupConditions&) const = default;
};

}  // namespace vp
