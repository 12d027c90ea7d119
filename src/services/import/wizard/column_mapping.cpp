/*
 * Turns a column mapping into JSON and back, and builds edited copies of it. Writing puts down
 * every key, with null for an absent value, while reading also accepts a missing optional key and
 * throws std::invalid_argument on a wrong type. A mapping that was written therefore reads back
 * equal. Edits go through copyWith, which leaves the original untouched.
 */
#include "services/import/wizard/column_mapping.h"

#include <stdexcept>

namespace vp {
namespace {

Json columnMappingOptionalText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// A missing key and a null both mean no value; an empty text is kept as a value of its own. The
// key goes into the error text so that a bad field can be found.
std::optional<std::string> readOptionalText(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("ColumnMapping: ") + key + " is not a text");
  return it->get<std::string>();
}

// Missing or null reads as false, the field's default. Numbers and texts such as "true" are
// refused, not converted.
bool readFlag(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw std::invalid_argument(std::string("ColumnMapping: ") + key + " is not a bool");
  return it->get<bool>();
}

}  // namespace

Json ColumnMapping::toJson() const {
  Json j = Json::object();
  j["sourceIndex"] = sourceIndex;
  j["targetColumnId"] = columnMappingOptionalText(targetColumnId);
  j["targetSemanticType"] = columnMappingOptionalText(targetSemanticType);
  j["sourceHeader"] = sourceHeader;
  j["isAutoCreate"] = isAutoCreate;
  j["dataType"] = columnMappingOptionalText(dataType);
  // An empty map is written as {} and no map as null, so the two stay distinct when read back.
  if (booleanMap) {
    Json m = Json::object();
    for (const auto& [k, v] : *booleanMap) m[k] = v;
    j["booleanMap"] = m;
  } else {
    j["booleanMap"] = nullptr;
  }
  if (valueMap) {
    Json m = Json::object();
    for (const auto& [k, v] : *valueMap) m[k] = v;
    j["valueMap"] = m;
  } else {
    j["valueMap"] = nullptr;
  }
  j["isAutoSuggested"] = isAutoSuggested;
  j["timeSplitTargetSemanticType"] = columnMappingOptionalText(timeSplitTargetSemanticType);
  return j;
}

// Only sourceIndex and sourceHeader are required. Keys not named here are ignored.
ColumnMapping ColumnMapping::fromJson(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("ColumnMapping: not an object");
  ColumnMapping m;
  auto index = json.find("sourceIndex");
  if (index == json.end() || !index->is_number_integer())
    throw std::invalid_argument("ColumnMapping: sourceIndex is not an integer");
  // Read as 64 bits so that the range can be checked before narrowing: 3000000000 throws here,
  // where a direct read as int would give a wrong index.
  const auto raw = index->get<int64_t>();
  if (raw < INT32_MIN || raw > INT32_MAX) throw std::invalid_argument("ColumnMapping: sourceIndex out of range");
  m.sourceIndex = static_cast<int>(raw);
  auto header = json.find("sourceHeader");
  if (header == json.end() || !header->is_string())
    throw std::invalid_argument("ColumnMapping: sourceHeader is not a text");
  m.sourceHeader = header->get<std::string>();
  m.targetColumnId = readOptionalText(json, "targetColumnId");
  m.targetSemanticType = readOptionalText(json, "targetSemanticType");
  m.dataType = readOptionalText(json, "dataType");
  m.timeSplitTargetSemanticType = readOptionalText(json, "timeSplitTargetSemanticType");
  m.isAutoCreate = readFlag(json, "isAutoCreate");
  m.isAutoSuggested = readFlag(json, "isAutoSuggested");
  // An empty object gives a present but empty map, unlike null or a missing key, which leave the
  // field unset.
  if (auto it = json.find("booleanMap"); it != json.end() && !it->is_null()) {
    if (!it->is_object()) throw std::invalid_argument("ColumnMapping: booleanMap is not an object");
    std::map<std::string, bool> map;
    for (const auto& [k, v] : it->items()) {
      // One wrong value rejects the whole mapping; entries are not skipped singly.
      if (!v.is_boolean()) throw std::invalid_argument("ColumnMapping: booleanMap value is not a bool");
      map[k] = v.get<bool>();
    }
    m.booleanMap = std::move(map);
  }
  if (auto it = json.find("valueMap"); it != json.end() && !it->is_null()) {
    if (!it->is_object()) throw std::invalid_argument("ColumnMapping: valueMap is not an object");
    std::map<std::string, std::string> map;
    for (const auto& [k, v] : it->items()) {
      if (!v.is_string()) throw std::invalid_argument("ColumnMapping: valueMap value is not a text");
      map[k] = v.get<std::string>();
    }
    m.valueMap = std::move(map);
  }
  return m;
}

// Each test asks whether a change was given, not what it holds, so index 0 and the flag false are
// applied like other values. For the nested optionals, the assignment hands over the inner one: an
// empty inner optional clears the field.
ColumnMapping ColumnMapping::copyWith(const Changes& c) const {
  ColumnMapping m = *this;
  if (c.sourceIndex) m.sourceIndex = *c.sourceIndex;
  if (c.targetColumnId) m.targetColumnId = *c.targetColumnId;
  if (c.targetSemanticType) m.targetSemanticType = *c.targetSemanticType;
  if (c.isAutoCreate) m.isAutoCreate = *c.isAutoCreate;
  if (c.dataType) m.dataType = *c.dataType;
  if (c.booleanMap) m.booleanMap = *c.booleanMap;
  if (c.valueMap) m.valueMap = *c.valueMap;
  if (c.isAutoSuggested) m.isAutoSuggested = *c.isAutoSuggested;
  if (c.timeSplitTargetSemanticType) m.timeSplitTargetSemanticType = *c.timeSplitTargetSemanticType;
  return m;
}

}  // namespace vp
