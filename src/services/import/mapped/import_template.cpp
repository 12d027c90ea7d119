/*
 * Stores import templates as rows whose column mappings are one JSON array, and fits a saved
 * template to a newly read file and the sheet's present columns. A row is decoded into an
 * ImportTemplate first; the applier then matches its mappings to the file by header text and to
 * the columns by id, falling back to semantic type. Nothing here writes to the database: the
 * applier returns adjusted copies and leaves the template as saved.
 */
#include "services/import/mapped/import_template.h"

#include <map>
#include <set>
#include <stdexcept>

#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {
namespace {

// Both sides of a header match go through this, so " Entry Price" and "entry price" meet.
std::string headerKey(std::string_view text) { return toLowerUtf8(trimUtf8(text)); }

Json optionalText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::string encodeMappings(const std::vector<ColumnMapping>& mappings) {
  Json array = Json::array();
  for (const auto& m : mappings) array.push_back(m.toJson());
  return toCompactJson(array);
}

// Unreadable JSON or a non-array gives no mappings; elements that are not objects are skipped.
std::vector<ColumnMapping> decodeMappings(const db::CsvImportTemplate& row) {
  auto parsed = parseJson(row.mappingsJson);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<ColumnMapping> mappings;
  try {
    for (const auto& element : *parsed)
      if (element.is_object()) mappings.push_back(ColumnMapping::fromJson(element));
  } catch (const std::exception&) {
    // One element that throws drops the whole list, including mappings already decoded.
    return {};
  }
  return mappings;
}

Json ImportTemplate::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["userId"] = userId;
  j["name"] = name;
  Json list = Json::array();
  for (const auto& m : mappings) list.push_back(m.toJson());
  j["mappings"] = list;
  j["delimiter"] = delimiter;
  j["isBuiltIn"] = isBuiltIn;
  j["createdAt"] = isoUtcMs(createdAt);
  j["updatedAt"] = isoUtcMs(updatedAt);
  j["fallbackCurrency"] = optionalText(fallbackCurrency);
  j["timezone"] = optionalText(timezone);
  j["dateFormat"] = optionalText(dateFormat);
  return j;
}

ImportTemplate ImportTemplate::fromRow(const db::CsvImportTemplate& row) {
  ImportTemplate t;
  t.id = row.id;
  t.userId = row.userId;
  t.name = row.name;
  t.mappings = decodeMappings(row);
  t.delimiter = row.delimiter;
  t.isBuiltIn = false;
  t.createdAt = row.createdAt;
  t.updatedAt = row.updatedAt;
  t.fallbackCurrency = row.fallbackCurrency;
  t.timezone = row.timezone;
  t.dateFormat = row.dateFormat;
  return t;
}

std::vector<ColumnMapping> ImportTemplateApplier::apply(const std::vector<db::TemplateColumn>& columns,
                                                        const std::vector<std::string>& headers,
                                                        const ImportTemplate& importTemplate) {
  std::map<std::string, int> headerIndex;
  // emplace keeps the first position when headers repeat: "Fee", "Qty", "fee" gives fee index 0.
  for (size_t i = 0; i < headers.size(); ++i) headerIndex.emplace(headerKey(headers[i]), static_cast<int>(i));
  std::set<std::string> liveIds;
  std::map<std::string, std::vector<std::string>> liveByType;
  for (const auto& c : columns) {
    if (c.deletedAt) continue;
    liveIds.insert(c.id);
    if (c.semanticType) liveByType[*c.semanticType].push_back(c.id);
  }

  std::vector<ColumnMapping> out;
  for (const auto& m : importTemplate.mappings) {
    auto found = headerIndex.find(headerKey(m.sourceHeader));
    // A mapping whose header the file lacks is left out, so the result can be shorter than the
    // template.
    if (found == headerIndex.end()) continue;
    ColumnMapping next = m;
    next.sourceIndex = found->second;
    const std::vector<std::string>* ofType = nullptr;
    if (m.targetSemanticType) {
      auto it = liveByType.find(*m.targetSemanticType);
      if (it != liveByType.end()) ofType = &it->second;
    }
    // A live saved id wins, even when the column's semantic type has since changed.
    if (m.targetColumnId && liveIds.count(*m.targetColumnId)) {
      // kept as saved
    } else if (ofType && ofType->size() == 1) {
      // The saved column is gone, but exactly one live column has its type; with two, the choice
      // would be ambiguous and the mapping is cleared below.
      next.targetColumnId = ofType->front();
    } else if (m.targetSemanticType && m.isAutoCreate && !ofType) {
      // No live column has the type: type and auto-create flag stay, only the dead id goes.
      next.targetColumnId.reset();
    } else {
      // The header stays in the result, without a target.
      next.targetColumnId.reset();
      next.targetSemanticType.reset();
      next.isAutoCreate = false;
      next.isAutoSuggested = false;
    }
    out.push_back(std::move(next));
  }
  return out;
}

}  // namespace vp
