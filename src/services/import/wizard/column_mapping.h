#pragma once
// One file column of a mapped import and where its values go. Immutable: every edit
// builds a new value, so a screen watching the list always sees a whole list.
#include <map>
#include <optional>
#include <string>

#include "domain/utils/json.h"

namespace vp {

struct ColumnMapping {
  // -1: no source data (a placeholder for a required field, or a time-split column).
  int sourceIndex = -1;
  std::optional<std::string> targetColumnId;
  std::optional<std::string> targetSemanticType;
  std::string sourceHeader;
  bool isAutoCreate = false;
  std::optional<std::string> dataType;
  std::optional<std::map<std::string, bool>> booleanMap;
  std::optional<std::map<std::string, std::string>> valueMap;
  bool isAutoSuggested = false;
  std::optional<std::string> timeSplitTargetSemanticType;

  bool operator==(const ColumnMapping&) const = default;

  // The ten keys in declaration order; absent values as null.
  Json toJson() const;
  // Throws std::invalid_argument for a malformed object (sourceIndex not an integer,
  // sourceHeader not a text, a field of the wrong type).
  static ColumnMapping fromJson(const Json& json);

  // A field change: an outer nullopt keeps the field, an inner nullopt clears it.
  struct Changes {
    std::optional<int> sourceIndex;
    std::optional<std::optional<std::string>> targetColumnId;
    std::optional<std::optional<std::string>> targetSemanticType;
    std::optional<bool> isAutoCreate;
    std::optional<std::optional<std::string>> dataType;
    std::optional<std::optional<std::map<std::string, bool>>> booleanMap;
    std::optional<std::optional<std::map<std::string, std::string>>> valueMap;
    std::optional<bool> isAutoSuggested;
    std::optional<std::optional<std::string>> timeSplitTargetSemanticType;
  };
  // Every field but sourceHeader may change.
  ColumnMapping copyWith(const Changes& changes) const;
};

}  // namespace vp
