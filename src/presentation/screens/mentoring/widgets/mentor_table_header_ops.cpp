/*
 * Turns header gestures into new values without touching any state: a click into a sort, a drag
 * into a column order, a menu choice into a frozen count. Callers store what comes back, and an
 * empty optional stands for "no sort" in one function and "leave the order alone" in another. The
 * width helpers sit beside them and always yield a usable number.
 */
#include "presentation/screens/mentoring/widgets/mentor_table_header_ops.h"

#include <algorithm>

#include "domain/compute/cell_readers.h"
#include "services/platform/qt_text.h"

namespace vp {

std::optional<state::MentorSortState> mentorToggleSort(const std::optional<state::MentorSortState>& current,
                                                        const std::string& columnId) {
  if (current && current->columnId == columnId) {
    if (current->ascending) return state::MentorSortState{columnId, false};
    return std::nullopt;
  }
  return state::MentorSortState{columnId, true};
}

std::optional<std::vector<std::string>> mentorReorderColumns(const std::vector<std::string>& shownIds,
                                                             const std::string& dragged, const std::string& target) {
  if (dragged == target) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& id : shownIds)
    if (!id.empty()) ids.push_back(id);
  const auto i = std::find(ids.begin(), ids.end(), dragged);
  const auto j = std::find(ids.begin(), ids.end(), target);
  if (i == ids.end() || j == ids.end()) return std::nullopt;
  const auto to = static_cast<size_t>(j - ids.begin());
  // Copied out first, because the erase below invalidates both iterators; the target survives as
  // the index `to`, taken before the removal.
  std::string moved = *i;
  ids.erase(i);
  // With a, b, c, d, dragging a onto c gives index 2, and inserting there after the erase yields
  // b, c, a, d. Dragging d onto b gives index 1 and yields a, d, b, c.
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(std::min(to, ids.size())), std::move(moved));
  return ids;
}

std::vector<MentorColumnMenuEntry> mentorColumnMenuEntries(int position, int frozenCount) {
  std::vector<MentorColumnMenuEntry> out{{"filter", QStringLiteral("Filter")}};
  if (position < frozenCount)
    out.push_back({"unfreeze", QStringLiteral("Unfreeze Column")});
  else if (position <= 1 && frozenCount < 2)
    out.push_back({"freeze", QStringLiteral("Freeze Column")});
  out.push_back({"hide", QStringLiteral("Hide Column")});
  return out;
}

int mentorFrozenCountAfter(const std::string& value, int position, int frozenCount) {
  if (value == "freeze") return position + 1;
  // Columns freeze as a run from the left, so unfreezing position 0 leaves none frozen, and
  // unfreezing position 1 keeps the first.
  if (value == "unfreeze") return position;
  return frozenCount;
}

bool mentorMenuOpensLeftward(QPoint anchor, int windowWidth) {
  return anchor.x() + kMentorMenuWidth > windowWidth - 8;
}

double mentorTemplateWidth(const Json& column) {
  const Json& w = jsonMember(column, "width");
  if (w.is_number()) {
    const double v = w.get<double>();
    // A NaN fails both comparisons and so takes the default as well.
    if (v > 0 && v < 1e6) return v;
  }
  return kMentorDefaultColumnWidth;
}

double clampMentorColumnWidth(double width) {
  return std::clamp(width, kMentorMinColumnWidth, kMentorMaxColumnWidth);
}

QStringList mentorAutoFitTexts(const std::vector<Json>& rows, const std::string& columnId) {
  QStringList out;
  for (const Json& row : rows) {
    const Json& value = jsonMember(jsonMember(row, "data"), columnId);
    if (value.is_null()) continue;
    out.push_back(qs(cellValueText(value).value_or(std::string())));
  }
  return out;
}

}  // namespace vp
