#pragma once
// The rules of a study's table that need no widget: which meta columns it shows, column
// widths, the displayed row order, option colours, the stored forms of edited answers and
// what the option editor writes.
#include <QColor>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/template_columns.h"
#include "domain/utils/json.h"
#include "state/providers/trades_table_sort.h"

namespace vp::research {

inline constexpr int kRowNumberWidth = 40;
inline constexpr int kHeaderHeight = 28;
inline constexpr int kRowHeight = 24;
inline constexpr int kMinColumnWidth = 60;
inline constexpr int kMaxColumnWidth = 500;
inline constexpr int kMinTableWidth = 1000;
inline constexpr int kScrollStripHeight = 12;
inline constexpr int kResearchResizeHandle = 12;  // the grab strip at a header's right edge
inline constexpr int kResearchArrowBox = 14;

// One meta column: what the header says, how wide it is and which entry value it shows
// ("_images" for the screenshot indicator).
struct MetaColDef {
  QString label;
  double width = 0;
  std::string metaKey;
  bool operator==(const MetaColDef&) const = default;
};

// The images column, then for trade studies date and ticker (unless hidden) and one column
// per trade-filter key present in the filter.
std::vector<MetaColDef> buildMetaCols(const std::string& source, const std::optional<std::string>& tradeFilter,
                                      const std::vector<std::string>& hiddenMeta);
// The filter's "_metaLabels" entry for the key when it is a non-blank text, else `fallback`.
QString resolvedMetaLabel(const Json& tradeFilter, const std::string& metaKey, const QString& fallback);
// The trade filter as a map; anything that is not a JSON object counts as empty.
Json decodeTradeFilter(const std::optional<std::string>& tradeFilter);

// 1 for date, 2 for ticker, 0 for the others.
int frozenSlotOf(const std::string& metaKey);
// How many meta cells a frozen count covers: up to and including the column of that slot,
// 0 when that column is not shown.
int metaCellCountForFrozenSlot(const std::vector<MetaColDef>& metaCols, int slot);
// Row numbers plus the first `count` meta columns.
double frozenWidthPx(const std::vector<MetaColDef>& metaCols, int count);
// A stored width as shown, within 60..500.
int clampColumnWidth(int64_t width);

// The twenty option colours of the research cells and the option editor.
const std::vector<std::string>& researchOptionPalette();
// "#RRGGBB" or "#AARRGGBB" (first "#" optional) as an opaque colour of its low 24 bits;
// opaque #999999 for a text that is not hexadecimal.
QColor parseHex(const std::string& text);
// The same, none when the text is not hexadecimal.
std::optional<QColor> parseHexOrNone(const std::string& text);

// What the table reads of a question column, read once when the columns arrive.
struct PreparedColumn {
  db::TemplateColumn column;
  std::vector<std::string> options;          // stored list, or a JSON text of one
  std::map<std::string, std::string> colors;  // option text -> colour text
  QString header;                             // display name, upper case
  int width = kMinColumnWidth;                // stored width clamped
};
PreparedColumn prepareColumn(const db::TemplateColumn& column);
// The colour of an option chip: the stored colour, else the palette colour of its first
// position, else grey.
QColor colorForDropdownValue(const PreparedColumn& column, const std::string& value);

// The displayed order as indexes into `entries`: stored order without a sort or when the
// sort column is not among `columns`; a stable sort otherwise.
std::vector<int> applySortToEntries(const std::vector<db::ResearchEntry>& entries,
                                    const std::vector<PreparedColumn>& columns,
                                    const std::optional<state::SortState>& sort);
// None, ascending, descending, none again.
std::optional<state::SortState> toggledSort(const std::optional<state::SortState>& current, const std::string& key);

// The column ids after dropping `dragged` just before `target`; none when the target is
// not among the columns once the dragged one is out.
std::optional<std::vector<std::string>> reorderedColumnIds(const std::vector<db::TemplateColumn>& columns,
                                                           const std::string& draggedId,
                                                           const std::string& targetId);

// Stored forms of edited answers.
std::optional<Json> numberCommitValue(const std::string& editorText);
std::optional<Json> textCommitValue(const std::string& editorText);
std::optional<bool> booleanChoiceOf(const Json& value);
std::vector<std::string> multiselectSelectionOf(const Json& value);
std::optional<std::string> valueText(const Json& value);

// What saving the option editor writes.
struct OptionSave {
  std::vector<std::string> options;
  Json colors = Json::object();                 // option -> colour, in option order
  std::map<std::string, std::string> renames;  // original option -> its new text
};
// `rowTexts` are the rows' texts as typed; `originalOptions` stays aligned with the
// first rows; `colors` are the editor's colours by option text.
OptionSave computeOptionSave(const std::vector<std::string>& originalOptions, const std::vector<std::string>& rowTexts,
                             const std::map<std::string, std::string>& colors);
// The first palette colour not used in `colorsSoFar`; when all are used, the one at the
// map's size modulo 20.
std::string nextAvailableColor(const Json& colorsSoFar);

}  // namespace vp::research
