#pragma once
// The rules behind the header of the mentor's table of a mentee: sorting, reordering,
// freezing, the column menu and auto-fit. Pure; the header applies them to the mentee's
// in-memory view state.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

inline constexpr double kMentorMinColumnWidth = 60;
inline constexpr double kMentorMaxColumnWidth = 500;
inline constexpr double kMentorDefaultColumnWidth = 120;
inline constexpr int kMentorHeaderHeight = 28;
inline constexpr int kMentorRowNumberWidth = 40;
inline constexpr int kMentorGripWidth = 12;
inline constexpr int kMentorMenuWidth = 200;

// Ascending, then descending, then unsorted; another column starts ascending.
std::optional<state::MentorSortState> mentorToggleSort(const std::optional<state::MentorSortState>& current,
                                                        const std::string& columnId);

// The new column order after dropping `dragged` onto `target` among the shown ids (empty
// ids left out): to the right lands just after the target, to the left just before it.
// None when nothing changes (same id, or either is not shown).
std::optional<std::vector<std::string>> mentorReorderColumns(const std::vector<std::string>& shownIds,
                                                             const std::string& dragged, const std::string& target);

struct MentorColumnMenuEntry {
  std::string value;  // "filter", "unfreeze", "freeze", "hide"
  QString label;
  bool operator==(const MentorColumnMenuEntry&) const = default;
};
// The column menu of the column at `position` among the shown columns, with `frozenCount`
// of them frozen: "Freeze Column" only on the first two, "Unfreeze Column" on frozen ones.
std::vector<MentorColumnMenuEntry> mentorColumnMenuEntries(int position, int frozenCount);
// The frozen count after "freeze" (through this column) or "unfreeze" (up to it).
int mentorFrozenCountAfter(const std::string& value, int position, int frozenCount);
// Whether a menu anchored at `anchor` (window coordinates) opens to the left of it.
bool mentorMenuOpensLeftward(QPoint anchor, int windowWidth);

// The template's `width` of the column (a positive number), else 120.
double mentorTemplateWidth(const Json& column);
double clampMentorColumnWidth(double width);
// The texts auto-fit measures: each shown row's value under the column, missing skipped.
QStringList mentorAutoFitTexts(const std::vector<Json>& rows, const std::string& columnId);

}  // namespace vp
