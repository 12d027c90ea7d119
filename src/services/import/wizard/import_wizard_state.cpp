#include "services/import/wizard/import_wizard_state.h"

#include <algorithm>

#include "domain/utils/unicode.h"
#include "services/import/mapping/mapping_suggestions.h"

namespace vp {

std::string importTargetText(ImportTarget value) {
  switch (value) {
    case ImportTarget::currentSheet: return "ImportTarget.currentSheet";
    case ImportTarget::existingSheet: return "ImportTarget.existingSheet";
    case ImportTarget::newSheet: return "ImportTarget.newSheet";
  }
  return {};
}

std::string sheetCreationModeText(SheetCreationMode value) {
  switch (value) {
    case SheetCreationMode::defaultColumns: return "SheetCreationMode.defaultColumns";
    case SheetCreationMode::empty: return "SheetCreationMode.empty";
    case SheetCreationMode::fromTemplate: return "SheetCreationMode.fromTemplate";
  }
  return {};
}

std::string orderAssetClassText(OrderAssetClass value) {
  switch (value) {
    case OrderAssetClass::stocksForexCrypto: return "OrderAssetClass.stocksForexCrypto";
    case OrderAssetClass::futures: return "OrderAssetClass.futures";
    case OrderAssetClass::options: return "OrderAssetClass.options";
    case OrderAssetClass::mixed: return "OrderAssetClass.mixed";
  }
  return {};
}

std::string orderPairingStrategyText(OrderPairingStrategy) { return "OrderPairingStrategy.position"; }

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string cleanPart(std::string_view part) {
  std::string kept;
  kept.reserve(part.size());
  for (char c : part)
    if (c != '[' && c != ']' && c != '"') kept += c;
  // A pair of quotes around a value is quoting; an apostrophe inside it (O'Neil) or at
  // one end only (rock 'n') is part of the name.
  std::string value = trimUtf8(kept);
  while (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    value = trimUtf8(std::string_view(value).substr(1, value.size() - 2));
  return value;
}

}  // namespace

std::vector<std::string> splitMultiselectValue(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0, i = 0;
  auto flush = [&](size_t endPos, size_t next) {
    parts.push_back(cleanPart(text.substr(start, endPos - start)));
    start = next;
  };
  while (i < text.size()) {
    if (text[i] == ',') {
      flush(i, i + 1);
      i = start;
      continue;
    }
    if (isBlank(text[i])) {
      // \s+\+\s+ : blanks, a plus sign, blanks.
      size_t j = i;
      while (j < text.size() && isBlank(text[j])) ++j;
      if (j < text.size() && text[j] == '+') {
        size_t k = j + 1;
        while (k < text.size() && isBlank(text[k])) ++k;
        if (k > j + 1) {
          flush(i, k);
          i = k;
          continue;
        }
      }
      i = j;
      continue;
    }
    ++i;
  }
  parts.push_back(cleanPart(text.substr(start)));
  std::vector<std::string> out;
  for (auto& p : parts)
    if (!p.empty()) out.push_back(std::move(p));
  return out;
}

namespace {

const db::FieldRegistryData* registryEntry(const std::vector<db::FieldRegistryData>& registry,
                                           const std::string& type) {
  for (const auto& f : registry)
    if (f.semanticType == type) return &f;
  return nullptr;
}

}  // namespace

std::vector<ColumnMapping> buildInitialMappings(const std::vector<std::string>& headers,
                                                std::vector<db::TemplateColumn> templateColumns,
                                                const std::vector<db::FieldRegistryData>& registry) {
  std::stable_sort(templateColumns.begin(), templateColumns.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  std::vector<MappingColumn> columns;
  columns.reserve(templateColumns.size());
  for (const auto& c : templateColumns) columns.push_back({c.id, c.displayName, c.semanticType});
  std::vector<RegistryField> fields;
  fields.reserve(registry.size());
  for (const auto& f : registry) fields.push_back({f.semanticType, f.defaultDisplayName});
  const auto suggestions = suggestMappings(headers, columns, fields, {"RISK_RESULT"}, ImportMode::trades);

  std::vector<ColumnMapping> mappings;
  mappings.reserve(headers.size());
  for (size_t i = 0; i < headers.size(); ++i) {
    const MappingSuggestion* s = i < suggestions.size() ? &suggestions[i] : nullptr;
    const db::TemplateColumn* known = nullptr;
    if (s && s->columnId)
      for (const auto& c : templateColumns)
        if (c.id == *s->columnId) known = &c;
    ColumnMapping m;
    m.sourceIndex = static_cast<int>(i);
    m.targetColumnId = known ? std::optional<std::string>(known->id) : std::nullopt;
    m.targetSemanticType = s ? s->semanticType : std::nullopt;
    m.sourceHeader = headers[i];
    m.isAutoCreate = known == nullptr;
    if (known) {
      m.dataType = known->dataType;
    } else if (m.targetSemanticType) {
      if (const auto* f = registryEntry(registry, *m.targetSemanticType)) m.dataType = f->dataType;
    }
    m.isAutoSuggested = s && s->semanticType.has_value();
    mappings.push_back(std::move(m));
  }
  return mappings;
}

std::vector<ColumnMapping> updateMapping(const std::vector<ColumnMapping>& mappings, int sourceIndex,
                                         std::optional<std::string> targetColumnId,
                                         std::optional<std::string> targetSemanticType, bool isAutoCreate,
                                         const std::vector<db::TemplateColumn>* columns,
                                         const std::vector<db::FieldRegistryData>* registry) {
  std::optional<std::string> dataType;
  if (targetColumnId) {
    if (columns)
      for (const auto& c : *columns)
        if (c.id == *targetColumnId) {
          dataType = c.dataType;
          break;
        }
  } else if (targetSemanticType && registry) {
    if (const auto* f = registryEntry(*registry, *targetSemanticType)) {
      dataType = f->dataType;
      if (*dataType == "computed") dataType = *targetSemanticType == "HOLDING_TIME" ? "time" : "text";
    }
  }
  std::vector<ColumnMapping> out;
  out.reserve(mappings.size());
  for (const auto& m : mappings) {
    // A real source for a field retires the empty placeholder column of that field.
    if (targetSemanticType && sourceIndex >= 0 && m.sourceIndex < 0 && m.targetSemanticType == targetSemanticType)
      continue;
    if (m.sourceIndex != sourceIndex) {
      out.push_back(m);
      continue;
    }
    ColumnMapping::Changes c;
    c.targetColumnId = targetColumnId;
    c.targetSemanticType = targetSemanticType;
    c.isAutoCreate = isAutoCreate || (targetSemanticType && !targetColumnId);
    c.dataType = dataType;
    c.booleanMap = std::optional<std::map<std::string, bool>>();
    c.valueMap = std::optional<std::map<std::string, std::string>>();
    c.timeSplitTargetSemanticType = std::optional<std::string>();
    c.isAutoSuggested = false;
    out.push_back(m.copyWith(c));
  }
  return out;
}

std::vector<ColumnMapping> changeMapping(const std::vector<ColumnMapping>& mappings, int sourceIndex,
                                         const ColumnMapping::Changes& changes) {
  std::vector<ColumnMapping> out;
  out.reserve(mappings.size());
  for (const auto& m : mappings) out.push_back(m.sourceIndex == sourceIndex ? m.copyWith(changes) : m);
  return out;
}

}  // namespace vp
