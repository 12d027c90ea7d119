#pragma once
// What a column mapping row shows and offers, apart from its widgets: the target's label
// and colour, the target picker's entries, the value mappers' prefills and choices, the
// date-time split preview and where a popup opens. Everything here is a pure function.
#include <QColor>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "data/database/tables/template_columns.h"
#include "services/import/mapping/mapping_suggestions.h"
#include "services/import/wizard/column_mapping.h"

namespace vp::mapping_rules {

namespace tones {
inline const QColor amber{0xF5, 0x9E, 0x0B};  // suggested, or creates a template column
inline const QColor grey{0x9E, 0x9E, 0xA3};   // skipped
inline const QColor green{0x4D, 0x9C, 0x76};  // the current choice of a popup list
inline const QColor text{0xF5, 0xF5, 0xF7};
}  // namespace tones

// What the row knows besides its mapping. The lists are not owned and outlive the call.
struct RowContext {
  const std::vector<db::TemplateColumn>* templateColumns = nullptr;
  const std::vector<db::FieldRegistryData>* registry = nullptr;
  const std::vector<OrderFieldSpec>* orderSpecs = nullptr;  // non-empty: orders mode
  bool orderMode() const { return orderSpecs && !orderSpecs->empty(); }
};

bool isUnmapped(const ColumnMapping& m, bool orderMode);
std::string displayLabel(const ColumnMapping& m, const RowContext& context);
QColor displayColor(const ColumnMapping& m, bool unmapped);

std::optional<std::string> pairedTimeSemanticType(const ColumnMapping& m);
bool isDateTimeSplitTarget(const ColumnMapping& m, bool unmapped);
bool isBooleanTarget(const ColumnMapping& m, bool unmapped, const std::vector<db::TemplateColumn>& columns);
bool isDropdownTarget(const ColumnMapping& m, bool unmapped, const std::vector<db::TemplateColumn>& columns);
std::vector<std::string> dropdownTargetOptions(const ColumnMapping& m, const std::vector<db::TemplateColumn>& columns,
                                               const std::vector<db::FieldRegistryData>& registry);
// Another column (another source index) feeds the row's paired time type.
bool timeMappedElsewhere(const ColumnMapping& m, const std::vector<ColumnMapping>& all);

// The cells of one column across the preview rows (short rows give no cell).
// Samples: the first three rows' non-empty cells. Distinct values: every row's trimmed
// non-empty cells without repeats, sorted; multi-select cells are split into values.
std::vector<std::string> columnSamples(const std::vector<std::vector<std::string>>& rows, int sourceIndex);
std::vector<std::string> columnDistinctValues(const std::vector<std::vector<std::string>>& rows, int sourceIndex,
                                              const std::optional<std::string>& dataType);
// The value mappers' list: the distinct values, else the samples without repeats, sorted.
std::vector<std::string> rowValueList(const std::vector<std::string>& distinct, const std::vector<std::string>& samples);

// ---- Target picker ----

// The target a picker entry stands for, reported as (column id, semantic type, isAutoCreate).
struct TargetChoice {
  std::optional<std::string> columnId;
  std::optional<std::string> semanticType;
  bool isAutoCreate = false;
  bool operator==(const TargetChoice&) const = default;
};

enum class PickerEntryKind { header, skip, addColumn, templateColumn, systemInTemplate, systemCreate, orderField };

struct PickerEntry {
  PickerEntryKind kind;
  std::string text;
  QColor color = tones::text;
  int weight = 400;
  bool italic = false;
  double opacity = 1.0;
  std::string help;  // order fields: the information icon's tooltip
  TargetChoice choice;
  bool operator==(const PickerEntry&) const = default;
};

// The query is the search text lower-cased; an empty query matches everything. A plain
// substring test, never a pattern.
bool matchesQuery(std::string_view text, std::string_view query);
std::vector<PickerEntry> tradePickerEntries(std::string_view query, const std::vector<db::TemplateColumn>& columns,
                                            const std::vector<db::FieldRegistryData>& registry);
std::vector<PickerEntry> orderPickerEntries(std::string_view query, const std::vector<OrderFieldSpec>& specs);

// The picker's width from the target box's measured width (220 while unmeasured).
double pickerWidth(std::optional<double> measuredBoxWidth);
bool pickerAlignsRight(double boxLeft, double width, double screenWidth);

struct TypeOption {
  std::string key;
  std::string label;
};
const std::vector<TypeOption>& autoCreateTypeOptions();
// "Text" when no option has the key.
std::string typeOptionLabel(std::string_view key);

// ---- Value mappers ----

// The two values' map when they are a known yes/no pair, else none (a non-empty map or
// not exactly two values gives none too).
std::optional<std::map<std::string, bool>> booleanPrefill(const std::vector<std::string>& values,
                                                          const std::map<std::string, bool>& current);
// Values matched to an option directly (case-insensitive) or through the target's
// synonyms; none when nothing matched or a map exists already.
std::optional<std::map<std::string, std::string>> dropdownPrefill(const std::vector<std::string>& values,
                                                                  const std::vector<std::string>& options,
                                                                  const std::map<std::string, std::string>& current,
                                                                  const std::optional<std::string>& semanticType);
// The first key of the map on that side.
std::optional<std::string> booleanSideChoice(const std::map<std::string, bool>& map, bool side);
std::map<std::string, bool> chooseBooleanValue(const std::map<std::string, bool>& map, const std::string& value,
                                               bool side);
// An option for the value, or none to keep the value as it is.
std::map<std::string, std::string> chooseDropdownValue(const std::map<std::string, std::string>& map,
                                                       const std::string& value,
                                                       const std::optional<std::string>& option);

// Whether a value trigger's popup opens upward. `triggerTop` is the trigger's top in
// screen coordinates, none while it is not laid out (the previous direction stays).
bool computeDirection(std::optional<double> triggerTop, double screenHeight, bool previousUpward);

// ---- Date-time split ----

std::string dateLabel(std::string_view pairedTimeType);
std::string timeLabel(std::string_view pairedTimeType);
// Whether the samples carry a time: a clock time, an ISO "T" time or a Unix timestamp.
bool samplesCarryTime(const std::vector<std::string>& samples);
// The split turns itself on once: off so far, the time not fed elsewhere, a time seen.
bool autoDetectSplit(const std::vector<std::string>& samples, bool splitOn, bool timeMappedElsewhere);
// The date and time parts of the first sample that reads as an instant: a Unix
// timestamp (shown in UTC) or an ISO-8601 date-time holding a clock time (its own
// zone when it names one, shown in UTC, else the machine's zone).
std::optional<std::pair<std::string, std::string>> sampleSplit(const std::vector<std::string>& samples);

}  // namespace vp::mapping_rules
