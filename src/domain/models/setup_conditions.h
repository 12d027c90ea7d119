#pragma once
// A playbook setup's market conditions: three ordered lists of condition names, and their
// stored form (the setup's conditions_json).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

// Shown in this order: must have, good, avoid.
enum class ConditionGroup { mustHave, good, avoid };

// "ConditionGroup.mustHave", "ConditionGroup.good", "ConditionGroup.avoid".
std::string toString(ConditionGroup group);

struct SetupConditions {
  std::vector<std::string> mustHave;
  std::vector<std::string> good;
  std::vector<std::string> avoid;

  // The one shared empty value.
  static const SetupConditions& empty();

  bool isEmpty() const { return mustHave.empty() && good.empty() && avoid.empty(); }
  // The first group holding the name (exact, case-sensitive), searched must have, good, avoid.
  std::optional<ConditionGroup> groupOf(std::string_view name) const;

  // Reads {"must_have": [...], "good": [...], "avoid": [...]}. Names are trimmed; nulls,
  // empty names and repeats within a list are dropped; numbers and booleans count by their
  // text form. Absent, empty or broken text, JSON that is not an object, or a group that is
  // not an array (that group) reads as empty. Never throws.
  static SetupConditions fromJsonString(const std::optional<std::string>& text);
  // The stored form: compact, keys "must_have", "good", "avoid" in this order, an empty
  // group as []. None for the empty value, so empty conditions store NULL.
  std::optional<std::string> toJsonString() const;

  bool operator==(const SetupConditions&) const = default;
};

}  // namespace vp
