/*
 * Prepares the column mappings of an import and derives facts from its text: the parts of a
 * multi-value cell and the order of day, month and year in its dates. buildInitialMappings makes
 * one mapping per file header, updateMapping and changeMapping return edited lists, and
 * detectDateOrder uses such a list to choose the cells it inspects. No function keeps state or
 * alters the caller's lists, so a caller must take the returned list to see an edit.
 */
#include "services/import/wizard/import_wizard_state.h"

#include <algorithm>

#include "domain/utils/unicode.h"
#include "services/import/mapping/mapping_suggestions.h"
#include "domain/utils/ascii.h"

namespace vp {

std::string importTargetText(ImportTarget value) {
  switch (value) {
    case ImportTarget::currentSheet: return "ImportTarget.currentSheet";
    case ImportTarget::existingSheet: return "ImportTarget.existingSheet";
    case ImportTarget::newSheet: return "ImportTarget.newSheet";
  }
  // Reached only by a value outside the enumerators; the same holds for the two functions below.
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

// The argument is ignored: every value gives the same text.
std::string orderPairingStrategyText(OrderPairingStrategy) { return "OrderPairingStrategy.position"; }

namespace {

// Brackets and double quotes are dropped wherever they stand, so the opening part of a list such
// as ["A", "B"] cleans to A and the last one to B.
std::string cleanPart(std::string_view part) {
  std::string kept;
  kept.reserve(part.size());
  for (char c : part)
    if (c != '[' && c != ']' && c != '"') kept += c;
  // A pair of quotes around a value is quoting; an apostrophe inside it (O'Neil) or at
  // one end only (rock 'n') is part of the name.
  std::string value = trimUtf8(kept);
  // Peels one pair per round, so ''A'' becomes A. The size test keeps a lone apostrophe from
  // counting as both ends of a pair.
  while (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    value = trimUtf8(std::string_view(value).substr(1, value.size() - 2));
  return value;
}

}  // namespace

// Splits at each comma and at each plus sign with blanks on both sides: "A+ setup, B + C" gives
// "A+ setup", "B" and "C". Commas inside quotes split as well, as quotes are only removed
// afterwards, part by part.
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
      // flush has moved start past the comma, so the scan resumes at the new part.
      i = start;
      continue;
    }
    if (isAsciiSpace(text[i])) {
      // \s+\+\s+ : blanks, a plus sign, blanks.
      size_t j = i;
      while (j < text.size() && isAsciiSpace(text[j])) ++j;
      if (j < text.size() && text[j] == '+') {
        size_t k = j + 1;
        while (k < text.size() && isAsciiSpace(text[k])) ++k;
        // Needs at least one blank after the plus sign; "A +B" stays one part.
        if (k > j + 1) {
          flush(i, k);
          i = k;
          continue;
        }
      }
      // Jumps over the whole run of blanks, already known not to begin a separator.
      i = j;
      continue;
    }
    ++i;
  }
  // The last part has no separator after it, so the loop leaves it to be added here.
  parts.push_back(cleanPart(text.substr(start)));
  std::vector<std::string> out;
  // Empty parts vanish: "A,,B" gives two values, and an empty text gives none.
  for (auto& p : parts)
    if (!p.empty()) out.push_back(std::move(p));
  return out;
}

namespace {

// The pointer refers into the given registry and is valid only while that vector lives unchanged;
// null when the type is not listed.
const db::FieldRegistryData* registryEntry(const std::vector<db::FieldRegistryData>& registry,
                                           const std::string& type) {
  for (const auto& f : registry)
    if (f.semanticType == type) return &f;
  return nullptr;
}

}  // namespace

// Gives one mapping per header, in header order, with the header's position as sourceIndex. The
// template columns are taken by value because they are sorted here.
std::vector<ColumnMapping> buildInitialMappings(const std::vector<std::string>& headers,
                                                std::vector<db::TemplateColumn> templateColumns,
                                                const std::vector<db::FieldRegistryData>& registry) {
  // A stable sort keeps columns of equal sortOrder in the order given, so the same input gives the
  // same column order for the suggestions.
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
    // Guards against fewer suggestions than headers; such a header becomes a mapping without a
    // target.
    const MappingSuggestion* s = i < suggestions.size() ? &suggestions[i] : nullptr;
    // Stays null when the suggested id is not among the template's columns; the header is then
    // handled as having no column.
    const db::TemplateColumn* known = nullptr;
    if (s && s->columnId)
      for (const auto& c : templateColumns)
        if (c.id == *s->columnId) known = &c;
    ColumnMapping m;
    m.sourceIndex = static_cast<int>(i);
    m.targetColumnId = known ? std::optional<std::string>(known->id) : std::nullopt;
    m.targetSemanticType = s ? s->semanticType : std::nullopt;
    m.sourceHeader = headers[i];
    // Also true for a header without any suggestion, not only for one with a semantic type.
    m.isAutoCreate = known == nullptr;
    if (known) {
      m.dataType = known->dataType;
    } else if (m.targetSemanticType) {
      // The registry's type is taken as it is, so "computed" can appear here, whereas
      // updateMapping replaces it.
      if (const auto* f = registryEntry(registry, *m.targetSemanticType)) m.dataType = f->dataType;
    }
    // Rests on the semantic type alone: a suggestion that has a column but no semantic type is not
    // marked.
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
  // A column id takes precedence: if its column is not found, or no columns were given, the data
  // type stays empty and the registry is not asked.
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
      // A mapping edited here never gets "computed" from the registry: HOLDING_TIME becomes
      // "time", any other computed field "text".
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
    // Assigning an empty optional here sets the outer one, so a target that was not passed is
    // cleared, not kept.
    c.targetColumnId = targetColumnId;
    c.targetSemanticType = targetSemanticType;
    // A semantic type without a column implies that a column has to be created, whatever the
    // caller passed.
    c.isAutoCreate = isAutoCreate || (targetSemanticType && !targetColumnId);
    c.dataType = dataType;
    // The typed empty optional clears the old map, which belonged to the former target. A plain
    // std::nullopt would empty the outer optional and so keep it.
    c.booleanMap = std::optional<std::map<std::string, bool>>();
    c.valueMap = std::optional<std::map<std::string, std::string>>();
    c.timeSplitTargetSemanticType = std::optional<std::string>();
    c.isAutoSuggested = false;
    out.push_back(m.copyWith(c));
  }
  return out;
}

// Applies the changes as given: no data type is derived and no placeholder removed, unlike in
// updateMapping. Entries without source data share index -1, so that index addresses all of them.
std::vector<ColumnMapping> changeMapping(const std::vector<ColumnMapping>& mappings, int sourceIndex,
                                         const ColumnMapping::Changes& changes) {
  std::vector<ColumnMapping> out;
  out.reserve(mappings.size());
  for (const auto& m : mappings) out.push_back(m.sourceIndex == sourceIndex ? m.copyWith(changes) : m);
  return out;
}

namespace {

bool isDateType(const std::optional<std::string>& type) {
  return type && (*type == "ENTRY_DATETIME" || *type == "EXIT_DATETIME" || *type == "ENTRY_DATE" ||
                  *type == "EXIT_DATE" || *type == "EXPIRY_DATE" || *type == "FILL_TIME");
}

// open and dotted are dates whose first two numbers are both at most 12, so either may be the day;
// dotted ones use full stops and are counted apart as a weaker hint.
enum class DateShape { none, yearFirst, dayFirst, monthFirst, open, dotted };

// The shape of a cell's leading date: digits, a mark (- / .), digits, the same mark, digits.
DateShape dateShape(std::string_view cell) {
  size_t i = 0;
  while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t' || cell[i] == '"')) ++i;
  // Reads at most five digits and returns how many. The cap prevents overflow while still telling
  // a five-digit number from a four-digit year.
  auto number = [&](int& value) {
    const size_t start = i;
    value = 0;
    while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9' && i - start < 5) value = value * 10 + (cell[i++] - '0');
    return i - start;
  };
  int a = 0, b = 0, c = 0;
  const size_t la = number(a);
  if (la == 0 || i >= cell.size()) return DateShape::none;
  const char mark = cell[i];
  if (mark != '-' && mark != '/' && mark != '.') return DateShape::none;
  ++i;
  const size_t lb = number(b);
  if (lb == 0 || lb > 2 || i >= cell.size() || cell[i] != mark) return DateShape::none;
  ++i;
  const size_t lc = number(c);
  // Four leading digits settle the shape. Text after the third number, such as a time of day, is
  // not examined.
  if (la == 4) return lc >= 1 && lc <= 2 ? DateShape::yearFirst : DateShape::none;
  if (la > 2 || (lc != 2 && lc != 4)) return DateShape::none;
  // A number above 12 cannot be a month: 25/03/2024 is day first, 03/25/2024 month first, and
  // 25/30/2024 no date. 03/04/2024 stays open.
  if (a > 12 && b <= 12) return DateShape::dayFirst;
  if (b > 12 && a <= 12) return DateShape::monthFirst;
  if (a > 12 || b > 12) return DateShape::none;
  return mark == '.' ? DateShape::dotted : DateShape::open;
}

}  // namespace

std::optional<std::string> detectDateOrder(const std::vector<std::vector<std::string>>& rows,
                                           const std::vector<ColumnMapping>& mappings,
                                           const std::vector<db::TemplateColumn>& templateColumns) {
  std::vector<size_t> dateColumns;
  for (const auto& m : mappings) {
    // Placeholders have no cells, and a negative index must not be cast to size_t.
    if (m.sourceIndex < 0) continue;
    bool date = isDateType(m.targetSemanticType);
    // The template column's own type is consulted only when the mapping's semantic type is not a
    // date.
    if (!date && m.targetColumnId)
      for (const auto& c : templateColumns)
        if (c.id == *m.targetColumnId) date = isDateType(c.semanticType);
    if (date) dateColumns.push_back(static_cast<size_t>(m.sourceIndex));
  }
  int yearFirst = 0, dayFirst = 0, monthFirst = 0, dotted = 0, open = 0;
  auto count = [&](std::string_view cell) {
    switch (dateShape(cell)) {
      case DateShape::yearFirst: ++yearFirst; break;
      case DateShape::dayFirst: ++dayFirst; break;
      case DateShape::monthFirst: ++monthFirst; break;
      case DateShape::dotted: ++dotted; break;
      case DateShape::open: ++open; break;
      case DateShape::none: break;
    }
  };
  for (const auto& row : rows) {
    // With no date column mapped, every cell of every row is examined.
    if (dateColumns.empty()) {
      for (const auto& cell : row) count(cell);
    } else {
      // Rows may be shorter than the header, so a missing cell is passed over.
      for (size_t column : dateColumns)
        if (column < row.size()) count(row[column]);
    }
  }
  const int numeric = dayFirst + monthFirst + dotted + open;
  // Year first wins a tie with all other shapes together.
  if (yearFirst > 0 && yearFirst >= numeric) return "year-first";
  if (numeric == 0) return std::nullopt;
  // Without any month-first proof, dotted dates in the majority decide: three of 03.04.2024
  // against one 03/04/2024 give day-first.
  if (dayFirst > monthFirst || (monthFirst == 0 && dotted > open)) return "day-first";
  // The fallback: only open dates, or equal proof for both orders, end up here.
  return "month-first";
}

}  // namespace vp
